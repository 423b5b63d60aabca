// What a round of tapping costs the machine, ours beside another bubble-wrap game for the browser
// (the peer), in one run: node bench/web/tapping.mjs PEER_FOLDER [rounds] [--seconds N] [--trace FILE]
// [--site DIR]...
//
// Each game is served from 127.0.0.1 and played in a Chromium window of its own (640 x 960 CSS pixels,
// a real window under an Xvfb of its own, as a player's browser draws it, not headless), one browser
// per game so that each one's processes are its own. In turns (ours, the peer, ours, ...; ROUNDS
// each, 3 by default) a round is started and tapped with the mouse every 100 ms for N seconds (10),
// bubble after bubble; our k-th round plays seed k in every build of ours. Then our idle board with
// the name panel's caret blinking is measured as long.
//
// Two figures per measure, both as a percentage of one core over the measured wall time:
//   - cpu: the CPU time of every process of that browser (browser, renderer, GPU, utilities), from
//     /proc: what the battery pays, whatever thread or process the work lands on;
//   - main: the page's main-thread task time (Chromium's TaskDuration): the part the page's own
//     code (and its style, layout and canvas calls) decides.
// The headline is the cpu figure, the medians of the rounds, and its ratio ours / peer. Beside
// them, the page's animation frames a second (requestAnimationFrame's callbacks).
//
// --trace FILE writes a Chromium trace (devtools timeline) of one more of our tapping rounds, for
// chrome://tracing or the DevTools performance panel, to see where the time went (a traced round
// costs far more, so it is not one of the measured rounds); bench/web/trace_threads.mjs sums it up
// by thread.
//
// --site DIR (given more than once) plays each of these builds of ours in a window of its own, in
// turn with the peer: a change's figures before and after, side by side in one run. Without it, the
// site of build-web/.
//
// Needs the web build (scripts/web --build), tests/web's packages (npm ci there), Xvfb and chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { bubble, chromiumPath, lowTable, puppeteer, serve, siteDir, waitForTrace } from '../../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const [value] = args.splice(i, 2).slice(1);
  return value;
};
const seconds = Number(option('--seconds', 10));
const traceFile = option('--trace', null);
const sites = [];
for (let site; (site = option('--site', null));) sites.push(path.resolve(site));
if (!sites.length) sites.push(siteDir);
const [peerArg, roundsArg] = args;
if (!peerArg || !fs.existsSync(path.join(peerArg, 'index.html'))) {
  console.error('usage: node bench/web/tapping.mjs PEER_FOLDER [rounds] [--seconds N] [--trace FILE] [--site DIR]...');
  console.error('  PEER_FOLDER holds the other game\'s index.html (e.g. ../shared/peer/app)');
  process.exit(2);
}
const peerDir = path.resolve(peerArg);
const rounds = Number(roundsArg || 3);
const viewport = { width: 640, height: 960 };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const ticks = 100;  // /proc's clock ticks a second (USER_HZ)

// Xvfb on a display it picks itself; resolves to { display, close }.
function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1100x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it named its display`)));
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (!text.includes('\n')) return;
      xvfb.removeAllListeners('exit');
      resolve({ display: `:${text.trim()}`, close: () => new Promise((done) => {
        if (xvfb.exitCode !== null) { done(); return; }
        xvfb.once('exit', done);
        xvfb.kill();
      }) });
    });
  });
}

// A browser in a window of its own on DISPLAY with a profile of its own, removed when it closes.
async function launchWindow(display) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'popsheet-bench-'));
  const flags = ['--no-first-run', '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--password-store=basic', '--window-position=0,0', '--window-size=700,1080',
                 `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: false, args: flags,
                                           defaultViewport: viewport, ignoreDefaultArgs: ['--user-data-dir'],
                                           env: { ...process.env, DISPLAY: display } });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The CPU ticks of PID and every process below it, by kind of process (Chromium's --type, the
// browser's own process "browser"): { total, kinds: { renderer: ticks, ... } }.
function treeTicks(pid) {
  const stats = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: Number(entry), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone meanwhile */ }
  }
  const inTree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const s of stats) {
      if (!inTree.has(s.pid) && inTree.has(s.ppid)) { inTree.add(s.pid); grew = true; }
    }
  }
  const kinds = {};
  let total = 0;
  for (const s of stats.filter((s) => inTree.has(s.pid))) {
    let kind = 'browser';
    try {
      const cmdline = fs.readFileSync(`/proc/${s.pid}/cmdline`, 'utf8');
      kind = /--type=([\w-]+)/.exec(cmdline)?.[1] || (s.pid === pid ? 'browser' : 'other');
      if (kind === 'utility') kind = /--utility-sub-type=([\w.]+)/.exec(cmdline)?.[1] || kind;
    } catch { /* gone meanwhile */ }
    kinds[kind] = (kinds[kind] || 0) + s.ticks;
    total += s.ticks;
  }
  return { total, kinds };
}

// One game in its window: { page, cdp, browser, start(), at(k) } where start() brings a round to
// where it takes taps and at(k) is the k-th bubble to tap, in the page's CSS pixels.
async function openGame(display, game) {
  const browser = await launchWindow(display);
  const [page] = await browser.pages();
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  // The page's animation frames, counted as they run (ours draws in them, the peer may not).
  await page.evaluateOnNewDocument(`(() => { window.benchFrames = 0; const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => raf((t) => { ++window.benchFrames; callback(t); }); })();`);
  return { ...game, page, cdp, browser, pid: browser.process().pid };
}

const ours = {
  name: 'ours',
  // A fresh round at the site's address; the sheet in the window's middle, as it is laid out. Round
  // ROUND of every build of ours plays one seed (the same bonuses, badges and inflating bubbles for
  // the same taps), so that the builds' rounds compare like with like.
  async start(page, url, round = 0) {
    await page.goto(`${url}?seed=${round + 1}`);
    await waitForTrace(page, /touches allow 0/, 30000);
    const box = await page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top, r.width / 320]; });
    return (k) => {
      const [x, y] = bubble(k % 6, Math.floor(k / 6) % 7);
      return [box[0] + x * box[2], box[1] + y * box[2]];
    };
  },
};

const peer = {
  name: 'peer',
  // Its start button, then its sheet (its README gives both for a 640 x 960 window).
  async start(page, url) {
    await page.goto(url + 'index.html');
    await page.waitForSelector('#normalButton', { visible: true, timeout: 30000 });
    await wait(500);
    await page.mouse.click(205, 330);
    await page.waitForSelector('.bubble', { visible: true, timeout: 30000 });
    await wait(1000);  // its sheet slides in
    return (k) => {
      const column = k % 7, row = Math.floor(k / 7) % 7;
      return [92 + 63 * column, (column % 2 ? 87 : 125) + 75 * row];
    };
  },
};

// Runs DURING (given the wall time to end at) and measures GAME's browser meanwhile.
async function measure(game, during) {
  const taskTime = async () => (await game.cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const frames = () => game.page.evaluate(() => window.benchFrames);
  const f0 = await frames(), t0 = await taskTime(), c0 = treeTicks(game.pid), w0 = Date.now();
  await during(w0 + seconds * 1000);
  const t1 = await taskTime(), c1 = treeTicks(game.pid), w1 = Date.now(), f1 = await frames();
  const wall = (w1 - w0) / 1000;
  const share = (n) => (100 * n) / ticks / wall;
  const kinds = Object.entries(c1.kinds).map(([kind, n]) => [kind, share(n - (c0.kinds[kind] || 0))])
    .filter(([, v]) => v >= 0.5).sort((a, b) => b[1] - a[1]).map(([kind, v]) => `${kind} ${v.toFixed(1)}`).join(', ');
  return { cpu: share(c1.total - c0.total), main: (100 * (t1 - t0)) / wall, kinds, fps: (f1 - f0) / wall };
}

// Taps bubble after bubble every 100 ms until END.
const tapping = (page, at) => async (end) => {
  for (let k = 0; Date.now() < end; ++k) {
    const next = Date.now() + 100;
    const [x, y] = at(k);
    await page.mouse.click(x, y);
    await wait(Math.max(0, next - Date.now()));
  }
};

const xvfb = await startXvfb();
const servers = [];
const games = [];
try {
  // Ours by the site's folder name when there are several ("ours site-before"), or by its path when
  // two folders have one name (two checkouts' build-web/site).
  const folderNames = sites.map((dir) => path.basename(dir));
  const namesDiffer = new Set(folderNames).size === folderNames.length;
  for (const [i, dir] of sites.entries()) {
    const server = await serve(dir);
    servers.push(server);
    const name = sites.length < 2 ? 'ours' : `ours ${namesDiffer ? folderNames[i] : path.resolve(dir)}`;
    games.push(await openGame(xvfb.display, { ...ours, name, url: server.url }));
  }
  const peerSite = await serve(peerDir);
  servers.push(peerSite);
  games.push(await openGame(xvfb.display, { ...peer, url: peerSite.url }));
  const figures = Object.fromEntries(games.map((game) => [game.name, []]));
  if (traceFile) {
    const [game] = games;
    const at = await game.start(game.page, game.url);
    // The page's timeline, and what the compositor, raster and GPU threads do with its frames.
    const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame',
                        'toplevel', 'v8.execute', 'blink', 'cc', 'gpu', 'viz', 'benchmark', 'latencyInfo'];
    await game.page.tracing.start({ path: traceFile, screenshots: false, categories });
    await tapping(game.page, at)(Date.now() + seconds * 1000);
    await game.page.tracing.stop();
  }
  for (let round = 0; round < rounds; ++round) {
    for (const game of games) {
      const at = await game.start(game.page, game.url, round);
      const figure = await measure(game, tapping(game.page, at));
      figures[game.name].push(figure);
      console.log(`round ${round + 1} ${game.name}: tapping every 100 ms: cpu ${figure.cpu.toFixed(1)}% ` +
                  `of a core (${figure.kinds}), main thread ${figure.main.toFixed(1)}%, ` +
                  `${figure.fps.toFixed(1)} animation frames a second`);
    }
  }
  const summary = (name, key) => median(figures[name].map((f) => f[key]));
  for (const game of games) {
    console.log(`tapping every 100 ms (median of ${rounds}): ${game.name} ran ${summary(game.name, 'fps').toFixed(1)} ` +
                'animation frames a second');
  }
  for (const key of ['cpu', 'main']) {
    const p = summary('peer', key);
    for (const game of games.filter((g) => g.name !== 'peer')) {
      const o = summary(game.name, key);
      console.log(`tapping every 100 ms (${key}, median of ${rounds}): ${game.name} ${o.toFixed(1)}% of a core, ` +
                  `the peer ${p.toFixed(1)}%: ${(o / p).toFixed(2)} of the peer's`);
    }
  }

  // Our idle board with the name panel up and its caret blinking: a round with one pop, into a table any score enters.
  // (Each of our builds in turn, one after the other's board.)
  const idle = new Map();
  for (const game of games.filter((g) => g.name !== 'peer')) {
    await game.page.evaluateOnNewDocument(`if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1'); ${lowTable('Ann')}; }`);
    // At the game's own speed: a faster clock would blink the caret faster too.
    const at = await game.start(game.page, game.url);
    await game.page.mouse.click(...at(15));
    await waitForTrace(game.page, /notify Game Over /, 90000);
    await game.page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text', { timeout: 30000 });
    await wait(5000);  // the board has turned in, and the round's last sounds have faded
    idle.set(game.name, []);
    for (let i = 0; i < rounds; ++i) idle.get(game.name).push(await measure(game, (end) => wait(end - Date.now())));
  }
  for (const [name, figures] of idle) {
    figures.forEach((f) => console.log(`${name} idle board: cpu ${f.cpu.toFixed(1)}% (${f.kinds}), main thread ${f.main.toFixed(1)}%`));
    console.log(`${name} idle board, the caret blinking (median of ${rounds}): cpu ${median(figures.map((f) => f.cpu)).toFixed(1)}% ` +
                `of a core, main thread ${median(figures.map((f) => f.main)).toFixed(1)}%`);
  }
} finally {
  for (const game of games) await game.browser.close();
  for (const server of servers) await server.close();
  await xvfb.close();
}
