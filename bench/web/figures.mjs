// The web edition's figures, beside the desktop's: node bench/web/figures.mjs [runs] [--web-only]
//   1. the site's size: popsheet.wasm, .js and .data, the fonts, pictures and sounds, raw and gzip;
//   2. navigation to the first frame from a local server (the trace's "frame first"), median of RUNS;
//   3. the page's main-thread CPU (Chromium's task time) and the frames drawn: on the idle board
//      after a round (played ten times as fast to get there), and during a round with a tap every
//      100 ms. Headless Chromium draws without a GPU here, so these are a phone's worst case;
//   4. the longest task of the page's main thread at the flip to the board (a hitch the player sees);
// and the desktop's, from bench/launch_and_idle.sh, when build/popsheet exists (it runs Xvfb).
// Needs the web build (scripts/web --build) and tests/web's packages (npm ci there). POPSHEET_WEB_SITE
// names another site folder (an older build, to compare side by side); --web-only skips the desktop.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { bubble, launch, phone, serve, siteDir, tap, waitForTrace } from '../../tests/web/support.mjs';

const args = process.argv.slice(2);
const webOnly = args.includes('--web-only');
const runs = Number(args.find((a) => /^\d+$/.test(a)) || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;

let raw = 0, gz = 0;
const folder = (name) => (fs.existsSync(path.join(siteDir, name)) ? fs.readdirSync(path.join(siteDir, name)).map((f) => `${name}/${f}`) : []);
const files = ['popsheet.wasm', 'popsheet.js', 'popsheet.data', 'index.html', 'sw.js',
               ...folder('fonts'), ...folder('pictures'), ...folder('sounds')];
for (const f of files) {
  const body = fs.readFileSync(path.join(siteDir, f));
  const packed = zlib.gzipSync(body, { level: 9 }).length;
  raw += body.length;
  gz += packed;
  console.log(`size ${f}: ${kb(body.length)} (gzip ${kb(packed)})`);
}
console.log(`size total: ${kb(raw)} (gzip ${kb(gz)})`);

const server = await serve();
const browser = await launch();
try {
  const firstFrames = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
    // Each trace line notes when it came, in milliseconds since the navigation began.
    await page.evaluateOnNewDocument(() => {
      window.popsheetTrace = [];
      window.traceTimes = [];
      const push = window.popsheetTrace.push.bind(window.popsheetTrace);
      window.popsheetTrace.push = (line) => { window.traceTimes.push([line, performance.now()]); return push(line); };
    });
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await waitForTrace(page, /frame first/);
    firstFrames.push(await page.evaluate(() => window.traceTimes.find(([line]) => / frame first /.test(line))[1]));
    await context.close();
  }
  console.log(`navigation to first frame (median of ${runs}): ${median(firstFrames).toFixed(0)} ms`);

  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
  await page.evaluateOnNewDocument(() => {
    window.framesDrawn = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => { ++window.framesDrawn; cb(t); });
    // Long tasks, and when the round ended, for the hitch at the flip to the board.
    window.longTasks = [];
    new PerformanceObserver((list) => list.getEntries().forEach((e) => window.longTasks.push([e.startTime, e.duration])))
      .observe({ type: 'longtask', buffered: true });
    window.popsheetTrace = [];
    const push = window.popsheetTrace.push.bind(window.popsheetTrace);
    window.popsheetTrace.push = (line) => {
      if (/ notify Game Over /.test(line)) window.gameOverAt = performance.now();
      return push(line);
    };
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const measure = async (seconds, during) => {
    const t0 = await taskTime(), f0 = await page.evaluate(() => window.framesDrawn), w0 = Date.now();
    await during(seconds);
    const t1 = await taskTime(), f1 = await page.evaluate(() => window.framesDrawn), w1 = Date.now();
    const wall = (w1 - w0) / 1000;
    return `${(100 * (t1 - t0) / wall).toFixed(1)}% of a core, ${f1 - f0} frames in ${wall.toFixed(1)} s`;
  };
  const wait = (seconds) => new Promise((r) => setTimeout(r, seconds * 1000));
  await page.goto(server.url + '?speed=10');
  await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
  await wait(1);  // the Play Again button has faded in (0.3 s at this speed)
  const hitch = await page.evaluate(() => Math.max(0, ...window.longTasks
    .filter(([start, duration]) => start + duration > window.gameOverAt - 50 && start < window.gameOverAt + 1500)
    .map(([, duration]) => duration)));
  console.log(`longest task at the flip to the board: ${hitch.toFixed(0)} ms`);
  console.log(`page idle on the board: ${await measure(10, wait)}`);
  await page.goto(server.url);
  await waitForTrace(page, /touches allow 0/);
  console.log(`page during a round, a tap every 100 ms: ${await measure(10, async (seconds) => {
    const end = Date.now() + seconds * 1000;
    for (let k = 0; Date.now() < end; ++k) {
      const next = Date.now() + 100;
      await tap(page, ...bubble(k % 6, Math.floor(k / 6) % 7));
      await wait(Math.max(0, next - Date.now()) / 1000);
    }
  })}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}

const here = path.dirname(new URL(import.meta.url).pathname);
const desktop = path.resolve(here, '../../build/popsheet');
if (!webOnly && fs.existsSync(desktop)) {
  console.log('desktop (bench/launch_and_idle.sh build 5):');
  process.stdout.write(execFileSync(path.resolve(here, '../launch_and_idle.sh'), [path.dirname(desktop), '5'],
                                    { encoding: 'utf8' }));
}
