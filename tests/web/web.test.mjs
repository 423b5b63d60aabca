// The web edition in headless Chromium: the page draws the sheet, touches pop bubbles, a round ends,
// a name is kept across a reload, storage survives a bad document, the site plays offline, and the
// phone's keyboard, vibration and sound behave as a phone's should.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { bubble, click, flipEnded, lowTable, openPage, phone, preferencesKey, recordSounds, serve, siteAndBrowser, soundAtOnce,
  storedPreferences, tap, toNamePanel, trace, waitForTrace, watchFlips } from './support.mjs';

const desktopProgram = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/popsheet');
const site = siteAndBrowser();

const openGame = (...args) => openPage(site.browser, site.server, ...args);

test('the page draws the sheet at the phone\'s density, in the tall layout', async () => {
  const { page, context, errors } = await openGame();
  try {
    assert.match(await waitForTrace(page, /frame first/), /frame first 320x568@3\.66$/);
    const canvas = await page.$eval('#screen', (c) => [c.width, c.height, c.getBoundingClientRect().width]);
    assert.deepEqual(canvas, [1170, 2077, 390], 'the canvas has a pixel per device pixel');
    // The bubbles are drawn: the middle of the first bubble is no black letterbox.
    const [x, y] = bubble(0, 0);
    const pixel = await page.$eval('#screen', (c, x, y) => {
      const s = c.width / 320;
      return Array.from(c.getContext('2d').getImageData(Math.round(x * s), Math.round(y * s), 1, 1).data);
    }, x, y);
    assert.ok(pixel[0] + pixel[1] + pixel[2] > 150, `a bubble at (${x}, ${y}), not ${pixel}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The page's pixel at (X, Y) CSS pixels, as the player sees it: the screen's canvas where it lies, the
// backdrop around it.
async function pagePixel(page, x, y) {
  return page.evaluate((x, y) => {
    for (const id of ['screen', 'backdrop']) {
      const c = document.getElementById(id);
      const r = c.getBoundingClientRect();
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      const px = Math.floor((x - r.left) * c.width / r.width), py = Math.floor((y - r.top) * c.height / r.height);
      return Array.from(c.getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3));
    }
    return null;
  }, x, y);
}

// A phone's page: the layout comes from its screen, whatever the browser's bars take of the page,
// and the game fills the page: no status bar of its own, no black bands.
test('a tall phone gets the tall sheet, also with the browser\'s bars showing, and the game fills the page', async () => {
  const cases = [
    { name: 'the whole screen', page: [390, 844], screen: [390, 844], points: '320x568@3.66' },
    { name: 'the browser\'s bars showing', page: [390, 664], screen: [390, 844], points: '320x568@3.51' },
    { name: 'a small phone', page: [360, 640], screen: [360, 640], points: '320x568@3.38' },
    { name: 'a short phone', page: [320, 480], screen: [320, 480], points: '320x480@3' },
  ];
  for (const c of cases) {
    const context = await site.browser.createBrowserContext();
    const page = await context.newPage();
    try {
      const cdp = await page.createCDPSession();
      await cdp.send('Emulation.setDeviceMetricsOverride', { width: c.page[0], height: c.page[1], deviceScaleFactor: 3,
        mobile: true, screenWidth: c.screen[0], screenHeight: c.screen[1] });
      await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
      await page.goto(site.server.url);
      assert.match(await waitForTrace(page, /frame first/), new RegExp(`frame first ${c.points}$`), c.name);
      await waitForTrace(page, /touches allow 0/);
      await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
      const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
      // No status bar of the game's own: the header's backdrop from the picture's top. Every margin
      // there is continues the game's edge beside it (a few points inside, past a bevel).
      const [w, h] = c.page;
      const inside = 3 * box.width / 320;
      const near = (a, b) => a && b && a.every((v, i) => Math.abs(v - b[i]) <= 24);
      const header = await pagePixel(page, w / 2, box.top + inside);
      assert.ok(header[0] + header[1] + header[2] > 60 && header[2] > header[0], `${c.name}: the top is ${header}`);
      const margins = [
        [box.top, [w / 2, box.top / 2], [w / 2, box.top + inside], 'top'],
        [h - box.bottom, [w / 2, (box.bottom + h) / 2], [w / 2, box.bottom - inside], 'bottom'],
        [box.left, [box.left / 2, h / 2], [box.left + 0.5, h / 2], 'left'],
        [w - box.right, [(box.right + w) / 2, h / 2], [box.right - 0.5, h / 2], 'right'],
      ];
      for (const [size, margin, edge, what] of margins) {
        if (size < 2) continue;
        const [m, e] = [await pagePixel(page, ...margin), await pagePixel(page, ...edge)];
        assert.ok(near(m, e), `${c.name}: the ${what} margin is ${m}, the game's edge ${e}`);
      }
    } finally {
      await context.close();
    }
  }
});

test('touches pop bubbles, one pop per finger, none from emulated mouse events', async () => {
  const { page, context, errors } = await openGame();
  try {
    await waitForTrace(page, /touches allow 0/);
    // The second touch of the first bubble comes at once, before it can inflate again (2 s at the
    // soonest; a loaded machine's touches may each take a second): nothing.
    for (const [column, i] of [[0, 0], [0, 0], [1, 0], [2, 3]]) await tap(page, ...bubble(column, i));
    // Each pop has its sound: a plain pop, a 2X or a 5X, as the round's numbers fall.
    const isPop = (l) => / sound (pop[123]|bonus2|SillyPop_1)$/.test(l);
    await page.waitForFunction(() => window.popsheetTrace.filter((l) => / sound (pop[123]|bonus2|SillyPop_1)$/.test(l)).length >= 3,
                               { polling: 50 });
    const lines = await trace(page);
    const pops = lines.filter(isPop);
    assert.equal(pops.length, 3, lines.join('\n'));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The screen's canvas keeps its picture: a pop redraws the bubble and the header's count, not the
// 48 bubbles and the header around them, nor the margin above the screen (the phone's page has
// margins above and below it, which continue the header's top row: redrawing them reads the
// screen back).
test('a pop redraws only what it changed', async () => {
  // Counts the pictures drawn on the screen's canvas in each animation frame, and on the margins'.
  const { page, context } = await openGame('', `window.screenImages = [];
    window.backdropImages = 0;
    let frame = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => raf((t) => { window.screenImages[frame] = 0; callback(t); ++frame; });
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      if (this.canvas.id === 'screen') window.screenImages[frame] = (window.screenImages[frame] || 0) + 1;
      if (this.canvas.id === 'backdrop') ++window.backdropImages;
      return draw.apply(this, args);
    };`);
  try {
    await waitForTrace(page, /touches allow 0/);
    const still = () => page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
    await still();
    const whole = await page.evaluate(() => window.screenImages[0]);
    assert.ok(await page.evaluate(() => window.backdropImages) > 0, 'the first frame drew the margins');
    // Another change may share a pop's frames now and then on a busy machine (the start banner
    // going away, the countdown): each pop of a few is measured on its own, and one that redraws
    // only itself is enough. A pop that redraws the sheet does so every time.
    const pops = [];
    const margins = [];  // the pictures each pop's frames drew in the margins
    for (const [column, i] of [[2, 3], [4, 1], [1, 5]]) {
      const before = await page.evaluate(() => window.screenImages.length);
      const marginsBefore = await page.evaluate(() => window.backdropImages);
      const sounds = (await trace(page)).filter((l) => / sound (pop[123]|bonus2|SillyPop_1)$/.test(l)).length;
      await tap(page, ...bubble(column, i));
      await page.waitForFunction((n) => window.popsheetTrace.filter((l) => / sound (pop[123]|bonus2|SillyPop_1)$/.test(l)).length > n,
                                 { polling: 50 }, sounds);
      await still();
      pops.push(await page.evaluate((from) => Math.max(0, ...window.screenImages.slice(from)), before));
      margins.push(await page.evaluate((from) => window.backdropImages - from, marginsBefore));
      if (pops.at(-1) > 0 && pops.at(-1) * 3 < whole && margins.at(-1) === 0) break;
    }
    const pop = pops.at(-1);
    assert.ok(pop > 0 && pop * 3 < whole, `the pops' frames drew ${pops.join(', ')} pictures on the screen, the first frame ${whole}`);
    assert.equal(margins.at(-1), 0, `the pops' frames drew ${margins.join(', ')} pictures in the margins`);
  } finally {
    await context.close();
  }
});

// A badge (a bonus pop's 2X or 5X) fades and wiggles for 1.2 s at 30 frames a second, not the
// screen's 60: the page sleeps between its steps and wakes for each. Once it has gone, the page asks
// for no more frames than the countdown's once a second.
test('a badge steps at 30 frames a second and its frames end with it', async () => {
  // A fixed first seed: which pop is the first bonus is the same at every run.
  const { page, context } = await openGame('?seed=3', `window.frameTimes = [];
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => raf((t) => { window.frameTimes.push(performance.now()); callback(t); });`);
  try {
    await waitForTrace(page, /touches allow 0/);
    const still = () => page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
    const bonus = / sound (bonus2|SillyPop_1)$/;
    // Bubble after bubble until a bonus comes.
    let at = null;
    for (let k = 0; k < 42 && at === null; ++k) {
      await still();
      const [before, start] = await page.evaluate(() => [window.popsheetTrace.length, performance.now()]);
      await tap(page, ...bubble(k % 6, Math.floor(k / 6)));
      await page.waitForFunction((n) => window.popsheetTrace.length > n && window.popsheetTrace.slice(n).some((l) => / sound /.test(l)),
                                 { polling: 20 }, before);
      if ((await trace(page)).slice(before).some((l) => bonus.test(l))) at = start;
    }
    assert.ok(at !== null, 'no bonus in 42 pops');
    await page.waitForFunction((t) => performance.now() > t + 2600, { polling: 100 }, at);
    const times = (await page.evaluate(() => window.frameTimes)).map((t) => t - at);
    const within = (from, to) => times.filter((t) => t >= from && t < to).length;
    const fading = within(0, 1150);
    // At most 30 a second (every frame would be about 70); a busy machine may draw fewer, never more.
    assert.ok(fading >= 3 && fading <= 42, `${fading} frames while the badge faded (30 a second would be 35)`);
    assert.ok(within(1400, 2600) <= 5, `${within(1400, 2600)} frames in the 1.2 s after it had gone`);
  } finally {
    await context.close();
  }
});

// The page draws no status bar, so a download costs no frames: the competition file, asked for a
// few seconds into the round, held unanswered for two seconds, leaves the countdown's frames only
// (the desktop's drawn bar turns its spinner meanwhile; the page once drew 60 frames a second).
test('a download in the round asks for no frames of its own', async () => {
  const feed = '/feed/competitions';
  site.server.files.set('/settings.json', JSON.stringify({ CompetitionFeedURL: `${site.server.url}feed/competitions` }));
  site.server.hold(feed);
  try {
    const { page, context } = await openGame('', `window.frameTimes = [];
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => raf((t) => { window.frameTimes.push(performance.now()); callback(t); });`);
    try {
      await waitForTrace(page, / http get .*\/feed\/competitions$/, 30000);
      const from = await page.evaluate(() => performance.now());
      await page.waitForFunction((t) => performance.now() > t + 2200, { polling: 100 }, from);
      const frames = (await page.evaluate(() => window.frameTimes)).filter((t) => t > from + 200 && t < from + 2200);
      assert.ok(!(await trace(page)).some((l) => / http (done|fail) .*\/feed\//.test(l)), 'the download was answered');
      // Two seconds: two ticks of the countdown, and a frame more where a tick's redraw ran late.
      assert.ok(frames.length <= 4, `${frames.length} frames while the download was on its way`);
    } finally {
      await context.close();
    }
  } finally {
    site.server.release(feed);
    site.server.files.clear();
  }
});

test('a round runs to Game Over and the board comes up', async () => {
  // Ten times as fast: the round's 45 seconds take 4.5.
  const { page, context } = await openGame('?speed=10');
  try {
    await waitForTrace(page, /touches allow 0/);
    await tap(page, ...bubble(3, 2));
    const over = await waitForTrace(page, /notify Game Over /, 30000);
    assert.match(over, /notify Game Over \{"finalScore":[125]\}$/);
    await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
  } finally {
    await context.close();
  }
});

// The flip to the board turns on the page's compositor: its two faces are still pictures over the
// screen, played by animations as long as the flip; no frame of the turn draws on the screen's
// canvas after the one that starts it, and once it has turned the faces are gone.
test('the flip to the board turns on the page\'s compositor, not by redrawing the screen', async () => {
  const watch = `window.screenDraws = 0; window.flipFrames = [];
    for (const name of ['drawImage', 'fillRect']) {
      const draw = CanvasRenderingContext2D.prototype[name];
      CanvasRenderingContext2D.prototype[name] = function (...args) {
        if (this.canvas.id === 'screen') ++window.screenDraws;
        return draw.apply(this, args);
      };
    }
    const frame = () => {
      const turning = document.getAnimations().filter((a) => a.playState === 'running' && !a.effect.target.id);
      window.flipFrames.push([turning.length, window.screenDraws, turning.map((a) => a.effect.getTiming().duration)]);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);`;
  const { page, context, errors } = await openGame('?speed=4', watch);  // a flip of 0.85 s takes 212 ms
  try {
    await waitForTrace(page, /notify Game Over /, 30000);
    // Once it has turned the faces are gone.
    await page.waitForFunction(() => window.flipFrames.some(([turning]) => turning > 0) &&
                               !document.getAnimations().some((a) => !a.effect.target.id), { timeout: 10000 });
    const frames = await page.evaluate(() => window.flipFrames.filter(([turning]) => turning > 0));
    assert.ok(frames.length >= 3, `the flip turned in frames of its own (${frames.length})`);
    assert.deepEqual(frames.at(-1)[0], 4, 'both faces, each moved and shaded');
    assert.ok(frames.every(([, , durations]) => durations.every((d) => Math.abs(d - 212.5) < 1)), 'as long as the flip');
    // The frame that starts it draws what lies under the flip and puts the faces up.
    assert.equal(frames.at(-1)[1], frames[1][1], 'no frame of the turn draws on the screen');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#screen ~ div canvas').length), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The page's visibility as the browser reports it, switched by the test: window.setHidden(bool).
// HIDEON: the trace line on which the page hides itself, once, as soon as the game has handled what it was
// doing (a round in progress going out of sight).
function visibility(hidden, hideOn = null) {
  return `window.pageHidden = ${hidden};
    Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => window.pageHidden ? 'hidden' : 'visible' });
    Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => window.pageHidden });
    window.setHidden = (h) => { window.pageHidden = h; document.dispatchEvent(new Event('visibilitychange')); };
    let hideOn = ${hideOn ? hideOn.toString() : 'null'};
    const lines = window.popsheetTrace = window.popsheetTrace || [];
    const push = lines.push.bind(lines);
    lines.push = (line) => { const n = push(line); if (hideOn && hideOn.test(line)) { hideOn = null; queueMicrotask(() => window.setHidden(true)); } return n; };`;
}

// While the page is hidden nothing of the game moves: a page opened in the background starts its
// round when first seen, and a round that goes out of sight goes on where it stopped.
test('the game\'s clock stands still while the page is hidden', async () => {
  const cases = [
    { name: 'opened hidden', setup: visibility(true), hidden: /touches allow 0/ },
    { name: 'hidden with five seconds left', setup: visibility(false, / sound tickin2$/), hidden: /page hidden/ },
  ];
  for (const c of cases) {
    // Ten times as fast: a round's 45 seconds take 4.5, its last five 0.5.
    const { page, context, errors } = await openGame('?speed=10', c.setup);
    try {
      await waitForTrace(page, c.hidden, 30000);
      // Hidden for longer than a whole round at this speed: a clock that ran would end it meanwhile.
      const until = await page.evaluate(() => performance.now() + 8000);
      await page.waitForFunction((t) => performance.now() > t, { timeout: 30000, polling: 100 }, until);
      const unseen = await trace(page);
      assert.ok(!unseen.some((l) => / notify Game Over /.test(l)), `${c.name}: the round ended unseen\n${unseen.join('\n')}`);
      await page.evaluate(() => window.setHidden(false));
      await waitForTrace(page, /notify Game Over /, 30000);
      // The round kept its length on the game's clock: the five ticks and the end, one second apart.
      const lines = await trace(page);
      const at = (re) => lines.filter((l) => re.test(l)).map((l) => Number(l.split(' ')[0]));
      const [start] = at(/ touches allow 0$/);
      const ticks = at(/ sound tickin2$/).map((t) => Math.round(t - start));
      assert.deepEqual(ticks, [40, 41, 42, 43, 44], `${c.name}\n${lines.join('\n')}`);
      assert.equal(Math.round(at(/ notify Game Over /)[0] - start), 45, c.name);
      assert.deepEqual(errors, [], c.name);
    } finally {
      await context.close();
    }
  }
});

// The page's sounds as the game hands them to its audio: window.soundsPlayed, [name, visibility].
const soundsPlayed = `window.soundsPlayed = [];
  Object.defineProperty(window, 'Module', { configurable: true, get: () => undefined, set: (module) => {
    delete window.Module;
    window.Module = module;
    module.preRun = [() => {
      const audio = module.popsheet.audio, play = audio.audioPlay;
      audio.audioPlay = (id) => { window.soundsPlayed.push([audio.soundNames[id], document.visibilityState]); return play(id); };
    }];
  } });`;

// The round starts with its first picture on the screen, even on a phone's slow CPU (the launch's
// work does not eat the "GO!" banner), and a page opened out of sight starts it, gunshot and all,
// when it is first seen.
test('the round starts with the first frame, and its gunshot is never played unseen', async () => {
  const cases = [
    { name: 'a slow phone', setup: soundsPlayed, throttle: 4 },
    { name: 'opened hidden', setup: `${visibility(true)}; ${soundsPlayed}`, hidden: true },
  ];
  for (const c of cases) {
    const context = await site.browser.createBrowserContext();
    const page = await context.newPage();
    try {
      await page.emulate({ viewport: phone, userAgent: await site.browser.userAgent() });
      if (c.throttle) await (await page.createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: c.throttle });
      await page.evaluateOnNewDocument(c.setup);
      await page.goto(site.server.url);
      await waitForTrace(page, / sound gunshot$/, 30000);
      if (c.hidden) {
        // The launch is done (its sounds registered and asked for), and nothing was heard.
        await page.waitForFunction(() => window.Module && Module.calledRun, { timeout: 30000 });
        assert.deepEqual(await page.evaluate(() => window.soundsPlayed), [], c.name);
        await page.evaluate(() => window.setHidden(false));
      }
      await waitForTrace(page, / frame first /, 30000);
      await page.waitForFunction(() => window.soundsPlayed.length > 0, { timeout: 30000 });
      assert.deepEqual(await page.evaluate(() => window.soundsPlayed[0]), ['gunshot', 'visible'], c.name);
      const lines = await trace(page);
      const at = (re) => Number(lines.find((l) => re.test(l)).split(' ')[0]);
      assert.ok(at(/ frame first /) - at(/ sound gunshot$/) < 0.02, `${c.name}: the clock ran before the first frame\n${lines.join('\n')}`);
    } finally {
      await context.close();
    }
  }
});

test('a name typed on the board is stored and still there after a reload', async () => {
  // A table of low scores, so that any round enters it.
  const table = JSON.stringify({ topScores: [1, 1, 1, 1, 1].map((s, i) => ({ Name: `Low ${i}`, Score: s })) });
  const { page, context } = await openGame('?speed=10', `localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(table)})`);
  try {
    await waitForTrace(page, /touches allow 0/);
    await tap(page, ...bubble(2, 2));
    await waitForTrace(page, /notify Game Over /, 30000);
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text', { timeout: 30000 });
    await page.keyboard.type('Ann');
    await page.keyboard.press('Enter');
    await waitForTrace(page, /notify Update Scores \{\}/);
    await page.waitForFunction((key) => (localStorage.getItem(key) || '').includes('"Ann"'), {}, preferencesKey);
    await page.reload();
    await waitForTrace(page, /frame first/);
    const stored = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), preferencesKey));
    assert.equal(stored.LastTopScorerName, 'Ann');
    assert.equal(stored.topScores[0].Name, 'Ann');
  } finally {
    await context.close();
  }
});

test('settings.json beside the page points the competition feed elsewhere, fetched with the body cap', async () => {
  site.server.files.set('/settings.json', JSON.stringify({ CompetitionFeedURL: `${site.server.url}feed/competitions` }));
  site.server.files.set('/feed/competitions', 'x'.repeat(5 * 1024 * 1024));  // over the 4 MiB a download may keep
  try {
    const { page, context } = await openGame();
    try {
      assert.match(await waitForTrace(page, /http get /), new RegExp(`http get ${site.server.url}feed/competitions$`));
      assert.match(await waitForTrace(page, /http (fail|done) /), /http fail .*Maximum file size exceeded$/);
    } finally {
      await context.close();
    }
  } finally {
    site.server.files.clear();
  }
});

test('preferences that do not parse are moved aside and logged, and the game starts afresh', async () => {
  const { page, context, errors } = await openGame('', `localStorage.setItem(${JSON.stringify(preferencesKey)}, '{"topScores": [')`);
  try {
    const logged = await waitForTrace(page, /log Preferences file .* is unreadable/);
    assert.match(logged, /not valid JSON\); moved aside to .*preferences\.json\.corrupt-/);
    await waitForTrace(page, /frame first/);
    const keys = await page.evaluate(() => Object.keys(localStorage));
    const aside = keys.filter((k) => k.startsWith(`${preferencesKey}.corrupt-`));
    assert.equal(aside.length, 1, keys.join(' '));
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), aside[0]), '{"topScores": [');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The site's own server goes away for real (the service worker's requests fail too, as on a phone
// with no network): the page starts from the service worker's copy and plays, the competition file
// fails as a download, and a browser that never visited gets nothing at all.
test('after one visit the page starts from its service worker with the server gone, and plays', async () => {
  const own = await serve();
  let closed = false;
  const context = await site.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.emulate({ viewport: phone, userAgent: await site.browser.userAgent() });
    await page.goto(own.url);
    await waitForTrace(page, /frame first/);
    // The worker has installed (the whole site in its cache) and took the page over.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await own.close();
    closed = true;
    await page.reload();
    await waitForTrace(page, /touches allow 0/);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await tap(page, ...bubble(1, 1));
    await waitForTrace(page, / sound (pop[123]|bonus2|SillyPop_1)$/);
    await waitForTrace(page, /http fail /);
    // Without the worker's copy there is no game: the server is really gone.
    const stranger = await site.browser.createBrowserContext();
    try {
      const fresh = await stranger.newPage();
      await assert.rejects(fresh.goto(own.url), /ERR_CONNECTION_REFUSED/);
    } finally {
      await stranger.close();
    }
  } finally {
    await context.close();
    if (!closed) await own.close();
  }
});

// After one visit, the page starts and plays from its service worker's copy whatever the network
// does, and the copy is the build's own files only: a portal's page is never kept nor shown, and a
// download (here the competition feed, on the site's own origin) is never kept in it. (No network
// at all: the test before this one.)
test('after one visit the page plays from its service worker behind a portal, and on a network that never answers', async () => {
  const cases = [
    { name: 'a portal answering 200 to everything', network: { portal: '<!doctype html><title>Sign in to the Wi-Fi</title>' } },
    { name: 'a network that accepts and never answers', network: { stall: true } },
  ];
  for (const c of cases) {
    site.server.files.set('/settings.json', JSON.stringify({ CompetitionFeedURL: `${site.server.url}feed/competitions` }));
    site.server.files.set('/feed/competitions', 'not a competition file');
    const { page, context } = await openGame('?speed=10');
    try {
      await waitForTrace(page, /http (done|fail) /);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { polling: 50 });
      site.server.network = c.network || null;
      await page.reload();
      await waitForTrace(page, /touches allow 0/, 30000);
      assert.equal(await page.title(), 'Popsheet', c.name);
      await tap(page, ...bubble(1, 1));
      await waitForTrace(page, / sound (pop[123]|bonus2|SillyPop_1)$/);
      const kept = await page.evaluate(async () => {
        const names = await caches.keys();
        const cache = await caches.open(names.find((n) => n.startsWith('popsheet-')));
        const start = await cache.match('index.html');
        return { start: start && (await start.text()).includes('<canvas id="screen"'),
                 feed: (await cache.keys()).some((r) => r.url.includes('/feed/')) };
      });
      assert.deepEqual(kept, { start: true, feed: false }, c.name);
    } finally {
      site.server.network = null;
      site.server.files.clear();
      await context.close();
    }
  }
});

test('the share button hands the text, the link and the 263 x 263 picture to the browser\'s sheet', async () => {
  const table = JSON.stringify({ topScores: [900, 800, 700, 600, 500].map((s, i) => ({ Name: `High ${i}`, Score: s })) });
  // The browser's share sheet, as a phone has it: it records what it was given.
  const stub = `localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(table)});
    window.shared = [];
    navigator.canShare = () => true;
    navigator.share = (data) => { window.shared.push({ text: data.text, url: data.url,
      files: (data.files || []).map((f) => [f.name, f.type]) }); return Promise.resolve(); };`;
  const { page, context } = await openGame('?speed=10', stub);
  try {
    await waitForTrace(page, /touches allow 0/);
    await tap(page, ...bubble(4, 1));
    const over = await waitForTrace(page, /notify Game Over /, 30000);
    const score = /"finalScore":(\d+)/.exec(over)[1];  // the pop's worth: 1, 2 or 5
    await waitForTrace(page, /games auth/, 30000);  // no name to enter: the board is up
    await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
    await tap(page, 26, 20);
    await waitForTrace(page, /share system done/);
    const lines = await trace(page);
    assert.ok(lines.some((l) => / share image 263 263$/.test(l)), lines.join('\n'));
    assert.ok(lines.some((l) => / share done system$/.test(l)));
    const [shared] = await page.evaluate(() => window.shared);
    assert.ok(shared.text.includes(` ${score} `), shared.text);
    assert.match(shared.url, /^https?:\/\//);
    assert.deepEqual(shared.files, [['popsheet.png', 'image/png']]);
  } finally {
    await context.close();
  }
});

// The board after a round without a pop, in the web page and in the desktop's headless replay of the
// same moment, compared tile by tile in screen points (the desktop's status bar and the house ad, which
// is chosen at random, left out): a missing picture or a text in the wrong place shows as a tile
// far off, while the two renderers' small differences in antialiasing stay under the tolerance.
// The worst 16-point tile (the board above the ad) of the screen's picture WEB
// against the desktop's DESKTOP (PNGs, base64), compared in PAGE: { diff, x, y, top }.
function compareWithDesktop(page, web, desktop) {
  return page.evaluate(async (a, b) => {
    const load = (data) => new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = reject;
      image.src = `data:image/png;base64,${data}`;
    });
    const pixels = (image) => {
      const c = document.createElement('canvas');
      c.width = 320;
      c.height = 568;
      const g = c.getContext('2d');
      g.imageSmoothingQuality = 'high';
      g.drawImage(image, 0, 0, 320, 568);
      return g.getImageData(0, 0, 320, 568).data;
    };
    const [pa, pb] = [pixels(await load(a)), pixels(await load(b))];
    const tile = 16;
    let worst = { diff: 0, x: 0, y: 0 };
    const tiles = [];
    // The desktop draws its status bar above the board, the page none: the board starts 20 points
    // further down in the desktop's picture.
    for (let y = 0; y + tile <= 568 - 20 - 50; y += tile / 2) {
      for (let x = 0; x + tile <= 320; x += tile / 2) {
        let sum = 0;
        for (let j = y; j < y + tile; ++j) {
          for (let i = x; i < x + tile; ++i) {
            const k = (j * 320 + i) * 4, d = ((j + 20) * 320 + i) * 4;
            sum += Math.abs(pa[k] - pb[d]) + Math.abs(pa[k + 1] - pb[d + 1]) + Math.abs(pa[k + 2] - pb[d + 2]);
          }
        }
        const diff = sum / (tile * tile * 3);
        if (diff > worst.diff) worst = { diff, x, y };
        tiles.push([Math.round(diff), x, y]);
      }
    }
    worst.top = tiles.sort((p, q) => q[0] - p[0]).slice(0, 5);
    return worst;
  }, web, desktop);
}

test('the board looks as the desktop draws it', { skip: !fs.existsSync(desktopProgram) && 'no desktop build' }, async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'popsheet-board-'));
  try {
    fs.writeFileSync(path.join(work, 'script'), 'wait 47\nscreenshot board\n');
    const env = { ...process.env, XDG_CONFIG_HOME: `${work}/config`, XDG_CACHE_HOME: `${work}/cache`,
                  XDG_DATA_HOME: `${work}/data`, XDG_STATE_HOME: `${work}/state`,
                  POPSHEET_CompetitionFeedURL: 'http://127.0.0.1:9/PopsheetServer/competitions' };
    execFileSync(desktopProgram, ['--headless', '--tall', '--scale', '2', '--script', path.join(work, 'script'),
                                  '--screenshots', work], { env, stdio: 'ignore' });
    const desktop = fs.readFileSync(path.join(work, 'board.png')).toString('base64');

    site.server.files.set('/settings.json', JSON.stringify({ CompetitionFeedURL: 'http://127.0.0.1:9/PopsheetServer/competitions' }));
    const { page, context } = await openGame('?speed=10');
    try {
      await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
      await waitForTrace(page, /ad received/, 30000);
      // The board may still move on a busy machine (the ad's banner sliding in late): each still
      // picture is compared, up to a few, until one looks as the desktop's; a board that is drawn
      // wrong never does.
      let worst;
      for (let attempt = 0; attempt < 5; ++attempt) {
        await page.waitForFunction(() => window.popsheetFramePending === false, { timeout: 30000, polling: 50 });
        const web = (await (await page.$('#screen')).screenshot()).toString('base64');
        worst = await compareWithDesktop(page, web, desktop);
        if (worst.diff < 32) break;
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      }
      // The script font of the header differs most between the two renderers (about 25 of 255); a
      // missing picture or a text out of place costs a tile far more.
      assert.ok(worst.diff < 32, `the tile at (${worst.x}, ${worst.y}) differs by ${worst.diff.toFixed(1)} of 255; ` +
                `the worst tiles [diff, x, y]: ${JSON.stringify(worst.top)}`);
    } finally {
      await context.close();
    }
  } finally {
    site.server.files.clear();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a paste meets the desktop\'s rule: taken whole, on one line, when the name stays within 18 characters, else refused with a vibration', async () => {
  const table = JSON.stringify({ topScores: [1, 1, 1, 1, 1].map((s, i) => ({ Name: `Low ${i}`, Score: s })) });
  const { page, context } = await openGame('?speed=10', `localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(table)})`);
  try {
    await waitForTrace(page, /touches allow 0/);
    await tap(page, ...bubble(5, 2));
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text', { timeout: 30000 });
    await page.keyboard.type('Ann');
    const paste = (text) => page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.getElementById('text').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    await paste(' Marie-Louise Beaumont');  // 25 characters: refused
    await waitForTrace(page, /vibrate/);
    await paste(' Marie-Louise\tB\n');     // 18, the tab a space and the line end gone: taken
    await page.keyboard.press('Enter');
    await waitForTrace(page, /notify Update Scores \{\}/);
    await page.waitForFunction((key) => (localStorage.getItem(key) || '').includes('LastTopScorerName'), {}, preferencesKey);
    const stored = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), preferencesKey));
    assert.equal(stored.LastTopScorerName, 'Ann Marie-Louise B');
    assert.equal((await trace(page)).filter((l) => / vibrate$/.test(l)).length, 1);
  } finally {
    await context.close();
  }
});

// What a paste puts in the name panel's field, as the name stored when the player presses Return: the
// page hands the game valid UTF-8 however broken the pasted UTF-16 is, and cuts nothing at a NUL (the
// desktop's field keeps one too). Each case is one round, from a fresh page.
test('a pasted name is stored as the field shows it: a lone surrogate as U+FFFD with what follows, a NUL kept', async () => {
  const cases = [
    { pastes: ['A\uD800B'], stored: 'A\uFFFDB' },  // a high surrogate with no low one: the B is kept
    { pastes: ['\uDC00\uD800C\uDC00'], stored: '\uFFFD\uFFFDC\uFFFD' },  // a pair the wrong way round, a low one last
    { pastes: ['Jo\u0000e', '\uD83D\uDE00'], stored: 'Jo\u0000e\uD83D\uDE00' },  // a NUL cuts nothing; a whole pair stays
  ];
  for (const c of cases) {
    const { page, context, errors } = await openGame('?speed=10', lowTable());
    try {
      await toNamePanel(page);
      for (const text of c.pastes) {
        await page.evaluate((text) => {
          const data = new DataTransfer();
          data.setData('text/plain', text);
          document.getElementById('text').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        }, text);
      }
      await page.keyboard.press('Enter');
      assert.equal((await storedPreferences(page)).LastTopScorerName, c.stored, JSON.stringify(c.pastes));
      assert.deepEqual(errors, [], JSON.stringify(c.pastes));
    } finally {
      await context.close();
    }
  }
});

test('a C++ exception the game did not catch is reported with its type, message and stack, and the game plays on', async () => {
  const { page, context, errors } = await openGame();
  try {
    await waitForTrace(page, /touches allow 0/);
    // The game throws from its next timer: reached from the browser's timer or an animation frame,
    // whichever comes first, or from a touch that finds the timer due before it (dispatched in the
    // same task, before either can come).
    const cases = [
      { via: '(a timer|an animation frame)', fault: () => Module.popsheet.page.faultInGame() },
      { via: 'a touch', fault: () => {
        Module.popsheet.page.faultInGame();
        const screen = document.getElementById('screen'), r = screen.getBoundingClientRect();
        const at = { pointerId: 9, pointerType: 'touch', isPrimary: true, clientX: r.left + 2, clientY: r.bottom - 2, bubbles: true };
        screen.dispatchEvent(new PointerEvent('pointerdown', at));
        screen.dispatchEvent(new PointerEvent('pointerup', at));
      } },
    ];
    for (const [i, c] of cases.entries()) {
      await page.evaluate(c.fault);
      const line = await waitForTrace(page, / crash /, 20000, i ? / crash / : null);
      assert.match(line, new RegExp(`crash Uncaught C\\+\\+ exception std::runtime_error: a fault the page asked for \\(in ${c.via}\\)$`));
      const reports = JSON.parse(await page.evaluate(() => localStorage.getItem('popsheet/crashes')));
      assert.equal(reports.length, i + 1, c.via);
      // The game's log has it too (the console, and the trace's log lines).
      const logged = (await trace(page)).filter((l) => / log Uncaught C\+\+ exception std::runtime_error: a fault the page asked for \(in /.test(l));
      assert.equal(logged.length, i + 1, c.via);
      // The stack is where the game threw, inside the module.
      assert.match(reports[i].stack, /wasm/, c.via);
    }
    assert.equal(await page.$eval('#crash', (notice) => notice.hidden), true);
    // The page did not die: its timers and touches still reach the game.
    await tap(page, ...bubble(2, 3));
    await waitForTrace(page, / sound (pop[123]|SillyPop_1|bonus2)$/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('an uncaught error keeps a report, shows the reload notice, and the next start counts it', async () => {
  const { page, context } = await openGame();
  try {
    await waitForTrace(page, /frame first/);
    // A script of the page's own, so the browser keeps its message.
    await page.addScriptTag({ content: "setTimeout(() => { throw new Error('something broke'); }, 0);" });
    await waitForTrace(page, / crash .*something broke/);
    assert.equal(await page.$eval('#crash', (notice) => notice.hidden), false);
    const reports = JSON.parse(await page.evaluate(() => localStorage.getItem('popsheet/crashes')));
    assert.equal(reports.length, 1);
    assert.match(reports[0].message, /something broke/);
    assert.match(reports[0].version, /^\d+\.\d+\.\d+$/);
    await page.reload();
    await waitForTrace(page, /log 1 crash report waiting in the browser's storage/);
    assert.equal(await page.$eval('#crash', (notice) => notice.hidden), true);
  } finally {
    await context.close();
  }
});

test('on a phone the name is finished with the keyboard\'s own Done key, and the leaderboard shows the player as "You"', async () => {
  const { page, context, errors } = await openGame('?speed=10', lowTable());
  try {
    await toNamePanel(page);
    assert.equal(await page.$eval('#text', (input) => input.enterKeyHint), 'done');
    // No bar of the game's own over the sheet: where its blue Done key would be, the board shows.
    await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
    const pixel = await page.$eval('#screen', (c) => {
      const s = c.width / 320;
      return Array.from(c.getContext('2d').getImageData(Math.round(278 * s), Math.round((568 - 22) * s), 1, 1).data);
    });
    const blue = Math.abs(pixel[0] - 0) + Math.abs(pixel[1] - 117) + Math.abs(pixel[2] - 245);
    assert.ok(blue > 60, `the game's Done key is drawn at (278, 546): ${pixel}`);
    await page.keyboard.type('Ann');
    await page.keyboard.press('Enter');
    await waitForTrace(page, /notify Update Scores \{\}/);
    assert.equal((await storedPreferences(page)).LastTopScorerName, 'Ann');
    // The round's score in this browser's games store: under the ID this device has always had, so
    // that what it kept before stays the player's, with the name a player expects of themselves.
    const gamesKey = 'popsheet/.local/share/popsheet/games.json';
    await page.waitForFunction((key) => (localStorage.getItem(key) || '').includes('"scores"'), {}, gamesKey);
    const games = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), gamesKey));
    assert.deepEqual(games.scores.map((s) => [s.player, s.alias]), [['local:web_user', 'You']]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Last time's name, edited by touch: a finger at its start puts the caret there (the kit's text
// field, as on the desktop), and the hidden text input of the page, which lies over the field and
// hands its touches on to the game, types into it.
test('a touch in the name field places the caret where it lands', async () => {
  // Five times as fast, not ten: a touch held half a second selects all, and a loaded machine's tap
  // may take a tenth of one.
  const { page, context, errors } = await openGame('?speed=5', `${lowTable('Ann Lee')}; ${watchFlips}`);
  try {
    await toNamePanel(page);
    await flipEnded(page);
    const field = await page.$eval('#text', (input) => {
      const r = input.getBoundingClientRect();
      return { left: r.left, middle: r.top + r.height / 2 };
    });
    await page.keyboard.press('Backspace');
    await page.touchscreen.tap(field.left + 2, field.middle);
    await page.keyboard.type('Bob');
    await page.keyboard.press('Enter');
    await waitForTrace(page, /notify Update Scores \{\}/);
    assert.equal((await storedPreferences(page, 'Ann Lee')).LastTopScorerName, 'BobAnn Le');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A browser that shrinks the page for its keyboard (as Chrome on Android may) does not shrink the
// game: the sheet and the name field stay where they were, and the page's text input over it.
test('the phone\'s keyboard never shrinks the game', async () => {
  const { page, context, errors } = await openGame('?speed=10', `${lowTable()};${watchFlips}`);
  try {
    await toNamePanel(page);
    await flipEnded(page);  // the name panel comes as the board turns in; this is the board at rest
    const rects = () => page.evaluate(() => ['screen', 'text'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map(Math.round);
    }));
    const before = await rects();
    // The game's own listener came first: once this one has run, the game has seen the resize.
    await page.evaluate(() => window.addEventListener('resize', () => { window.resized = true; }));
    await page.setViewport({ ...phone, height: 450 });
    await page.waitForFunction(() => window.resized === true && window.innerHeight === 450);
    assert.deepEqual(await rects(), before);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The page's size and pixel ratio are read again only when they change: a page that is resized, or
// whose pixel ratio alone changes, has the screen laid out afresh, and not only at its first frame.
test('a resized page and a new pixel ratio lay the screen out again', async () => {
  const { page, context, errors } = await openGame();
  try {
    await waitForTrace(page, /touches allow 0/);
    const cdp = await page.createCDPSession();
    const cases = [
      { name: 'a wider, taller page', width: 430, height: 932, ratio: 3 },
      { name: 'the pixel ratio alone', width: 430, height: 932, ratio: 2 },
    ];
    for (const c of cases) {
      await cdp.send('Emulation.setDeviceMetricsOverride', { width: c.width, height: c.height, deviceScaleFactor: c.ratio,
        mobile: true });
      // The screen fills the page's width, its canvas at the page's own pixels.
      await page.waitForFunction((w, r) => {
        const screen = document.getElementById('screen'), box = screen.getBoundingClientRect();
        return Math.abs(box.width - w) < 1 && Math.abs(screen.width - box.width * r) < 2;
      }, { timeout: 20000, polling: 100 }, c.width, c.ratio).catch(async () => {
        const seen = await page.$eval('#screen', (e) => [e.getBoundingClientRect().width, e.width]);
        assert.fail(`${c.name}: the screen is ${seen[0]} CSS pixels wide, its canvas ${seen[1]}`);
      });
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A phone keyboard composes a word (each letter changes the composition) and then commits it.
test('a word composed on the phone\'s keyboard lands once and whole; a commit past 18 characters is refused as typing is', async () => {
  const { page, context, errors } = await openGame('?speed=10', lowTable('Ann '));
  try {
    await toNamePanel(page);
    const ime = await page.createCDPSession();
    // The dark pixels of the game's field, under the page's text input.
    const ink = async () => {
      await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
      return page.evaluate(() => {
        const screen = document.getElementById('screen'), field = document.getElementById('text').getBoundingClientRect();
        const r = screen.getBoundingClientRect(), s = screen.width / r.width;
        const data = screen.getContext('2d').getImageData(Math.round((field.left - r.left) * s), Math.round((field.top - r.top) * s),
                                                          Math.round(field.width * s), Math.round(field.height * s)).data;
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) dark += data[i] + data[i + 1] + data[i + 2] < 200;
        return dark;
      });
    };
    const compose = async (word) => {
      const before = await ink();
      for (let n = 1; n <= word.length; ++n) {
        await ime.send('Input.imeSetComposition', { text: word.slice(0, n), selectionStart: n, selectionEnd: n });
      }
      // The word shows in the field while it is composed, before anything is committed.
      const composing = await ink();
      assert.ok(composing > before, `the field shows no composition: ${before} dark pixels before, ${composing} after`);
      await ime.send('Input.insertText', { text: word });
    };
    await compose('Marie-Louise Bea');  // 4 + 16: accepted whole, as an input method's commit is
    await compose('x');                 // 20 already: vibrates, cuts the name to 17, and is refused
    await waitForTrace(page, /vibrate/);
    await page.keyboard.press('Enter');
    await waitForTrace(page, /notify Update Scores \{\}/);
    assert.equal((await storedPreferences(page, 'Ann ')).LastTopScorerName, 'Ann Marie-Louise ');
    assert.equal((await trace(page)).filter((l) => / vibrate$/.test(l)).length, 1);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a name grown too long vibrates where the phone can, and shakes the screen where it cannot', async () => {
  // The shake animates the screen; the flip to the board animates its faces (elements without an id).
  const record = `window.vibrations = []; window.shakes = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (...args) { if (this.id) window.shakes.push(this.id); return animate.apply(this, args); };`;
  const vibrate = `Navigator.prototype.vibrate = function (pattern) { window.vibrations.push(pattern); return true; }`;
  const cases = [
    { name: 'a phone with navigator.vibrate', setup: vibrate, viewport: phone, vibrations: [400], shakes: [] },
    { name: 'a phone without it', setup: 'delete Navigator.prototype.vibrate', viewport: phone, vibrations: [], shakes: ['screen'] },
    // A computer's browser may have the call, and no motor to run.
    { name: 'a computer', setup: vibrate, viewport: { width: 800, height: 900 }, vibrations: [400], shakes: ['screen'] },
  ];
  for (const c of cases) {
    const { page, context, errors } = await openGame('?speed=10', `${record}; ${c.setup}; ${lowTable('Marie-Louise Beaum')}`, c.viewport);
    try {
      await toNamePanel(page, c.viewport.hasTouch === true);
      await page.keyboard.type('x');  // the field holds 18: this edit is refused and vibrates
      await waitForTrace(page, /vibrate/);
      assert.deepEqual(await page.evaluate(() => [window.vibrations, window.shakes]), [c.vibrations, c.shakes], c.name);
      assert.deepEqual(errors, [], c.name);
    } finally {
      await context.close();
    }
  }
});

// A browser that starts audio only once the player has activated the page, as a phone's does: at the
// end of a touch, or a key or a mouse button, never at a touch's beginning; before that, resume()
// starts nothing.
const gateAudio = `(() => {
  const Real = window.AudioContext;
  let active = false;
  for (const type of ['keydown', 'mousedown', 'pointerup', 'touchend']) {
    window.addEventListener(type, (e) => { if (e.isTrusted) active = true; }, true);
  }
  window.AudioContext = class extends Real {
    constructor(options) { super(options); this.gate = 'suspended'; Real.prototype.suspend.call(this); }
    get state() { return this.gate === 'running' ? super.state : 'suspended'; }
    resume() {
      if (!active) return new Promise(() => {});
      return super.resume().then(() => { this.gate = 'running'; this.dispatchEvent(new Event('statechange')); });
    }
  };
})();`;

test('sounds are heard: the gunshot where sound may start at launch, and from the first touch on where it may not', async () => {
  // A browser that lets sound start at once, as an installed app's may: the launch's gunshot plays.
  let { page, context, errors } = await openGame('', `${soundAtOnce}; ${recordSounds}`);
  try {
    await waitForTrace(page, /sound gun/);
    await page.waitForFunction(() => window.starts.length > 0, { polling: 50 });
    assert.deepEqual(await page.evaluate(() => window.starts.map((s) => [s.name, s.state])), [['gunshot', 'running']]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }

  ({ page, context, errors } = await openGame('', `${gateAudio}; ${recordSounds}`));
  try {
    await waitForTrace(page, /touches allow 0/);
    assert.match((await trace(page)).join('\n'), / sound gun/);
    // The audio starts with the first sound's samples, which stream in after the first frame.
    await page.waitForFunction(() => Module.popsheet.audio.context, { polling: 50 });
    assert.equal(await page.evaluate(() => Module.popsheet.audio.context.state), 'suspended');
    await tap(page, ...bubble(1, 2));
    await waitForTrace(page, / sound (pop[123]|bonus2|SillyPop_1)$/);
    // The touch's pop is heard once its end lets the audio start; the gunshot stays unheard.
    await page.waitForFunction(() => window.starts.length > 0, { polling: 50 });
    assert.equal(await page.evaluate(() => Module.popsheet.audio.context.state), 'running');
    const starts = await page.evaluate(() => window.starts);
    assert.equal(starts.length, 1, JSON.stringify(starts));
    assert.match(starts[0].name, /^(pop[123]|bonus2|SillyPop_1)$/);
    assert.ok(starts[0].peak > 0.05, `the pop's samples are silence: ${starts[0].peak}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A silent page lets the browser's audio rest: the context is suspended after a quiet spell (cut
// short here) and the next pop runs it again and is heard.
test('the audio rests while nothing sounds, and the next pop wakes it', async () => {
  const { page, context, errors } = await openGame('', recordSounds);
  try {
    await waitForTrace(page, /touches allow 0/);
    await page.evaluate(() => { Module.popsheet.audio.quietSeconds = 0.3; });
    await tap(page, ...bubble(1, 2));
    await page.waitForFunction(() => window.starts.some((s) => s.name !== 'gunshot'), { polling: 50 });
    await page.waitForFunction(() => Module.popsheet.audio.context.state === 'suspended', { timeout: 20000, polling: 50 });
    const heard = await page.evaluate(() => window.starts.length);
    // A key (no touch to resume the audio on its own way) pops the bubble with the focus ring.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Space');
    await page.waitForFunction((n) => window.starts.length > n, { timeout: 20000, polling: 50 }, heard);
    await page.waitForFunction(() => Module.popsheet.audio.context.state === 'running', { timeout: 20000, polling: 50 });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A computer's browser plays with the keys as the desktop's window does: the arrows move the focus
// ring, Space presses what it is on, M mutes, Escape leaves the leaderboard.
test('the desktop\'s keys play in the page', async () => {
  const table = JSON.stringify({ topScores: [900, 800, 700, 600, 500].map((s, i) => ({ Name: `High ${i}`, Score: s })) });
  const { page, context, errors } = await openGame('?speed=10', `${recordSounds}; ${watchFlips};
    localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(table)})`, { width: 800, height: 900 });
  try {
    await waitForTrace(page, /touches allow 0/);
    await page.keyboard.press('ArrowRight');
    await waitForTrace(page, /focus BubbleView /);
    await page.keyboard.press('Space');
    await waitForTrace(page, / sound (pop[123]|bonus2|SillyPop_1)$/);
    await page.waitForFunction(() => window.starts.some((s) => s.name !== 'gunshot'), { polling: 50 });
    await page.keyboard.press('m');
    await waitForTrace(page, /mute on$/);
    const heard = await page.evaluate(() => window.starts.length);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Space');
    await waitForTrace(page, / sound (pop[123]|bonus2|SillyPop_1)$/, 20000, /mute on$/);
    assert.equal(await page.evaluate(() => window.starts.length), heard, 'a muted pop is heard');
    // The board: the trophy opens the leaderboard, Escape leaves it.
    await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
    await flipEnded(page);
    await click(page, 294, 21);
    await waitForTrace(page, /present LeaderboardViewController/);
    await page.keyboard.press('Escape');
    await waitForTrace(page, /dismiss LeaderboardViewController/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A page in German or French: what the page shows of its own, its lang, and the share message follow
// the language, as the game's own texts do.
test('the page\'s texts and the share message follow the browser\'s language', async () => {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const table = JSON.stringify({ topScores: [900, 800, 700, 600, 500].map((s, i) => ({ Name: `High ${i}`, Score: s })) });
  for (const lang of ['de', 'fr']) {
    const texts = JSON.parse(fs.readFileSync(path.join(here, `../../resources/l10n/${lang}.json`), 'utf8'));
    const { page, context, errors } = await openGame('?speed=10', `
      Object.defineProperty(Navigator.prototype, 'language', { configurable: true, get: () => '${lang}-${lang.toUpperCase()}' });
      Object.defineProperty(Navigator.prototype, 'languages', { configurable: true, get: () => ['${lang}-${lang.toUpperCase()}'] });
      localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(table)});
      window.shared = [];
      navigator.canShare = () => true;
      navigator.share = (data) => { window.shared.push(data.text); return Promise.resolve(); };
      ${watchFlips}`);
    try {
      await waitForTrace(page, /touches allow 0/);
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.getElementById('crash-text').textContent,
                                                  document.getElementById('crash-reload').textContent,
                                                  document.getElementById('storage-full').textContent]),
                       [lang, texts['page.crash'], texts['page.reload'], texts['page.storageFull']]);
      await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
      await flipEnded(page);
      await tap(page, 26, 20);
      await waitForTrace(page, /share system done/);
      const [message] = await page.evaluate(() => window.shared);
      assert.equal(message, texts['I just scored %d pops in #PopsheetFREE '].replace('%d', '0'), lang);
      assert.deepEqual(errors, [], lang);
    } finally {
      await context.close();
    }
  }
});
