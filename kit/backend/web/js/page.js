// The page itself: its texts in the game's language, the trace, the page's address (?speed), whether it is seen, opening links, the
// self-hoster's settings.json, the first frame, and crash reports.
//
// - window.popsheetTrace: the trace lines "T KIND DETAILS", appended as they happen.
// - ?speed=N runs the game's clock N times as fast (tests), within PopsheetPage.speedRange.
// - ?seed=N plays the rounds that the shared board hands no seed from seeds N, N + 1, ... (tests:
//   a round's pops the same at every visit), N a whole number of at most 15 digits.
// - settings.json beside index.html may override the build's settings, e.g.
//   {"CompetitionFeedURL": "https://example.org/competitions"}; the game asks for each of its
//   settings by name at launch and takes strings only. The start waits for the file for at most
//   PopsheetPage.settingsWait milliseconds: a file that is missing, slow or does not parse leaves
//   the build's values.
// - Crash reports: a trap in the game or an uncaught error of the page writes a report (message,
//   stack, time, version) to localStorage (PopsheetPage.crashKey) and shows a notice with a reload
//   button over the game, so the player never faces a frozen sheet. A C++ exception that nothing in
//   the game caught ends where the page called the game (WebBoundary.h): it is reported with its
//   type, what() and the stack where it was thrown, and the game goes on (the first
//   PopsheetPage.keptExceptions of a visit are kept, so one that comes back every frame does not
//   write the storage sixty times a second).

mergeInto(LibraryManager.library, {
  $PopsheetPage__deps: ['$Popsheet', '$popsheetWithText', '$popsheetCallback', '$popsheetText'],
  $PopsheetPage: {
    startTime: 0,  // when the page started, on performance.now()'s clock
    speedRange: [0.1, 100],
    settingsWait: 1000,
    settings: {},
    crashKey: 'popsheet/crashes',
    version: '',
    traceEvent: 0,        // the game's callbacks: the page's own trace events,
    hidden: 0,            // the page going out of sight,
    fault: 0,             // and a fault asked for (faultInGame)
    thrownStack: '',      // where the last C++ exception was thrown
    keptExceptions: 3,    // C++ exceptions reported in a visit, at most
    lastOpenedURL: null,

    trace: function (line) {
      window['popsheetTrace'].push(line);
    },

    // An event of the page's own, on the game's trace clock.
    event: function (kind, details) {
      if (!PopsheetPage.traceEvent) return;
      var call = popsheetCallback(PopsheetPage.traceEvent);
      popsheetWithText(kind, function (k, kl) {
        popsheetWithText(details, function (d, dl) { call(k, kl, d, dl); });
      });
    },

    speed: function () {
      var speed = Number(new URLSearchParams(window.location.search).get('speed'));
      if (!isFinite(speed) || speed <= 0) return 1;
      return Math.min(Math.max(speed, PopsheetPage.speedRange[0]), PopsheetPage.speedRange[1]);
    },

    seed: function () {
      var seed = new URLSearchParams(window.location.search).get('seed');
      return seed !== null && /^[0-9]{1,15}$/.test(seed) ? Number(seed) : -1;
    },

    loadSettings: function () {
      addRunDependency('popsheet-settings');
      var done = false;
      function finish(settings) {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (settings && typeof settings === 'object' && !Array.isArray(settings)) PopsheetPage.settings = settings;
        removeRunDependency('popsheet-settings');
      }
      // The page's loader asked for it with the page (js/loader.js); else it is asked for now.
      var early = Module['popsheetFiles'] && Module['popsheetFiles'].settings;
      var controller = early ? early.controller : typeof AbortController === 'function' ? new AbortController() : null;
      var timer = setTimeout(function () {
        console.warn('popsheet: settings.json did not come within a second; the build\'s settings apply');
        if (controller) controller.abort();
        finish(null);
      }, PopsheetPage.settingsWait);
      (early ? early.response : fetch('settings.json', { cache: 'no-cache', signal: controller ? controller.signal : undefined }))
        .then(function (response) { return response.ok ? response.json() : null; })
        .catch(function () { return null; })
        .then(finish);
    },

    crashReports: function () {
      try {
        var reports = JSON.parse(localStorage.getItem(PopsheetPage.crashKey) || '[]');
        return Array.isArray(reports) ? reports : [];
      } catch (e) {
        return [];
      }
    },

    keepCrashReports: function (reports) {
      localStorage.setItem(PopsheetPage.crashKey, JSON.stringify(reports));
    },

    // Keeps a report, and says so in the trace.
    report: function (message, stack) {
      var reports = PopsheetPage.crashReports();
      reports.push({ message: String(message), stack: String(stack || ''), time: new Date().toISOString(),
                     version: PopsheetPage.version });
      reports = reports.slice(-20);
      // A full storage gives up the oldest reports first.
      while (reports.length) {
        try {
          PopsheetPage.keepCrashReports(reports);
          break;
        } catch (e) {
          if (reports.length === 1) console.error('popsheet: the crash report cannot be kept: ' + e);
          reports.shift();
        }
      }
      // The game may be gone: the line is written here, timed by the page.
      var seconds = (performance.now() - PopsheetPage.startTime) * PopsheetPage.speed() / 1000;
      PopsheetPage.trace(seconds.toFixed(3) + ' crash ' + String(message).split('\n')[0]);
    },

    // For tests: the game throws a C++ exception from its next timer (WebImports.h).
    faultInGame: function () {
      popsheetCallback(PopsheetPage.fault)();
    },

    // The game is gone: the report, and the notice with its reload button.
    crashed: function (message, stack) {
      if (PopsheetPage.hasCrashed) return;
      PopsheetPage.hasCrashed = true;
      PopsheetPage.report(message, stack);
      var notice = document.getElementById('crash');
      if (notice) notice.hidden = false;
    },

    // The message and stack of what was thrown: an Error's own, or what the thing says of itself.
    describe: function (error) {
      if (error && typeof error === 'object' && error.message !== undefined) {
        return { message: String(error.message), stack: String(error.stack || '') };
      }
      return { message: String(error), stack: new Error(String(error)).stack };
    },
  },
  $PopsheetPage__postset:
    'Popsheet.page = PopsheetPage; PopsheetPage.startTime = performance.now();' +
    "Module['onAbort'] = function (what) { PopsheetPage.crashed('Aborted: ' + what, new Error().stack); };" +
    "window.addEventListener('error', function (event) {" +
    '  var d = PopsheetPage.describe(event.error !== undefined && event.error !== null ? event.error : event.message);' +
    '  PopsheetPage.crashed(d.message, d.stack); });' +
    "window.addEventListener('unhandledrejection', function (event) {" +
    '  var d = PopsheetPage.describe(event.reason); PopsheetPage.crashed(\'Unhandled rejection: \' + d.message, d.stack); });' +
    "Module['preRun'] = (Module['preRun'] || []).concat([function () { PopsheetPage.loadSettings(); }]);",

  popsheet_page_start__deps: ['$PopsheetPage', '$popsheetText'],
  popsheet_page_start: function (folder, traceEvent, hidden, fault) {
    PopsheetPage.crashKey = popsheetText(folder) + '/crashes';
    PopsheetPage.traceEvent = traceEvent;
    PopsheetPage.fault = fault;
    PopsheetPage.hidden = hidden;
    // A page out of sight may be closed without another word: what waits to be written goes now.
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') popsheetCallback(PopsheetPage.hidden)();
    });
    window.addEventListener('pagehide', function () { popsheetCallback(PopsheetPage.hidden)(); });
  },

  popsheet_page_thrown__deps: ['$PopsheetPage'],
  popsheet_page_thrown: function () {
    PopsheetPage.thrownStack = new Error().stack;
  },

  popsheet_page_exception__deps: ['$PopsheetPage', '$popsheetText'],
  popsheet_page_exception: function (message) {
    var stack = PopsheetPage.thrownStack || new Error().stack;
    PopsheetPage.thrownStack = '';
    if (PopsheetPage.keptExceptions <= 0) return;
    --PopsheetPage.keptExceptions;
    PopsheetPage.report(popsheetText(message), stack);
  },

  popsheet_page_trace__deps: ['$PopsheetPage', '$popsheetText'],
  popsheet_page_trace: function (line) {
    PopsheetPage.trace(popsheetText(line));
  },

  popsheet_page_speed__deps: ['$PopsheetPage'],
  popsheet_page_speed: function () {
    return PopsheetPage.speed();
  },

  popsheet_page_seed__deps: ['$PopsheetPage'],
  popsheet_page_seed: function () {
    return PopsheetPage.seed();
  },

  popsheet_page_setting__deps: ['$PopsheetPage', '$popsheetText', '$popsheetNewText'],
  popsheet_page_setting: function (name) {
    var value = PopsheetPage.settings[popsheetText(name)];
    return typeof value === 'string' ? popsheetNewText(value) : 0;
  },

  popsheet_page_open_url__deps: ['$PopsheetPage', '$popsheetText'],
  popsheet_page_open_url: function (url) {
    // A new tab that cannot reach back into the game's page.
    var text = popsheetText(url);
    var tab = window.open(text, '_blank', 'noopener,noreferrer');
    PopsheetPage.lastOpenedURL = text;
    return tab !== undefined ? 1 : 0;
  },

  popsheet_page_watch_visibility__deps: ['$popsheetCallback'],
  popsheet_page_watch_visibility: function (visibility) {
    var hidden = document.visibilityState === 'hidden';
    document.addEventListener('visibilitychange', function () {
      var now = document.visibilityState === 'hidden';
      if (now === hidden) return;
      hidden = now;
      popsheetCallback(visibility)(hidden ? 1 : 0);
    });
    return hidden ? 1 : 0;
  },

  popsheet_page_texts__deps: ['$Popsheet', '$popsheetText'],
  popsheet_page_texts: function (lang, crash, reload, storageFull, nameField) {
    Popsheet.texts = { nameField: popsheetText(nameField) };
    document.documentElement.lang = popsheetText(lang);
    function set(id, text) {
      var element = document.getElementById(id);
      if (element) element.textContent = text;
    }
    set('crash-text', popsheetText(crash));
    set('crash-reload', popsheetText(reload));
    set('storage-full', popsheetText(storageFull));
    var input = document.getElementById('text');
    if (input) input.setAttribute('aria-label', Popsheet.texts.nameField);
  },

  popsheet_page_frame_pending: function (pending) {
    window['popsheetFramePending'] = !!pending;
  },

  // The record of the round that ended last, as its text (for a bug report, or a test to verify).
  popsheet_page_last_round__deps: ['$popsheetText'],
  popsheet_page_last_round: function (record) {
    window['popsheetLastRound'] = popsheetText(record);
  },

  popsheet_crash_version__deps: ['$PopsheetPage', '$popsheetText'],
  popsheet_crash_version: function (version) {
    PopsheetPage.version = popsheetText(version);
  },

  popsheet_crash_count__deps: ['$PopsheetPage'],
  popsheet_crash_count: function () {
    return PopsheetPage.crashReports().length;
  },
});
