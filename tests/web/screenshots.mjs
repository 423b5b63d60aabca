// Phone-sized screenshots of the web edition (390 x 844, touch, three pixels to the CSS pixel) for
// people to look at: node screenshots.mjs OUTDIR. The round runs ten times as fast. Then the sheet
// and the board on other phones' pages: 360 x 640, 430 x 932, and 390 x 664 (a 390 x 844 phone with
// the browser's bars showing), as size-sheet.png and size-board.png.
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
  await tap(page, 294, 21);
  await waitForTrace(page, /present LeaderboardViewController/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await page.screenshot({ path: path.join(out, 'leaderboard.png') });
  // Done, then the share button: this browser has no share sheet of its own, so kit's sheet shows.
  await tap(page, 280, 22);
  await waitForTrace(page, /log .*[Ll]eaderboard/, 30000, /present LeaderboardViewController/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await tap(page, 26, 20);
  await waitForTrace(page, /share image 263 263/);
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await page.screenshot({ path: path.join(out, 'share.png') });
  for (const [width, height, screenHeight] of [[390, 844, 844], [360, 640, 640], [430, 932, 932], [390, 664, 844]]) {
    const other = await browser.newPage();
    await other.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    // The phone's screen may be taller than the page (the browser's bars showing).
    const cdp = await other.createCDPSession();
    await cdp.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 3, mobile: true,
                                                          screenWidth: width, screenHeight });
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await other.goto(server.url + '?speed=10');
    await waitForTrace(other, /touches allow 0/);
    await other.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
    await other.screenshot({ path: path.join(out, `${width}x${height}-sheet.png`) });
    await waitForTrace(other, /ad received/, 60000, /notify Game Over /);
    await other.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
    await other.screenshot({ path: path.join(out, `${width}x${height}-board.png`) });
    await other.close();
  }
  console.log(`screenshots in ${out}`);
} finally {
  await browser.close();
  await server.close();
}
