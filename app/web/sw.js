// Keeps the whole site so that after one visit the game starts and plays with no network. The cache
// is named after the build; a new build installs beside the old one and removes it when it takes
// over. Requests to other origins (the competition feed, an ad server) are never answered from the
// cache: offline they fail, as a failed download should.
const CACHE = 'popsheet-@POPSHEET_BUILD@';
const FILES = [
  './', 'index.html', 'popsheet.js', 'popsheet.wasm', 'popsheet.data', 'settings.json', 'manifest.webmanifest',
  'icons/icon-192.png', 'icons/icon-512.png',
  'fonts/DancingScript-Bold.woff2', 'fonts/DSEG7Classic-Bold.woff2',
  'fonts/LiberationSans-Regular.woff2', 'fonts/LiberationSans-Bold.woff2'
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('popsheet-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The site's own files: the network first (a new build shows at once), the cache when offline.
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(event.request, copy));
    }
    return response;
  }).catch(() => caches.match(event.request, { ignoreSearch: true })));
});
