// A round played in the web edition in headless Chromium, on either sheet: the record the page keeps
// (window.popsheetLastRound, and the newest in its storage) is verified by the desktop build's
// --verify-round, which gives the score and the pops the page counted. And the records of every
// edition (tests/verify/corpus) replay alike in the web build's verifier under node and the desktop's.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { bubble, launch, phone, screenPlace, serve, trace, waitForTrace } from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const desktopProgram = path.join(root, 'build/popsheet');
const webVerifier = path.join(root, 'build-web/popsheet-verify.js');
const corpus = path.join(root, 'tests/verify/corpus');
let server;
let browser;

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The page has no status bar of the game's: the sheet is the whole screen, 568 or 480 points.
for (const [name, viewport, layout] of [['the tall sheet', phone, 568],
                                        ['the short sheet', { ...phone, height: 600 }, 480]]) {
  test(`a round on ${name} verifies natively to the score and pops the page counted`, async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.emulate({ viewport, userAgent: await browser.userAgent() });
    // Five times as fast: the round's 45 seconds take 9.
    await page.goto(server.url + '?speed=5');
    try {
      await waitForTrace(page, /touches allow 0/);
      // Every bubble in turn, again and again, until the round is over. A tap is one call into the
      // page and the touch itself, so that a busy machine still gets many in before the end.
      const rows = layout === 568 ? 8 : 6;
      const [left, top, perPoint] = await screenPlace(page);
      const over = () => page.evaluate(() => window.popsheetTrace.some((l) => / notify Game Over /.test(l)));
      for (let n = 0; !(await over()) && n < 2000; ++n) {
        const [x, y] = bubble(n % 6, Math.floor(n / 6) % rows);
        await page.touchscreen.tap(left + x * perPoint, top + y * perPoint);
      }
      const gameOver = await waitForTrace(page, /notify Game Over /, 30000);
      const score = Number(/"finalScore":(\d+)/.exec(gameOver)[1]);
      const lines = await trace(page);
      const pops = lines.slice(0, lines.findIndex((l) => / notify Game Over /.test(l)))
        .filter((l) => / sound (pop[123]|bonus2|SillyPop_1)$/.test(l)).length;
      assert.ok(pops > 10, `only ${pops} pops`);

      const record = await page.evaluate(() => window.popsheetLastRound);
      assert.equal(typeof record, 'string');
      assert.match(record, new RegExp(`^popsheet-round 1\nrules [0-9a-f]+\nedition web\n[^]*\nlayout ${layout}\n`));
      // The record is written once the flip to the board has turned.
      const kept = await page.waitForFunction(() => {
        const keys = Object.keys(localStorage).filter((k) => k.startsWith('popsheet/.local/state/popsheet/rounds/round-'));
        return keys.length ? keys.map((k) => localStorage.getItem(k)) : null;
      }, { polling: 50, timeout: 30000 });
      assert.deepEqual(await kept.jsonValue(), [record], 'the newest record is in the storage');

      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'popsheet-round-'));
      try {
        const file = path.join(dir, 'round.txt');
        fs.writeFileSync(file, record);
        const out = execFileSync(desktopProgram, ['--verify-round', file], { encoding: 'utf8' });
        assert.match(out, new RegExp(`^score ${score}\npops ${pops}\ndigest [0-9a-f]{64}\n$`));
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    } finally {
      await context.close();
    }
  });
}

test('the records of every edition replay in the web build\'s verifier as in the desktop\'s', () => {
  // A record names the rules version it was played under, which any edit of a rule source changes;
  // what its touches give must not change, so each is replayed under this build's version.
  const rules = /^rules ([0-9a-f]+)$/m.exec(execFileSync(desktopProgram, ['--version'], { encoding: 'utf8' }))[1];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'popsheet-corpus-'));
  try {
    const expected = fs.readFileSync(path.join(corpus, 'expected.txt'), 'utf8').trim().split('\n');
    assert.ok(expected.length >= 4);
    for (const line of expected) {
      const [name, score, pops] = line.split(' ');
      const file = path.join(dir, name);
      fs.writeFileSync(file, fs.readFileSync(path.join(corpus, name), 'utf8').replace(/^rules .*$/m, `rules ${rules}`));
      const web = execFileSync('node', [webVerifier, file], { encoding: 'utf8' });
      const desktop = execFileSync(desktopProgram, ['--verify-round', file], { encoding: 'utf8' });
      assert.equal(web, desktop, name);
      assert.match(web, new RegExp(`^score ${score}\npops ${pops}\n`), name);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
