// Drawing: the page's screen canvas, offscreen canvases (backing stores, pictures) and decoded
// pictures, each by a handle the game's canvas holds (a context's handle stays until it is released);
// text measured and drawn with the page's web fonts.

mergeInto(LibraryManager.library, {
  $PopsheetCanvas__deps: ['$Popsheet', '$PopsheetHandles', '$FS', '$ENV'],
  $PopsheetCanvas: {
    // Drawing: 2D contexts and decoded images by handle, handed to the game's canvas.
    contexts: null,  // PopsheetHandles of 2D contexts
    images: null,    // PopsheetHandles of canvases and pictures
    loadedFonts: {},
    css: function (r, g, b, a) {
      function c(v) { return Math.round(Math.max(0, Math.min(1, v)) * 255); }
      return 'rgba(' + c(r) + ',' + c(g) + ',' + c(b) + ',' + Math.max(0, Math.min(1, a)) + ')';
    },


    screenContext: function () {
      var canvas = document.getElementById('screen');
      return PopsheetCanvas.contexts.add(canvas.getContext('2d', { alpha: false }));
    },

    layoutScreen: function (left, top, width, height, ratio) {
      var canvas = document.getElementById('screen');
      PopsheetCanvas.screenBox = { left: left, top: top, width: width, height: height };
      // A turning screen takes its place when it is put back.
      if (!PopsheetCanvas.screenHome) PopsheetCanvas.placeScreen(canvas);
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
    },
    // The screen's canvas where the game's layout puts it (CSS pixels).
    placeScreen: function (canvas) {
      var box = PopsheetCanvas.screenBox;
      canvas.style.left = box.left + 'px';
      canvas.style.top = box.top + 'px';
      canvas.style.width = box.width + 'px';
      canvas.style.height = box.height + 'px';
    },

    // What the game reads of the page after every event, read again after a resize only: the insets
    // cost a style pass, and the viewport's size a layout when the page changed since the last one
    // (the flip's first frames move the screen's canvas: some 5 ms a frame on a phone's CPU). The
    // pixel ratio, which costs neither, is read each time (a zoom may change it alone).
    viewport: null,  // [width, height] in CSS pixels
    watchResizes: function () {
      if (PopsheetCanvas.resizesWatched) return;
      PopsheetCanvas.resizesWatched = true;
      window.addEventListener('resize', function () {
        PopsheetCanvas.insets = null;
        PopsheetCanvas.viewport = null;
      }, true);
    },
    page: function () {
      PopsheetCanvas.watchResizes();
      if (!PopsheetCanvas.viewport) PopsheetCanvas.viewport = [window.innerWidth, window.innerHeight];
      return { width: PopsheetCanvas.viewport[0], height: PopsheetCanvas.viewport[1] };
    },

    // The page's safe-area insets (CSS pixels), as the page's own CSS reads them.
    safeArea: function () {
      PopsheetCanvas.watchResizes();
      if (PopsheetCanvas.insets) return PopsheetCanvas.insets;
      var probe = PopsheetCanvas.safeAreaProbe;
      if (!probe) {
        probe = PopsheetCanvas.safeAreaProbe = document.createElement('div');
        probe.style.cssText = 'position: fixed; visibility: hidden; pointer-events: none; left: 0; top: 0;' +
          'padding: env(safe-area-inset-top, 0px) env(safe-area-inset-right, 0px) ' +
          'env(safe-area-inset-bottom, 0px) env(safe-area-inset-left, 0px);';
        document.body.appendChild(probe);
      }
      var style = getComputedStyle(probe);
      PopsheetCanvas.insets = [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map(function (v) {
        var n = parseFloat(v);
        return isFinite(n) && n > 0 ? n : 0;
      });
      return PopsheetCanvas.insets;
    },

    // The margins around the screen continue its edges. Above and below, the screen's row two points
    // inside the edge (past the bevel of a header, or the antialiased last row of a screen that ends
    // mid-pixel) is averaged into one colour that fills the band, so a banner's pattern does not run
    // on as streaks; left and right, the column two points inside is stretched across as it is; each
    // corner is a pixel. The backdrop is drawn at CSS pixels.
    drawBackdrop: function () {
      var screen = document.getElementById('screen'), backdrop = document.getElementById('backdrop');
      var box = PopsheetCanvas.screenBox;
      if (!screen || !backdrop || !box || !screen.width || !screen.height) return;
      var page = PopsheetCanvas.page(), w = Math.max(1, Math.ceil(page.width)), h = Math.max(1, Math.ceil(page.height));
      if (backdrop.width !== w || backdrop.height !== h) {
        backdrop.width = w;
        backdrop.height = h;
      }
      var g = backdrop.getContext('2d', { alpha: false });
      var sw = screen.width, sh = screen.height;
      var inset = Math.min(Math.round(2 * sw / 320), Math.floor(Math.min(sw, sh) / 2));
      var l = inset, t = inset, r = sw - 1 - inset, b = sh - 1 - inset;
      var x0 = box.left, y0 = box.top, x1 = box.left + box.width, y1 = box.top + box.height;
      // No margins to fill: the screen covers the page (reading it back is the costly part).
      if (x0 <= 0 && y0 <= 0 && x1 >= w && y1 >= h) return;
      // Each row's average in a pixel of its own: smoothing never blends one into the other. The row
      // is copied out as it is first and averaged from there: averaged straight from the screen, the
      // browser prepares the whole screen's picture for the shrinking (some 15 ms a row on a phone's
      // CPU, in the first frame).
      var rows = PopsheetCanvas.backdropRows;
      if (!rows) {
        rows = PopsheetCanvas.backdropRows = [0, 1].map(function () {
          var row = { strip: document.createElement('canvas'), dot: document.createElement('canvas') };
          row.dot.width = 1;
          row.dot.height = 1;
          return row;
        });
      }
      [t, b].forEach(function (y, i) {
        var strip = rows[i].strip;
        if (strip.width !== sw) {
          strip.width = sw;
          strip.height = 1;
        }
        var sg = strip.getContext('2d');
        sg.imageSmoothingEnabled = false;
        sg.drawImage(screen, 0, y, sw, 1, 0, 0, sw, 1);
        var rg = rows[i].dot.getContext('2d');
        rg.imageSmoothingEnabled = true;
        rg.imageSmoothingQuality = 'high';
        rg.drawImage(strip, 0, 0, sw, 1, 0, 0, 1, 1);
      });
      g.imageSmoothingEnabled = false;
      if (y0 > 0) g.drawImage(rows[0].dot, 0, 0, 1, 1, x0, 0, box.width, y0);
      if (h - y1 > 0) g.drawImage(rows[1].dot, 0, 0, 1, 1, x0, y1, box.width, h - y1);
      // [source x, y, width, height], [target x, y, width, height]
      var pieces = [
        [[l, 0, 1, sh], [0, y0, x0, box.height]],       // left
        [[r, 0, 1, sh], [x1, y0, w - x1, box.height]],  // right
        [[l, t, 1, 1], [0, 0, x0, y0]],
        [[r, t, 1, 1], [x1, 0, w - x1, y0]],
        [[l, b, 1, 1], [0, y1, x0, h - y1]],
        [[r, b, 1, 1], [x1, y1, w - x1, h - y1]],
      ];
      pieces.forEach(function (p) {
        var s = p[0], d = p[1];
        if (d[2] > 0 && d[3] > 0) g.drawImage(screen, s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3]);
      });
    },

    // The flips turning over the screen, played by the browser's compositor: each face its picture
    // (the canvas the game drew it in, put on the page as it is) in a box of its own over the screen,
    // moved by an animation of its transform and opacity through the game's keys, its shade a black
    // layer's opacity. The page's thread draws nothing and hands over nothing while they turn: a
    // canvas nothing draws in is handed to the compositor once (a still copy of it, tried first, cost
    // a screenful of pixels copied, some 50 ms on a phone's CPU, in the flip's first frames). A face
    // is handed over in the frame that puts it up, and that costs a phone's browser tens of
    // milliseconds (its pixels drawn and copied for the compositor): the face that shows at the
    // start goes up in the flip's first frame, one that shows only later (the board, after the turn's
    // middle) in strips over the frames after it (makeStrips), so no frame pays for a screenful.
    // The first face of a flip over the whole screen that starts from what the screen shows is the
    // screen's canvas itself, moved into the face's box as it stands (nothing drawn, nothing copied),
    // with the colour under the flip shown behind it; it is put back when the flip ends.
    flips: {},  // id -> { faces: [{ picture, keys, box }], animations, start, shown, under }
    flipsNamed: null,
    screenHome: null,  // while the screen's canvas turns: its own style, to put it back with
    beginFlips: function () { PopsheetCanvas.flipsNamed = {}; },
    showFlip: function (id, pictures, width, height, keys, start, duration, under) {
      PopsheetCanvas.flipsNamed[id] = true;
      var flip = PopsheetCanvas.flips[id];
      if (!flip) {
        if (!keys) return;
        flip = PopsheetCanvas.flips[id] = {
          faces: pictures.map(function (picture, i) { return { picture: picture, keys: keys[i], box: null }; }),
          animations: [], start: start, duration: duration, width: width, height: height, shown: 0, under: under,
        };
      } else if (Math.abs(flip.start - start) > 1) {
        // The game's clock stood still meanwhile (a hidden page): the flip goes on from where it was.
        flip.start = start;
        flip.animations.forEach(function (a) { a.startTime = start; });
      }
      var first = flip.shown++ === 0;  // the flip's first frame: only the faces that show at once
      flip.faces.forEach(function (face, i) {
        if (face.box || (first && !(face.keys[0].alpha > 0))) return;
        var above = flip.faces.slice(i + 1).filter(function (f) { return f.box; })[0];
        PopsheetCanvas.stageFace(flip, face, above ? above.box : null);
      });
      // A face that goes up in strips gets one more a frame.
      flip.faces.forEach(function (face) { PopsheetCanvas.fillStrips(face, false); });
    },
    // A face that shows only after the turn's middle (the board) goes up in strips of its rows, one
    // strip a frame, each a still copy of its rows (an ImageBitmap) in a canvas of its own. Handed
    // over whole, its screen-sized canvas cost a phone's browser 30-45 ms in each of the two or three
    // frames after it went up (at 4x, with software compositing): more than a frame has. Each strip
    // reaches a few rows over the next one, which lies above it, so no seam shows between them (two
    // rows were not enough once the face leans). Whatever strips are left a tenth of a second before
    // the face shows go up at once, frames or not.
    stripCount: 6,
    stripOverlap: 12,  // rows of the picture
    stripsWork: null,
    canStrip: function () {
      if (PopsheetCanvas.stripsWork === null) {
        PopsheetCanvas.stripsWork = typeof createImageBitmap === 'function' &&
          !!document.createElement('canvas').getContext('bitmaprenderer');
      }
      return PopsheetCanvas.stripsWork;
    },
    makeStrips: function (box, picture, height) {
      var rows = picture.height, n = Math.min(PopsheetCanvas.stripCount, rows), strips = [];
      for (var k = 0; k < n; ++k) {
        var top = Math.round(k * rows / n);
        var bottom = Math.min(rows, Math.round((k + 1) * rows / n) + PopsheetCanvas.stripOverlap);
        var canvas = document.createElement('canvas');
        canvas.width = picture.width;
        canvas.height = bottom - top;
        canvas.style.cssText = 'position: absolute; left: 0; width: 100%; display: block; top: ' +
          (top * height / rows) + 'px; height: ' + ((bottom - top) * height / rows) + 'px;';
        box.appendChild(canvas);
        strips.push({ canvas: canvas, top: top, rows: bottom - top });
      }
      return strips;
    },
    fillStrips: function (face, all) {
      while (face.strips && face.strips.length) {
        PopsheetCanvas.fillStrip(face.picture, face.strips.shift());
        if (!all) return;
      }
    },
    fillStrip: function (picture, strip) {
      createImageBitmap(picture, 0, strip.top, picture.width, strip.rows).then(function (bitmap) {
        strip.canvas.getContext('bitmaprenderer').transferFromImageBitmap(bitmap);
      }, function (e) {
        console.error('popsheet: a strip of a flip\'s face could not be copied: ' + e);
      });
    },
    // The faces turn inside the screen's rectangle, clipped to it as the screen's own picture is.
    flipClip: function () {
      var clip = PopsheetCanvas.flipClipBox, screen = document.getElementById('screen');
      if (!clip) {
        clip = PopsheetCanvas.flipClipBox = document.createElement('div');
        clip.style.cssText = 'position: absolute; overflow: hidden; pointer-events: none;';
      }
      var box = PopsheetCanvas.screenBox;
      clip.style.left = box.left + 'px';
      clip.style.top = box.top + 'px';
      clip.style.width = box.width + 'px';
      clip.style.height = box.height + 'px';
      if (!PopsheetCanvas.screenHome && (clip.parentNode !== screen.parentNode || clip.previousSibling !== screen)) {
        screen.parentNode.insertBefore(clip, screen.nextSibling);
      }
      return clip;
    },
    putScreenBack: function () {
      var screen = document.getElementById('screen'), clip = PopsheetCanvas.flipClipBox;
      if (!PopsheetCanvas.screenHome || !screen || !clip) return;
      screen.style.cssText = PopsheetCanvas.screenHome;
      PopsheetCanvas.screenHome = null;
      clip.parentNode.insertBefore(screen, clip);
      clip.style.background = '';
      PopsheetCanvas.placeScreen(screen);  // where the screen stands now (a layout while it turned)
    },
    stageFace: function (flip, face, below) {
      var clip = PopsheetCanvas.flipClip();
      var box = face.box = document.createElement('div');
      box.style.cssText = 'position: absolute; left: 0; top: 0; transform-origin: 0 0; pointer-events: none;' +
        'overflow: hidden; will-change: transform, opacity; width: ' + flip.width + 'px; height: ' + flip.height + 'px;';
      var picture = face.picture;
      if (picture.id === 'screen') {
        PopsheetCanvas.screenHome = picture.style.cssText;
        clip.style.background = '#' + (0x1000000 + flip.under).toString(16).substring(1);
      }
      if (picture.id !== 'screen' && !(face.keys[0].alpha > 0) && picture.height > 0 && PopsheetCanvas.canStrip()) {
        face.strips = PopsheetCanvas.makeStrips(box, picture, flip.height);
        var shows = face.keys.filter(function (k) { return k.alpha > 0; })[0];
        if (shows) {
          var due = flip.start + shows.at * flip.duration - 100;
          face.stripTimer = setTimeout(function () { PopsheetCanvas.fillStrips(face, true); },
                                       Math.max(0, due - performance.now()));
        }
      } else {
        picture.style.cssText = 'position: absolute; left: 0; top: 0; width: 100%; height: 100%; display: block;';
        box.appendChild(picture);
      }
      var shade = document.createElement('div');
      shade.style.cssText = 'position: absolute; left: 0; top: 0; width: 100%; height: 100%; background: #000;' +
        'will-change: opacity;';
      box.appendChild(shade);
      clip.insertBefore(box, below);  // over the screen, under the faces that come after it
      var timing = { duration: Math.max(flip.duration, 1), fill: 'both', easing: 'linear' };
      var moves = face.keys.map(function (k) {
        return { offset: k.at, transform: 'matrix(' + k.matrix.join(',') + ')', opacity: k.alpha };
      });
      var shades = face.keys.map(function (k) { return { offset: k.at, opacity: k.shade }; });
      [box.animate(moves, timing), shade.animate(shades, timing)].forEach(function (a) {
        a.startTime = flip.start;
        flip.animations.push(a);
      });
    },
    endFlips: function () {
      Object.keys(PopsheetCanvas.flips).forEach(function (id) {
        if (PopsheetCanvas.flipsNamed[id]) return;
        var flip = PopsheetCanvas.flips[id];
        flip.animations.forEach(function (a) { a.cancel(); });
        flip.faces.forEach(function (f) { if (f.stripTimer) clearTimeout(f.stripTimer); });
        if (flip.faces.some(function (f) { return f.picture.id === 'screen' && f.box; })) PopsheetCanvas.putScreenBack();
        flip.faces.forEach(function (f) { if (f.box && f.box.parentNode) f.box.parentNode.removeChild(f.box); });
        delete PopsheetCanvas.flips[id];
      });
    },

    // A picture the module decoded: WIDTH x HEIGHT straight RGBA pixels at POINTER in the module's
    // memory, copied into a canvas of its own. Returns its handle, 0 when the page cannot make the canvas.
    imageFromPixels: function (pointer, width, height) {
      var canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      var context = canvas.getContext('2d');
      if (!context || canvas.width !== width || canvas.height !== height) return 0;
      var pixels = context.createImageData(width, height);
      pixels.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
      context.putImageData(pixels, 0, 0);
      return PopsheetCanvas.images.add(canvas);
    },


    // The bundle's pictures, which the page fetches and decodes itself (js/loader.js): the canvas of
    // the picture at PATH, the bundle's file of that name, or null when the page has no such picture.
    // One still on its way is a blank canvas of its size, drawn into when it comes (ARRIVING says so).
    bundlePicture: function (path, arriving) {
      var files = Module['popsheetFiles'];
      var match = /^\/bundle\/([^/]+)$/.exec(path);
      var p = files && match && files.pictures[match[1]];
      if (!p) return null;
      if (!p.canvas) {
        p.canvas = document.createElement('canvas');
        p.canvas.width = p.width;
        p.canvas.height = p.height;
      }
      p.asked = true;
      arriving.pending = !p.arrivedAt;
      return p.canvas;
    },

    fontLoaded: function (family) {
      return !!PopsheetCanvas.loadedFonts[family.toLowerCase()];
    },

    fontCSS: function (family, bold, size) {
      return (bold ? 'bold ' : '') + size + 'px "' + family + '"';
    },

    lineHeight: function (context) {
      var m = context.measureText('Hg');
      var ascent = m.fontBoundingBoxAscent, descent = m.fontBoundingBoxDescent;
      if (!(ascent >= 0) || !(descent >= 0)) {
        var size = parseFloat(/([0-9.]+)px/.exec(context.font)[1]);
        return { ascent: size * 0.9, height: size * 1.15 };
      }
      return { ascent: ascent, height: ascent + descent };
    },

    // Breaks TEXT into lines no wider than WIDTH at word boundaries (a word wider than the width is
    // broken between characters); explicit newlines always break.
    wrapLines: function (context, text, width) {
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
            // The most characters that fit (at least one), found by halving: a long word costs a
            // few measures a line, not one a character.
            var chars = Array.from(line), low = 1, high = chars.length - 1;
            while (low < high) {
              var mid = (low + high + 1) >> 1;
              if (context.measureText(chars.slice(0, mid).join('')).width <= width) low = mid; else high = mid - 1;
            }
            lines.push(chars.slice(0, low).join(''));
            line = chars.slice(low).join('');
          }
        });
        lines.push(line.replace(/\s+$/, ''));
      });
      return lines;
    },

    // Draws TEXT from the top of the rectangle (x, y, w, h). LINES above 0: wrapped at word
    // boundaries, each line aligned, the first LINES drawn (the game counts those the rectangle
    // shows). 0: one line, aligned and, when LIMITED, clipped to the rectangle. ALIGN 0 left,
    // 1 centre, 2 right. Returns [width, height].
    drawText: function (context, text, x, y, w, h, lines, align, limited) {
      var wrap = lines > 0;
      var metrics = PopsheetCanvas.lineHeight(context);
      var shown = wrap ? PopsheetCanvas.wrapLines(context, text, w).slice(0, lines) : [text.replace(/\n.*$/s, '')];
      var widest = 0, drawn = 0;
      context.save();
      if (limited && !wrap) {
        context.beginPath();
        context.rect(x, y, w, h);
        context.clip();
      }
      for (var i = 0; i < shown.length; ++i) {
        var lineWidth = context.measureText(shown[i]).width;
        var left = x;
        if (limited && align === 1) left = x + (w - lineWidth) / 2;
        else if (limited && align === 2) left = x + w - lineWidth;
        context.fillText(shown[i], left, y + i * metrics.height + metrics.ascent);
        widest = Math.max(widest, lineWidth);
        ++drawn;
      }
      context.restore();
      if (limited) widest = Math.min(widest, w);
      return [widest, drawn * metrics.height];
    },

    measureContext: null,
    measureText: function (family, bold, size, text, width) {
      if (!PopsheetCanvas.measureContext) PopsheetCanvas.measureContext = document.createElement('canvas').getContext('2d');
      var context = PopsheetCanvas.measureContext;
      context.font = PopsheetCanvas.fontCSS(family, bold, size);
      var metrics = PopsheetCanvas.lineHeight(context);
      var lines = width < 0 ? [text] : PopsheetCanvas.wrapLines(context, text, width);
      var widest = 0;
      lines.forEach(function (line) { widest = Math.max(widest, context.measureText(line).width); });
      return [widest, lines.length * metrics.height];
    },

    // The web fonts the page names (Module.popsheetFonts: [{family, weight, url}]) load before the game starts.
    // The page's web fonts (Module.popsheetFonts): those the first screen draws hold the start; a
    // font marked "later" loads from the first frame on, while the player plays, and counts as the
    // game's from the start (kit falls back from a family it does not have, for good), so a text
    // drawn before it is in shows in the browser's fallback and is drawn again when it comes.
    loadFonts: function (later) {
      var fonts = (Module['popsheetFonts'] || []).filter(function (font) { return !!font.later === later; });
      (Module['popsheetFonts'] || []).forEach(function (font) {
        if (font.later) PopsheetCanvas.loadedFonts[font.family.toLowerCase()] = true;
      });
      if (!fonts.length || typeof FontFace === 'undefined') return;
      if (!later) addRunDependency('popsheet-fonts');
      Promise.all(fonts.map(function (font) {
        var descriptors = { weight: font.weight || 'normal' };
        if (font.unicodeRange) descriptors.unicodeRange = font.unicodeRange;
        var face = new FontFace(font.family, 'url(' + font.url + ')', descriptors);
        return face.load().then(function (loaded) {
          document.fonts.add(loaded);
          PopsheetCanvas.loadedFonts[font.family.toLowerCase()] = true;
          if (later && PopsheetCanvas.arrived) PopsheetCanvas.arrived('font', font.family);
        }, function (e) {
          console.error('popsheet: the font ' + font.url + ' did not load: ' + e);
        });
      })).then(function () { if (!later) removeRunDependency('popsheet-fonts'); });
    },

    // Offscreen canvases (backing stores, pictures). A context's handle stays until it is released.
    offscreenContext: function (width, height) {
      var canvas = document.createElement('canvas');
      canvas.width = Math.max(width, 0);
      canvas.height = Math.max(height, 0);
      return PopsheetCanvas.contexts.add(canvas.getContext('2d'));
    },


    // A copy of the context's canvas as a new image; returns its handle.
    copyCanvas: function (handle) {
      var source = PopsheetCanvas.contexts.get(handle).canvas;
      var canvas = document.createElement('canvas');
      canvas.width = source.width;
      canvas.height = source.height;
      if (canvas.width > 0 && canvas.height > 0) canvas.getContext('2d').drawImage(source, 0, 0);
      return PopsheetCanvas.images.add(canvas);
    },

    // A pixel of an image, as 0xAARRGGBB unpremultiplied.
    imagePixel: function (handle, x, y) {
      var image = PopsheetCanvas.images.get(handle);
      if (!image || !image.getContext) return 0;
      var d = image.getContext('2d', { willReadFrequently: true }).getImageData(x, y, 1, 1).data;
      return ((d[3] << 24) | (d[0] << 16) | (d[1] << 8) | d[2]) >>> 0;
    },

    // An image's PNG encoding, as bytes (empty when it cannot be encoded).
    imagePNG: function (handle) {
      var image = PopsheetCanvas.images.get(handle);
      if (!image || !image.toDataURL || !image.width || !image.height) return new Uint8Array(0);
      var base64 = image.toDataURL('image/png').split(',')[1] || '';
      var text = atob(base64), bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      return bytes;
    },
  },
  $PopsheetCanvas__postset:
    'Popsheet.canvas = PopsheetCanvas;' +
    'PopsheetCanvas.contexts = new PopsheetHandles();' +
    'PopsheetCanvas.images = new PopsheetHandles();' +
    "Module['preRun'] = (Module['preRun'] || []).concat([function () {" +
    "  ENV['POPSHEET_DATADIR'] = '/bundle'; PopsheetCanvas.loadFonts(false); }]);",

  popsheet_screen_context__deps: ['$PopsheetCanvas'],
  popsheet_screen_context: function () { return PopsheetCanvas.screenContext(); },
  popsheet_screen_layout__deps: ['$PopsheetCanvas'],
  popsheet_screen_layout: function (left, top, width, height, ratio) {
    PopsheetCanvas.layoutScreen(left, top, width, height, ratio);
  },
  popsheet_screen_size: function (out) {
    HEAPF64[out >> 3] = (window.screen && window.screen.width) || 0;
    HEAPF64[(out >> 3) + 1] = (window.screen && window.screen.height) || 0;
  },
  popsheet_safe_area__deps: ['$PopsheetCanvas'],
  popsheet_safe_area: function (out) {
    PopsheetCanvas.safeArea().forEach(function (v, i) { HEAPF64[(out >> 3) + i] = v; });
  },
  popsheet_screen_backdrop__deps: ['$PopsheetCanvas'],
  popsheet_screen_backdrop: function () { PopsheetCanvas.drawBackdrop(); },
  popsheet_screen_flips_begin__deps: ['$PopsheetCanvas'],
  popsheet_screen_flips_begin: function () { PopsheetCanvas.beginFlips(); },
  popsheet_screen_flip__deps: ['$PopsheetCanvas'],
  popsheet_screen_flip: function (id, before, after, width, height, count, numbers, start, duration, under) {
    var pictures = [before, after].map(function (h) {
      return h === -1 ? document.getElementById('screen') : PopsheetCanvas.images.get(h);
    });
    if (!pictures[0] || !pictures[1]) return;
    var keys = null;
    if (count > 0) {
      keys = [0, 1].map(function (face) {
        var list = [];
        for (var i = 0; i < count; ++i) {
          var n = (numbers >> 3) + 9 * (face * count + i);
          list.push({ at: HEAPF64[n], matrix: Array.prototype.slice.call(HEAPF64.subarray(n + 1, n + 7)),
                      alpha: HEAPF64[n + 7], shade: HEAPF64[n + 8] });
        }
        return list;
      });
    }
    PopsheetCanvas.showFlip(id, pictures, width, height, keys, start, duration, under);
  },
  popsheet_screen_flips_end__deps: ['$PopsheetCanvas'],
  popsheet_screen_flips_end: function () { PopsheetCanvas.endFlips(); },
  popsheet_viewport_width__deps: ['$PopsheetCanvas'],
  popsheet_viewport_width: function () { return PopsheetCanvas.page().width; },
  popsheet_viewport_height__deps: ['$PopsheetCanvas'],
  popsheet_viewport_height: function () { return PopsheetCanvas.page().height; },
  popsheet_pixel_ratio: function () { return window.devicePixelRatio || 1; },
  // The screen's first frame is drawn: what the page held back until the game shows may start. The
  // page's own hook (its loading screen goes with this frame) runs now; the downloads start in a
  // task after this one, once the frame is on the screen: asking for a dozen files took a phone's
  // CPU over a tenth of a second, which the first picture waited for.
  popsheet_first_frame__deps: ['$PopsheetCanvas'],
  popsheet_first_frame: function () {
    if (typeof Module['onFirstFrame'] === 'function') Module['onFirstFrame']();
    setTimeout(function () {
      if (Module['popsheetFiles']) Module['popsheetFiles'].startLate();
      PopsheetCanvas.loadFonts(true);
    }, 0);
  },

  popsheet_offscreen_context__deps: ['$PopsheetCanvas'],
  popsheet_offscreen_context: function (width, height) { return PopsheetCanvas.offscreenContext(width, height); },
  popsheet_context_release__deps: ['$PopsheetCanvas'],
  popsheet_context_release: function (ctx) { PopsheetCanvas.contexts.release(ctx); },
  // A copy of the context's canvas as a new picture: its handle, its size in SIZE[0] and SIZE[1].
  popsheet_canvas_copy__deps: ['$PopsheetCanvas'],
  popsheet_canvas_copy: function (ctx, size) {
    var handle = PopsheetCanvas.copyCanvas(ctx);
    var image = PopsheetCanvas.images.get(handle);
    HEAP32[size >> 2] = image.width;
    HEAP32[(size >> 2) + 1] = image.height;
    return handle;
  },
  // The context's own canvas as a picture that follows it (no copy).
  popsheet_canvas_live__deps: ['$PopsheetCanvas'],
  popsheet_canvas_live: function (ctx, size) {
    var canvas = PopsheetCanvas.contexts.get(ctx).canvas;
    HEAP32[size >> 2] = canvas.width;
    HEAP32[(size >> 2) + 1] = canvas.height;
    return PopsheetCanvas.images.add(canvas);
  },
  popsheet_ctx_set_transform__deps: ['$PopsheetCanvas'],
  popsheet_ctx_set_transform: function (ctx, a, b, c, d, tx, ty) {
    PopsheetCanvas.contexts.get(ctx).setTransform(a, b, c, d, tx, ty);
  },
  popsheet_ctx_save__deps: ['$PopsheetCanvas'],
  popsheet_ctx_save: function (ctx) {
    PopsheetCanvas.contexts.get(ctx).save();
  },
  popsheet_ctx_restore__deps: ['$PopsheetCanvas'],
  popsheet_ctx_restore: function (ctx) {
    PopsheetCanvas.contexts.get(ctx).restore();
  },
  popsheet_ctx_clip__deps: ['$PopsheetCanvas'],
  popsheet_ctx_clip: function (ctx, x, y, w, h) {
    var c = PopsheetCanvas.contexts.get(ctx);
    c.beginPath();
    c.rect(x, y, w, h);
    c.clip();
  },
  popsheet_ctx_fill_style__deps: ['$PopsheetCanvas'],
  popsheet_ctx_fill_style: function (ctx, r, g, b, a) {
    PopsheetCanvas.contexts.get(ctx).fillStyle = PopsheetCanvas.css(r, g, b, a);
  },
  popsheet_ctx_alpha__deps: ['$PopsheetCanvas'],
  popsheet_ctx_alpha: function (ctx, a) {
    PopsheetCanvas.contexts.get(ctx).globalAlpha = a;
  },
  popsheet_ctx_fill_rect__deps: ['$PopsheetCanvas'],
  popsheet_ctx_fill_rect: function (ctx, x, y, w, h) {
    PopsheetCanvas.contexts.get(ctx).fillRect(x, y, w, h);
  },
  popsheet_ctx_clear_rect__deps: ['$PopsheetCanvas'],
  popsheet_ctx_clear_rect: function (ctx, x, y, w, h) {
    // Clearing ignores the shadow and the alpha as the interface promises.
    var c = PopsheetCanvas.contexts.get(ctx);
    c.save();
    c.shadowColor = 'transparent';
    c.clearRect(x, y, w, h);
    c.restore();
  },
  popsheet_ctx_clear_all__deps: ['$PopsheetCanvas'],
  popsheet_ctx_clear_all: function (ctx) {
    var c = PopsheetCanvas.contexts.get(ctx);
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, c.canvas.width, c.canvas.height);
    c.restore();
  },
  popsheet_ctx_shadow__deps: ['$PopsheetCanvas'],
  popsheet_ctx_shadow: function (ctx, dx, dy, blur, r, g, b, a) {
    var c = PopsheetCanvas.contexts.get(ctx);
    c.shadowOffsetX = dx;
    c.shadowOffsetY = dy;
    c.shadowBlur = blur;
    c.shadowColor = PopsheetCanvas.css(r, g, b, a);
  },
  popsheet_ctx_font__deps: ['$PopsheetCanvas', '$popsheetText'],
  popsheet_ctx_font: function (ctx, family, bold, size) {
    PopsheetCanvas.contexts.get(ctx).font = PopsheetCanvas.fontCSS(popsheetText(family), bold, size);
  },
  // Lays out and draws; writes the width and height of what was laid out to OUT[0] and OUT[1].
  popsheet_ctx_text__deps: ['$PopsheetCanvas', '$popsheetText'],
  popsheet_ctx_text: function (ctx, text, x, y, w, h, lines, align, limited, out) {
    var size = PopsheetCanvas.drawText(PopsheetCanvas.contexts.get(ctx), popsheetText(text), x, y, w, h,
                                     lines, align, !!limited);
    HEAPF64[out >> 3] = size[0];
    HEAPF64[(out >> 3) + 1] = size[1];
  },
  popsheet_ctx_image__deps: ['$PopsheetCanvas'],
  popsheet_ctx_image: function (ctx, image, sx, sy, sw, sh, x, y, w, h, alpha) {
    var c = PopsheetCanvas.contexts.get(ctx);
    var source = PopsheetCanvas.images.get(image);
    if (!source || sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
    if (alpha >= 1) {
      c.drawImage(source, sx, sy, sw, sh, x, y, w, h);
      return;
    }
    var old = c.globalAlpha;
    c.globalAlpha = old * alpha;
    c.drawImage(source, sx, sy, sw, sh, x, y, w, h);
    c.globalAlpha = old;
  },
  popsheet_image_release__deps: ['$PopsheetCanvas'],
  popsheet_image_release: function (handle) {
    PopsheetCanvas.images.release(handle);
  },
  popsheet_image_pixel__deps: ['$PopsheetCanvas'],
  popsheet_image_pixel: function (handle, x, y) {
    return PopsheetCanvas.imagePixel(handle, x, y);
  },
  // The PNG encoding, in a buffer it allocates (the caller frees it); its size in *SIZE.
  popsheet_image_png__deps: ['$PopsheetCanvas', 'malloc'],
  popsheet_image_png: function (handle, size) {
    var bytes = PopsheetCanvas.imagePNG(handle);
    var buffer = bytes.length ? _malloc(bytes.length) : 0;
    HEAP32[size >> 2] = buffer ? bytes.length : 0;
    if (!buffer) return 0;
    HEAPU8.set(bytes, buffer);
    return buffer;
  },
  // A canvas of the page holding WIDTH x HEIGHT straight RGBA pixels at PIXELS; its image handle, or 0.
  popsheet_image_from_pixels__deps: ['$PopsheetCanvas'],
  popsheet_image_from_pixels: function (pixels, width, height) {
    return PopsheetCanvas.imageFromPixels(pixels, width, height);
  },
  // The bundle picture at PATH as the page fetched it (its handle; its width, height and whether it is
  // still on its way in SIZE), or 0 when the page has no such picture.
  popsheet_bundle_picture__deps: ['$PopsheetCanvas', '$popsheetText'],
  popsheet_bundle_picture: function (path, size) {
    var arriving = {};
    var image = PopsheetCanvas.bundlePicture(popsheetText(path), arriving);
    if (!image) return 0;
    HEAP32[size >> 2] = image.width;
    HEAP32[(size >> 2) + 1] = image.height;
    HEAP32[(size >> 2) + 2] = arriving.pending ? 1 : 0;
    return PopsheetCanvas.images.add(image);
  },
  // CALLBACK(kind, length, name, length) hears of each bundle picture that came after the game asked
  // for it ("picture", its file name), each late sound ("sound", its file name) and each font that
  // came after the start ("font", its family).
  popsheet_arrivals_watch__deps: ['$PopsheetCanvas', '$popsheetCallback', '$popsheetWithText'],
  popsheet_arrivals_watch: function (callback) {
    PopsheetCanvas.arrived = function (kind, name) {
      var call = popsheetCallback(callback);
      popsheetWithText(kind, function (k, kl) {
        popsheetWithText(name, function (n, nl) { call(k, kl, n, nl); });
      });
    };
    var files = Module['popsheetFiles'];
    if (files) files.arrived = function (kind, file) { PopsheetCanvas.arrived(kind, file); };
  },
  popsheet_font_loaded__deps: ['$PopsheetCanvas', '$popsheetText'],
  popsheet_font_loaded: function (family) {
    return PopsheetCanvas.fontLoaded(popsheetText(family)) ? 1 : 0;
  },
  // Writes width and height to OUT; WIDTH below 0 means one line without limit.
  popsheet_font_measure__deps: ['$PopsheetCanvas', '$popsheetText'],
  popsheet_font_measure: function (family, bold, size, text, width, out) {
    var s = PopsheetCanvas.measureText(popsheetText(family), !!bold, size, popsheetText(text), width);
    HEAPF64[out >> 3] = s[0];
    HEAPF64[(out >> 3) + 1] = s[1];
  },
});
