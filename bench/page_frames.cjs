// The page on a mid-range phone, as chromium emulates one: the CPU slowed
// (Emulation.setCPUThrottlingRate) and, for the first frame, a cold load
// with the cache off over fast 4G (9 Mbit/s, 60 ms). It prints
//   - the first frame: from the navigation's start to the first animation
//     frame after the game's first step (where the page's state turns
//     "running"), which has that step's drawing on screen; cold, RUNS times;
//   - the frame times (requestAnimationFrame intervals) while Blue's thrown
//     puck slides, while the computer thinks for Red and while Red's puck
//     slides: the largest, the 99th percentile, how many exceed 20 ms and
//     how many took two refreshes or more; and the same apart for Blue's
//     slide and for the computer's turn (its thinking and Red's slide), told
//     apart by what the page says ("Red's turn, ...").
//
//   node bench/page_frames.cjs URL [RATE] [RUNS] [--champion | --champions]
// URL serves build/web/app (bench/page-frames.sh starts the server).
// --champion: Red is played by the Champion (its switch turned on in the
// settings form, as a player would), and the window spans the first round:
// Blue throws again by keys on each of its turns, and the computer's turns
// are Red's four, each from "Red's turn" to what the page says next.
// --champions: Blue too is the Champion ("Blue: computer" on as well; the
// side that opens the round searches deeper from its second throw, Red
// only on the round's last), from leaving the settings; the computer's
// turns are all eight.
// Environment: CHROMIUM (the browser), PLAYWRIGHT (playwright-core's folder),
// PAGE_FRAMES_NO_GPU (software compositing, see open()), PAGE_FRAMES_VERBOSE
// (what the page said and each slow frame), PAGE_FRAMES_FIRST_ONLY (no frame
// times), PAGE_FRAMES_PROFILE and PAGE_FRAMES_START_PROFILE (.cpuprofile files).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require(process.env.PLAYWRIGHT || 'playwright-core');

const args = process.argv.slice(2);
const both = args.includes('--champions');
const champion = both || args.includes('--champion');
const [url, rateArg, runsArg] = args.filter((a) => !/^--champions?$/.test(a));
const computerTurn = both ? /the computer throws/ : /^Red's turn/;
const computerTurns = both ? 8 : 4;
const rate = Number(rateArg || 4);
const runs = Number(runsArg || 3);
const timeout = 60000;
const viewport = { width: 320, height: 480 };
const scale = Math.min(viewport.width / 320, viewport.height / 460);
const area = { x: (viewport.width - 320 * scale) / 2, y: (viewport.height - 460 * scale) / 2 };
const toPage = (px, py) => ({ x: area.x + px * scale, y: area.y + py * scale });
const puck = toPage(55 + 20 + 235 * 0.5, 20 + 235 * 5.6 - 990);  // Blue's, waiting

// Before any script of the page: when the state turns "running", and every
// animation frame's time from then on.
function recorder() {
  window.__frames = [];
  window.__announced = [];
  const mark = () => {
    const said = document.body && document.body.dataset.announced;
    const last = window.__announced[window.__announced.length - 1];
    if (said && (!last || last[1] !== said)) window.__announced.push([performance.now(), said]);
    if (document.body && document.body.dataset.state === 'running' && !window.__firstFrame) {
      window.__firstFrame = performance.now();
      const tick = (t) => { window.__frames.push(t); requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    }
  };
  new MutationObserver(mark).observe(document, { attributes: true, subtree: true });
}

async function open(profile) {
  // A phone composites on its GPU: the page's WebGL runs in chromium's GPU
  // process (SwiftShader here), off the slowed main thread. PAGE_FRAMES_NO_GPU
  // measures with --disable-gpu instead, where the compositor is software and
  // every WebGL frame is read back on the main thread.
  const gpu = process.env.PAGE_FRAMES_NO_GPU
    ? ['--disable-gpu']
    : ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
  const args = [...gpu, '--no-first-run', '--no-default-browser-check', '--disable-quic',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM, headless: true, args, timeout,
    viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0] || (await context.newPage());
  await page.addInitScript(recorder);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  return { context, page, cdp };
}

async function firstFrame() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-frames-'));
  try {
    const { context, page, cdp } = await open(profile);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 60, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8,
    });
    const cpuProfile = process.env.PAGE_FRAMES_START_PROFILE;  // a .cpuprofile of the start
    if (cpuProfile) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    await page.goto(url, { timeout });
    await page.waitForFunction(() => window.__firstFrame, null, { timeout });
    await page.waitForFunction(() => window.__frames.length > 0, null, { timeout });
    // The game says it is running from its first step; the frame it draws
    // there is on screen by the next animation frame.
    const ms = await page.evaluate(() => window.__frames[0]);
    if (cpuProfile) {
      fs.writeFileSync(cpuProfile, JSON.stringify((await cdp.send('Profiler.stop')).profile));
    }
    const wasm = await page.evaluate(() => {
      const e = performance.getEntriesByType('resource');
      return e.map((r) => `${r.name.split('/').pop()} ${Math.round(r.responseEnd)} ms`).join(', ');
    });
    await context.close();
    return { ms, wasm };
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

function stats(intervals) {
  const sorted = [...intervals].sort((a, b) => a - b);
  const p99 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.99))];
  return { frames: intervals.length, max: sorted[sorted.length - 1], p99,
           over20: intervals.filter((d) => d > 20).length,
           over33: intervals.filter((d) => d > 30).length };  // two refreshes or more
}

// The settings form's "Champion" switch on (and "Blue: computer" with
// --champions); leave() goes back to the game, which the page builds anew
// from the settings.
async function championOn(page) {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  const box = (name) => `[...document.querySelectorAll('#settings label')]
    .map((l) => l.textContent === '${name}' && document.getElementById(l.htmlFor)).find((e) => e)`;
  await page.waitForFunction(box('Champion'), null, { timeout });
  await page.waitForTimeout(1500);  // the flip
  for (const name of both ? ['Champion', 'Blue: computer'] : ['Champion']) {
    await page.evaluate(`${box(name)}.click()`);
    await page.waitForFunction(`${box(name)}.checked`, null, { timeout: 5000 });
  }
}

async function leave(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('#settings h2'), null, { timeout });
}

// Blue's throws after the first, by keys, until the round's last computer
// turn is over.
async function playRound(page) {
  const deadline = Date.now() + 120000;
  let answered = 0;  // announcements looked at
  let turns = 0;
  while (Date.now() < deadline) {
    await page.waitForTimeout(100);
    const announced = await page.evaluate(() => window.__announced);
    for (; answered < announced.length; ++answered) {
      const text = announced[answered][1];
      if (turns === computerTurns) return;  // what follows the last turn
      if (computerTurn.test(text)) ++turns;
      if (/^Blue's turn\.$/.test(text) && answered === announced.length - 1 && turns > 0) {
        await page.focus('#canvas');
        for (let i = 0; i < 8; ++i) await page.keyboard.press('ArrowUp');
        await page.keyboard.press('Space');
      }
    }
  }
  throw new Error('page_frames: the round did not end in time');
}

async function frameTimes() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-frames-'));
  try {
    const { context, page, cdp } = await open(profile);
    await page.goto(url, { timeout });
    await page.waitForFunction(() => window.__firstFrame, null, { timeout });
    await page.waitForTimeout(1500);  // past the start-up's own work
    if (champion) await championOn(page);
    if (champion && !both) {
      await leave(page);
      await page.waitForTimeout(1500);  // the flip back
    }
    // Blue's throw: a touch drag at 750 points a second.
    const send = (type, p) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
    if (!both) {
      await send('touchStart', puck);
      const t0 = Date.now();
      for (;;) {
        await page.waitForTimeout(15);
        const travelled = Math.min(160, 750 * (Date.now() - t0) / 1000);
        await send('touchMove', { x: puck.x, y: puck.y - travelled * scale });
        if (travelled >= 160) break;
      }
    }
    const start = await page.evaluate(() => window.__frames.length);
    const cpuProfile = process.env.PAGE_FRAMES_PROFILE;  // a .cpuprofile of the window
    if (cpuProfile) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    if (both) {
      await leave(page);  // Blue's first turn follows at once
    } else {
      await send('touchEnd');
    }
    // Blue's puck slides and settles, the computer thinks, Red's slides.
    if (champion) {
      await playRound(page);
      await page.waitForTimeout(500);
    } else {
      await page.waitForTimeout(12000);
    }
    if (cpuProfile) {
      fs.writeFileSync(cpuProfile, JSON.stringify((await cdp.send('Profiler.stop')).profile));
    }
    const frames = await page.evaluate((from) => window.__frames.slice(from), start);
    const announced = await page.evaluate(() => window.__announced);
    await context.close();
    const intervals = frames.slice(1).map((t, i) => t - frames[i]);
    // The computer's turns: from "Red's turn" (or either side's with
    // --champions) to the next announcement (with --champion; else to the
    // window's end).
    const turns = [];
    announced.forEach(([t, text], k) => {
      if (!computerTurn.test(text) || t <= frames[0]) return;
      const next = champion && announced[k + 1] ? announced[k + 1][0] : Infinity;
      turns.push([t, next]);
    });
    if (!champion) turns.splice(1);
    const inTurn = (t) => turns.findIndex(([a, b]) => t > a && t <= b);
    const slide = intervals.filter((d, i) => inTurn(frames[i + 1]) < 0);
    const think = intervals.filter((d, i) => inTurn(frames[i + 1]) >= 0);
    const byTurn = turns.map((turn, k) => stats(intervals.filter((d, i) => inTurn(frames[i + 1]) === k)));
    if (process.env.PAGE_FRAMES_VERBOSE) {
      console.log(announced.map(([t, text]) => `${((t - frames[0]) / 1000).toFixed(2)}s: ${text}`).join('; '));
    }
    if (process.env.PAGE_FRAMES_VERBOSE) {
      const slow = intervals.map((d, i) => [frames[i + 1] - frames[0], d]).filter(([, d]) => d > 20);
      console.log(slow.map(([t, d]) => `${(t / 1000).toFixed(2)}s:${d.toFixed(0)}`).join(' '));
    }
    return { all: stats(intervals), slide: stats(slide), think: stats(think), byTurn };
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

(async () => {
  const who = both ? ', both sides played by the Champion' : ', Red played by the Champion';
  console.log(`CPU slowed ${rate}x${champion ? who : ''}`);
  for (let i = 0; i < runs; ++i) {
    const f = await firstFrame();
    console.log(`first frame, cold, fast 4G: ${f.ms.toFixed(0)} ms (${f.wasm})`);
  }
  for (let i = 0; i < (process.env.PAGE_FRAMES_FIRST_ONLY ? 0 : runs); ++i) {
    const { all: s, slide, think, byTurn } = await frameTimes();
    const part = (p) => (p.frames ? `${p.frames} frames, longest ${p.max.toFixed(1)} ms, ` +
                         `${p.over20} over 20 ms, ${p.over33} of 33 ms or more` : 'no frames');
    console.log(`throw, think, throw: ${s.frames} frames, longest ${s.max.toFixed(1)} ms, ` +
                `99th percentile ${s.p99.toFixed(1)} ms, ${s.over20} over 20 ms, ` +
                `${s.over33} of 33 ms or more`);
    if (!champion) {
      console.log(`  Blue's slide: ${part(slide)}; the computer's turn: ${part(think)}`);
    } else {
      console.log(`  ${both ? 'the rest' : 'Blue\'s turns'}: ${part(slide)}; the Champion's turns: ${part(think)}`);
      console.log(`  each of the Champion's turns: ${byTurn.map((p) => `longest ${p.max.toFixed(1)} ms, ` +
                  `${p.over20} over 20 ms`).join('; ')}`);
    }
  }
})().catch((e) => { console.error(e); process.exit(1); });
