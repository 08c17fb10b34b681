// The browser build in Debian's Chromium as a phone, against a real vexbolt-server on loopback.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  Server, checkPrerequisites, dismissUntil, openGameAtHome, openPhone, phones, screenshotShowsGame, shotsDir, siteDir, state,
  tapAt, waitForState,
} from './harness.mjs';

before(() => {
  checkPrerequisites();
  mkdirSync(shotsDir, { recursive: true });
});

// Waits until `check()` (async) gives a truthy value; that value, or a failure naming `what`.
async function eventually(page, check, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await page.waitForTimeout(250);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Turns the site in `dir` into the next build, as scripts/web would leave a changed one: the build
// folder under a new id, the page and the worker naming it. The Brotli copies of the page and the
// worker stay behind, older than the files: the server must not send them. The new id.
function makeNewerBuild(dir) {
  const older = readFileSync(join(dir, 'build-id'), 'utf8').trim();
  const newer = createHash('sha256').update(`after ${older}`).digest('hex').slice(0, 12);
  renameSync(join(dir, `b-${older}`), join(dir, `b-${newer}`));
  for (const name of ['index.html', 'sw.js', 'build-id']) {
    const path = join(dir, name);
    writeFileSync(path, readFileSync(path, 'utf8').replaceAll(older, newer));
  }
  return newer;
}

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

test('a phone plays a Normal game by taps, shares the link, keeps its progress over a reload, ' +
     'takes the newer build and starts with the server gone', { timeout: 600000 }, async (t) => {
  // A copy of the site, which the test turns into a newer build on the way.
  const site = mkdtempSync(join(tmpdir(), 'vexbolt-web-site-'));
  cpSync(siteDir, site, { recursive: true, preserveTimestamps: true });
  const server = await new Server({ site }).start();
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

    await t.test('sharing offers the link: the share sheet where the browser has one, else the clipboard', async () => {
      // The browser's share sheet and clipboard, stood in for so that the test sees the calls.
      await page.evaluate(() => {
        window.sharedLinks = [];
        Object.defineProperty(navigator, 'share', {
          configurable: true, value: (data) => { window.sharedLinks.push(['share', data.url]); return Promise.resolve(); } });
        Object.defineProperty(navigator, 'clipboard', {
          configurable: true, value: { writeText: (text) => { window.sharedLinks.push(['clipboard', text]); return Promise.resolve(); } } });
      });
      const tapShare = async (count) => {
        const now = await waitForState(page, (s) => s.share, 20, 'the share button');
        await tapAt(page, now.share);
        await page.waitForFunction((n) => window.sharedLinks.length >= n, count, { timeout: 10000 });
      };
      await tapShare(1);
      await page.evaluate(() => Object.defineProperty(navigator, 'share', { configurable: true, value: undefined }));
      await tapShare(2);
      const link = `${server.origin}/play/`;
      assert.deepEqual(await page.evaluate(() => window.sharedLinks), [['share', link], ['clipboard', link]]);
      assert.equal(await page.evaluate(() => Module.FS.analyzePath('/data/image_1.png').exists), false,
                   'the picture drawn for sharing does not stay in the saved data');
      assert.ok(await screenshotShowsGame(page, join(shotsDir, 'shared-390x844.png')));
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

    let newer;
    await t.test('a returning player gets the newer build the server has, and the worker keeps only it', async () => {
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      const older = await page.evaluate(() => window.VEXBOLT_BUILD);
      const cached = () => page.evaluate(() => caches.keys());
      await eventually(page, async () => (await cached()).includes(`vexbolt-site-${older}`), 30, 'the first build kept');
      const before = await state(page);
      newer = makeNewerBuild(site);
      await page.goto(`${server.origin}/play/?test`);
      const after = await waitForState(page, (s) => s.screen === 'home', 60, 'home on the newer build');
      assert.equal(await page.evaluate(() => window.VEXBOLT_BUILD), newer, 'the page is the newer build');
      assert.ok(phone.requests.includes(`${server.origin}/play/b-${newer}/vexbolt.wasm`), 'its program came from the server');
      assert.deepEqual([after.name, after.best, after.gold], [before.name, before.best, before.gold], 'the progress stays');
      await eventually(page, async () => {
        const names = await cached();
        return names.length === 1 && names[0] === `vexbolt-site-${newer}`;
      }, 30, "only the newer build's files kept");
      const files = await page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((r) => r.url),
                                        `vexbolt-site-${newer}`);
      assert.ok(files.some((url) => url.endsWith(`/b-${newer}/vexbolt.wasm`)), 'the newer program is kept');
    });

    await t.test('with the server stopped a returning player still starts and plays', async () => {
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await server.stop();
      await page.goto(`${server.origin}/play/?test`);
      await waitForState(page, (s) => s.screen === 'home', 60, 'home with no server');
      assert.equal(await page.evaluate(() => window.VEXBOLT_BUILD), newer, 'the kept copy is the newer build');
      await startNormalByTaps(page);
      assert.ok(await screenshotShowsGame(page, join(shotsDir, 'offline-play-390x844.png')));
    });
  } finally {
    if (phone) await phone.close();
    await server.close();
    rmSync(site, { recursive: true, force: true });
  }
});

// A phone browser's rule for sound, which headless Chromium does not apply (and a test's page
// scripts would count as a gesture anyway): an audio context made before the player has touched,
// clicked or typed in the page starts suspended, and resume() starts it only after such a real
// input event; before that it does nothing. Every audio context the page makes is kept in
// window.vexboltAudioContexts.
function phoneSoundRule() {
  let touched = false;
  for (const type of ['touchstart', 'touchend', 'mousedown', 'keydown']) {
    window.addEventListener(type, (event) => { if (event.isTrusted) touched = true; }, { capture: true });
  }
  const contexts = [];
  window.vexboltAudioContexts = contexts;
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Base = window[name];
    if (!Base) continue;
    window[name] = class extends Base {
      constructor(...args) {
        super(...args);
        contexts.push(this);
        if (!touched) super.suspend();
      }
      resume() {
        return touched ? super.resume() : new Promise(() => {});
      }
    };
  }
}

test('sound starts at the first touch; taps, double taps and a pinch neither scroll, zoom nor select; ' +
     'hiding the page pauses; landscape shows a portrait column', { timeout: 300000 }, async () => {
  const server = await new Server().start();
  let phone;
  try {
    phone = await openGameAtHome(server, phones.large, 'test&player=Tester&nosw', {
      prepare: (p) => p.context.addInitScript(phoneSoundRule),
    });
    const { page } = phone;
    const audio = () => page.evaluate(() => window.vexboltAudioContexts.map((c) => ({ state: c.state, time: c.currentTime })));
    // The home screen's music has opened the game's sound, which waits for a touch.
    const untouched = await eventually(page, async () => { const a = await audio(); return a.length > 0 && a; }, 20,
                                       'the game opening its sound');
    assert.ok(untouched.every((c) => c.state === 'suspended'), `no sound before a touch: ${JSON.stringify(untouched)}`);
    await page.touchscreen.tap(10, 10);
    const touched = await eventually(page, async () => {
      const a = await audio();
      return a.some((c) => c.state === 'running' && c.time > 0) && a;
    }, 10, 'the sound to start after the first touch');
    assert.ok(touched.length >= 1);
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

// The page's framebuffer checks (gl.js) against the real WebGL answers, step by step: a check is
// answered without the GPU round trip only when the framebuffer and its colour texture are as they
// were at the last complete answer; every answer is the one WebGL itself gives.
test('repeated framebuffer checks skip WebGL only while the attachment is unchanged', { timeout: 120000 }, async () => {
  const server = await new Server().start();
  let phone;
  try {
    let steps;
    for (let attempt = 0; attempt < 2 && !steps; attempt += 1) {
      phone = await openPhone(phones.small);
      await phone.page.route('**/play/gl-check.html', (route) => route.fulfill({
        contentType: 'text/html', body: '<canvas id=c width=8 height=8></canvas><script src="gl.js"></script>',
      }));
      await phone.page.goto(`${server.origin}/play/gl-check.html`);
      steps = await phone.page.evaluate(() => {
        // Counts the checks that reach WebGL; `truth` asks WebGL without counting.
        const proto = WebGLRenderingContext.prototype;
        const real = proto.checkFramebufferStatus;
        let asked = 0;
        proto.checkFramebufferStatus = function (target) { asked += 1; return real.call(this, target); };
        const canvas = document.getElementById('c');
        window.vexboltGl.watchCanvas(canvas);
        const gl = canvas.getContext('webgl');
        if (!gl) return null;
        const truth = () => real.call(gl, gl.FRAMEBUFFER);
        const texture = (size) => {
          const t = gl.createTexture();
          gl.bindTexture(gl.TEXTURE_2D, t);
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, size, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
          return t;
        };
        const a = texture(16);
        const b = texture(32);
        const fbo = gl.createFramebuffer();
        // As SDL draws into a texture: bind, attach, check.
        const target = (t) => {
          gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
          gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);
        };
        const cases = [
          ['first check of a', () => target(a)],
          ['a again', () => target(a)],
          ['a again, the screen bound between', () => { gl.bindFramebuffer(gl.FRAMEBUFFER, null); target(a); }],
          ['b', () => target(b)],
          ['back to a', () => target(a)],
          ['a redefined to no pixels', () => { gl.bindTexture(gl.TEXTURE_2D, a);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, null); target(a); }],
          ['a still incomplete', () => target(a)],
          ['a given pixels again', () => { gl.bindTexture(gl.TEXTURE_2D, a);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 8, 8, 0, gl.RGBA, gl.UNSIGNED_BYTE, null); target(a); }],
          ['a, complete once more', () => target(a)],
          ['a depth buffer added', () => { const depth = gl.createRenderbuffer();
            gl.bindRenderbuffer(gl.RENDERBUFFER, depth);
            gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_COMPONENT16, 8, 8);
            gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, depth); }],
          ['b deleted while attached', () => { const f = gl.createFramebuffer();
            gl.bindFramebuffer(gl.FRAMEBUFFER, f);
            gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, b, 0);
            gl.checkFramebufferStatus(gl.FRAMEBUFFER); gl.deleteTexture(b); }],
          ['the screen', () => gl.bindFramebuffer(gl.FRAMEBUFFER, null)],
        ];
        return cases.map(([name, step]) => {
          step();
          const before = asked;
          const status = gl.checkFramebufferStatus(gl.FRAMEBUFFER);
          const reached = asked > before;
          return { name, status, truth: truth(), reached };
        });
      });
      if (!steps) await phone.close();
    }
    assert.ok(steps, 'a WebGL context');
    const complete = 0x8cd5;
    const expected = {
      'first check of a': true, 'a again': false, 'a again, the screen bound between': false, b: true,
      'back to a': false, 'a redefined to no pixels': true, 'a still incomplete': true, 'a given pixels again': true,
      'a, complete once more': false, 'a depth buffer added': true, 'b deleted while attached': true, 'the screen': true,
    };
    for (const step of steps) {
      assert.equal(step.status, step.truth, `${step.name}: the answer WebGL gives`);
      assert.equal(step.reached, expected[step.name], `${step.name}: ${expected[step.name] ? '' : 'not '}asked of WebGL`);
    }
    assert.notEqual(steps.find((s) => s.name === 'a redefined to no pixels').status, complete);
    assert.notEqual(steps.find((s) => s.name === 'b deleted while attached').status, complete);
  } finally {
    if (phone) await phone.close();
    await server.close();
  }
});
