// Keeps the site so that after one visit the game starts and plays with no network, or a slow one.
// The cache is named after the build and holds this build's own files only (FILES: each file's
// SHA-256, stamped in at build time; settings.json, which a self-hoster edits, only needs to be a
// JSON object), each checked before it is kept or served: a captive portal's page, or anything else
// that answers 200, is never taken for one of them. A new build installs beside the old one and
// removes it when it takes over.
//
// A request for one of the build's files is answered from the cache, without the network: the copy
// is that build's file (a newer build comes with a worker of its own, which keeps its own files).
// settings.json, which may change without a new build, goes to the network, and the copy answers
// when the network fails, sends something else or has not answered within SLOW milliseconds. The
// start page answers its address with any query (?speed=10). Everything else (the competition feed,
// an ad server, any other address, on this origin or another) is left to the network: offline it
// fails, as a download should, and nothing of it is kept.
const CACHE = 'popsheet-@POPSHEET_BUILD@';
const FILES = @POPSHEET_FILES@;
const SLOW = 3000;

const scope = new URL(self.registration.scope);

// The build's file a request asks for, or null.
function fileFor(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  let name = url.pathname.substring(scope.pathname.length);
  if (name === '' && request.mode === 'navigate') name = 'index.html';
  if (!(name in FILES)) return null;
  if (url.search && !(name === 'index.html' && request.mode === 'navigate')) return null;
  return name;
}

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Whether RESPONSE is this build's NAME (read from a copy; the response stays whole).
async function isOurs(name, response) {
  if (!response || !response.ok || response.type === 'opaque') return false;
  const body = await response.clone().arrayBuffer();
  if (FILES[name] === 'json') {
    try {
      const value = JSON.parse(new TextDecoder().decode(body));
      return value !== null && typeof value === 'object' && !Array.isArray(value);
    } catch (e) {
      return false;
    }
  }
  return (await sha256(body)) === FILES[name];
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(Object.keys(FILES).map(async (name) => {
      const response = await fetch(new URL(name, scope), { cache: 'reload' });
      if (!(await isOurs(name, response))) throw new Error(`${name} is not this build's`);
      await cache.put(name, response);
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('popsheet-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const name = fileFor(event.request);
  if (name) event.respondWith(answer(event.request, name));
});

async function answer(request, name) {
  const cached = await (await caches.open(CACHE)).match(name);
  if (cached && FILES[name] !== 'json') return cached;
  const network = fetch(request).then(async (response) => ((await isOurs(name, response)) ? response : null),
                                      () => null);
  if (!cached) return (await network) || fetch(request);
  let timer;
  const slow = new Promise((resolve) => { timer = setTimeout(() => resolve(null), SLOW); });
  const first = await Promise.race([network, slow]);
  clearTimeout(timer);
  return first || cached;
}
