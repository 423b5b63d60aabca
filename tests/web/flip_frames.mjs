// Pictures of the flip to the board for people to look at: node flip_frames.mjs OUTDIR [SITE]. A
// phone-sized page (390 x 844, touch, three pixels to the CSS pixel) plays a round with a few pops;
// once the flip's faces turn on the page's compositor, the game is handed no more frames, the flip's
// animations are held at 30 % and then 70 % of the turn, and each is taken as flip-30.png and
// flip-70.png (and the last frame before the round's end as field.png).
import fs from 'node:fs';
import path from 'node:path';
import { bubble, launch, phone, serve, siteDir, tap, waitForTrace } from './support.mjs';

const out = path.resolve(process.argv[2] || 'flip-frames');
fs.mkdirSync(out, { recursive: true });
const server = await serve(process.argv[3] || siteDir);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.emulate({ viewport: phone, userAgent: await browser.userAgent() });
  // The flip's animations are those of elements without an id (the faces and their shades).
  await page.evaluateOnNewDocument(() => {
    window.holdFrames = false;
    const held = [];
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => (window.holdFrames ? held.push(cb) : cb(t)));
    const watch = () => {
      const turning = document.getAnimations().filter((a) => a.playState === 'running' && !a.effect.target.id);
      if (turning.length >= 4) {
        window.holdFrames = true;
        turning.forEach((a) => a.pause());
        window.flipAnimations = turning;
        return;
      }
      raf(watch);
    };
    raf(watch);
    window.holdFlipAt = (share) => window.flipAnimations.forEach((a) => { a.currentTime = share * a.effect.getTiming().duration; });
  });
  await page.goto(server.url + '?speed=10');
  await waitForTrace(page, /touches allow 0/);
  for (let column = 0; column < 6; ++column) await tap(page, ...bubble(column, 1));
  await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50 });
  await page.screenshot({ path: path.join(out, 'field.png') });
  await page.waitForFunction(() => window.flipAnimations, { timeout: 60000, polling: 20 });
  for (const share of [0.3, 0.7]) {
    await page.evaluate((s) => window.holdFlipAt(s), share);
    await page.screenshot({ path: path.join(out, `flip-${Math.round(share * 100)}.png`) });
  }
} finally {
  await browser.close();
  await server.close();
}
