// Keeps the whole site so that after one visit the game starts and plays with no network. The cache
// is named after the build; a new build installs beside the old one and removes it when it takes
// over. Only the site's own files below are ever kept or answered from the cache: everything else
// (the competition feed, an ad server, and the leaderboard service, wherever it is, the site's own
// origin included) goes to the network as asked, so offline it fails, as a failed download should,
// and the service's answers are never stale.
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

const SITE = new Set(FILES.map((f) => new URL(f, self.location.href).href));

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  url.search = '';
  if (event.request.method !== 'GET' || !SITE.has(url.href) || event.request.headers.has('Authorization')) return;
  // The site's own files: the network first (a new build shows at once), the cache when offline.
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(event.request, copy));
    }
    return response;
  }).catch(() => caches.match(event.request, { ignoreSearch: true })));
});
