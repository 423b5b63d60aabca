// How fast the web edition starts, for one or more builds side by side in one run:
//   node bench/web/loading.mjs [RUNS] [--screenshots DIR] [--trace FILE] [SITE ...]
// Each SITE is a built site folder (default: build-web/site; an older build copied aside compares
// with it), served from 127.0.0.1 compressed as a web server sends it (a file's .br copy, else
// gzipped), to a phone-sized page (390 x 844, DPR 3, touch) of a fresh browser profile. For each
// run, the sites take turns at:
//   cold:   a first visit, unthrottled: navigation to the game's first frame (its trace's "frame first");
//   reload: the same page reloaded once its service worker keeps the site (the files from its cache);
//   slow:   a first visit on a phone's CPU and network (Chromium's CPU throttling 4x; 1.6 Mbit/s down,
//           750 kbit/s up, 150 ms latency, by CDP): the first contentful paint (the page's own
//           loading screen, where it has one; else the first frame), the first frame, and when the last of the board's
//           pictures had come (where the page fetches its pictures; the board shows 45 s after the
//           first frame).
// Prints the median of RUNS (default 5) for each. With --screenshots, the slow visit of the first
// run of each site leaves DIR/SITENAME-loading.png (at the first paint) and -first-frame.png.
// --trace FILE writes a Chromium trace (the page's threads, its network and samples of its
// JavaScript and WebAssembly) of the last site's slow visit in the last run, from the navigation to
// the first frame.
// Needs tests/web's packages (npm ci there) and Debian's chromium.
import fs from 'node:fs';
import path from 'node:path';
import { launch, phone, serve, siteDir, waitForTrace } from '../../tests/web/support.mjs';

const args = process.argv.slice(2);
let runs = 5, shots = null, traceFile = null;
const sites = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--screenshots') shots = path.resolve(args[++i]);
  else if (args[i] === '--trace') traceFile = path.resolve(args[++i]);
  else if (/^\d+$/.test(args[i])) runs = Number(args[i]);
  else sites.push(path.resolve(args[i]));
}
if (!sites.length) sites.push(siteDir);
if (shots) fs.mkdirSync(shots, { recursive: true });
const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)] : NaN);
const board = /^(HighScores|PlayAgain|PlayAgainHighlighted|scoredBackdrop|enterNameBG|sheen|congratulations\d)(@\dx)?\.png$/;

// Notes when each trace line came (ms since the navigation began) and the first paint.
const watch = () => {
  window.popsheetTrace = [];
  window.traceTimes = [];
  const push = window.popsheetTrace.push.bind(window.popsheetTrace);
  window.popsheetTrace.push = (line) => { window.traceTimes.push([line, performance.now()]); return push(line); };
  window.firstPaint = null;
  new PerformanceObserver((list) => list.getEntries().forEach((e) => {
    if (e.name !== 'first-contentful-paint') return;
    if (window.firstPaint === null || e.startTime < window.firstPaint) window.firstPaint = e.startTime;
  })).observe({ type: 'paint', buffered: true });
};
const firstFrameAt = (page) => page.evaluate(() => window.traceTimes.find(([line]) => / frame first /.test(line))[1]);

async function openPhone(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
  await page.evaluateOnNewDocument(watch);
  return { context, page };
}

async function coldAndReload(browser, server) {
  const { context, page } = await openPhone(browser);
  try {
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await waitForTrace(page, /frame first/);
    const cold = await firstFrameAt(page);
    // The worker registers at the first frame and keeps the site once installed.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitForTrace(page, /frame first/);
    const controlled = await page.evaluate(() => !!navigator.serviceWorker.controller);
    return { cold, reload: controlled ? await firstFrameAt(page) : NaN };
  } finally {
    await context.close();
  }
}

async function slow(browser, server, shotName, tracing) {
  const { context, page } = await openPhone(browser);
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
    });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    if (tracing) {
      await page.tracing.start({ path: traceFile, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline',
                                                               'toplevel', 'blink', 'loading', 'v8', 'v8.execute',
                                                               'disabled-by-default-v8.cpu_profiler'] });
    }
    const loading = page.goto(server.url, { waitUntil: 'domcontentloaded', timeout: 120000 });
    if (shotName) {
      await page.waitForFunction(() => window.firstPaint !== null || (window.traceTimes || []).length > 0,
                                 { timeout: 120000, polling: 50 });
      await page.screenshot({ path: path.join(shots, `${shotName}-loading.png`) });
    }
    await loading;
    await waitForTrace(page, /frame first/, 120000);
    const frame = await firstFrameAt(page);
    if (tracing) await page.tracing.stop();
    if (shotName) await page.screenshot({ path: path.join(shots, `${shotName}-first-frame.png`) });
    // The board's pictures, where the page fetches them: when the last had come (within 45 s).
    const boardAt = await page.waitForFunction((source) => {
      const pictures = window.Module && window.Module.popsheetFiles;
      if (!pictures) return -1;
      const wanted = Object.values(pictures.pictures).filter((p) => new RegExp(source).test(p.file));
      return wanted.every((p) => p.arrivedAt) && Math.max(...wanted.map((p) => p.arrivedAt));
    }, { timeout: 60000, polling: 100 }, board.source).then((h) => h.jsonValue());
    const paint = await page.evaluate(() => window.firstPaint);
    return { paint: paint === null ? frame : Math.min(paint, frame), frame, board: boardAt < 0 ? NaN : boardAt - frame };
  } finally {
    await context.close();
  }
}

const servers = await Promise.all(sites.map((dir) => serve(dir, null, { compress: true })));
const browser = await launch();
const results = sites.map(() => ({ cold: [], reload: [], paint: [], frame: [], board: [] }));
try {
  for (let run = 0; run < runs; ++run) {
    for (let s = 0; s < sites.length; ++s) {
      const { cold, reload } = await coldAndReload(browser, servers[s]);
      const shotName = shots && run === 0 ? `${s}-${path.basename(path.dirname(sites[s]))}-${path.basename(sites[s])}` : null;
      const slowRun = await slow(browser, servers[s], shotName, traceFile && run === runs - 1 && s === sites.length - 1);
      const r = results[s];
      r.cold.push(cold);
      r.reload.push(reload);
      r.paint.push(slowRun.paint);
      r.frame.push(slowRun.frame);
      if (!Number.isNaN(slowRun.board)) r.board.push(slowRun.board);
    }
  }
} finally {
  await browser.close();
  await Promise.all(servers.map((s) => s.close()));
}

const ms = (x) => (Number.isNaN(x) ? '-' : `${x.toFixed(0)} ms`);
console.log(`medians of ${runs} runs, ms since the navigation began:`);
const rows = [
  ['first frame, cold', 'cold'], ['first frame, reload (service worker)', 'reload'],
  ['slow (4x CPU, 1.6 Mbit/s, 150 ms): first paint', 'paint'], ['slow: first frame', 'frame'],
  ['slow: board\'s pictures in, after the first frame', 'board'],
];
const width = Math.max(...rows.map(([label]) => label.length));
sites.forEach((s, i) => console.log(`site ${i + 1}: ${s}`));
console.log(`${''.padEnd(width)}  ${sites.map((s, i) => `site ${i + 1}`.padStart(12)).join('  ')}`);
for (const [label, key] of rows) {
  console.log(`${label.padEnd(width)}  ${results.map((r) => ms(median(r[key])).padStart(12)).join('  ')}`);
}
