// What the browser tests share: a real vexbolt-server on loopback serving the browser build's site,
// and Debian's Chromium (headless, software WebGL) in phone emulation, driven by playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, '..', '..');
export const serverProgram = process.env.VEXBOLT_SERVER || join(root, 'build/dev/server/vexbolt-server');
export const siteDir = process.env.VEXBOLT_WEB_SITE || join(root, 'build/web/site');
export const shotsDir = process.env.VEXBOLT_WEB_SHOTS || join(root, 'build/web/shots');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

export const phones = {
  small: { width: 390, height: 844 },
  large: { width: 412, height: 915 },
};

export function checkPrerequisites() {
  for (const path of [serverProgram, join(siteDir, 'index.html'), chromiumPath]) {
    if (!existsSync(path)) throw new Error(`missing ${path} (build with scripts/web and the dev preset first)`);
  }
}

// A vexbolt-server with a fresh data folder of its own, on a port it picks; `stop` ends it (and
// waits), `start` brings it back on the same port with the same data.
// `site`: the site folder to serve (the build's by default); `packages`: the content packages' folder
// (VEXBOLT_WEB_PACKAGES, else the build's).
export class Server {
  constructor({ site = siteDir, packages = process.env.VEXBOLT_WEB_PACKAGES } = {}) {
    this.data = mkdtempSync(join(tmpdir(), 'vexbolt-web-server-'));
    this.site = site;
    this.packages = packages;
    this.port = 0;
    this.log = '';
  }
  async start() {
    const listen = `127.0.0.1:${this.port}`;
    const args = ['--listen', listen, '--data', this.data, '--site', this.site];
    if (this.packages) args.push('--packages', this.packages);
    this.process = spawn(serverProgram, args,
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    const ready = new Promise((resolveReady, reject) => {
      const timer = setTimeout(() => reject(new Error('the server did not start:\n' + this.log)), 20000);
      const onData = (chunk) => {
        this.log += chunk.toString();
        const found = /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(this.log);
        if (found) {
          clearTimeout(timer);
          this.port = Number(found[1]);
          resolveReady();
        }
      };
      this.process.stderr.on('data', onData);
      this.process.stdout.on('data', onData);
      this.process.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the server ended (${code}):\n${this.log}`)); });
    });
    await ready;
    this.process.removeAllListeners('exit');
    return this;
  }
  get origin() { return `http://127.0.0.1:${this.port}`; }
  async stop() {
    if (!this.process || this.process.exitCode !== null) return;
    const ended = new Promise((done) => this.process.once('exit', done));
    this.process.kill('SIGTERM');
    await ended;
  }
  async close() {
    await this.stop();
    rmSync(this.data, { recursive: true, force: true });
  }
}

// Chromium with a profile folder of its own, as a phone of `size` (touch, mobile, 3 device pixels
// per CSS pixel). The profile keeps IndexedDB and the service worker across reloads. `args`: more
// Chromium switches.
export async function openPhone(size, { args = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'vexbolt-web-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--ignore-gpu-blocklist', '--no-first-run', '--disable-background-timer-throttling',
           '--disable-renderer-backgrounding', ...args],
    viewport: size,
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
  });
  const page = context.pages()[0] || (await context.newPage());
  const phone = { context, page, profile, console: [], requests: [] };
  page.on('console', (message) => phone.console.push(message.text()));
  page.on('pageerror', (error) => phone.console.push('pageerror: ' + error.message));
  page.on('request', (request) => phone.requests.push(request.url()));
  phone.close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return phone;
}

export async function state(page) {
  return page.evaluate(() => (window.vexboltTestState ? window.vexboltTestState() : {}));
}

// Waits until `predicate(state)` holds; the last state on time-out.
export async function waitForState(page, predicate, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  let last = {};
  while (Date.now() < deadline) {
    last = await state(page).catch(() => ({}));
    if (predicate(last)) return last;
    await page.waitForTimeout(100);
  }
  throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(last)}`);
}

// Taps the canvas at [x, y] (fractions of its box), as a finger.
export async function tapAt(page, point) {
  const box = await page.locator('#canvas').boundingBox();
  await page.touchscreen.tap(box.x + point[0] * box.width, box.y + point[1] * box.height);
}

// A screenshot that shows the game: a blank page compresses to almost nothing, a drawn screen
// does not.
export async function screenshotShowsGame(page, path) {
  const png = await page.screenshot(path ? { path } : {});
  return png.length > 30000;
}

// Opens the game on a fresh phone and waits for the home screen. Headless Chromium sometimes
// fails to make a WebGL context and the page stays blank: that is detected (a lost context, a
// start that never happened, a blank screenshot) and retried once on a fresh profile; a second
// failure fails the test, never a blank page passed.
// `options.args`: more Chromium switches; `options.prepare(phone)`: runs before the page loads
// (scripts the test puts into the page).
export async function openGameAtHome(server, size, query, options = {}) {
  let lastError;
  for (let attempt = 0; attempt < 2; attempt += 1) {
    const phone = await openPhone(size, options);
    try {
      if (options.prepare) await options.prepare(phone);
      await phone.page.goto(`${server.origin}/play/?${query}`);
      await waitForState(phone.page, (s) => s.screen === 'home', 90, 'the home screen');
      const lost = await phone.page.evaluate(() => window.vexboltContextLost === true);
      if (lost || !(await screenshotShowsGame(phone.page))) throw new Error('the canvas is blank (no WebGL context)');
      return phone;
    } catch (error) {
      lastError = new Error(`${error.message}\npage log:\n${phone.console.slice(-30).join('\n')}`);
      await phone.close();
    }
  }
  throw lastError;
}

// Closes whatever dialog stands in the way (a login prompt, a reward) until `predicate` holds.
export async function dismissUntil(page, predicate, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  let last = {};
  while (Date.now() < deadline) {
    last = await state(page);
    if (predicate(last)) return last;
    if (last.modal && last.escape) await tapAt(page, last.escape);
    else if (last.modal && last.enter) await tapAt(page, last.enter);
    await page.waitForTimeout(400);
  }
  throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(last)}`);
}
