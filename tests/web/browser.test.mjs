// The browser build in Debian's Chromium as a phone, against a real vexbolt-server on loopback.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  Server, checkPrerequisites, dismissUntil, openGameAtHome, phones, screenshotShowsGame, shotsDir, state,
  tapAt, waitForState,
} from './harness.mjs';

before(() => {
  checkPrerequisites();
  mkdirSync(shotsDir, { recursive: true });
});

function thousands(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// Touches `first` and, while it is still down, `second`; then lifts both. True once done.
async function pressWithTwoFingers(page, first, second) {
  const box = await page.locator('#canvas').boundingBox();
  const at = ([x, y], id) => ({ x: box.x + x * box.width, y: box.y + y * box.height, id });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(first, 1)] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(first, 1), at(second, 2)] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [at(second, 2)] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
  await page.waitForTimeout(300);
  return true;
}

// Taps the state's `name` point until `predicate` holds (a tap during a transition is lost).
async function tapUntil(page, name, predicate, what) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    const now = await state(page);
    if (predicate(now)) return now;
    if (now[name]) await tapAt(page, now[name]);
    await page.waitForTimeout(700);
  }
  throw new Error(`tapping ${name} did not lead to ${what}; last state ${JSON.stringify(await state(page))}`);
}

async function startNormalByTaps(page) {
  await dismissUntil(page, (s) => s.screen === 'home' && s.play && !s.modal, 30, 'a clear home screen');
  await tapUntil(page, 'play', (s) => s.normal, 'the mode selection');
  await page.waitForTimeout(600); // the panel's entrance
  await tapUntil(page, 'normal', (s) => s.screen === 'play', 'the play screen');
}

// Home → Normal by taps; then the letters of the falling words by taps on their keys (and the
// bomb when the tutorial asks for it) through the tutorial and for `typingSeconds`, then nothing
// until the game is over. The last play state.
async function playNormalByTaps(page, typingSeconds, shot) {
  await startNormalByTaps(page);
  const typingEnds = Date.now() + typingSeconds * 1000;
  let taps = 0;
  let shotTaken = false;
  let twoFingers = false;
  for (;;) {
    const now = await state(page);
    if (now.ended || (Date.now() > typingEnds && !now.tutorial)) break;
    if (now.bomb) {
      await tapAt(page, now.bomb);
    } else if (!twoFingers && !now.tutorial && taps > 20 && now.key && now.nextKey && now.at + 3 <= now.word.length) {
      // Two fingers in quick succession, the first still down when the second lands: both count.
      twoFingers = await pressWithTwoFingers(page, now.key, now.nextKey);
      const after = await state(page);
      assert.deepEqual([after.word, after.at], [now.word, now.at + 2], 'two fingers typed two letters');
    } else if (now.key) {
      await tapAt(page, now.key);
      taps += 1;
    }
    if (!shotTaken && taps > 10) {
      shotTaken = await screenshotShowsGame(page, shot);
    }
    await page.waitForTimeout(120);
  }
  assert.ok(taps > 0, 'some keys were tapped');
  assert.ok(twoFingers, 'a two-finger press happened');
  return waitForState(page, (s) => s.screen === 'play' && s.ended, 180, 'the game over');
}

test('a phone plays a Normal game by taps, keeps its progress over a reload and starts with the server gone',
     { timeout: 600000 }, async (t) => {
  const server = await new Server().start();
  let phone;
  try {
    phone = await openGameAtHome(server, phones.small, 'test&player=Tester');
    const { page } = phone;

    await t.test('the packages came from the server before home', () => {
      for (const name of ['resource.zip', 'model.zip']) {
        assert.ok(phone.requests.some((url) => url === `${server.origin}/packages/${name}`), `${name} was downloaded`);
      }
      assert.ok(phone.console.some((line) => /package: .*resource\.zip .* installed/.test(line)), 'installed');
    });
    await waitForState(page, (s) => s.login && s.name === 'Tester', 20, 'the sign-in');
    await dismissUntil(page, (s) => s.screen === 'home' && !s.modal, 20, 'a clear home screen');
    assert.ok(await screenshotShowsGame(page, join(shotsDir, 'home-390x844.png')));

    let over;
    await t.test('a Normal game by taps on the keys ends with the score on the top list', async () => {
      over = await playNormalByTaps(page, 25, join(shotsDir, 'play-390x844.png'));
      assert.ok(over.score > 0, `scored ${over.score}`);
      await screenshotShowsGame(page, join(shotsDir, 'game-over-390x844.png'));
      const deadline = Date.now() + 20000;
      let board = '';
      while (Date.now() < deadline) {
        board = await (await fetch(`${server.origin}/`)).text();
        if (board.includes('Tester') && board.includes(thousands(over.score))) break;
        await page.waitForTimeout(500);
      }
      assert.ok(board.includes('Tester'), 'the player is on the top list');
      assert.ok(board.includes(thousands(over.score)), `the score ${over.score} is on the top list`);
    });

    await t.test('a reload keeps gold, best score and login', async () => {
      await page.waitForTimeout(1500); // the save reaches IndexedDB within a frame or two
      const before = await state(page);
      assert.ok(before.best >= over.score);
      await page.goto(`${server.origin}/play/?test`);
      const after = await waitForState(page, (s) => s.screen === 'home', 60, 'home after the reload');
      assert.equal(after.login, true);
      assert.equal(after.name, 'Tester');
      assert.equal(after.best, before.best);
      assert.equal(after.gold, before.gold);
      assert.ok(!phone.requests.slice(-50).some((url) => url.endsWith('/packages/resource.zip') &&
                                                   phone.requests.indexOf(url) !== phone.requests.lastIndexOf(url)),
                'the packages are not downloaded again');
    });

    await t.test('with the server stopped a returning player still starts and plays', async () => {
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await server.stop();
      await page.goto(`${server.origin}/play/?test`);
      await waitForState(page, (s) => s.screen === 'home', 60, 'home with no server');
      await startNormalByTaps(page);
      assert.ok(await screenshotShowsGame(page, join(shotsDir, 'offline-play-390x844.png')));
    });
  } finally {
    if (phone) await phone.close();
    await server.close();
  }
});

test('taps, double taps and a pinch neither scroll, zoom nor select; hiding the page pauses; landscape shows a portrait column', { timeout: 300000 }, async () => {
  const server = await new Server().start();
  let phone;
  try {
    phone = await openGameAtHome(server, phones.large, 'test&player=Tester&nosw');
    const { page } = phone;
    await waitForState(page, (s) => s.login, 20, 'the sign-in');
    await dismissUntil(page, (s) => s.screen === 'home' && !s.modal, 20, 'a clear home screen');
    assert.ok(await screenshotShowsGame(page, join(shotsDir, 'home-412x915.png')));
    const box = await page.locator('#canvas').boundingBox();
    // The canvas fills the page and is backed by device pixels.
    assert.deepEqual([box.width, box.height], [412, 915]);
    const backing = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.deepEqual(backing, [412 * 3, 915 * 3]);

    const cdp = await page.context().newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
    const centre = [box.width / 2, box.height / 2];
    for (const [x, y] of [[50, 100], [200, 700], centre]) {
      await page.touchscreen.tap(x, y);
      await page.touchscreen.tap(x, y); // a double tap
      await page.waitForTimeout(50);
    }
    // A long press, a swipe and a pinch open.
    await touch('touchStart', [[100, 400]]);
    await page.waitForTimeout(900);
    await touch('touchMove', [[100, 100]]);
    await touch('touchEnd', []);
    await touch('touchStart', [[180, 450], [230, 460]]);
    for (let step = 1; step <= 10; step += 1) {
      await touch('touchMove', [[180 - step * 12, 450 - step * 12], [230 + step * 12, 460 + step * 12]]);
    }
    await touch('touchEnd', []);
    await page.waitForTimeout(500);
    const view = await page.evaluate(() => ({
      scrollX: window.scrollX, scrollY: window.scrollY, scale: window.visualViewport.scale,
      selection: String(window.getSelection()), active: document.activeElement && document.activeElement.tagName,
    }));
    assert.deepEqual(view, { scrollX: 0, scrollY: 0, scale: 1, selection: '', active: view.active });
    assert.notEqual(view.active, 'INPUT', 'no text field took the focus (no phone keyboard)');
    assert.notEqual(view.active, 'TEXTAREA');
    const after = await state(page);
    assert.ok(['home', 'play', 'other'].includes(after.screen), 'the game still runs');

    // Hiding the page sends the game to the background, showing it brings it back.
    const setHidden = (hidden) => page.evaluate((value) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    assert.equal((await state(page)).paused, true, 'hidden: in the background');
    await setHidden(false);
    assert.equal((await state(page)).paused, false, 'shown: in the foreground again');

    // Turned to landscape: a centred portrait column, still backed by device pixels.
    await page.setViewportSize({ width: 915, height: 412 });
    await page.waitForTimeout(800);
    const column = await page.locator('#canvas').boundingBox();
    assert.deepEqual([column.width, column.height], [232, 412]);
    assert.equal(Math.round(column.x), Math.round((915 - 232) / 2));
    const turned = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.deepEqual(turned, [232 * 3, 412 * 3]);
    assert.ok(await screenshotShowsGame(page, join(shotsDir, 'landscape-915x412.png')));
  } finally {
    if (phone) await phone.close();
    await server.close();
  }
});
