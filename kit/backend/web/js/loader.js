// The bundle's pictures and late sounds (and settings.json), fetched by the page itself from its first
// moment, beside the module and its data rather than after them (this script is put into the page as it is built, with
// the lists in the order the files are wanted). The pictures the first screen draws ("first") hold
// the game's start until each has come or failed once; with the first frame, the "next" ones (what
// the first touches draw) all at once, and from then on the late sounds and then the other pictures
// two at a time, while the player plays. The browser decodes each
// picture off the main thread into a canvas of its own, which the module takes by the picture's file
// name (popsheet_bundle_picture, js/canvas.js). A picture asked for before it is in is handed over as
// a blank canvas of its size, drawn into when it arrives, and the game is told to draw again. A sound
// is written into the module's bundle in place of its header, and the game told to load it. A failed
// download is tried again 1 s later, then after twice as long each time, at most every 32 s.
(function (lists) {
  var files = Module.popsheetFiles = {
    pictures: {},    // file name: { file, url, width, height, first, next, canvas, arrivedAt, asked }
    sounds: {},      // file name: { file, url, arrivedAt }
    arrived: null,   // the module's: called with ('picture' or 'sound', file name) for a file it waits for
    progress: null,  // the page's: called with the number of first pictures in and their count
    firstDone: 0,
    firstCount: 0,
    lateStarted: false,
  };
  lists.pictures.forEach(function (p) {
    files.pictures[p.file] = p;
    if (p.first) ++files.firstCount;
  });
  lists.sounds.forEach(function (s) { files.sounds[s.file] = s; });

  // A font cut to the first screen's letters loads before the game starts (js/canvas.js), for those
  // letters only; the whole font after the first frame, which the browser then draws every letter in.
  (lists.firstFonts || []).forEach(function (cut) {
    (Module.popsheetFonts || []).forEach(function (font) {
      if (font.url !== cut.of || font.later) return;
      Module.popsheetFonts.push({ family: font.family, weight: font.weight, url: cut.url, unicodeRange: cut.range });
      font.later = true;
    });
  });

  // The self-hoster's settings.json, which the module reads before it starts (js/page.js), asked
  // for with the page rather than once the module is in.
  var controller = typeof AbortController === 'function' ? new AbortController() : null;
  files.settings = {
    controller: controller,
    response: fetch('settings.json', { cache: 'no-cache', signal: controller ? controller.signal : undefined }),
  };
  files.settings.response.catch(function () { /* page.js takes the failure */ });

  function fetched(f) {
    return fetch(f.url, { priority: f.first || f.next ? 'high' : 'low' }).then(function (response) {
      if (!response.ok) throw new Error(f.url + ': HTTP ' + response.status);
      return response;
    });
  }

  // Resolves to whether P came (decoded and drawn into its canvas).
  function attemptPicture(p) {
    return fetched(p)
      .then(function (response) { return response.blob(); })
      .then(function (blob) {
        return createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'default' });
      })
      .then(function (bitmap) {
        // A canvas already handed to the module keeps its identity: the game's handle now shows the picture.
        var canvas = p.canvas || document.createElement('canvas');
        canvas.width = p.width;
        canvas.height = p.height;
        canvas.getContext('2d').drawImage(bitmap, 0, 0, p.width, p.height);
        if (bitmap.close) bitmap.close();
        p.canvas = canvas;
        p.arrivedAt = performance.now();
        if (p.asked && files.arrived) files.arrived('picture', p.file);
        return true;
      });
  }

  // Resolves to whether S came (written into the module's bundle).
  function attemptSound(s) {
    return fetched(s)
      .then(function (response) { return response.arrayBuffer(); })
      .then(function (bytes) {
        Module.FS.writeFile('/bundle/' + s.file, new Uint8Array(bytes));
        s.arrivedAt = performance.now();
        if (files.arrived) files.arrived('sound', s.file);
        return true;
      });
  }

  // Resolves after the first attempt; a failure goes on trying on its own.
  function load(f, attempt) {
    function once() {
      return attempt(f).catch(function (e) {
        console.warn('popsheet: ' + f.url + ' did not come: ' + e);
        return false;
      });
    }
    function retry(wait) {
      setTimeout(function () {
        once().then(function (ok) { if (!ok) retry(Math.min(wait * 2, 32000)); });
      }, wait);
    }
    return once().then(function (ok) {
      if (!ok) retry(1000);
      return ok;
    });
  }

  var first = Promise.all(lists.pictures.filter(function (p) { return p.first; }).map(function (p) {
    return load(p, attemptPicture).then(function () {
      ++files.firstDone;
      if (files.progress) files.progress(files.firstDone, files.firstCount);
    });
  }));
  var firstIn = false;
  first.then(function () { firstIn = true; });
  Module.preRun = (Module.preRun || []).concat([function () {
    if (firstIn) return;
    Module.addRunDependency('popsheet-pictures');
    first.then(function () { Module.removeRunDependency('popsheet-pictures'); });
  }]);

  // Called with the first frame. ALLIN resolves once every file has come or failed once.
  var lateDone;
  files.allIn = new Promise(function (resolve) { lateDone = resolve; });
  files.startLate = function () {
    if (files.lateStarted) return;
    files.lateStarted = true;
    var queue = lists.sounds.map(function (s) { return [s, attemptSound]; }).concat(
      lists.pictures.filter(function (p) { return !p.first && !p.next; }).map(function (p) { return [p, attemptPicture]; }));
    var running = 0, soon = null;
    function next() {
      var item = queue.shift();
      if (!item) {
        if (running === 0) Promise.all([first, soon]).then(lateDone);
        return;
      }
      ++running;
      load(item[0], item[1]).then(function () {
        --running;
        next();
      });
    }
    // The first two sounds ask before the burst of pictures: the browser runs a few downloads from
    // a server at a time, and the sounds would otherwise wait for the pictures.
    next();
    next();
    soon = Promise.all(lists.pictures.filter(function (p) { return p.next; }).map(function (p) {
      return load(p, attemptPicture);
    }));
  };
})(@POPSHEET_FILES@);
