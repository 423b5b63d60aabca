// Storage: the game's per-user folders live in the module's in-memory file system; the files the
// game keeps there are mirrored whole into localStorage, under the game's folder name and their path
// below the home folder ("popsheet/.config/popsheet/preferences.json"). A file is stored when it is
// renamed into place (the game writes every file under a temporary name and renames it), removed when
// it is removed, and moved (a damaged file set aside) when it is moved. The game starts the mirror
// (popsheet_storage_start) before it reads a file: the stored files are put back first, with the
// dates they were last written.
//
// A write that the browser refuses fails the rename, with ENOSPC, so the game's writer sees it as
// any failed write. Before that, a full storage makes room from what can be fetched again or was
// set aside already, in this order: the downloads' copies (the cache folder), files moved aside,
// the crash reports; then it writes again. When nothing helps, the page says so in one line
// (#storage-full) and logs. A file moved aside is never worth a failure: when there is no room for
// it, it is dropped from the storage.
//
// Texts are stored as they are; a file that is not valid UTF-8 is stored as base64 behind a marker,
// so its bytes come back as they were written.

mergeInto(LibraryManager.library, {
  $PopsheetStorage__deps: ['$Popsheet', '$PopsheetPage', '$FS', '$ENV', '$popsheetText'],
  $PopsheetStorage: {
    home: '/home/web_user',
    prefix: 'popsheet/',
    binaryMarker: '\u0000base64:',
    full: false,  // the last write found the storage full

    datesKey: function () { return PopsheetStorage.prefix + 'dates'; },

    keyFor: function (path) {
      var home = PopsheetStorage.home + '/', folder = PopsheetStorage.prefix;
      if (typeof path !== 'string' || path.indexOf(home) !== 0) return null;
      var rest = path.substring(home.length);
      // Only the game's own folders, never the temporary names files are written under.
      var own = ['.config/', '.cache/', '.local/share/', '.local/state/'].some(function (base) {
        return rest.indexOf(base + folder) === 0;
      });
      if (!own || /\.tmp-[^\/]*$/.test(rest)) return null;
      return folder + rest;
    },

    pathFor: function (key) {
      return PopsheetStorage.home + '/' + key.substring(PopsheetStorage.prefix.length);
    },

    isSetAside: function (key) { return /\.corrupt-[^\/]*$/.test(key); },
    isDownload: function (key) { return key.indexOf(PopsheetStorage.prefix + '.cache/') === 0; },

    encode: function (bytes) {
      try {
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      } catch (e) {
        var text = '';
        for (var i = 0; i < bytes.length; i += 0x8000) {
          text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        return PopsheetStorage.binaryMarker + btoa(text);
      }
    },

    decode: function (text) {
      if (text.indexOf(PopsheetStorage.binaryMarker) !== 0) return text;
      var raw = atob(text.substring(PopsheetStorage.binaryMarker.length)), bytes = new Uint8Array(raw.length);
      for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
      return bytes;
    },

    isQuota: function (e) {
      return e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);
    },

    ownKeys: function () {
      var keys = [];
      for (var i = 0; i < localStorage.length; ++i) {
        var key = localStorage.key(i);
        if (key && key.indexOf(PopsheetStorage.prefix) === 0) keys.push(key);
      }
      return keys;
    },

    // What may go to make room for KEY, in the order it goes.
    roomFor: function (key) {
      var keys = PopsheetStorage.ownKeys().filter(function (k) { return k !== key; });
      var downloads = keys.filter(PopsheetStorage.isDownload);
      var aside = keys.filter(PopsheetStorage.isSetAside);
      return downloads.concat(aside);
    },

    // Stores VALUE under KEY, making room when the storage is full. Returns true when it is stored.
    put: function (key, value) {
      var room = null;
      for (;;) {
        try {
          localStorage.setItem(key, value);
          PopsheetStorage.setFull(false);
          return true;
        } catch (e) {
          if (!PopsheetStorage.isQuota(e)) {
            console.error('popsheet: cannot keep ' + key + ' in the browser storage: ' + e);
            return false;
          }
          if (room === null) room = PopsheetStorage.roomFor(key);
          if (room.length) {
            var gone = room.shift();
            console.warn('popsheet: the browser storage is full; ' + gone + ' makes room for ' + key);
            localStorage.removeItem(gone);
            PopsheetStorage.forgetDate(gone);
          } else if (PopsheetPage.crashReports().length) {
            console.warn('popsheet: the browser storage is full; the crash reports make room for ' + key);
            localStorage.removeItem(PopsheetPage.crashKey);
          } else {
            console.error('popsheet: the browser storage is full: ' + key + ' is not kept');
            return false;
          }
        }
      }
    },

    setFull: function (full) {
      if (PopsheetStorage.full === full) return;
      PopsheetStorage.full = full;
      var notice = document.getElementById('storage-full');
      if (notice) notice.hidden = !full;
    },

    dates: function () {
      try {
        var dates = JSON.parse(localStorage.getItem(PopsheetStorage.datesKey()) || '{}');
        return dates && typeof dates === 'object' && !Array.isArray(dates) ? dates : {};
      } catch (e) {
        return {};
      }
    },

    // The dates are a convenience: a storage too full for them loses them, not the file.
    setDate: function (key, time) {
      var dates = PopsheetStorage.dates();
      if (time === null) delete dates[key]; else dates[key] = time;
      try {
        localStorage.setItem(PopsheetStorage.datesKey(), JSON.stringify(dates));
      } catch (e) { /* the file's date is lost, the file is not */ }
    },
    forgetDate: function (key) { PopsheetStorage.setDate(key, null); },

    // Keeps the file at PATH (about to be renamed to NEWPATH) in the storage under NEWPATH's key.
    store: function (path, newPath) {
      var key = PopsheetStorage.keyFor(newPath);
      if (!key) return true;
      var stored = PopsheetStorage.put(key, PopsheetStorage.encode(FS.readFile(path)));
      if (stored) {
        PopsheetStorage.setDate(key, FS.stat(path).mtime.getTime());
        return true;
      }
      if (PopsheetStorage.isSetAside(key)) return true;  // not worth a failure: dropped
      PopsheetStorage.setFull(true);
      return false;
    },

    forget: function (path) {
      var key = PopsheetStorage.keyFor(path);
      if (!key) return;
      try {
        localStorage.removeItem(key);
      } catch (e) {
        console.error('popsheet: cannot remove ' + path + ' from the browser storage: ' + e);
      }
      PopsheetStorage.forgetDate(key);
    },

    restore: function () {
      var keys, dates = PopsheetStorage.dates();
      try {
        keys = PopsheetStorage.ownKeys();
      } catch (e) {
        console.error('popsheet: the browser storage cannot be read: ' + e);
        return;
      }
      keys.forEach(function (key) {
        var path = PopsheetStorage.pathFor(key);
        if (PopsheetStorage.keyFor(path) !== key) return;
        try {
          FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
          FS.writeFile(path, PopsheetStorage.decode(localStorage.getItem(key)));
          var time = Number(dates[key]);
          if (isFinite(time) && time > 0) FS.utime(path, time, time);
        } catch (e) {
          console.error('popsheet: cannot restore ' + path + ': ' + e);
        }
      });
    },

    watch: function () {
      var rename = FS.rename;
      FS.rename = function (oldPath, newPath) {
        // Stored first: a write the browser refuses leaves the old file in place, as a failed
        // rename does.
        if (!PopsheetStorage.store(oldPath, newPath)) throw new FS.ErrnoError({{{ cDefine('ENOSPC') }}});
        var result = rename.apply(FS, arguments);
        if (PopsheetStorage.keyFor(oldPath)) PopsheetStorage.forget(oldPath);
        return result;
      };
      var unlink = FS.unlink;
      FS.unlink = function (path) {
        var result = unlink.apply(FS, arguments);
        PopsheetStorage.forget(path);
        return result;
      };
    },
  },
  $PopsheetStorage__postset: "Popsheet.storage = PopsheetStorage;" +
    "Module['preRun'] = (Module['preRun'] || []).concat([function () { ENV['HOME'] = PopsheetStorage.home; }]);",

  // Puts the stored files of the game's FOLDER back and mirrors them from now on.
  popsheet_storage_start__deps: ['$PopsheetStorage', '$popsheetText'],
  popsheet_storage_start: function (folder) {
    PopsheetStorage.prefix = popsheetText(folder) + '/';
    PopsheetStorage.restore();
    PopsheetStorage.watch();
  },

  // 1 when the last write found the storage full and nothing could make room.
  popsheet_storage_full__deps: ['$PopsheetStorage'],
  popsheet_storage_full: function () {
    return PopsheetStorage.full ? 1 : 0;
  },
});
