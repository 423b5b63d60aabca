// The web edition against what a hostile or unlucky world leaves it: a full storage, a damaged games
// store, settings that are not ASCII or never come, a clock asked to run absurdly fast, a competition
// value that is one long word. Each case is one the page once lost data, crashed or froze over.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bubble, lowTable, openPage, preferencesKey, siteAndBrowser, storedPreferences, tap, toNamePanel, trace,
  waitForTrace } from './support.mjs';

const site = siteAndBrowser();

const openGame = (...args) => openPage(site.browser, site.server, ...args);
const gamesKey = 'popsheet/.local/share/popsheet/games.json';

// Fills the origin's storage to the last character with data of another page's (setup script).
const fillStorage = `(() => {
  let chunk = 'x'.repeat(1 << 20), i = 0;
  while (chunk.length) {
    try { localStorage.setItem('another page ' + i++, chunk); } catch (e) { chunk = chunk.slice(0, chunk.length >> 1); }
  }
})()`;

async function crashes(page) {
  return (await trace(page)).filter((line) => / crash /.test(line));
}

test('a full storage: the write fails as a write, the player is told in one line, and the score is kept', async () => {
  const cases = [
    // Room can be made from a download's copy and a file set aside: the name is stored at once.
    { name: 'room can be made', seed: `localStorage.setItem('popsheet/.cache/popsheet/competitions', 'c'.repeat(4096));
        localStorage.setItem(${JSON.stringify(preferencesKey + '.corrupt-20260101-000000')}, 'a'.repeat(4096))`,
      madeRoom: true },
    // Nothing of the game's can go: the write fails, the page says so, and the name waits in the game.
    { name: 'no room at all', seed: '', madeRoom: false },
  ];
  for (const c of cases) {
    // Five times as fast, not ten: the round's one tap must land in its seconds on a loaded machine.
    const { page, context, errors } = await openGame('?speed=5', `${lowTable()}; ${c.seed}; ${fillStorage}`);
    try {
      await toNamePanel(page);
      await page.keyboard.type('Ann');
      await page.keyboard.press('Enter');
      await waitForTrace(page, /notify Update Scores \{\}/);
      if (c.madeRoom) {
        assert.equal((await storedPreferences(page)).LastTopScorerName, 'Ann', c.name);
        assert.equal(await page.evaluate(() => localStorage.getItem('popsheet/.cache/popsheet/competitions')), null, c.name);
        assert.equal(await page.$eval('#storage-full', (n) => n.hidden), true, c.name);
      } else {
        assert.match(await waitForTrace(page, /log Could not write preferences/), /No space left on device/, c.name);
        assert.equal(await page.$eval('#storage-full', (n) => n.hidden), false, c.name);
        assert.doesNotMatch(await page.evaluate((k) => localStorage.getItem(k), preferencesKey), /Ann/);
        // The page can still show it, so it is not lost: once there is room, leaving the page writes it.
        await page.evaluate(() => {
          localStorage.removeItem('another page 0');
          Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
          document.dispatchEvent(new Event('visibilitychange'));
        });
        assert.equal((await storedPreferences(page)).LastTopScorerName, 'Ann', c.name);
        assert.equal(await page.$eval('#storage-full', (n) => n.hidden), true, c.name);
      }
      assert.deepEqual(await crashes(page), [], c.name);
      assert.deepEqual(errors, [], c.name);
    } finally {
      await context.close();
    }
  }
});

test('a damaged games store is moved aside and logged, and the round still ends on the board', async () => {
  const good = { id: 1, category: 'org.popsheet.free.leaderboard', player: 'local:web_user', alias: 'You', value: 7,
                 context: 0, time: 1, setsDefault: true };
  const cases = [
    { name: 'a score that is a number', document: JSON.stringify({ version: 1, scores: [1, good] }) },
    { name: 'an id that is text', document: JSON.stringify({ version: 1, scores: [{ ...good, id: '7' }] }) },
    { name: 'a version that is text', document: JSON.stringify({ version: '1', scores: [good] }) },
    { name: '5,000 deep', document: `{"scores":${'['.repeat(5000)}${']'.repeat(5000)}}` },
  ];
  for (const c of cases) {
    const { page, context, errors } = await openGame('?speed=10',
      `localStorage.setItem(${JSON.stringify(gamesKey)}, ${JSON.stringify(c.document)})`);
    try {
      await waitForTrace(page, /touches allow 0/);
      await tap(page, ...bubble(3, 2));
      await waitForTrace(page, /notify Game Over /, 30000);
      assert.match(await waitForTrace(page, /log The games store is damaged/), /moved aside as games\.json\.corrupt-/, c.name);
      // The round's own score is in the store that goes on.
      await page.waitForFunction((key) => (localStorage.getItem(key) || '').includes('"value"'), {}, gamesKey);
      const aside = await page.evaluate((key) => Object.keys(localStorage).filter((k) => k.startsWith(`${key}.corrupt-`)), gamesKey);
      assert.equal(aside.length, 1, c.name);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), aside[0]), c.document, c.name);
      assert.deepEqual(await crashes(page), [], c.name);
      assert.deepEqual(errors, [], c.name);
    } finally {
      await context.close();
    }
  }
});

test('settings arrive as their UTF-8, and a settings.json that never answers holds the start a second at most', async () => {
  const category = 'Bestenliste-für-alle';
  const cases = [
    { name: 'not ASCII', settings: JSON.stringify({ LeaderboardCategory: category }) },
    { name: 'never answered', stall: true },
  ];
  for (const c of cases) {
    if (c.settings) site.server.files.set('/settings.json', c.settings);
    if (c.stall) site.server.stalls.add('/settings.json');
    try {
      const { page, context, errors } = await openGame('?speed=10');
      try {
        await waitForTrace(page, /touches allow 0/);
        await tap(page, ...bubble(1, 2));
        await waitForTrace(page, /notify Game Over /, 30000);
        await page.waitForFunction((key) => (localStorage.getItem(key) || '').includes('"value"'), {}, gamesKey);
        const games = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), gamesKey));
        assert.equal(games.scores[0].category, c.settings ? category : 'org.popsheet.free.leaderboard', c.name);
        assert.deepEqual(await crashes(page), [], c.name);
        assert.deepEqual(errors, [], c.name);
      } finally {
        await context.close();
      }
    } finally {
      site.server.files.clear();
      site.server.stalls.clear();
    }
  }
});

test('a clock asked to run 1e308 times as fast still counts a round down to Game Over', async () => {
  const { page, context } = await openGame('?speed=1e308');
  try {
    await waitForTrace(page, /touches allow 0/);
    await tap(page, ...bubble(3, 2));
    await waitForTrace(page, /notify Game Over /, 30000);
    assert.deepEqual(await crashes(page), []);
  } finally {
    await context.close();
  }
});

// The board's competition panel wraps the feed's value: a value of one 8,000-character word (a
// hostile feed) once held the page for a minute, laid out whole a character at a time.
test('a competition value of one 8,000-character word does not freeze the board', async () => {
  const word = 'W'.repeat(8000);
  site.server.files.set('/settings.json', JSON.stringify({ CompetitionFeedURL: `${site.server.url}feed/competitions` }));
  site.server.files.set('/feed/competitions', [...Array(10).fill('x'), `a\t${word}\tc`, 'x'].join('\n'));
  try {
    const { page, context } = await openGame('?speed=10');
    try {
      await waitForTrace(page, /touches allow 0/);
      await tap(page, ...bubble(3, 2));
      await waitForTrace(page, /notify Game Over /, 30000);
      await waitForTrace(page, /http done .*\/feed\/competitions 200 /, 30000);
      // The board is up with the value in its panel, and takes touches again.
      await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
      await page.waitForFunction(() => window.popsheetFramePending === false, { polling: 50, timeout: 30000 });
      assert.deepEqual(await crashes(page), []);
    } finally {
      await context.close();
    }
  } finally {
    site.server.files.clear();
  }
});

// A stored file comes back with the date it was written: a competition file kept 37 hours ago is
// fetched again at the round's end (a copy younger than 36 hours is not), as on the desktop.
test('restored files keep their dates: a 37-hour-old competition file is fetched again, a fresh one is not', async () => {
  const copyKey = 'popsheet/.cache/popsheet/proScores.txt';
  const cases = [
    { name: '37 hours old', age: 37, fetched: true },
    { name: 'an hour old', age: 1, fetched: false },
  ];
  for (const c of cases) {
    site.server.files.set('/settings.json', JSON.stringify({ CompetitionFeedURL: `${site.server.url}feed/competitions` }));
    site.server.files.set('/feed/competitions', '');
    try {
      const { page, context } = await openGame('?speed=10', `localStorage.setItem(${JSON.stringify(copyKey)}, '');
        localStorage.setItem('popsheet/dates', JSON.stringify({ ${JSON.stringify(copyKey)}: Date.now() - ${c.age} * 3600e3 }))`);
      try {
        await waitForTrace(page, /touches allow 0/);
        await tap(page, ...bubble(0, 2));
        await waitForTrace(page, /notify Game Over /, 30000);
        await waitForTrace(page, /touches allow 0/, 30000, /notify Game Over /);
        if (c.fetched) await waitForTrace(page, / http get .*\/feed\/competitions$/);
        const lines = await trace(page);
        assert.equal(lines.some((l) => / http get .*\/feed\/competitions$/.test(l)), c.fetched, `${c.name}\n${lines.join('\n')}`);
      } finally {
        await context.close();
      }
    } finally {
      site.server.files.clear();
    }
  }
});

// What the end of a round writes waits until the flip to the board has turned; a page that goes out
// of sight (or away) in the flip writes it at once: the round's record, the score in the games store
// and the lifetime total are all in the storage when the page hides.
test('a page hidden in the flip to the board keeps the round: its record, its score and the total', async () => {
  const hideInTheFlip = `(() => {
    window.popsheetTrace = [];
    const push = window.popsheetTrace.push.bind(window.popsheetTrace);
    window.popsheetTrace.push = (line) => {
      const n = push(line);
      if (/ notify Game Over /.test(line)) {
        setTimeout(() => {
          Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
          document.dispatchEvent(new Event('visibilitychange'));
          window.storedAtHide = Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('popsheet/'))
            .map((k) => [k, localStorage.getItem(k)]));
        }, 0);
      }
      return n;
    };
  })()`;
  const { page, context, errors } = await openGame('?speed=10', `${lowTable()}; ${hideInTheFlip}`);
  try {
    await waitForTrace(page, /touches allow 0/);
    await tap(page, ...bubble(2, 3));
    // The pop may be a 2X or a 5X: the round's own score is what the store must have.
    const over = await waitForTrace(page, /notify Game Over /, 30000);
    const finalScore = Number(/"finalScore":(\d+)/.exec(over)[1]);
    const stored = await (await page.waitForFunction(() => window.storedAtHide, { timeout: 10000 })).jsonValue();
    const records = Object.keys(stored).filter((k) => k.startsWith('popsheet/.local/state/popsheet/rounds/'));
    assert.equal(records.length, 1, Object.keys(stored).join(', '));
    assert.equal(stored[records[0]], await page.evaluate(() => window.popsheetLastRound));
    assert.equal(JSON.parse(stored[preferencesKey]).totalBubbles, 1);
    const scores = JSON.parse(stored[gamesKey] || '{}');
    assert.match(JSON.stringify(scores), new RegExp(`"value":${finalScore}\\b`), 'the round\'s score in the games store');
    assert.deepEqual(await crashes(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
