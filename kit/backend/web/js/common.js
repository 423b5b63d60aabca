// What every part of the page's side shares: the page's namespace, the two string helpers and the
// handle tables. Each concern is a library of its own beside this one (emcc --js-library), and the
// functions the game imports from them are declared in kit/backend/web/WebImports.h.
//
// - Popsheet (Module.popsheet): each library's state hangs here, for the page and its tests to see.
// - Strings from the game: popsheetText(pointer), UTF-8 decoded (a damaged byte shows as U+FFFD).
// - Strings to the game: popsheetWithText(text, call) encodes TEXT as valid UTF-8 (a lone surrogate
//   becomes U+FFFD, as every browser encodes it), hands CALL the bytes' address and length (a NUL
//   in the text is kept, the bytes end with one besides), and frees them after. popsheetNewText(text)
//   is the same for an answer: its bytes are the game's to free (0 when the game's memory is full).
// - popsheetMalloc(size): the game's memory, or an Error when none is left.
// - The game's callbacks: popsheetCallback(pointer), the function the game handed over (C++ takes
//   the address of the function, so a renamed or missing callback fails to compile, not at run time).
// - Handles: new PopsheetHandles() keeps objects under small positive numbers (0 is none).

mergeInto(LibraryManager.library, {
  $Popsheet: {},
  $Popsheet__postset: "Module['popsheet'] = Popsheet; window['popsheetTrace'] = window['popsheetTrace'] || [];",

  $popsheetText: function (pointer) {
    return pointer ? UTF8ToString(pointer) : '';
  },

  // SIZE bytes of the game's memory, or an Error thrown when it has none left (nothing is ever
  // written at address 0).
  $popsheetMalloc__deps: ['malloc'],
  $popsheetMalloc: function (size) {
    var pointer = _malloc(size);
    if (!pointer) throw new Error('Out of memory for ' + size + ' bytes');
    return pointer;
  },

  $popsheetUTF8__deps: ['$popsheetMalloc'],
  $popsheetUTF8: function (text) {
    var bytes = new TextEncoder().encode(String(text));
    var pointer = popsheetMalloc(bytes.length + 1);
    HEAPU8.set(bytes, pointer);
    HEAPU8[pointer + bytes.length] = 0;
    return { pointer: pointer, length: bytes.length };
  },

  $popsheetWithText__deps: ['$popsheetUTF8', 'free'],
  $popsheetWithText: function (text, call) {
    var utf8 = popsheetUTF8(text);
    try {
      return call(utf8.pointer, utf8.length);
    } finally {
      _free(utf8.pointer);
    }
  },

  $popsheetNewText__deps: ['$popsheetUTF8'],
  $popsheetNewText: function (text) {
    try {
      return popsheetUTF8(text).pointer;
    } catch (e) {
      return 0;  // as if there were no text
    }
  },

  $popsheetCallback: function (pointer) {
    return wasmTable.get(pointer);
  },

  $PopsheetHandles: function () {
    this.objects = [null];
    this.free = [];
  },
  $PopsheetHandles__postset:
    'PopsheetHandles.prototype.add = function (object) {' +
    '  if (this.free.length) { var h = this.free.pop(); this.objects[h] = object; return h; }' +
    '  this.objects.push(object); return this.objects.length - 1; };' +
    'PopsheetHandles.prototype.get = function (handle) { return this.objects[handle] || null; };' +
    'PopsheetHandles.prototype.release = function (handle) {' +
    '  if (handle > 0 && this.objects[handle]) { this.objects[handle] = null; this.free.push(handle); } };',
});
