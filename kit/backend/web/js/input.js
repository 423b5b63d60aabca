// Input: pointer events of the screen, the page's keys, and the name field's text input.
//
// Only pointer events are listened to, and their default actions are prevented, so no emulated mouse
// event pops a second time and the page neither scrolls nor zooms. The game numbers the touches and
// maps the page's pixels to its points.

mergeInto(LibraryManager.library, {
  $PopsheetInput__deps: ['$Popsheet', '$popsheetWithText', '$popsheetCallback'],
  $PopsheetInput: {
    pointers: {},  // pointerId: true while down on the screen
    touch: 0,      // the game's callbacks
    resized: 0,
    text: 0,
    key: 0,

    // A pointer event to the game: PHASE 0 down, 1 moved, 2 up, 3 cancel all; where it is in the
    // page's CSS pixels (the game maps them to screen points and numbers the touches) and when
    // (the event's time stamp, in milliseconds of the page's clock).
    sendTouch: function (phase, event) {
      popsheetCallback(PopsheetInput.touch)(phase, event ? event.pointerId : 0,
                                            event && event.pointerType === 'mouse' ? 1 : 0,
                                            event ? event.clientX : 0, event ? event.clientY : 0,
                                            event ? event.timeStamp : performance.now());
    },

    // The pointers of ELEMENT go to the game as touches: the screen's, and those of the name field's
    // text input, which lies over the field the game draws, so a touch there places the game's caret.
    // PREVENT: the element's default actions are the game's (the screen); the input keeps its own,
    // so it stays focused and the phone's keyboard stays up.
    watchPointers: function (element, prevent) {
      element.addEventListener('pointerdown', function (event) {
        if (prevent) event.preventDefault();
        if (event.pointerType === 'mouse' && event.button !== 0) return;
        if (PopsheetInput.pointers[event.pointerId]) return;
        PopsheetInput.pointers[event.pointerId] = true;
        try { element.setPointerCapture(event.pointerId); } catch (e) { /* synthetic pointers */ }
        PopsheetInput.sendTouch(0, event);
      });
      element.addEventListener('pointermove', function (event) {
        if (!PopsheetInput.pointers[event.pointerId]) return;
        if (prevent) event.preventDefault();
        PopsheetInput.sendTouch(1, event);
      });
      function end(event) {
        if (!PopsheetInput.pointers[event.pointerId]) return;
        delete PopsheetInput.pointers[event.pointerId];
        if (prevent) event.preventDefault();
        PopsheetInput.sendTouch(2, event);
      }
      element.addEventListener('pointerup', end);
      element.addEventListener('pointercancel', end);
    },

    watchInput: function () {
      var canvas = document.getElementById('screen');
      PopsheetInput.watchPointers(canvas, true);
      // A page that loses the focus may never see the release of a press that began on it.
      window.addEventListener('blur', function () {
        if (!Object.keys(PopsheetInput.pointers).length) return;
        PopsheetInput.pointers = {};
        PopsheetInput.sendTouch(3, null);
      });
      ['touchstart', 'touchmove', 'gesturestart', 'dblclick', 'contextmenu', 'selectstart'].forEach(function (type) {
        canvas.addEventListener(type, function (event) { event.preventDefault(); }, { passive: false });
      });
      window.addEventListener('resize', function () { popsheetCallback(PopsheetInput.resized)(); });
    },

    // Every key of the page goes to the game, which says what it means (kit's keyboard rule) and
    // whether it took it; a key the game leaves is the browser's.
    watchKeys: function () {
      window.addEventListener('keydown', function (event) {
        if (event.isComposing || event.keyCode === 229) return;
        var inTextInput = event.target && event.target.id === 'text' ? 1 : 0;
        var modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
        var taken = popsheetWithText(event.key || '', function (utf8, length) {
          return popsheetCallback(PopsheetInput.key)(utf8, length, modifiers, event.repeat ? 1 : 0, inTextInput);
        });
        if (taken) event.preventDefault();
      });
    },

    // The name field: a text input of the page over the field while it edits, so that a phone opens its
    // keyboard. Its value stays empty: every insertion goes to the game's field (whose rule may refuse
    // it), a paste or a drop as a paste; backspace and return are the field's keys.
    textInput: function (active, x, y, w, h, size) {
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
        input.setAttribute('aria-label', (Popsheet.texts && Popsheet.texts.nameField) || 'Name');
        input.addEventListener('beforeinput', function (event) {
          var type = event.inputType;
          // A phone keyboard composing a word: the word goes over whole when the composition ends.
          if (event.isComposing || type === 'insertCompositionText') return;
          event.preventDefault();
          if (type === 'deleteContentBackward') {
            PopsheetInput.sendText(2, '');
          } else if (type === 'insertLineBreak' || type === 'insertParagraph') {
            PopsheetInput.sendText(3, '');
          } else if (type === 'insertFromPaste' || type === 'insertFromDrop' || (!event.data && event.dataTransfer)) {
            PopsheetInput.sendText(4, event.dataTransfer ? event.dataTransfer.getData('text/plain') : event.data || '');
          } else if (event.data) {
            PopsheetInput.insertText(event.data);
          }
        });
        // The word as it is composed shows in the game's field; its commit is the edit.
        input.addEventListener('compositionupdate', function (event) {
          PopsheetInput.markedText(event.data || '');
        });
        input.addEventListener('compositionend', function (event) {
          PopsheetInput.markedText('');
          PopsheetInput.insertText(event.data);
          input.value = '';
        });
        input.addEventListener('keydown', function (event) {
          if (event.isComposing) return;
          if (event.key === 'Enter') {
            event.preventDefault();
            PopsheetInput.sendText(3, '');
          }
        });
        input.addEventListener('paste', function (event) {
          event.preventDefault();
          PopsheetInput.sendText(4, (event.clipboardData || window.clipboardData).getData('text'));
        });
        PopsheetInput.watchPointers(input, false);
        // A held finger selects in the game's field, not the browser's menu over the input.
        input.addEventListener('contextmenu', function (event) { event.preventDefault(); });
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
    },

    // KIND 0 inserted text, 1 the word being composed, 2 backspace, 3 return, 4 pasted text.
    sendText: function (kind, text) {
      popsheetWithText(text, function (utf8, length) { popsheetCallback(PopsheetInput.text)(kind, utf8, length); });
    },

    markedText: function (text) {
      PopsheetInput.sendText(1, text);
    },

    insertText: function (text) {
      if (text) PopsheetInput.sendText(0, text);
    },
  },
  $PopsheetInput__postset: 'Popsheet.input = PopsheetInput;',

  // The game's callbacks: TOUCH(phase, pointer, mouse, pageX, pageY, timeStamp), RESIZED(),
  // TEXT(kind, utf8, length), KEY(key, length, modifiers, repeat, inTextInput); and the screen's
  // pointer events and the page's keys from now on.
  popsheet_input_start__deps: ['$PopsheetInput'],
  popsheet_input_start: function (touch, resized, text, key) {
    PopsheetInput.touch = touch;
    PopsheetInput.resized = resized;
    PopsheetInput.text = text;
    PopsheetInput.key = key;
    PopsheetInput.watchInput();
    PopsheetInput.watchKeys();
  },

  popsheet_text_input__deps: ['$PopsheetInput'],
  popsheet_text_input: function (active, x, y, w, h, size) {
    PopsheetInput.textInput(!!active, x, y, w, h, size);
  },
});
