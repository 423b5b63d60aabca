// Sound: one AudioContext. Browsers start it only after the player's first touch or key, unless
// they allow sound at once (an installed app, a site the player plays often): a new context is asked
// to start at once, and every touch or key asks again (a phone's browser lets it start at the end of
// a touch, not its beginning). A sound asked for while the context is not running yet waits for it,
// up to a second (a pop asked for at a finger's touch plays when the browser lets the audio start,
// as the finger leaves), except what was asked for before the player's first touch or key: the
// launch's gunshot is heard where the browser allows sound at launch, and is never played late,
// under the first pop.
//
// The sounds come after the game's first frame (no browser plays one before the player's first
// touch anyway, and the first frame should not wait for them): a sound asked for before it has come
// plays when it comes if that is within the same second, as a waiting one does, else never.
//
// A running context keeps the browser's audio stack busy even when it plays nothing (about 2 % of
// a core on the idle board): after PopsheetAudio.quietSeconds without a sound the page suspends it,
// and the next sound resumes it and starts at once (it is heard as the context runs again, a few
// milliseconds later).
//
// Vibration: navigator.vibrate where the browser has it and the device has a touch screen; else (no
// vibrate, as on some phones, or a computer, whose browser may have the call but no motor to run)
// a short shake of the screen, as the desktop edition shakes its window.

mergeInto(LibraryManager.library, {
  $PopsheetAudio__deps: ['$Popsheet'],
  $PopsheetAudio: {
    context: null,  // the AudioContext
    sounds: {},
    soundNames: {},
    waitingSounds: [],  // [{ buffer, at }]: asked for while the context was not running
    askedEarly: {},     // id: when it was asked for, before its samples had come
    soundWait: 1,       // seconds a sound may wait for the context
    touched: false,     // the player's first touch or key has come
    quietSeconds: 3,    // of silence, after which the context is suspended
    quietTimer: 0,
    soundsEnd: 0,       // performance.now() when the last sound started ends
    quiet: false,       // the page suspended the context for the silence
    audioContext: function () {
      if (!PopsheetAudio.context) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return null;
        var context = new Context();
        PopsheetAudio.context = context;
        context.addEventListener('statechange', PopsheetAudio.audioStateChanged);
        if (context.state !== 'running') context.resume().then(PopsheetAudio.audioStateChanged, function () {});
      }
      return PopsheetAudio.context;
    },

    unlockAudio: function (event) {
      if (!PopsheetAudio.touched && event && (event.type === 'pointerdown' || event.type === 'touchstart' || event.type === 'keydown')) {
        PopsheetAudio.touched = true;
        PopsheetAudio.waitingSounds = [];  // from before the first touch: never heard late
        PopsheetAudio.askedEarly = {};
      }
      var context = PopsheetAudio.audioContext();
      if (context && context.state !== 'running' && context.state !== 'closed') {
        context.resume().then(PopsheetAudio.audioStateChanged, function () {});
      }
    },

    // Suspends the context once it has been silent for quietSeconds (checked again then).
    whenQuiet: function () {
      clearTimeout(PopsheetAudio.quietTimer);
      var wait = Math.max(0, PopsheetAudio.soundsEnd - performance.now()) + PopsheetAudio.quietSeconds * 1000;
      PopsheetAudio.quietTimer = setTimeout(function () {
        var context = PopsheetAudio.context;
        if (!context || context.state !== 'running' || PopsheetAudio.waitingSounds.length) return;
        if (performance.now() < PopsheetAudio.soundsEnd) { PopsheetAudio.whenQuiet(); return; }
        PopsheetAudio.quiet = true;
        context.suspend().catch(function () { PopsheetAudio.quiet = false; });
      }, wait);
    },

    audioStateChanged: function () {
      var context = PopsheetAudio.context;
      if (context && context.state === 'running') {
        PopsheetAudio.quiet = false;
        PopsheetAudio.whenQuiet();
      }
      if (!context || context.state !== 'running' || !PopsheetAudio.waitingSounds.length) return;
      var waiting = PopsheetAudio.waitingSounds, now = performance.now() / 1000;
      PopsheetAudio.waitingSounds = [];
      waiting.forEach(function (sound) {
        if (now - sound.at <= PopsheetAudio.soundWait) PopsheetAudio.startSound(sound.buffer);
      });
    },

    startSound: function (buffer) {
      var context = PopsheetAudio.context;
      var source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(context.destination);
      source.start();
      PopsheetAudio.soundsEnd = Math.max(PopsheetAudio.soundsEnd, performance.now() + buffer.duration * 1000);
      PopsheetAudio.whenQuiet();
    },

    audioLoad: function (id, name, channels, rate, frames, samples) {
      var context = PopsheetAudio.audioContext();
      if (!context) return;
      var buffer = context.createBuffer(channels, frames, rate);
      for (var ch = 0; ch < channels; ++ch) buffer.getChannelData(ch).set(samples.subarray(ch * frames, (ch + 1) * frames));
      PopsheetAudio.sounds[id] = buffer;
      PopsheetAudio.soundNames[id] = name;
      var asked = PopsheetAudio.askedEarly[id];
      delete PopsheetAudio.askedEarly[id];
      if (asked !== undefined && performance.now() / 1000 - asked <= PopsheetAudio.soundWait) {
        PopsheetAudio.playBuffer(buffer, asked);
      }
    },

    audioPlay: function (id) {
      var buffer = PopsheetAudio.sounds[id], now = performance.now() / 1000;
      if (buffer) PopsheetAudio.playBuffer(buffer, now);
      else PopsheetAudio.askedEarly[id] = now;
    },

    // Plays BUFFER, asked for AT (seconds, as performance.now()), or has it wait for the context.
    playBuffer: function (buffer, at) {
      var context = PopsheetAudio.context, now = performance.now() / 1000;
      if (!context || context.state === 'closed') return;
      if (PopsheetAudio.quiet) {
        // Suspended by the page for the silence: it may run again without the player.
        PopsheetAudio.quiet = false;
        if (context.state !== 'running') context.resume().then(PopsheetAudio.audioStateChanged, function () {});
        PopsheetAudio.startSound(buffer);
        return;
      }
      if (context.state === 'running') {
        PopsheetAudio.startSound(buffer);
        return;
      }
      PopsheetAudio.waitingSounds = PopsheetAudio.waitingSounds.filter(function (sound) { return now - sound.at <= PopsheetAudio.soundWait; });
      PopsheetAudio.waitingSounds.push({ buffer: buffer, at: at });
    },

    audioUnload: function (id) {
      delete PopsheetAudio.askedEarly[id];
      delete PopsheetAudio.sounds[id];
      delete PopsheetAudio.soundNames[id];
    },

    vibrate: function () {
      var vibrated = typeof navigator.vibrate === 'function' && navigator.vibrate(400);
      if (vibrated && navigator.maxTouchPoints > 0) return;
      var screen = document.getElementById('screen');
      if (!screen || !screen.animate) return;
      screen.animate([{ transform: 'translateX(0)' }, { transform: 'translateX(-6px)' }, { transform: 'translateX(6px)' },
                      { transform: 'translateX(-4px)' }, { transform: 'translateX(0)' }],
                     { duration: 400, easing: 'ease-out' });
    },

  },
  // The beginnings of touches and keys, and the ends that browsers count as the player's activation.
  $PopsheetAudio__postset: 'Popsheet.audio = PopsheetAudio;' +
    "['pointerdown', 'touchstart', 'keydown', 'pointerup', 'touchend', 'mousedown', 'click'].forEach(function (type) {" +
    '  window.addEventListener(type, PopsheetAudio.unlockAudio, { capture: true, passive: true }); });',

  popsheet_audio_load__deps: ['$PopsheetAudio', '$popsheetText'],
  popsheet_audio_load: function (id, name, channels, rate, frames, samples) {
    PopsheetAudio.audioLoad(id, popsheetText(name), channels, rate, frames,
                            HEAPF32.subarray(samples >> 2, (samples >> 2) + channels * frames));
  },
  popsheet_audio_coming__deps: ['$PopsheetAudio', '$popsheetText'],
  popsheet_audio_coming: function (id, name) { PopsheetAudio.soundNames[id] = popsheetText(name); },
  popsheet_audio_play__deps: ['$PopsheetAudio'],
  popsheet_audio_play: function (id) { PopsheetAudio.audioPlay(id); },
  popsheet_audio_unload__deps: ['$PopsheetAudio'],
  popsheet_audio_unload: function (id) { PopsheetAudio.audioUnload(id); },
  popsheet_vibrate__deps: ['$PopsheetAudio'],
  popsheet_vibrate: function () { PopsheetAudio.vibrate(); },
});
