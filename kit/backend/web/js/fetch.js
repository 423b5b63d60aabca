// HTTP: one fetch per transfer, its body read as a stream and handed to the game chunk by chunk,
// through the two callbacks the game hands over first (popsheet_fetch_connect).

mergeInto(LibraryManager.library, {
  $PopsheetFetch__deps: ['$Popsheet', '$popsheetWithText', '$popsheetCallback', '$popsheetMalloc', 'free'],
  $PopsheetFetch: {
    fetches: {},
    chunk: 0,  // the game's callbacks
    ended: 0,

    // METHOD, HEADERS ("Name: value" lines) and BODY as the game gives them; GET sends no body. The
    // browser's cache never answers: the game's files have their own cache, and the leaderboard
    // service's answers must be fresh.
    fetchStart: function (id, url, idleSeconds, method, headers, body) {
      var controller = new AbortController();
      var entry = { controller: controller, timer: 0, done: false };
      PopsheetFetch.fetches[id] = entry;
      function finish(ok, status, reason) {
        if (entry.done) return;
        entry.done = true;
        clearTimeout(entry.timer);
        delete PopsheetFetch.fetches[id];
        popsheetWithText(reason || '', function (text, length) {
          popsheetCallback(PopsheetFetch.ended)(id, ok ? 1 : 0, status, text, length);
        });
      }
      function idle() {
        clearTimeout(entry.timer);
        entry.timer = setTimeout(function () {
          controller.abort();
          finish(false, 0, 'Timeout was reached');
        }, idleSeconds * 1000);
      }
      entry.finish = finish;
      idle();
      var init = { signal: controller.signal, credentials: 'omit', cache: 'no-store', redirect: 'follow',
                   method: method || 'GET', headers: {} };
      (headers || '').split('\n').forEach(function (line) {
        var colon = line.indexOf(':');
        if (colon > 0) init.headers[line.slice(0, colon)] = line.slice(colon + 1).trim();
      });
      if (init.method !== 'GET') {
        init.body = body;
        init.redirect = 'manual';  // as on the desktop, a request with a body follows no redirect
      }
      fetch(url, init)
        .then(function (response) {
          if (!response.body) {
            return response.arrayBuffer().then(function (body) {
              if (entry.done) return;
              PopsheetFetch.fetchChunk(id, new Uint8Array(body));
              finish(true, response.status, '');
            });
          }
          var reader = response.body.getReader();
          function pump() {
            return reader.read().then(function (part) {
              if (entry.done) { reader.cancel(); return; }
              if (part.done) { finish(true, response.status, ''); return; }
              idle();
              PopsheetFetch.fetchChunk(id, part.value);
              return pump();
            });
          }
          return pump();
        })
        .catch(function (e) {
          finish(false, 0, e && e.name === 'AbortError' ? 'Aborted' : 'Could not fetch: ' + (e && e.message || e));
        });
    },

    fetchChunk: function (id, bytes) {
      if (!bytes.length) return;
      var buffer = popsheetMalloc(bytes.length);  // none left: the download fails
      try {
        HEAPU8.set(bytes, buffer);
        popsheetCallback(PopsheetFetch.chunk)(id, buffer, bytes.length);
      } finally {
        _free(buffer);
      }
    },

    // The game has let go of the transfer: nothing more is reported.
    fetchCancel: function (id) {
      var entry = PopsheetFetch.fetches[id];
      if (!entry) return;
      entry.done = true;
      clearTimeout(entry.timer);
      delete PopsheetFetch.fetches[id];
      entry.controller.abort();
    },
  },
  $PopsheetFetch__postset: 'Popsheet.fetch = PopsheetFetch;',

  popsheet_fetch_connect__deps: ['$PopsheetFetch'],
  popsheet_fetch_connect: function (chunk, ended) {
    PopsheetFetch.chunk = chunk;
    PopsheetFetch.ended = ended;
  },
  popsheet_fetch_start__deps: ['$PopsheetFetch', '$popsheetText'],
  popsheet_fetch_start: function (id, url, idleSeconds, method, headers, body, bodyLength) {
    PopsheetFetch.fetchStart(id, popsheetText(url), idleSeconds, popsheetText(method), popsheetText(headers),
                             body && bodyLength > 0 ? UTF8ToString(body, bodyLength) : '');
  },
  popsheet_fetch_cancel__deps: ['$PopsheetFetch'],
  popsheet_fetch_cancel: function (id) {
    PopsheetFetch.fetchCancel(id);
  },
});
