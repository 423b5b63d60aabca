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

Popsheet.trace = function (line) {
  window['popsheetTrace'].push(line);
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
  Popsheet.trace('crash ' + String(message).split('\n')[0]);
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

// Drawing: 2D contexts and decoded images by handle, handed to the game's canvas.
Popsheet.contexts = [null];
Popsheet.images = {};
Popsheet.nextImage = 1;
Popsheet.loadedFonts = {};

Popsheet.css = function (r, g, b, a) {
  function c(v) { return Math.round(Math.max(0, Math.min(1, v)) * 255); }
  return 'rgba(' + c(r) + ',' + c(g) + ',' + c(b) + ',' + Math.max(0, Math.min(1, a)) + ')';
};

Popsheet.addContext = function (context) {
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

// The bundle's PNGs, decoded by the file packager before the game started.
Popsheet.decodedImage = function (path) {
  var images = Module['preloadedImages'] || {};
  return images[path] || null;
};

Popsheet.addImage = function (image) {
  var handle = Popsheet.nextImage++;
  Popsheet.images[handle] = image;
  return handle;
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
