// Loading: the page fetches the pictures itself, the first screen's before the game starts and the
// others while the player plays. On a phone's network the board's are in long before a round ends;
// one that is late is drawn when it comes. The sounds come once the game shows: each loads when it
// comes, and one the game asked for meanwhile plays then if it may still wait, else never.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';
import { launch, phone, recordSounds, serve, siteAndBrowser, siteDir, soundAtOnce, trace, waitForTrace } from './support.mjs';

const site = siteAndBrowser();
const touchPictures = /^(Popped_[1-5]|2X|5X)@3x\.png$/;
const boardPictures = /^(HighScores|PlayAgain|PlayAgainHighlighted|scoredBackdrop|enterNameBG|sheen|congratulations\d)@3x\.png$/;

// Whether the screen's pixel at (X, Y) in the game's points is the board's cream (run in the page).
const creamAt = (x, y) => {
  const canvas = document.getElementById('screen');
  const perPoint = canvas.width / 320;
  const [r, g, b] = canvas.getContext('2d').getImageData(Math.round(x * perPoint), Math.round(y * perPoint), 1, 1).data;
  return r > 200 && g > 190 && b > 170;
};

// Opens the game at QUERY (after the page script SETUP, if any) while the server holds FILE back;
// BODY(page, release) runs, and the file is released and the page closed after.
async function withFileHeld(file, query, body, setup = null) {
  site.server.hold(file);
  const context = await site.browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.emulate({ viewport: phone, userAgent: await site.browser.userAgent() });
    if (setup) await page.evaluateOnNewDocument(setup);
    await page.goto(site.server.url + query);
    await body(page, () => site.server.release(file));
  } finally {
    site.server.release(file);
    await context.close();
  }
}

test('the site\'s Brotli copies are its files\' current bytes, and the worker keeps the files, not the copies', () => {
  // A host serves FILE.br for FILE: a copy left from an older build would start the old module.
  const copies = fs.readdirSync(siteDir).filter((f) => f.endsWith('.br')).sort();
  assert.deepEqual(copies, ['index.html.br', 'popsheet.data.br', 'popsheet.js.br', 'popsheet.wasm.br']);
  for (const copy of copies) {
    const file = path.join(siteDir, copy.slice(0, -3));
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(siteDir, copy))).equals(fs.readFileSync(file)), copy);
  }
  const worker = fs.readFileSync(path.join(siteDir, 'sw.js'), 'utf8');
  assert.match(worker, /"popsheet\.wasm": "[0-9a-f]{64}"/);
  assert.doesNotMatch(worker, /\.br"/);
});

test('on a phone\'s network the first screen\'s pictures are in at the first frame, and the board\'s long before the round ends', async () => {
  const server = await serve(undefined, null, { compress: true });
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
    });
    await page.evaluateOnNewDocument(() => {
      window.popsheetTrace = [];
      const push = window.popsheetTrace.push.bind(window.popsheetTrace);
      window.popsheetTrace.push = (line) => {
        if (/ frame first /.test(line)) window.firstFrameAt = performance.now();
        return push(line);
      };
    });
    await page.goto(server.url, { timeout: 60000 });
    await waitForTrace(page, /frame first/, 60000);
    // The loading screen was the page's own until then, and goes with the first frame.
    assert.equal(await page.$eval('#loading', (e) => e.hidden), true);
    const pictures = await page.evaluate(() => Object.values(Module.popsheetFiles.pictures));
    const first = pictures.filter((p) => p.first);
    assert.ok(first.length >= 3, JSON.stringify(first));
    for (const p of first) assert.ok(p.arrivedAt <= await page.evaluate(() => window.firstFrameAt), `${p.file} came after the start`);
    // The board's pictures come while the round runs (45 s), the round's clock being the page's.
    const arrivals = (source) => page.waitForFunction((source) => {
      const wanted = Object.values(Module.popsheetFiles.pictures).filter((p) => new RegExp(source).test(p.file));
      return wanted.length > 0 && wanted.every((p) => p.arrivedAt) && wanted.map((p) => p.arrivedAt);
    }, { timeout: 45000, polling: 100 }, source).then((h) => h.jsonValue());
    const boardIn = await arrivals(boardPictures.source);
    const firstFrameAt = await page.evaluate(() => window.firstFrameAt);
    const lastIn = Math.max(...boardIn);
    assert.ok(lastIn - firstFrameAt < 45000, `the board's pictures came ${lastIn - firstFrameAt} ms after the first frame`);
    // What the first touches draw (the popped bubbles, the badges) came before any of them.
    const touchesIn = await arrivals(touchPictures.source);
    assert.equal(touchesIn.length, 7);
    assert.ok(Math.max(...touchesIn) < Math.min(...boardIn), JSON.stringify({ touchesIn, boardIn }));
    // None was asked for before it was in.
    const lines = await trace(page);
    assert.ok(!lines.some((l) => / picture waiting /.test(l)), lines.join('\n'));
  } finally {
    await browser.close();
    await server.close();
  }
});

test('a picture still on its way when the board shows is drawn when it comes', async () => {
  await withFileHeld('/pictures/HighScores@3x.webp', '?speed=10', async (page, release) => {
    await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
    const lines = await trace(page);
    assert.ok(lines.some((l) => / picture waiting HighScores@3x\.png$/.test(l)), lines.join('\n'));
    // The table's cream is the picture's: the board stands without it meanwhile.
    assert.equal(await page.evaluate(creamAt, 160, 140), false);
    release();
    await waitForTrace(page, /picture arrived HighScores@3x\.png$/);
    await page.waitForFunction(creamAt, { timeout: 5000, polling: 50 }, 160, 140);
  });
});

test('a sound that comes once the game shows is registered at launch and loads when it comes', async () => {
  await withFileHeld('/sounds/horn.aif', '', async (page, release) => {
    await waitForTrace(page, /touches allow 0/);
    await waitForTrace(page, /sound file arrived tickin2\.aif$/);
    const loaded = () => page.evaluate(() => {
      const audio = Module.popsheet.audio;
      const id = Object.keys(audio.soundNames).find((k) => audio.soundNames[k] === 'horn');
      if (!id || !audio.sounds[id]) return 0;
      return Math.max(...audio.sounds[id].getChannelData(0).map(Math.abs));
    });
    assert.equal(await loaded(), 0);
    release();
    await waitForTrace(page, /sound file arrived horn\.aif$/);
    assert.ok(await loaded() > 0.05, 'the horn is silence');
    assert.doesNotMatch((await trace(page)).join('\n'), / log .*horn/);
  });
});

// Where sound may start at launch, the gunshot asked for at the first frame plays as its file comes,
// if it may still wait by then (a second; here long enough for a busy machine), and never after.
test('a sound asked for before its file came plays when it comes, within the time a sound may wait', async () => {
  for (const c of [{ name: 'in time', wait: 30, heard: ['gunshot'] }, { name: 'too late', wait: 0, heard: [] }]) {
    await withFileHeld('/sounds/gunshot.aif', '', async (page, release) => {
      await waitForTrace(page, /frame first/);
      await page.evaluate((wait) => { Module.popsheet.audio.soundWait = wait; }, c.wait);
      release();
      await waitForTrace(page, /sound file arrived gunshot\.aif$/);
      assert.deepEqual(await page.evaluate(() => window.starts.map((s) => s.name)), c.heard, c.name);
      assert.match((await trace(page)).join('\n'), / sound gunshot$/m);
    }, `${soundAtOnce}; ${recordSounds}`);
  }
});
