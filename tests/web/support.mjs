// Helpers for the web edition's tests: a static server for the built site on 127.0.0.1 (a free
// port of its own), and Debian's chromium, headless, with a fresh profile, driven by puppeteer-core.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

// For the benchmarks beside the tests (bench/web/), which have no packages of their own.
export { puppeteer };

const here = path.dirname(fileURLToPath(import.meta.url));
export const siteDir = process.env.POPSHEET_WEB_SITE || path.resolve(here, '../../build-web/site');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.woff2': 'font/woff2', '.data': 'application/octet-stream', '.webp': 'image/webp',
  // and what another game's site may hold (bench/web/tapping.mjs serves one)
  '.css': 'text/css', '.ttf': 'font/ttf', '.woff': 'font/woff', '.jpg': 'image/jpeg', '.gif': 'image/gif',
  '.svg': 'image/svg+xml', '.ogg': 'audio/ogg', '.mp3': 'audio/mpeg', '.wav': 'audio/wav',
};

// The built site served and a browser for the tests of one file: { server, browser }, set before
// its tests and closed after them.
export function siteAndBrowser() {
  const site = {};
  before(async () => {
    site.server = await serve();
    site.browser = await launch();
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.close();
  });
  return site;
}

// Serves DIR; resolves to { url, close, requests, files, stalls, network } once listening. requests
// lists the paths asked for; files maps a path ("/settings.json") to a body served in place of the
// site's file; a path in stalls is accepted and never answered (until the server closes). network
// may be set to what stands between the page and the site: { portal: BODY } answers every request
// with 200 and BODY, { stall: true } accepts every request and never answers. FORWARD
// ({ prefix: '/v1/', origin: 'http://127.0.0.1:8080' }) passes the requests below PREFIX on to ORIGIN
// as they are, as a reverse proxy in front of a service on the site's own origin does. A path in
// holds waits until release(path) answers it. With COMPRESS the site's files go compressed to a
// browser that takes them so, as a web server sends them (for figures over a slow network): a
// file's precompressed copy beside it (FILE.br) to a browser that takes Brotli, as a host set up for
// them serves it, else gzipped on the fly.
export function serve(dir = siteDir, forward = null, { compress = false } = {}) {
  const requests = [];
  const files = new Map();
  const stalls = new Set();
  const holds = new Map();  // path: the answers waiting for release(path)
  const packed = new Map();  // file: its gzip
  const state = { network: null };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    if (forward && url.pathname.startsWith(forward.prefix)) {
      const headers = { ...req.headers };
      delete headers.host;
      const out = http.request(new URL(req.url, forward.origin), { method: req.method, headers }, (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      });
      out.on('error', () => res.writeHead(502).end());
      req.pipe(out);
      return;
    }
    if (stalls.has(url.pathname) || state.network?.stall) return;
    if (holds.has(url.pathname)) {
      holds.get(url.pathname).push(() => serveFile(url, req, res));
      return;
    }
    if (state.network?.portal !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-cache' });
      res.end(state.network.portal);
      return;
    }
    if (files.has(url.pathname)) {
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-cache' });
      res.end(files.get(url.pathname));
      return;
    }
    serveFile(url, req, res);
  });
  function serveFile(url, req, res) {
    let file = path.normalize(path.join(dir, decodeURIComponent(url.pathname)));
    if (!file.startsWith(dir)) { res.writeHead(403).end(); return; }
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404).end(); return; }
      const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache' };
      const accepted = compress ? req.headers['accept-encoding'] || '' : '';
      const answer = () => {
        if (/\bgzip\b/.test(accepted)) {
          if (!packed.has(file)) packed.set(file, zlib.gzipSync(body, { level: 9 }));
          if (packed.get(file).length < body.length) {
            body = packed.get(file);
            headers['Content-Encoding'] = 'gzip';
          }
        }
        res.writeHead(200, headers);
        res.end(body);
      };
      if (!/\bbr\b/.test(accepted)) { answer(); return; }
      fs.readFile(`${file}.br`, (noCopy, copy) => {
        if (noCopy) { answer(); return; }
        res.writeHead(200, { ...headers, 'Content-Encoding': 'br' });
        res.end(copy);
      });
    });
  }
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, requests, files, stalls,
                hold: (p) => { if (!holds.has(p)) holds.set(p, []); },
                release: (p) => { const waiting = holds.get(p) || []; holds.delete(p); waiting.forEach((answer) => answer()); },
                get network() { return state.network; }, set network(n) { state.network = n; },
                close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }) });
    });
  });
}

export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (scripts/setup-deps web installs it)');
}

// A headless chromium with a profile of its own, removed when it closes.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'popsheet-web-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
                                           ignoreDefaultArgs: ['--user-data-dir'] });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A phone: 390 x 844 CSS pixels, touch, three device pixels to the CSS pixel.
export const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A page of its own (fresh storage) of BROWSER on SERVER, on a phone-sized screen (or VIEWPORT);
// SETUP runs before the game's script, once per context (a reload finds what the game left).
// Resolves to { page, context, errors } (errors: the page's uncaught errors).
export async function openPage(browser, server, path = '', setup, viewport = phone) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.emulate({ viewport, userAgent: await browser.userAgent() });
  if (setup) await page.evaluateOnNewDocument(`if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1'); ${setup}; }`);
  await page.goto(server.url + path);
  return { page, context, errors };
}

// Preferences whose table any round enters, so that the name panel comes up; NAME is the last one
// entered. A script for openPage's SETUP.
export function lowTable(name) {
  const prefs = { topScores: [1, 1, 1, 1, 1].map((s, i) => ({ Name: `Low ${i}`, Score: s })) };
  if (name !== undefined) prefs.LastTopScorerName = name;
  return `localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(JSON.stringify(prefs))})`;
}

// A page script that notes whether a flip's faces (the page's animations without an id) ever turned;
// with it, flipEnded(page) waits until one has turned and is over, the screen back where it stands.
export const watchFlips = `window.flipSeen = false;
  const seeFlips = () => {
    if (document.getAnimations().some((a) => !a.effect.target.id)) window.flipSeen = true;
    requestAnimationFrame(seeFlips);
  };
  requestAnimationFrame(seeFlips);`;

export async function flipEnded(page) {
  await page.waitForFunction(() => window.flipSeen && !document.getAnimations().some((a) => !a.effect.target.id),
                             { polling: 50, timeout: 30000 });
}

// Waits until window.popsheetTrace has a line matching RE (after the first line matching AFTER, when
// given); returns the line.
export async function waitForTrace(page, re, timeout = 20000, after = null) {
  const handle = await page.waitForFunction((source, afterSource) => {
    const lines = window.popsheetTrace || [];
    let from = 0;
    if (afterSource) {
      const a = new RegExp(afterSource);
      from = lines.findIndex((line) => a.test(line)) + 1;
      if (from === 0) return undefined;
    }
    const r = new RegExp(source);
    return lines.slice(from).find((line) => r.test(line));
  }, { timeout, polling: 50 }, re.source, after ? after.source : null);
  return handle.jsonValue();
}

// Where the game's screen stands in the page: [left, top, CSS pixels a point].
export function screenPlace(page) {
  return page.$eval('#screen', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return [r.left, r.top, r.width / 320];
  });
}

// A tap at (X, Y) in the game's screen points, as a finger on the page's screen; with HOLDMS, the
// finger stays down that long (a tap's begin and end otherwise come at one instant).
export async function tap(page, x, y, holdMs = 0) {
  const [left, top, perPoint] = await screenPlace(page);
  if (!holdMs) {
    await page.touchscreen.tap(left + x * perPoint, top + y * perPoint);
    return;
  }
  await page.touchscreen.touchStart(left + x * perPoint, top + y * perPoint);
  await new Promise((resolve) => setTimeout(resolve, holdMs));
  await page.touchscreen.touchEnd();
}

// A click at (X, Y) in the game's screen points, with the mouse.
export async function click(page, x, y) {
  const [left, top, perPoint] = await screenPlace(page);
  await page.mouse.click(left + x * perPoint, top + y * perPoint);
}

// The centre of bubble I (0 at the top) of COLUMN (0 to 5), in screen points (the page has no status
// bar of the game's: the sheet starts at the screen's top).
export function bubble(column, i) {
  return [3 + 51 * column + 29, (column % 2 ? 73 : 44) + 29 + 59 * i];
}

export const preferencesKey = 'popsheet/.config/popsheet/preferences.json';

// The trace lines so far.
export function trace(page) {
  return page.evaluate(() => window.popsheetTrace.slice());
}

// Plays a round (ten times as fast) with one pop (a finger, or the mouse where TOUCH is false) and
// waits for the name panel's field to have the page's text input.
export async function toNamePanel(page, touch = true) {
  await waitForTrace(page, /touches allow 0/);
  const [x, y] = bubble(2, 3);
  if (touch) {
    await tap(page, x, y);
  } else {
    await click(page, x, y);
  }
  await waitForTrace(page, /notify Game Over /, 30000);
  // Without its pop the round has no score for the table (a tap that a loaded machine delivered only
  // after the round's few seconds): say so, rather than wait for a name panel that cannot come.
  const lines = await trace(page);
  const over = lines.findIndex((l) => / notify Game Over /.test(l));
  if (!lines.slice(0, over).some((l) => / sound (pop[123]|bonus2|SillyPop_1)$/.test(l))) {
    throw new Error(`the round ended before the tap's pop: ${lines.slice(0, over + 1).join(' | ')}`);
  }
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text', { timeout: 30000 });
}

// The preferences in the page's storage, once a name is stored in them: one other than BEFORE (the
// name the page was seeded with, which is there from the start).
export async function storedPreferences(page, before = undefined) {
  await page.waitForFunction((key, before) => {
    try {
      const name = JSON.parse(localStorage.getItem(key) || '{}').LastTopScorerName;
      return name !== undefined && name !== before;
    } catch {
      return false;
    }
  }, {}, preferencesKey, before);
  return JSON.parse(await page.evaluate((key) => localStorage.getItem(key), preferencesKey));
}

// What the page starts in Web Audio, with the sound's name, the context's state then, and the
// loudest sample of its buffer.
export const recordSounds = `window.starts = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const sounds = Module.popsheet.audio.sounds;
    const id = Object.keys(sounds).find((k) => sounds[k] === this.buffer);
    let peak = 0;
    for (const v of this.buffer.getChannelData(0)) peak = Math.max(peak, Math.abs(v));
    window.starts.push({ name: Module.popsheet.audio.soundNames[id], state: this.context.state, peak });
    return start.apply(this, args);
  };`;

// A browser that lets sound start at once, as an installed app's may. (Headless Chromium does too,
// but on a busy machine its audio may take longer to start than a sound may wait; this context says
// it runs from the start, as such a browser's does.)
export const soundAtOnce = `(() => {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real { get state() { return 'running'; } };
})()`;
