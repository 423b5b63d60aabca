// One web round onto the shared leaderboard, for the end-to-end test that runs the service
// (tests/e2e/shared_board_test.cpp): node shared_round.mjs SERVICE GOFILE [SCREENSHOT].
// The site is served with the service behind it on the same origin (/v1/ passed on to SERVICE),
// settings.json naming it. The page makes its player (the alias "Web", the name last entered) and
// gets its next round's seed, then prints "issued" and waits for GOFILE to exist (the test moves the
// round's issue back first); after a reload the round plays with that seed at ten times the speed,
// with a few taps, its record is delivered ("delivered"), and the leaderboard is opened on the board
// (saved as SCREENSHOT when given). Exits 0 when all of it happened.
import fs from 'node:fs';
import { bubble, launch, phone, preferencesKey, serve, tap, waitForTrace } from './support.mjs';

const [service, goFile, screenshot] = process.argv.slice(2);
const server = await serve(undefined, { prefix: '/v1/', origin: service });
server.files.set('/settings.json', JSON.stringify({ GameServicesURL: server.url.replace(/\/$/, '') }));
const browser = await launch();
let status = 1;
try {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
  const preferences = JSON.stringify({ LastTopScorerName: 'Web' });
  await page.evaluateOnNewDocument(`if (!sessionStorage.getItem('seeded')) { sessionStorage.setItem('seeded', '1');
    localStorage.setItem(${JSON.stringify(preferencesKey)}, ${JSON.stringify(preferences)}); }`);
  await page.goto(server.url + '?speed=10');
  await waitForTrace(page, /games service round/, 30000);
  console.log('issued');
  for (let i = 0; i < 600 && !fs.existsSync(goFile); ++i) await new Promise((resolve) => setTimeout(resolve, 100));
  if (!fs.existsSync(goFile)) throw new Error('no go from the test');

  await page.reload();
  await waitForTrace(page, /touches allow 0/, 30000);
  // Each touch held a little, as a finger is; one after the other, so no finger begins two at once.
  for (const [column, i] of [[0, 0], [1, 1], [2, 2], [3, 3], [4, 4], [5, 5], [0, 3], [2, 5]]) {
    await tap(page, ...bubble(column, i), 30);
  }
  await waitForTrace(page, /games service delivered/, 60000);
  console.log('delivered');
  await waitForTrace(page, /games auth/, 30000, /notify Game Over /);  // inside the flip to the board
  await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);  // the round's end lets touches through
  await tap(page, 294, 21);  // the leaderboard button (the page has no status bar)
  console.log(await waitForTrace(page, /games leaderboard shared/, 30000));
  if (screenshot) await page.screenshot({ path: screenshot });
  status = 0;
} catch (e) {
  console.error(`shared_round: ${e.message}`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(status);
