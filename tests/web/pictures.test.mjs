// Pictures decoded by the module: an ad server's PNG, bytes that arrive while the game runs, shows in
// the board's banner with its colours and its alpha as drawn; bytes that do not decode are a failed ad.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import zlib from 'node:zlib';
import { bubble, phone, siteAndBrowser, tap, trace, waitForTrace } from './support.mjs';

const site = siteAndBrowser();

// The CRC-32 of a PNG chunk (zlib.crc32 is not in every node the tests may run on).
function crc32(bytes) {
  let c = ~0;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// A PNG of WIDTH x HEIGHT straight RGBA pixels, PIXEL(x, y) giving [r, g, b, a].
function png(width, height, pixel) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, no interlace
  const rows = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(pixel(x, y), y * (1 + width * 4) + 1 + x * 4);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// A banner at two pixels a point: opaque magenta on the left, white at half alpha in the middle
// (straight alpha: over the dark board it is mid grey, never darker), opaque teal on the right.
const banner = png(640, 100, (x) => (x < 200 ? [230, 20, 200, 255] : x < 440 ? [255, 255, 255, 128] : [0, 140, 130, 255]));
// The same picture with its compressed pixels cut short: the header reads, the pixels do not.
const cut = (() => {
  const idat = banner.indexOf('IDAT');
  return Buffer.concat([banner.subarray(0, idat + 40), Buffer.from([0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82])]);
})();

// Plays a round (ten times as fast) with the ad server answering ANSWER; resolves once the board is up.
async function boardWithAd(answer) {
  site.server.files.set('/settings.json', JSON.stringify({ AdServerURL: `${site.server.url}ad`,
                                                      CompetitionFeedURL: 'http://127.0.0.1:9/PopsheetServer/competitions' }));
  site.server.files.set('/ad', JSON.stringify(answer));
  const context = await site.browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.emulate({ viewport: phone, userAgent: await site.browser.userAgent() });
  await page.goto(`${site.server.url}?speed=10`);
  await waitForTrace(page, /touches allow 0/);
  await tap(page, ...bubble(2, 1));
  await waitForTrace(page, / ad (received|failed)$/, 30000);
  await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
  await page.waitForFunction(() => window.popsheetFramePending === false, { timeout: 30000, polling: 50 });
  return { page, context, errors };
}

// The screen's pixel at (X, Y) in points, [r, g, b].
function screenPixel(page, x, y) {
  return page.$eval('#screen', (c, x, y) => {
    const s = c.width / 320;
    return Array.from(c.getContext('2d').getImageData(Math.round(x * s), Math.round(y * s), 1, 1).data).slice(0, 3);
  }, x, y);
}

test('an ad server\'s picture is decoded by the module and slides into the banner', async () => {
  try {
    const { page, context, errors } = await boardWithAd({ image: banner.toString('base64'), url: 'https://example.org/' });
    try {
      const lines = await trace(page);
      assert.ok(lines.some((l) => new RegExp(` http get ${site.server.url}ad\\?unit=`).test(l)), lines.join('\n'));
      assert.ok(lines.some((l) => / ad received$/.test(l)), lines.join('\n'));
      // The banner is the screen's bottom 50 points (the tall screen is 568 points high).
      const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 3);
      const left = await screenPixel(page, 50, 543), right = await screenPixel(page, 270, 543);
      assert.ok(near(left, [230, 20, 200]), `magenta on the banner's left, not ${left}`);
      assert.ok(near(right, [0, 140, 130]), `teal on the banner's right, not ${right}`);
      const middle = await screenPixel(page, 160, 543);
      assert.ok(middle.every((v) => v >= 125), `half-transparent white over the board, not ${middle}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    site.server.files.clear();
  }
});

test('an ad server\'s picture that does not decode is a failed ad, and the banner stays down', async () => {
  try {
    const { page, context, errors } = await boardWithAd({ image: cut.toString('base64') });
    try {
      const lines = await trace(page);
      assert.ok(lines.some((l) => / ad failed$/.test(l)), lines.join('\n'));
      assert.ok(lines.some((l) => / log Failed to receive ad$/.test(l)), lines.join('\n'));
      assert.ok(!lines.some((l) => / ad received$/.test(l)));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  } finally {
    site.server.files.clear();
  }
});
