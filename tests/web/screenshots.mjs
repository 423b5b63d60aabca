// Phone-sized screenshots of the web edition (390 x 844, touch, three pixels to the CSS pixel) for
// people to look at: node screenshots.mjs OUTDIR. The round runs ten times as fast.
import fs from 'node:fs';
import path from 'node:path';
import { bubble, launch, phone, preferencesKey, serve, tap, waitForTrace } from './support.mjs';

const out = path.resolve(process.argv[2] || 'screenshots');
fs.mkdirSync(out, { recursive: true });
const server = await serve();
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
  const table = JSON.stringify({ topScores: [30, 20, 10, 5, 1].map((s, i) => ({ Name: `Player ${i + 1}`, Score: s })) });
  await page.evaluateOnNewDocument(`if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1');
    localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(table)}); }`);
  await page.goto(server.url + '?speed=10');
  await waitForTrace(page, /touches allow 0/);
  for (let column = 0; column < 6; ++column) for (let i = 0; i < 3; ++i) await tap(page, ...bubble(column, i));
  await page.screenshot({ path: path.join(out, 'sheet.png') });
  await waitForTrace(page, /notify Game Over /, 60000);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text', { timeout: 60000 });
  await page.keyboard.type('Ann');
  await page.screenshot({ path: path.join(out, 'name.png') });
  await page.keyboard.press('Enter');
  await waitForTrace(page, /notify Update Scores/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await page.screenshot({ path: path.join(out, 'board.png') });
  // The leaderboard screen (the trophy), then kit's own share sheet (this browser has none of its own).
  await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
  await tap(page, 294, 41);
  await waitForTrace(page, /present LeaderboardViewController/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await page.screenshot({ path: path.join(out, 'leaderboard.png') });
  // Done, then the share button: this browser has no share sheet of its own, so kit's sheet shows.
  await tap(page, 280, 42);
  await waitForTrace(page, /log .*[Ll]eaderboard/, 30000, /present LeaderboardViewController/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await tap(page, 26, 40);
  await waitForTrace(page, /share image 263 263/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await page.screenshot({ path: path.join(out, 'share.png') });
  console.log(`screenshots in ${out}`);
} finally {
  await browser.close();
  await server.close();
}
