// The page's JavaScript libraries under node, without a browser: each library file is run as the
// build's linker runs it (mergeInto into the library), its objects made the globals they are in the
// module, over a small fake heap and storage. Tables of the rules the page keeps itself: strings to
// the game, ?speed, which files are stored and what makes room when the storage is full, bytes that
// are not text, and handles.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const libraries = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../kit/backend/web/js');

// A storage of QUOTA characters (keys and values), as a browser's localStorage refuses past it.
class FakeStorage {
  constructor(quota = Infinity) { this.items = new Map(); this.quota = quota; }
  get length() { return this.items.size; }
  key(i) { return [...this.items.keys()][i] ?? null; }
  getItem(key) { return this.items.has(key) ? this.items.get(key) : null; }
  used() { let n = 0; for (const [k, v] of this.items) n += k.length + v.length; return n; }
  setItem(key, value) {
    value = String(value);
    const before = this.items.has(key) ? key.length + this.items.get(key).length : 0;
    if (this.used() - before + key.length + value.length > this.quota) {
      const e = new Error('quota'); e.name = 'QuotaExceededError'; throw e;
    }
    this.items.set(key, value);
  }
  removeItem(key) { this.items.delete(key); }
}

// The libraries NAMES in a context of their own; returns its globals.
function load(names, { search = '', storage = new FakeStorage() } = {}) {
  const library = {};
  const heap = new Uint8Array(1 << 20);
  let next = 8;
  const notices = {};
  const context = vm.createContext({
    LibraryManager: { library },
    mergeInto: (target, object) => Object.assign(target, object),
    TextEncoder, TextDecoder, URLSearchParams, btoa, atob, console: { warn() {}, error() {}, log() {} }, performance,
    localStorage: storage, Module: {}, HEAPU8: heap,
    _malloc: (n) => { const p = next; next += n + 8; return p; }, _free: () => {},
    UTF8ToString: (p) => new TextDecoder().decode(heap.subarray(p, heap.indexOf(0, p))),
    window: { location: { search }, addEventListener() {} },
    document: { getElementById: (id) => (notices[id] ||= { hidden: true }) },
  });
  for (const name of names) {
    const source = fs.readFileSync(path.join(libraries, `${name}.js`), 'utf8')
      .replace(/\{\{\{\s*cDefine\('ENOSPC'\)\s*\}\}\}/g, '28');
    vm.runInContext(source, context);
  }
  const symbols = Object.keys(library).filter((k) => k.startsWith('$') && !k.includes('__'));
  for (const symbol of symbols) context[symbol.slice(1)] = library[symbol];
  for (const symbol of symbols) {
    const postset = library[`${symbol}__postset`];
    if (postset && symbol !== '$PopsheetStorage' && symbol !== '$PopsheetPage') vm.runInContext(postset, context);
  }
  context.notices = notices;
  return context;
}

test('strings reach the game as valid UTF-8, whole: a lone surrogate is U+FFFD and a NUL is kept', () => {
  const page = load(['common']);
  const cases = [
    ['A\uD800B', [0x41, 0xEF, 0xBF, 0xBD, 0x42]],      // the B is not swallowed
    ['Jo\u0000e', [0x4A, 0x6F, 0x00, 0x65]],           // nor cut at the NUL
    ['Bestenliste-für-alle', [...Buffer.from('Bestenliste-für-alle')]],
    ['\uDE00\uD83D\uDE00', [0xEF, 0xBF, 0xBD, 0xF0, 0x9F, 0x98, 0x80]],
    ['', []],
  ];
  for (const [text, bytes] of cases) {
    const got = page.popsheetWithText(text, (pointer, length) => [...page.HEAPU8.subarray(pointer, pointer + length)]);
    assert.deepEqual(got, bytes, JSON.stringify(text));
  }
});

test('?speed is a positive number within 0.1 to 100, else 1', () => {
  const cases = [['', 1], ['?speed=10', 10], ['?speed=1e308', 100], ['?speed=1e-9', 0.1], ['?speed=0.5', 0.5],
                 ['?speed=-3', 1], ['?speed=0', 1], ['?speed=abc', 1], ['?speed=Infinity', 1], ['?speed=NaN', 1]];
  for (const [search, speed] of cases) {
    assert.equal(load(['common', 'page'], { search }).PopsheetPage.speed(), speed, search);
  }
});

test('only the game\'s own files are stored, never the temporary names they are written under', () => {
  const { PopsheetStorage } = load(['common', 'page', 'storage']);
  const home = '/home/web_user/';
  const cases = [
    ['.config/popsheet/preferences.json', 'popsheet/.config/popsheet/preferences.json'],
    ['.local/share/popsheet/games.json', 'popsheet/.local/share/popsheet/games.json'],
    ['.cache/popsheet/competitions', 'popsheet/.cache/popsheet/competitions'],
    ['.local/state/popsheet/x', 'popsheet/.local/state/popsheet/x'],
    ['.config/popsheet/preferences.json.tmp-12ab', null],
    ['.config/other/preferences.json', null],
    ['.config/popsheetx/preferences.json', null],
    ['Documents/popsheet/a', null],
  ];
  for (const [rest, key] of cases) assert.equal(PopsheetStorage.keyFor(home + rest), key, rest);
  assert.equal(PopsheetStorage.keyFor('/bundle/a.png'), null);
});

test('a full storage makes room from downloads, then files set aside, then crash reports, never from scores', () => {
  const prefs = 'popsheet/.config/popsheet/preferences.json';
  const seed = {
    'popsheet/.cache/popsheet/competitions': 'f'.repeat(40),
    [`${prefs}.corrupt-20260101-000000`]: 'a'.repeat(40),
    'popsheet/crashes': JSON.stringify([{ message: 'c'.repeat(30) }]),
    'popsheet/.local/share/popsheet/games.json': 'g'.repeat(40),
    'other site data': 'o'.repeat(40),
  };
  const cases = [
    // [extra room the write needs (in characters, keys counted), what is gone after it, stored]
    [10, ['popsheet/.cache/popsheet/competitions'], true],
    [100, ['popsheet/.cache/popsheet/competitions', `${prefs}.corrupt-20260101-000000`], true],
    [200, ['popsheet/.cache/popsheet/competitions', `${prefs}.corrupt-20260101-000000`, 'popsheet/crashes'], true],
    [1000, ['popsheet/.cache/popsheet/competitions', `${prefs}.corrupt-20260101-000000`, 'popsheet/crashes'], false],
  ];
  for (const [need, gone, stored] of cases) {
    const storage = new FakeStorage();
    for (const [k, v] of Object.entries(seed)) storage.setItem(k, v);
    storage.setItem(prefs, 'old');
    storage.quota = storage.used();
    const page = load(['common', 'page', 'storage'], { storage });
    const value = 'x'.repeat(3 + need);
    assert.equal(page.PopsheetStorage.put(prefs, value), stored, `${need}`);
    assert.equal(storage.getItem(prefs), stored ? value : 'old', `${need}: the old file stays when the new one cannot`);
    const left = Object.keys(seed).filter((k) => storage.getItem(k) === null);
    assert.deepEqual(left, gone, `${need}`);
    assert.equal(storage.getItem('popsheet/.local/share/popsheet/games.json'), seed['popsheet/.local/share/popsheet/games.json']);
  }
});

test('the page says in one line when the storage is full, and no more once a write goes in', () => {
  const storage = new FakeStorage(40);
  const page = load(['common', 'page', 'storage'], { storage });
  const notice = page.document.getElementById('storage-full');
  page.PopsheetStorage.setFull(!page.PopsheetStorage.put('popsheet/.config/popsheet/a', 'x'.repeat(20)));
  assert.equal(notice.hidden, false);
  page.PopsheetStorage.setFull(!page.PopsheetStorage.put('popsheet/.config/popsheet/a', 'x'));
  assert.equal(notice.hidden, true);
});

test('a file that is not text is stored as its bytes and comes back the same', () => {
  const { PopsheetStorage } = load(['common', 'page', 'storage']);
  const cases = [
    [Buffer.from('{"a":"für"}'), false],
    [Buffer.from([0x43, 0x48, 0xFF, 0xFE, 0x41]), true],  // "CH" and bytes no UTF-8 has
    [Buffer.from([0x89, 0x50, 0x4E, 0x47, 0, 1, 2]), true],
    [Buffer.from(''), false],
  ];
  for (const [bytes, binary] of cases) {
    const stored = PopsheetStorage.encode(new Uint8Array(bytes));
    assert.equal(stored.startsWith(PopsheetStorage.binaryMarker), binary, bytes.toString('hex'));
    const back = PopsheetStorage.decode(stored);
    assert.deepEqual(Buffer.from(typeof back === 'string' ? Buffer.from(back) : back), bytes);
  }
});

test('handles are small positive numbers, 0 for none, reused once released', () => {
  const { PopsheetHandles } = load(['common']);
  const handles = new PopsheetHandles();
  const a = handles.add('a'), b = handles.add('b');
  assert.deepEqual([a, b], [1, 2]);
  assert.equal(handles.get(0), null);
  handles.release(a);
  handles.release(a);  // twice: no harm
  assert.equal(handles.get(a), null);
  assert.equal(handles.add('c'), a);
  assert.equal(handles.add('d'), 3);
  assert.equal(handles.get(b), 'b');
});
