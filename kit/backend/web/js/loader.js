// The bundle's pictures, fetched by the page itself from its first moment, beside the module and its
// data rather than after them (this script is put into the page as it is built, with the list of
// pictures in the order they are wanted). The ones the first screen draws ("first") hold the game's
// start until each has come or failed once; the others start once the first frame is on screen, two
// at a time in the list's order, while the player plays. The browser decodes each off the main thread
// into a canvas of its own, which the module takes by the picture's file name (popsheet_image_warm,
// js/canvas.js). A picture asked for before it is in is handed over as a blank canvas of its size,
// drawn into when it arrives, and the game is told to draw again. A failed download is tried again
// 1 s later, then after twice as long each time, at most every 32 s.
(function (list) {
  var pictures = Module.popsheetPictures = {
    byFile: {},      // file name: { file, url, width, height, first, canvas, arrivedAt, asked }
    arrived: null,   // the module's: called with the file name of a picture that came after it was asked for
    progress: null,  // the page's: called with the number of first pictures in and their count
    firstDone: 0,
    firstCount: 0,
    lateStarted: false,
  };
  list.forEach(function (p) {
    pictures.byFile[p.file] = p;
    if (p.first) ++pictures.firstCount;
  });

  // Resolves to whether P came (decoded and drawn into its canvas).
  function attempt(p) {
    return fetch(p.url, { priority: p.first ? 'high' : 'low' })
      .then(function (response) {
        if (!response.ok) throw new Error(p.url + ': HTTP ' + response.status);
        return response.blob();
      })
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
        if (p.asked && pictures.arrived) pictures.arrived(p.file);
        return true;
      })
      .catch(function (e) {
        console.warn('popsheet: the picture ' + p.url + ' did not come: ' + e);
        return false;
      });
  }

  // Resolves after the first attempt; a failure goes on trying on its own.
  function load(p) {
    return attempt(p).then(function (ok) {
      if (!ok) retry(p, 1000);
      return ok;
    });
  }
  function retry(p, wait) {
    setTimeout(function () {
      attempt(p).then(function (ok) { if (!ok) retry(p, Math.min(wait * 2, 32000)); });
    }, wait);
  }

  var first = Promise.all(list.filter(function (p) { return p.first; }).map(function (p) {
    return load(p).then(function () {
      ++pictures.firstDone;
      if (pictures.progress) pictures.progress(pictures.firstDone, pictures.firstCount);
    });
  }));
  var firstIn = false;
  first.then(function () { firstIn = true; });
  Module.preRun = (Module.preRun || []).concat([function () {
    if (firstIn) return;
    Module.addRunDependency('popsheet-pictures');
    first.then(function () { Module.removeRunDependency('popsheet-pictures'); });
  }]);

  // Called with the first frame. ALLIN resolves once every picture has come or failed once.
  var lateDone;
  pictures.allIn = new Promise(function (resolve) { lateDone = resolve; });
  pictures.startLate = function () {
    if (pictures.lateStarted) return;
    pictures.lateStarted = true;
    var queue = list.filter(function (p) { return !p.first; });
    var running = 0;
    function next() {
      var p = queue.shift();
      if (!p) {
        if (running === 0) first.then(lateDone);
        return;
      }
      ++running;
      load(p).then(function () {
        --running;
        next();
      });
    }
    next();
    next();
  };
})(@POPSHEET_PICTURES@);
