// The page side of the browser backend, run before the game's module starts (emcc --pre-js).
//
// - window.popsheetTrace: the trace lines "T KIND DETAILS", appended as they happen.
// - Storage: the game's per-user folders live in the module's in-memory file system; the files the
//   game keeps there are mirrored whole into localStorage under "popsheet/" and their path below the
//   home folder ("popsheet/.config/popsheet/preferences.json"). A file is stored when it is renamed
//   into place (the game writes every file under a temporary name and renames it), removed when it
//   is removed, and moved (a bad preferences file set aside) when it is moved. At start the stored
//   files are put back before the game reads them.
// - Crash reports: a trap in the game or an uncaught error of the page writes a report (message,
//   stack, time, version) to localStorage "popsheet/crashes" and shows a notice with a reload button
//   over the game, so the player never faces a frozen sheet.

var Popsheet = (Module['popsheet'] = Module['popsheet'] || {});
window['popsheetTrace'] = window['popsheetTrace'] || [];

Popsheet.home = '/home/web_user';
Popsheet.prefix = 'popsheet/';
Popsheet.crashKey = 'popsheet/crashes';
Popsheet.version = '';
Popsheet.startTime = performance.now();

Popsheet.trace = function (line) {
  window['popsheetTrace'].push(line);
};

// An event of the page's own, on the game's trace clock.
Popsheet.traceEvent = function (kind, details) {
  var k = lengthBytesUTF8(kind) + 1, d = lengthBytesUTF8(details) + 1;
  var kp = _malloc(k), dp = _malloc(d);
  stringToUTF8(kind, kp, k);
  stringToUTF8(details, dp, d);
  Module['_popsheet_page_trace'](kp, dp);
  _free(kp);
  _free(dp);
};

Popsheet.pageSpeed = function () {
  var speed = Number(new URLSearchParams(window.location.search).get('speed'));
  return isFinite(speed) && speed > 0 ? speed : 1;
};

Popsheet.openURL = function (url) {
  // A new tab that cannot reach back into the game's page.
  var tab = window.open(url, '_blank', 'noopener,noreferrer');
  Popsheet.lastOpenedURL = url;
  return tab !== undefined;
};

// Storage.
Popsheet.storageKeyFor = function (path) {
  var home = Popsheet.home + '/';
  if (typeof path !== 'string' || path.indexOf(home) !== 0) return null;
  var rest = path.substring(home.length);
  // Only the game's own folders, never the temporary names files are written under.
  if (!/^\.(config|cache|local\/share|local\/state)\/popsheet\//.test(rest)) return null;
  if (/\.tmp-[^\/]*$/.test(rest)) return null;
  return Popsheet.prefix + rest;
};

Popsheet.storeFile = function (path) {
  var key = Popsheet.storageKeyFor(path);
  if (!key) return;
  try {
    localStorage.setItem(key, FS.readFile(path, { encoding: 'utf8' }));
  } catch (e) {
    console.error('popsheet: cannot keep ' + path + ' in the browser storage: ' + e);
  }
};

Popsheet.forgetFile = function (path) {
  var key = Popsheet.storageKeyFor(path);
  if (!key) return;
  try {
    localStorage.removeItem(key);
  } catch (e) {
    console.error('popsheet: cannot remove ' + path + ' from the browser storage: ' + e);
  }
};

Popsheet.restoreFiles = function () {
  var keys = [];
  try {
    for (var i = 0; i < localStorage.length; ++i) keys.push(localStorage.key(i));
  } catch (e) {
    console.error('popsheet: the browser storage cannot be read: ' + e);
    return;
  }
  keys.forEach(function (key) {
    if (key.indexOf(Popsheet.prefix) !== 0 || key === Popsheet.crashKey) return;
    var path = Popsheet.home + '/' + key.substring(Popsheet.prefix.length);
    if (!Popsheet.storageKeyFor(path)) return;
    try {
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, localStorage.getItem(key));
    } catch (e) {
      console.error('popsheet: cannot restore ' + path + ': ' + e);
    }
  });
};

Popsheet.watchFiles = function () {
  var rename = FS.rename;
  FS.rename = function (oldPath, newPath) {
    var result = rename.apply(FS, arguments);
    var moved = Popsheet.storageKeyFor(oldPath);
    if (moved) Popsheet.forgetFile(oldPath);
    Popsheet.storeFile(newPath);
    return result;
  };
  var unlink = FS.unlink;
  FS.unlink = function (path) {
    var result = unlink.apply(FS, arguments);
    Popsheet.forgetFile(path);
    return result;
  };
};

// Crash reports.
Popsheet.crashReports = function () {
  try {
    var reports = JSON.parse(localStorage.getItem(Popsheet.crashKey) || '[]');
    return Array.isArray(reports) ? reports : [];
  } catch (e) {
    return [];
  }
};

Popsheet.crashed = function (message, stack) {
  if (Popsheet.hasCrashed) return;
  Popsheet.hasCrashed = true;
  var reports = Popsheet.crashReports();
  reports.push({ message: String(message), stack: String(stack || ''), time: new Date().toISOString(),
                 version: Popsheet.version });
  try {
    localStorage.setItem(Popsheet.crashKey, JSON.stringify(reports.slice(-20)));
  } catch (e) {
    console.error('popsheet: the crash report cannot be kept: ' + e);
  }
  // The game may be gone: the line is written here, timed by the page.
  var seconds = (performance.now() - Popsheet.startTime) * Popsheet.pageSpeed() / 1000;
  Popsheet.trace(seconds.toFixed(3) + ' crash ' + String(message).split('\n')[0]);
  var notice = document.getElementById('crash');
  if (notice) notice.hidden = false;
};

Module['onAbort'] = function (what) {
  Popsheet.crashed('Aborted: ' + what, new Error().stack);
};
window.addEventListener('error', function (event) {
  Popsheet.crashed(event.message, event.error && event.error.stack);
});
window.addEventListener('unhandledrejection', function (event) {
  var reason = event.reason;
  Popsheet.crashed('Unhandled rejection: ' + reason, reason && reason.stack);
});

Module['preRun'] = (Module['preRun'] || []).concat([function () {
  ENV['HOME'] = Popsheet.home;
  Popsheet.restoreFiles();
  Popsheet.watchFiles();
}]);

// The screen's first frame is drawn: what the page held back until the game shows may start.
Popsheet.firstFrame = function () {
  if (typeof Module['onFirstFrame'] === 'function') Module['onFirstFrame']();
  Popsheet.warmUpImages('/bundle');
};

// Drawing: 2D contexts and decoded images by handle, handed to the game's canvas.
Popsheet.contexts = [null];
Popsheet.images = {};
Popsheet.nextImage = 1;
Popsheet.loadedFonts = {};

Popsheet.css = function (r, g, b, a) {
  function c(v) { return Math.round(Math.max(0, Math.min(1, v)) * 255); }
  return 'rgba(' + c(r) + ',' + c(g) + ',' + c(b) + ',' + Math.max(0, Math.min(1, a)) + ')';
};

Popsheet.freeContexts = [];
Popsheet.addContext = function (context) {
  if (Popsheet.freeContexts.length) {
    var handle = Popsheet.freeContexts.pop();
    Popsheet.contexts[handle] = context;
    return handle;
  }
  Popsheet.contexts.push(context);
  return Popsheet.contexts.length - 1;
};

Popsheet.screenContext = function () {
  var canvas = document.getElementById('screen');
  return Popsheet.addContext(canvas.getContext('2d', { alpha: false }));
};

Popsheet.layoutScreen = function (left, top, width, height, ratio) {
  var canvas = document.getElementById('screen');
  canvas.style.left = left + 'px';
  canvas.style.top = top + 'px';
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
};

// A picture the module decoded: WIDTH x HEIGHT straight RGBA pixels at POINTER in the module's
// memory, copied into a canvas of its own. Returns its handle, 0 when the page cannot make the canvas.
Popsheet.imageFromPixels = function (pointer, width, height) {
  var canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  var context = canvas.getContext('2d');
  if (!context || canvas.width !== width || canvas.height !== height) return 0;
  var pixels = context.createImageData(width, height);
  pixels.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
  context.putImageData(pixels, 0, 0);
  return Popsheet.addImage(canvas);
};

Popsheet.addImage = function (image) {
  var handle = Popsheet.nextImage++;
  Popsheet.images[handle] = image;
  return handle;
};

// Warming up: from the first frame on, while the page is idle, the bundle's pictures that the game has
// not asked for yet are decoded by the browser off the main thread (createImageBitmap), one at a
// time, so that a big one (the board's) costs nothing when the round ends. The game takes a warm
// picture at its first ask (warmImage); a picture it asks for before it is warm is decoded by the
// module as usual, and the browser's late result is dropped. Colour profiles and gamma are ignored
// and alpha premultiplied by the canvas, as the module's own decoding gives.
Popsheet.warm = {};  // bundle path: 'asked' once the game asked, a canvas while it waits, or a promise
Popsheet.warmImage = function (path) {
  var canvas = Popsheet.warm[path];
  Popsheet.warm[path] = 'asked';
  return canvas && canvas.getContext ? canvas : null;
};

Popsheet.whenIdle = function (work) {
  if (window.requestIdleCallback) window.requestIdleCallback(work, { timeout: 2000 });
  else setTimeout(work, 50);
};

Popsheet.warmUpImages = function (folder) {
  if (Popsheet.warming || typeof createImageBitmap !== 'function' || typeof Blob !== 'function') return;
  Popsheet.warming = true;
  var queue = null;
  function next() {
    if (!queue) {
      try {
        queue = FS.readdir(folder).filter(function (name) { return /\.png$/i.test(name); }).sort()
          .map(function (name) { return folder + '/' + name; });
      } catch (e) {
        return;
      }
    }
    var path;
    while ((path = queue.shift()) && Popsheet.warm[path]) { /* asked for already */ }
    if (!path) return;
    // Warming up is only ever a saving: whatever fails here, the module decodes the picture when the
    // game asks (and says so if it cannot).
    function drop() {
      if (Popsheet.warm[path] !== 'asked') delete Popsheet.warm[path];
    }
    var decoding;
    try {
      decoding = createImageBitmap(new Blob([FS.readFile(path)], { type: 'image/png' }),
                                   { colorSpaceConversion: 'none', premultiplyAlpha: 'default' });
    } catch (e) {
      Popsheet.whenIdle(next);
      return;
    }
    Popsheet.warm[path] = decoding;
    decoding.then(function (bitmap) {
      Popsheet.whenIdle(function () {
        try {
          if (Popsheet.warm[path] !== 'asked') {
            var canvas = document.createElement('canvas');
            canvas.width = bitmap.width;
            canvas.height = bitmap.height;
            canvas.getContext('2d').drawImage(bitmap, 0, 0);
            Popsheet.warm[path] = canvas;
          }
        } catch (e) {
          drop();
        }
        if (bitmap.close) bitmap.close();
        next();
      });
    }, function () {
      drop();
      Popsheet.whenIdle(next);
    });
  }
  Popsheet.whenIdle(next);
};

Popsheet.fontLoaded = function (family) {
  return !!Popsheet.loadedFonts[family.toLowerCase()];
};

Popsheet.fontCSS = function (family, bold, size) {
  return (bold ? 'bold ' : '') + size + 'px "' + family + '"';
};

Popsheet.lineHeight = function (context) {
  var m = context.measureText('Hg');
  var ascent = m.fontBoundingBoxAscent, descent = m.fontBoundingBoxDescent;
  if (!(ascent >= 0) || !(descent >= 0)) {
    var size = parseFloat(/([0-9.]+)px/.exec(context.font)[1]);
    return { ascent: size * 0.9, height: size * 1.15 };
  }
  return { ascent: ascent, height: ascent + descent };
};

// Breaks TEXT into lines no wider than WIDTH at word boundaries (a word wider than the width is
// broken between characters); explicit newlines always break.
Popsheet.wrapLines = function (context, text, width) {
  var lines = [];
  text.split('\n').forEach(function (paragraph) {
    var words = paragraph.split(/(\s+)/);
    var line = '';
    words.forEach(function (piece) {
      if (piece === '') return;
      var candidate = line + piece;
      if (line === '' || context.measureText(candidate.replace(/\s+$/, '')).width <= width) {
        line = candidate;
      } else if (/^\s+$/.test(piece)) {
        line = candidate;
      } else {
        lines.push(line.replace(/\s+$/, ''));
        line = piece;
      }
      while (context.measureText(line).width > width && Array.from(line).length > 1) {
        var chars = Array.from(line), cut = chars.length - 1;
        while (cut > 1 && context.measureText(chars.slice(0, cut).join('')).width > width) --cut;
        lines.push(chars.slice(0, cut).join(''));
        line = chars.slice(cut).join('');
      }
    });
    lines.push(line.replace(/\s+$/, ''));
  });
  return lines;
};

// Draws TEXT from the top of the rectangle (x, y, w, h). WRAP: lines at word boundaries, each
// aligned, lines below the bottom dropped but the first. Otherwise one line, aligned and, when
// LIMITED, clipped to the rectangle. ALIGN 0 left, 1 centre, 2 right. Returns [width, height].
Popsheet.drawText = function (context, text, x, y, w, h, wrap, align, limited) {
  var metrics = Popsheet.lineHeight(context);
  var lines = wrap ? Popsheet.wrapLines(context, text, w) : [text.replace(/\n.*$/s, '')];
  var widest = 0, drawn = 0;
  context.save();
  if (limited && !wrap) {
    context.beginPath();
    context.rect(x, y, w, h);
    context.clip();
  }
  for (var i = 0; i < lines.length; ++i) {
    if (wrap && i > 0 && (i + 1) * metrics.height > h + 1e-6) break;
    var lineWidth = context.measureText(lines[i]).width;
    var left = x;
    if (limited && align === 1) left = x + (w - lineWidth) / 2;
    else if (limited && align === 2) left = x + w - lineWidth;
    context.fillText(lines[i], left, y + i * metrics.height + metrics.ascent);
    widest = Math.max(widest, lineWidth);
    ++drawn;
  }
  context.restore();
  if (limited) widest = Math.min(widest, w);
  return [widest, drawn * metrics.height];
};

Popsheet.measureContext = null;
Popsheet.measureText = function (family, bold, size, text, width) {
  if (!Popsheet.measureContext) Popsheet.measureContext = document.createElement('canvas').getContext('2d');
  var context = Popsheet.measureContext;
  context.font = Popsheet.fontCSS(family, bold, size);
  var metrics = Popsheet.lineHeight(context);
  var lines = width < 0 ? [text] : Popsheet.wrapLines(context, text, width);
  var widest = 0;
  lines.forEach(function (line) { widest = Math.max(widest, context.measureText(line).width); });
  return [widest, lines.length * metrics.height];
};

// The web fonts (Module.popsheetFonts: [{family, weight, url}]) load before the game starts.
Popsheet.loadFonts = function () {
  var fonts = Module['popsheetFonts'] || [];
  if (!fonts.length || typeof FontFace === 'undefined') return;
  addRunDependency('popsheet-fonts');
  Promise.all(fonts.map(function (font) {
    var face = new FontFace(font.family, 'url(' + font.url + ')', { weight: font.weight || 'normal' });
    return face.load().then(function (loaded) {
      document.fonts.add(loaded);
      Popsheet.loadedFonts[font.family.toLowerCase()] = true;
    }, function (e) {
      console.error('popsheet: the font ' + font.url + ' did not load: ' + e);
    });
  })).then(function () { removeRunDependency('popsheet-fonts'); });
};

Module['preRun'].push(function () {
  ENV['POPSHEET_DATADIR'] = '/bundle';
  Popsheet.loadFonts();
});

// Offscreen canvases (backing stores, pictures). A context's handle stays until it is released.
Popsheet.offscreenContext = function (width, height) {
  var canvas = document.createElement('canvas');
  canvas.width = Math.max(width, 0);
  canvas.height = Math.max(height, 0);
  return Popsheet.addContext(canvas.getContext('2d'));
};

Popsheet.releaseContext = function (handle) {
  if (handle > 0 && Popsheet.contexts[handle]) {
    Popsheet.contexts[handle] = null;
    Popsheet.freeContexts.push(handle);
  }
};

// A copy of the context's canvas as a new image; returns its handle.
Popsheet.copyCanvas = function (handle) {
  var source = Popsheet.contexts[handle].canvas;
  var canvas = document.createElement('canvas');
  canvas.width = source.width;
  canvas.height = source.height;
  if (canvas.width > 0 && canvas.height > 0) canvas.getContext('2d').drawImage(source, 0, 0);
  return Popsheet.addImage(canvas);
};

// HTTP: one fetch per transfer, its body read as a stream and handed to the game chunk by chunk.
Popsheet.fetches = {};

Popsheet.fetchStart = function (id, url, idleSeconds) {
  var controller = new AbortController();
  var entry = { controller: controller, timer: 0, done: false };
  Popsheet.fetches[id] = entry;
  function finish(ok, status, reason) {
    if (entry.done) return;
    entry.done = true;
    clearTimeout(entry.timer);
    delete Popsheet.fetches[id];
    var text = reason || '';
    var size = lengthBytesUTF8(text) + 1, buffer = _malloc(size);
    stringToUTF8(text, buffer, size);
    Module['_popsheet_fetch_end'](id, ok ? 1 : 0, status, buffer);
    _free(buffer);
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
  fetch(url, { signal: controller.signal, credentials: 'omit', cache: 'no-store', redirect: 'follow' })
    .then(function (response) {
      if (!response.body) {
        return response.arrayBuffer().then(function (body) {
          if (entry.done) return;
          Popsheet.fetchChunk(id, new Uint8Array(body));
          finish(true, response.status, '');
        });
      }
      var reader = response.body.getReader();
      function pump() {
        return reader.read().then(function (part) {
          if (entry.done) { reader.cancel(); return; }
          if (part.done) { finish(true, response.status, ''); return; }
          idle();
          Popsheet.fetchChunk(id, part.value);
          return pump();
        });
      }
      return pump();
    })
    .catch(function (e) {
      finish(false, 0, e && e.name === 'AbortError' ? 'Aborted' : 'Could not fetch: ' + (e && e.message || e));
    });
};

Popsheet.fetchChunk = function (id, bytes) {
  if (!bytes.length) return;
  var buffer = _malloc(bytes.length);
  HEAPU8.set(bytes, buffer);
  Module['_popsheet_fetch_chunk'](id, buffer, bytes.length);
  _free(buffer);
};

// The game has let go of the transfer: nothing more is reported.
Popsheet.fetchCancel = function (id) {
  var entry = Popsheet.fetches[id];
  if (!entry) return;
  entry.done = true;
  clearTimeout(entry.timer);
  delete Popsheet.fetches[id];
  entry.controller.abort();
};

// Sound: one AudioContext. Browsers start it only after the player's first touch or key, unless
// they allow sound at once (an installed app, a site the player plays often): a new context is asked
// to start at once, and every touch or key asks again (a phone's browser lets it start at the end of
// a touch, not its beginning). A sound asked for while the context is not running yet waits for it,
// up to a second (a pop asked for at a finger's touch plays when the browser lets the audio start,
// as the finger leaves), except what was asked for before the player's first touch or key: the
// launch's gunshot is heard where the browser allows sound at launch, and is never played late,
// under the first pop.
Popsheet.audio = null;
Popsheet.sounds = {};
Popsheet.soundNames = {};
Popsheet.waitingSounds = [];  // [{ buffer, at }]: asked for while the context was not running
Popsheet.soundWait = 1;       // seconds a sound may wait for the context
Popsheet.touched = false;     // the player's first touch or key has come
Popsheet.audioContext = function () {
  if (!Popsheet.audio) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    var context = new Context();
    Popsheet.audio = context;
    context.addEventListener('statechange', Popsheet.audioStateChanged);
    if (context.state !== 'running') context.resume().then(Popsheet.audioStateChanged, function () {});
  }
  return Popsheet.audio;
};

Popsheet.unlockAudio = function (event) {
  if (!Popsheet.touched && event && (event.type === 'pointerdown' || event.type === 'touchstart' || event.type === 'keydown')) {
    Popsheet.touched = true;
    Popsheet.waitingSounds = [];  // from before the first touch: never heard late
  }
  var context = Popsheet.audioContext();
  if (context && context.state !== 'running' && context.state !== 'closed') {
    context.resume().then(Popsheet.audioStateChanged, function () {});
  }
};
// The beginnings of touches and keys, and the ends that browsers count as the player's activation.
['pointerdown', 'touchstart', 'keydown', 'pointerup', 'touchend', 'mousedown', 'click'].forEach(function (type) {
  window.addEventListener(type, Popsheet.unlockAudio, { capture: true, passive: true });
});

Popsheet.audioStateChanged = function () {
  var context = Popsheet.audio;
  if (!context || context.state !== 'running' || !Popsheet.waitingSounds.length) return;
  var waiting = Popsheet.waitingSounds, now = performance.now() / 1000;
  Popsheet.waitingSounds = [];
  waiting.forEach(function (sound) {
    if (now - sound.at <= Popsheet.soundWait) Popsheet.startSound(sound.buffer);
  });
};

Popsheet.startSound = function (buffer) {
  var context = Popsheet.audio;
  var source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  source.start();
};

Popsheet.audioLoad = function (id, name, channels, rate, frames, samples) {
  var context = Popsheet.audioContext();
  if (!context) return;
  var buffer = context.createBuffer(channels, frames, rate);
  for (var ch = 0; ch < channels; ++ch) buffer.getChannelData(ch).set(samples.subarray(ch * frames, (ch + 1) * frames));
  Popsheet.sounds[id] = buffer;
  Popsheet.soundNames[id] = name;
};

Popsheet.audioPlay = function (id) {
  var context = Popsheet.audio, buffer = Popsheet.sounds[id];
  if (!context || !buffer || context.state === 'closed') return;
  if (context.state === 'running') {
    Popsheet.startSound(buffer);
    return;
  }
  var now = performance.now() / 1000;
  Popsheet.waitingSounds = Popsheet.waitingSounds.filter(function (sound) { return now - sound.at <= Popsheet.soundWait; });
  Popsheet.waitingSounds.push({ buffer: buffer, at: now });
};

Popsheet.audioUnload = function (id) {
  delete Popsheet.sounds[id];
  delete Popsheet.soundNames[id];
};

// Vibration: navigator.vibrate where the browser has it and the device has a touch screen; else (no
// vibrate, as on some phones, or a computer, whose browser may have the call but no motor to run)
// a short shake of the screen, as the desktop edition shakes its window.
Popsheet.vibrate = function () {
  var vibrated = typeof navigator.vibrate === 'function' && navigator.vibrate(400);
  if (vibrated && navigator.maxTouchPoints > 0) return;
  var screen = document.getElementById('screen');
  if (!screen || !screen.animate) return;
  screen.animate([{ transform: 'translateX(0)' }, { transform: 'translateX(-6px)' }, { transform: 'translateX(6px)' },
                  { transform: 'translateX(-4px)' }, { transform: 'translateX(0)' }],
                 { duration: 400, easing: 'ease-out' });
};

// Touches: pointer events of the screen, in screen points. The mouse is touch 0; each finger takes
// the lowest number free from 1. Only pointer events are listened to, and their default actions are
// prevented, so no emulated mouse event pops a second time and the page neither scrolls nor zooms.
Popsheet.pointers = {};
Popsheet.watchInput = function () {
  var canvas = document.getElementById('screen');
  function point(event) {
    var r = canvas.getBoundingClientRect();
    var perPoint = r.width / 320;
    return [(event.clientX - r.left) / perPoint, (event.clientY - r.top) / perPoint];
  }
  function identifierFor(event) {
    if (event.pointerType === 'mouse') return 0;
    var used = {};
    Object.keys(Popsheet.pointers).forEach(function (k) { used[Popsheet.pointers[k]] = true; });
    var id = 1;
    while (used[id]) ++id;
    return id;
  }
  canvas.addEventListener('pointerdown', function (event) {
    event.preventDefault();
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    if (Popsheet.pointers[event.pointerId] !== undefined) return;
    var id = identifierFor(event);
    Popsheet.pointers[event.pointerId] = id;
    try { canvas.setPointerCapture(event.pointerId); } catch (e) { /* synthetic pointers */ }
    var p = point(event);
    Module['_popsheet_touch'](0, id, p[0], p[1]);
  });
  canvas.addEventListener('pointermove', function (event) {
    var id = Popsheet.pointers[event.pointerId];
    if (id === undefined) return;
    event.preventDefault();
    var p = point(event);
    Module['_popsheet_touch'](1, id, p[0], p[1]);
  });
  function end(event) {
    var id = Popsheet.pointers[event.pointerId];
    if (id === undefined) return;
    delete Popsheet.pointers[event.pointerId];
    event.preventDefault();
    var p = point(event);
    Module['_popsheet_touch'](2, id, p[0], p[1]);
  }
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);
  // A page that loses the focus may never see the release of a press that began on it.
  window.addEventListener('blur', function () {
    if (!Object.keys(Popsheet.pointers).length) return;
    Popsheet.pointers = {};
    Module['_popsheet_touch'](3, 0, 0, 0);
  });
  ['touchstart', 'touchmove', 'gesturestart', 'dblclick', 'contextmenu', 'selectstart'].forEach(function (type) {
    canvas.addEventListener(type, function (event) { event.preventDefault(); }, { passive: false });
  });
  window.addEventListener('resize', function () { Module['_popsheet_resized'](); });
};

// The name field: a text input of the page over the field while it edits, so that a phone opens its
// keyboard. Its value stays empty: every insertion goes to the game's field (whose rule may refuse
// it), a paste whole; backspace and return are the field's keys.
Popsheet.textInput = function (active, x, y, w, h, size) {
  var input = document.getElementById('text');
  if (!input) {
    input = document.createElement('input');
    input.id = 'text';
    input.type = 'text';
    input.autocomplete = 'off';
    input.setAttribute('autocapitalize', 'words');
    input.setAttribute('autocorrect', 'off');
    input.setAttribute('spellcheck', 'false');
    input.setAttribute('enterkeyhint', 'done');
    input.setAttribute('aria-label', 'Name');
    input.addEventListener('beforeinput', function (event) {
      var type = event.inputType;
      // A phone keyboard composing a word: the word goes over whole when the composition ends.
      if (event.isComposing || type === 'insertCompositionText') return;
      event.preventDefault();
      if (type === 'deleteContentBackward') {
        Module['_popsheet_delete_backward']();
      } else if (type === 'insertLineBreak' || type === 'insertParagraph') {
        Module['_popsheet_return_key']();
      } else if (event.data) {
        Popsheet.insertText(event.data);
      } else if (event.dataTransfer) {
        Popsheet.insertText(event.dataTransfer.getData('text/plain'));
      }
    });
    // The word as it is composed shows in the game's field; its commit is the edit.
    input.addEventListener('compositionupdate', function (event) {
      Popsheet.markedText(event.data || '');
    });
    input.addEventListener('compositionend', function (event) {
      Popsheet.markedText('');
      Popsheet.insertText(event.data);
      input.value = '';
    });
    input.addEventListener('keydown', function (event) {
      if (event.isComposing) return;
      if (event.key === 'Enter') {
        event.preventDefault();
        Module['_popsheet_return_key']();
      }
    });
    input.addEventListener('paste', function (event) {
      event.preventDefault();
      var text = (event.clipboardData || window.clipboardData).getData('text');
      Popsheet.insertText(text.replace(/[\r\n]+/g, ' '));
    });
    document.body.appendChild(input);
  }
  if (!active) {
    input.style.display = 'none';
    input.blur();
    return;
  }
  var s = input.style;
  s.display = 'block';
  s.position = 'absolute';
  s.left = x + 'px';
  s.top = y + 'px';
  s.width = w + 'px';
  s.height = h + 'px';
  s.fontSize = size + 'px';
  // The game draws the field; the input only takes the keyboard.
  s.opacity = '0';
  s.border = '0';
  s.padding = '0';
  s.margin = '0';
  s.background = 'transparent';
  s.color = 'transparent';
  s.caretColor = 'transparent';
  if (document.activeElement !== input) input.focus({ preventScroll: true });
};

Popsheet.markedText = function (text) {
  var size = lengthBytesUTF8(text) + 1, buffer = _malloc(size);
  stringToUTF8(text, buffer, size);
  Module['_popsheet_marked_text'](buffer);
  _free(buffer);
};

Popsheet.insertText = function (text) {
  if (!text) return;
  var size = lengthBytesUTF8(text) + 1, buffer = _malloc(size);
  stringToUTF8(text, buffer, size);
  Module['_popsheet_insert_text'](buffer);
  _free(buffer);
};

// "scheme\nhost" of an absolute URL, or null.
Popsheet.parseURL = function (text) {
  try {
    var url = new URL(text);
    return url.protocol.replace(/:$/, '').toLowerCase() + '\n' + url.hostname;
  } catch (e) {
    return null;
  }
};

// Self-hosting: settings.json beside index.html may override the build's settings, e.g.
// {"CompetitionFeedURL": "https://example.org/competitions"}. Only the game's settings, only strings;
// a file that is missing or does not parse leaves the build's values.
Popsheet.settingNames = ['CompetitionFeedURL', 'LeaderboardCategory', 'FullEditionStoreURL', 'FreeEditionStoreURL',
                         'AdUnitIdentifier', 'AdServerURL', 'CrashReporterAPIKey', 'GameServicesURL'];
Popsheet.loadSettings = function () {
  addRunDependency('popsheet-settings');
  fetch('settings.json', { cache: 'no-cache' })
    .then(function (response) { return response.ok ? response.json() : {}; })
    .catch(function () { return {}; })
    .then(function (settings) {
      if (settings && typeof settings === 'object') {
        Popsheet.settingNames.forEach(function (name) {
          if (typeof settings[name] === 'string') ENV['POPSHEET_' + name] = settings[name];
        });
      }
      removeRunDependency('popsheet-settings');
    });
};
Module['preRun'].push(function () { Popsheet.loadSettings(); });

// Sharing: the browser's own sheet where it has one. Called while the share button's tap is still
// the page's user activation; the picture goes along as a PNG file where files can be shared.
Popsheet.systemShare = function (text, url, picture) {
  if (typeof navigator.share !== 'function') return false;
  function share(files) {
    var data = {};
    if (text) data.text = text;
    if (url) data.url = url;
    if (files && navigator.canShare && navigator.canShare({ files: files })) data.files = files;
    navigator.share(data).then(function () {
      Popsheet.traceEvent('share', 'system done');
    }, function (e) {
      Popsheet.traceEvent('share', 'system ' + (e && e.name === 'AbortError' ? 'cancel' : 'fail ' + (e && e.name)));
    });
  }
  var image = picture ? Popsheet.images[picture] : null;
  if (image && image.toBlob && typeof File === 'function') {
    image.toBlob(function (blob) {
      share(blob ? [new File([blob], 'popsheet.png', { type: 'image/png' })] : null);
    }, 'image/png');
  } else {
    share(null);
  }
  return true;
};

// A pixel of an image, as 0xAARRGGBB unpremultiplied.
Popsheet.imagePixel = function (handle, x, y) {
  var image = Popsheet.images[handle];
  if (!image || !image.getContext) return 0;
  var d = image.getContext('2d', { willReadFrequently: true }).getImageData(x, y, 1, 1).data;
  return ((d[3] << 24) | (d[0] << 16) | (d[1] << 8) | d[2]) >>> 0;
};

// An image's PNG encoding, as bytes (empty when it cannot be encoded).
Popsheet.imagePNG = function (handle) {
  var image = Popsheet.images[handle];
  if (!image || !image.toDataURL || !image.width || !image.height) return new Uint8Array(0);
  var base64 = image.toDataURL('image/png').split(',')[1] || '';
  var text = atob(base64), bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
};
