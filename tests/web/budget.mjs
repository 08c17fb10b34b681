// The browser build's budgets, each beside a floor measured in the same run:
//   node budget.mjs            (after scripts/web and a dev build)
//   BUDGET_BASELINE_SITE=DIR BUDGET_BASELINE_PACKAGES=DIR node budget.mjs
//                              also measures a first visit to an earlier build's site and packages
//                              (copies of build/web/site and build/dev/packages), part by part
// - first visit: the bytes that crossed the network (compressed), per part, against 4 MB;
// - navigation to the home screen against a blank WebGL page in the same Chromium plus the
//   package download (the same files fetched by that page);
// - play (autoplayed Normal games, each beside a desktop run): a frame's work (median, p99, mean)
//   against the desktop program's software-drawn frames, the gaps between frames (median, p99,
//   longest) and the main thread's long tasks; BUDGET_SLOW=1 lists every slow gap or heavy frame
//   with its phases, BUDGET_PROFILE=1 adds a sampled CPU profile.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Server, checkPrerequisites, openPhone, phones, root, state, waitForState } from './harness.mjs';

// BUDGET_RUNS first visits and floors, BUDGET_PLAY_RUNS games of BUDGET_PLAY_SECONDS each;
// BUDGET_ONLY=play or =visit measures only that.
const runs = Number(process.env.BUDGET_RUNS || 3);
const playRuns = Number(process.env.BUDGET_PLAY_RUNS || runs);
const playSeconds = Number(process.env.BUDGET_PLAY_SECONDS || 20);
const only = process.env.BUDGET_ONLY || '';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Median, 99th percentile, mean and largest of a list of frame times.
function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p99: at(0.99), mean: values.reduce((a, b) => a + b, 0) / values.length,
           longest: sorted[sorted.length - 1], count: values.length };
}
const mb = (bytes) => (bytes / 1e6).toFixed(2) + ' MB';

function partOf(url) {
  const path = new URL(url).pathname;
  if (path.endsWith('.wasm') || path.endsWith('vexbolt.js')) return 'code';
  if (path.endsWith('.data')) return 'resources';
  if (path.startsWith('/packages/')) return 'packages';
  if (path.startsWith('/play/')) return 'page';
  return 'game server';
}

// One first visit on a fresh profile: the transfer per part and the time to the home screen.
async function firstVisit(server) {
  const phone = await openPhone(phones.small);
  try {
    const cdp = await phone.context.newCDPSession(phone.page);
    await cdp.send('Network.enable');
    const urls = new Map();
    const bytes = {};
    cdp.on('Network.responseReceived', (event) => urls.set(event.requestId, event.response.url));
    cdp.on('Network.loadingFinished', (event) => {
      const url = urls.get(event.requestId);
      if (url) bytes[partOf(url)] = (bytes[partOf(url)] || 0) + event.encodedDataLength;
    });
    // When the loading screen's own work ends: the resource package (the second, larger one) is
    // in place. From there the screen's fixed timers run out to home.
    let installed = NaN;
    phone.page.on('console', (message) => {
      if (Number.isNaN(installed) && /package: .*resource\.zip .* installed/.test(message.text())) {
        installed = (Date.now() - start) / 1000;
      }
    });
    const start = Date.now();
    await phone.page.goto(`${server.origin}/play/?test&nosw`);
    await waitForState(phone.page, (s) => s.screen === 'home', 120, 'home');
    const seconds = (Date.now() - start) / 1000;
    return { seconds, installed, bytes };
  } finally {
    await phone.close();
  }
}

// The floor: a page of the same origin that makes a WebGL context and shows one cleared frame,
// then downloads the packages the game downloads.
async function blankWebGlPlusDownload(server) {
  const phone = await openPhone(phones.small);
  try {
    await phone.page.route('**/play/blank-webgl.html', (route) => route.fulfill({
      contentType: 'text/html',
      body: `<canvas id=c width=1170 height=2532></canvas><script>
        const gl = document.getElementById('c').getContext('webgl');
        gl.clearColor(0.1, 0.1, 0.3, 1); gl.clear(gl.COLOR_BUFFER_BIT);
        requestAnimationFrame(() => { window.shown = performance.now(); });
        window.download = async () => {
          const t = performance.now();
          for (const name of ['resource_version.txt', 'resource.zip', 'model_version.txt', 'model.zip']) {
            await (await fetch('/packages/' + name, {cache: 'no-store'})).arrayBuffer();
          }
          return (performance.now() - t) / 1000;
        };</script>`,
    }));
    const start = Date.now();
    await phone.page.goto(`${server.origin}/play/blank-webgl.html`);
    await phone.page.waitForFunction(() => window.shown !== undefined);
    const shown = (Date.now() - start) / 1000;
    const download = await phone.page.evaluate(() => window.download());
    return { shown, download };
  } finally {
    await phone.close();
  }
}

// An autoplayed Normal game for `seconds`: mean frame work and the longest frame gap.
async function play(server, seconds) {
  const phone = await openPhone(phones.small);
  try {
    // The main thread's own stalls: the browser's long tasks (over 50 ms of one task). A gap between
    // frames without one is the browser holding the next frame back (its GPU process behind).
    await phone.context.addInitScript(() => {
      window.vexboltLongTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.vexboltLongTasks.push([entry.startTime, entry.duration]);
      }).observe({ type: 'longtask' });
    });
    await phone.page.goto(`${server.origin}/play/?test&nosw&autoplay=300&player=Budget`);
    await waitForState(phone.page, (s) => s.screen === 'home', 120, 'home');
    await phone.page.evaluate(() => window.vexboltFrames());
    // Into a game by the test state's positions (the autoplayer types; the test taps the menus).
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      const s = await state(phone.page);
      if (s.screen === 'play') break;
      const point = s.normal || (s.modal ? (s.escape || s.enter) : s.play);
      if (point) {
        const box = await phone.page.locator('#canvas').boundingBox();
        await phone.page.touchscreen.tap(box.x + point[0] * box.width, box.y + point[1] * box.height);
      }
      await phone.page.waitForTimeout(700);
    }
    await phone.page.evaluate(() => window.vexboltFrames()); // from here on: play only
    const playStart = await phone.page.evaluate(() => performance.now());
    // BUDGET_PROFILE=1: a sampled CPU profile of the play (names need a program linked with
    // --profiling-funcs); the functions that took the most time, themselves and with their callees.
    const profiler = process.env.BUDGET_PROFILE ? await phone.context.newCDPSession(phone.page) : null;
    if (profiler) {
      await profiler.send('Profiler.enable');
      await profiler.send('Profiler.setSamplingInterval', { interval: 200 });
      await profiler.send('Profiler.start');
    }
    const gaps = [];
    const work = [];
    const slow = [];
    for (let i = 0; i < seconds; i += 1) {
      await phone.page.waitForTimeout(1000);
      const frames = await phone.page.evaluate(() => window.vexboltFrames());
      gaps.push(...frames.gaps);
      work.push(...frames.work);
      slow.push(...frames.slow);
    }
    if (profiler) printProfile((await profiler.send('Profiler.stop')).profile);
    const tasks = (await phone.page.evaluate(() => window.vexboltLongTasks)).filter(([at]) => at >= playStart);
    const final = await state(phone.page);
    return { longTasks: tasks.length, longestTask: Math.max(0, ...tasks.map(([, length]) => length)), gaps: stats(gaps), work: stats(work), slow, score: final.score };
  } finally {
    await phone.close();
  }
}

function printProfile(profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children || []) parent.set(child, node.id);
  const own = new Map();
  const total = new Map();
  const counts = new Map();
  for (const id of profile.samples) counts.set(id, (counts.get(id) || 0) + 1);
  for (const [id, count] of counts) {
    const name = (node) => `${node.callFrame.functionName || '(anonymous)'} ${node.callFrame.url.split('/').pop()}`;
    own.set(name(byId.get(id)), (own.get(name(byId.get(id))) || 0) + count);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const key = name(byId.get(at));
      if (!seen.has(key)) total.set(key, (total.get(key) || 0) + count);
      seen.add(key);
    }
  }
  const all = profile.samples.length;
  const top = (map) => [...map].sort((a, b) => b[1] - a[1]).slice(0, 40)
    .map(([key, count]) => `    ${((100 * count) / all).toFixed(1).padStart(5)} %  ${key}`).join('\n');
  console.log(`  profile, ${all} samples; by own time:\n${top(own)}\n  with callees:\n${top(total)}`);
}

// The desktop program's software-drawn frames over the same game (headless, every frame drawn,
// Mesa's software GL): wall time per frame. The release build's program when there is one.
function desktopFrame(seconds) {
  const data = mkdtempSync(join(tmpdir(), 'vexbolt-budget-'));
  const release = join(root, 'build/release/desktop/vexbolt');
  const program = existsSync(release) ? release : join(root, 'build/dev/desktop/vexbolt');
  try {
    const run = spawnSync(program,
      ['--headless', '--render', '--scene', 'normal', '--autoplay=300', '--seconds', String(seconds), '--data-dir', data],
      { env: { ...process.env, LIBGL_ALWAYS_SOFTWARE: '1' }, encoding: 'utf8' });
    const found = /run: wall ([\d.]+) s in play until ([\d.]+) s/.exec(run.stdout + run.stderr);
    return { program, ms: found ? (Number(found[1]) * 1000) / (Number(found[2]) * 60) : NaN };
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
}

// The start-up's own timed steps, the same on every platform: the splash shows for 2 s and fades
// for 0.5 s, the loading screen enters home 2 s after its work and fades for 0.5 s.
const kStartUpTimers = 5.0;

checkPrerequisites();
let baseline = null;
if (process.env.BUDGET_BASELINE_SITE) {
  const earlier = await new Server({ site: process.env.BUDGET_BASELINE_SITE,
                                     packages: process.env.BUDGET_BASELINE_PACKAGES }).start();
  try {
    baseline = (await firstVisit(earlier)).bytes;
  } finally {
    await earlier.close();
  }
}
const server = await new Server().start();
try {
  if (only !== 'play') {
    const visits = [];
    const floors = [];
    for (let i = 0; i < runs; i += 1) {
      floors.push(await blankWebGlPlusDownload(server));
      visits.push(await firstVisit(server));
    }
    const parts = visits[0].bytes;
    const sum = (bytes) => Object.values(bytes).reduce((a, b) => a + b, 0);
    const total = sum(parts);
    const before = (part) => (baseline ? `${mb(baseline[part] || 0)} -> ` : '');
    console.log(`first visit transfer (compressed)${baseline ? ', the earlier build -> this one' : ''}:`);
    for (const [part, size] of Object.entries(parts).sort()) console.log(`  ${part.padEnd(12)} ${before(part)}${mb(size)}`);
    console.log(`  ${'total'.padEnd(12)} ${baseline ? `${mb(sum(baseline))} -> ` : ''}${mb(total)} ` +
                `(budget 4.00 MB: ${total <= 4e6 ? 'within' : 'OVER'})`);
    const home = median(visits.map((v) => v.seconds));
    const installed = median(visits.map((v) => v.installed));
    const shown = median(floors.map((f) => f.shown));
    const download = median(floors.map((f) => f.download));
    const floor = shown + download;
    console.log(`navigation to home: ${home.toFixed(2)} s; floor: blank WebGL page ${shown.toFixed(2)} s + ` +
                `package download ${download.toFixed(2)} s = ${floor.toFixed(2)} s: ratio ${(home / floor).toFixed(2)}; ` +
                `with the start-up's own ${kStartUpTimers} s of timers in the floor: ` +
                `ratio ${(home / (floor + kStartUpTimers)).toFixed(2)} (budget 2.00); ` +
                `the packages were in place at ${installed.toFixed(2)} s`);
  }
  if (only !== 'visit') {
    // Each play run beside a desktop run of the same length; the figures are the runs' medians.
    const plays = [];
    for (let i = 0; i < playRuns; i += 1) {
      const played = await play(server, playSeconds);
      const desktop = desktopFrame(playSeconds);
      plays.push({ ...played, desktop });
      const f = (v) => v.toFixed(1);
      console.log(`play run ${i + 1}: frame work median ${f(played.work.median)} / p99 ${f(played.work.p99)} / ` +
                  `mean ${f(played.work.mean)} ms; gap between frames median ${f(played.gaps.median)} / ` +
                  `p99 ${f(played.gaps.p99)} / longest ${f(played.gaps.longest)} ms over ${played.gaps.count} frames; ` +
                  `main-thread long tasks ${played.longTasks}, longest ${played.longestTask.toFixed(0)} ms; ` +
                  `desktop ${desktop.ms.toFixed(2)} ms a frame; score ${played.score}`);
      for (const gap of played.slow) {
        if (process.env.BUDGET_SLOW || gap.gap > 50) console.log(`  slow gap or heavy frame at ${gap.at.toFixed(2)} s on the stage clock: ${gap.gap} ms (outside the game ${gap.outside}; ` +
                    `events ${gap.events}, keys ${gap.keys}, update ${gap.update}, render ${gap.render}, ` +
                    `save ${gap.save}${gap.synced ? ', wrote back' : ''})`);
      }
    }
    const m = (pick) => median(plays.map(pick));
    const desktopMs = m((p) => p.desktop.ms);
    console.log(`play, medians of ${plays.length} runs of ${playSeconds} s: frame work in Chromium (SwiftShader WebGL) ` +
                `median ${m((p) => p.work.median).toFixed(2)} ms, p99 ${m((p) => p.work.p99).toFixed(2)} ms, ` +
                `mean ${m((p) => p.work.mean).toFixed(2)} ms vs ${desktopMs.toFixed(2)} ms per software-drawn frame of ` +
                `${plays[0].desktop.program}: ratio (mean) ${(m((p) => p.work.mean) / desktopMs).toFixed(2)}, ` +
                `(p99) ${(m((p) => p.work.p99) / desktopMs).toFixed(2)}; gap between frames median ` +
                `${m((p) => p.gaps.median).toFixed(1)} ms, p99 ${m((p) => p.gaps.p99).toFixed(1)} ms, longest ` +
                `${m((p) => p.gaps.longest).toFixed(0)} ms (worst run ${Math.max(...plays.map((p) => p.gaps.longest)).toFixed(0)} ms; ` +
                `budget 100 ms); main-thread long tasks (over 50 ms) median ${m((p) => p.longTasks)} a run, longest ` +
              `${m((p) => p.longestTask).toFixed(0)} ms (worst run ${Math.max(...plays.map((p) => p.longestTask)).toFixed(0)} ms)`);
  }
} finally {
  await server.close();
}
