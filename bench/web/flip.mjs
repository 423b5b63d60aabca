// The start and the end of a round on a phone's CPU:
//   node bench/web/flip.mjs [RUNS] [--cpu RATE] [--trace FILE] [SITE...]
//
// A phone-sized page (390 x 844, DPR 3, touch) in headless Chromium with the CPU RATE times slower
// (Chromium's throttling; 4 by default, 1 for none) plays a whole round at the game's own speed, RUNS
// times (1 by default) for each SITE in turn (site folders, builds to compare side by side in one
// run; the web build by default), and tells, from the page's own clock (performance.now):
//   - when the first frame was drawn, from the page's start;
//   - the delay, on the game's clock, from the round's start (its gunshot) to the first frame: the
//     GO! banner's time that the player never sees;
//   - the 0.85 s flip to the board after "Game Over", from "Game Over" to 0.85 s later:
//     - the frames the display showed (from a Chromium trace of the display compositor's swaps: the
//       flip is played by the browser's compositor, so these are the frames the player sees): how
//       long after "Game Over" the first came, how many, and the largest gap between two;
//     - the page's own animation frames (its requestAnimationFrame callbacks), how many and the
//       largest gap: how often the game's main thread got to draw;
//     - the task that ended the round (the one that says "Game Over": it pictures the board for the
//       flip) and the longest main-thread task.
// and then the medians of each site's runs. --trace FILE writes a fuller Chromium trace of the last
// run's flip (the page's threads with a JavaScript profile, the compositor's and the display's), to
// see where the time goes.
// Needs the web build (scripts/web --build) and tests/web's packages.
import { launch, phone, serve, siteDir, waitForTrace } from '../../tests/web/support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const traceFile = option('--trace', null);
const rate = Number(option('--cpu', 4));
const runs = Number(args[0] || 1);
const sites = args.length > 1 ? args.slice(1) : [siteDir];
const flipSeconds = 0.85;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const servers = await Promise.all(sites.map((dir) => serve(dir)));
const results = sites.map(() => []);
const browser = await launch();
try {
  for (let run = 0; run < runs; ++run) for (let site = 0; site < sites.length; ++site) {
    const server = servers[site];
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.evaluateOnNewDocument(() => {
      window.traceTimes = [];
      window.popsheetTrace = [];
      const push = window.popsheetTrace.push.bind(window.popsheetTrace);
      window.popsheetTrace.push = (line) => {
        window.traceTimes.push([line, performance.now()]);
        if (/ notify Game Over /.test(line)) performance.mark('game over');  // the trace's own clock
        return push(line);
      };
      window.frameTimes = [];
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (cb) => raf((t) => { window.frameTimes.push(performance.now()); cb(t); });
      window.longTasks = [];
      new PerformanceObserver((list) => list.getEntries().forEach((e) => window.longTasks.push([e.startTime, e.duration])))
        .observe({ type: 'longtask', buffered: true });
    });
    await page.goto(server.url);
    await waitForTrace(page, /touches allow 0/, 60000);
    // Every run traces the display's swaps and the page's tasks; the last one of all more when asked to.
    const full = traceFile && run === runs - 1 && site === sites.length - 1;
    await waitForTrace(page, / sound tickin2$/, 60000);  // five seconds before the end
    const categories = ['viz', 'blink.user_timing', 'disabled-by-default-devtools.timeline'];
    if (full) categories.push('devtools.timeline', 'toplevel', 'blink', 'cc',
                              'gpu', 'v8.execute', 'disabled-by-default-v8.cpu_profiler');
    await page.tracing.start({ path: full ? traceFile : undefined, categories });
    await waitForTrace(page, /notify Game Over /, 90000);
    await page.waitForFunction((s) => performance.now() > window.traceTimes.find(([l]) => / notify Game Over /.test(l))[1] + s * 1000 + 500,
                               { timeout: 30000, polling: 100 }, flipSeconds);
    const events = JSON.parse(new TextDecoder().decode(await page.tracing.stop())).traceEvents;
    const mark = events.find((e) => e.name === 'game over');
    const over = mark.ts;
    const overTask = events.find((e) => e.name === 'RunTask' && e.ph === 'X' && e.pid === mark.pid && e.tid === mark.tid &&
                                        e.ts <= over && e.ts + e.dur >= over);
    const shown = events.filter((e) => e.name === 'Display::DrawAndSwap' && e.ts >= over && e.ts <= over + flipSeconds * 1e6)
      .map((e) => e.ts).sort((a, b) => a - b);
    const shownEdges = [...shown, over + flipSeconds * 1e6];
    const shownFirst = ((shown.length ? shown[0] : over + flipSeconds * 1e6) - over) / 1000;
    const shownGap = Math.max(0, ...shownEdges.slice(1).map((t, i) => t - shownEdges[i])) / 1000;
    const figures = await page.evaluate((s) => {
      const at = (re) => window.traceTimes.find(([l]) => re.test(l))[1];
      // On the game's clock (the trace's own times): how far the round had run at its first picture.
      const clock = (re) => 1000 * Number(window.traceTimes.find(([l]) => re.test(l))[0].split(' ')[0]);
      const start = clock(/ sound gunshot$/), first = clock(/ frame first /), over = at(/ notify Game Over /);
      const frames = window.frameTimes.filter((t) => t >= over && t <= over + s * 1000);
      const edges = [over, ...frames, over + s * 1000];
      const gaps = edges.slice(1).map((t, i) => t - edges[i]);
      const longest = Math.max(0, ...window.longTasks.filter(([t, d]) => t + d > over && t < over + s * 1000).map(([, d]) => d));
      return { firstFrameDelay: first - start, firstFrameAt: at(/ frame first /), frames: frames.length,
               largestGap: Math.max(...gaps), longest };
    }, flipSeconds);
    Object.assign(figures, { shown: shown.length, shownFirst, shownGap, overTask: overTask ? overTask.dur / 1000 : NaN });
    results[site].push(figures);
    console.log(`${sites[site]} run ${run + 1}: first frame at ${figures.firstFrameAt.toFixed(0)} ms, ` +
                `round start to first frame ${figures.firstFrameDelay.toFixed(0)} ms; the flip in ${flipSeconds} s: ` +
                `the first shown ${figures.shownFirst.toFixed(0)} ms after Game Over, ${figures.shown} frames shown, ` +
                `largest gap ${figures.shownGap.toFixed(0)} ms; ` +
                `${figures.frames} animation frames, largest gap ${figures.largestGap.toFixed(0)} ms; ` +
                `the Game Over task ${figures.overTask.toFixed(0)} ms, longest task ${figures.longest.toFixed(0)} ms`);
    await context.close();
  }
  for (let site = 0; site < sites.length; ++site) {
    const all = results[site];
    const m = (key) => median(all.map((f) => f[key])).toFixed(0);
    console.log(`${sites[site]}, medians of ${all.length} at ${rate}x: first frame at ${m('firstFrameAt')} ms; ` +
                `the flip: the first shown after ${m('shownFirst')} ms, ${m('shown')} frames shown, largest gap ${m('shownGap')} ms; ` +
                `${m('frames')} animation frames, largest gap ${m('largestGap')} ms; the Game Over task ${m('overTask')} ms, ` +
                `longest task ${m('longest')} ms`);
  }
} finally {
  await browser.close();
  await Promise.all(servers.map((s) => s.close()));
}
