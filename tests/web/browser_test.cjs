// The game's page in Debian's chromium on a phone viewport with touch:
// the first frame shows the board, a touch drag throws Blue's puck, and a
// reload resumes the match from the browser's storage; the page installs as
// an app, plays offline once loaded, and without WebGL fills a high-density
// canvas and takes touches where it draws.
//
//   node browser_test.cjs URL OUT_DIR PAGE_DIR
// URL serves PAGE_DIR (build/web/app); the update check serves a copy of it.
// Environment: CHROMIUM (the browser), PLAYWRIGHT (playwright-core's folder).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { chromium } = require(process.env.PLAYWRIGHT || 'playwright-core');

const [url, outDir, pageDir] = process.argv.slice(2);
const timeout = 30000;
const viewport = { width: 320, height: 480 };
let dpr = 2;
const results = [];
const check = (name, ok, detail = '') => results.push({ name, ok: !!ok, detail });

// The game's 320 x 460-point area, scaled to fit the viewport and centred.
const scale = Math.min(viewport.width / 320, viewport.height / 460);
const area = { x: (viewport.width - 320 * scale) / 2, y: (viewport.height - 460 * scale) / 2 };
const toPage = (px, py) => ({ x: area.x + px * scale, y: area.y + py * scale });
// Blue's puck waits on the start position: board (0.5, 5.6) with the camera
// at the throwing end.
const puck = toPage(55 + 20 + 235 * 0.5, 20 + 235 * 5.6 - 990);
// The overview strip: the whole board in miniature, 55 x 330 points.
const strip = { x: 5, y: 108, w: 55, h: 330 };
// The waiting row just beyond the near end: Red's first puck of the round
// (the last of the row) waits at board x 8/9; its face, beside the mark in
// its middle.
const redReserve = toPage(55 + 20 + 235 * (8 / 9) + 6.5, 20 + 235 * 6.05 - 990);
const row = { x: 75, y: 440, w: 235, h: 20 };
const isRed = (c) => c[0] > c[2] + 60;
const isBlue = (c) => c[2] > c[0] + 60;

async function pixels(page, shotPath) {
  const png = await page.screenshot({ path: shotPath });
  return page.evaluate(async (b64) => {
    const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    return { w: bitmap.width, h: bitmap.height, data: Array.from(g.getImageData(0, 0, bitmap.width, bitmap.height).data) };
  }, png.toString('base64'));
}

function at(img, p) {
  const i = (Math.round(p.y * dpr) * img.w + Math.round(p.x * dpr)) * 4;
  return img.data.slice(i, i + 3);
}

// Pixels of a rectangle in area points that differ between two shots.
function differing(a, b, r) {
  let n = 0;
  for (let y = r.y; y < r.y + r.h; y += 0.5) {
    for (let x = r.x; x < r.x + r.w; x += 0.5) {
      const p = toPage(x, y);
      const u = at(a, p), v = at(b, p);
      if (Math.abs(u[0] - v[0]) + Math.abs(u[1] - v[1]) + Math.abs(u[2] - v[2]) > 30) n++;
    }
  }
  return n;
}

async function waitForState(page) {
  await page.waitForFunction(() => document.body.dataset.state, null, { timeout });
  return page.evaluate(() => document.body.dataset.state);
}

async function openPage(profile, scaleFactor, errors, extraArgs = []) {
  dpr = scaleFactor;
  const args = ['--no-first-run', '--no-default-browser-check', '--disable-gpu', '--disable-quic',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM, headless: true, args, timeout,
    viewport, deviceScaleFactor: scaleFactor, hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0] || (await context.newPage());
  page.on('pageerror', (e) => errors.push(e.message));
  return { context, page };
}

// A touch drag at a steady speed in points per second, whatever the page's
// frame rate: each move goes where the finger would be by then.
async function throwPuck(context, page, from, speed, distance) {
  const cdp = await context.newCDPSession(page);
  const send = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
  await send('touchStart', from);
  const t0 = Date.now();
  for (;;) {
    await page.waitForTimeout(15);
    const travelled = Math.min(distance, speed * (Date.now() - t0) / 1000);
    await send('touchMove', { x: from.x, y: from.y - travelled * scale });
    if (travelled >= distance) break;
  }
  await send('touchEnd');
}

// A drag on Blue's waiting puck, then: how much of the board view changed?
// (A throw moves the view: some 180,000 of its 430,000 samples.)
async function throwsFrom(context, page, before, shotName) {
  await throwPuck(context, page, puck, 750, 160);
  await page.waitForTimeout(300);
  const after = await pixels(page, path.join(outDir, shotName));
  return differing(before, after, { x: 75, y: 0, w: 235, h: 460 });
}

// Installable, then offline: with the network gone a reload still draws the
// board, from the service worker's cache, and a touch still throws.
async function installAndOffline(errors) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-offline-'));
  try {
    const { context, page } = await openPage(profile, 1, errors);
    await page.goto(url, { timeout });
    await waitForState(page);
    const controlled = await page.waitForFunction(
      () => navigator.serviceWorker && navigator.serviceWorker.controller !== null, null, { timeout })
      .then(() => true, () => false);
    check('the service worker takes control on the first load', controlled);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    check('the page can be installed as an app', installabilityErrors.length === 0,
          JSON.stringify(installabilityErrors));
    const manifest = await cdp.send('Page.getAppManifest');
    check('the browser reads the manifest', manifest.errors.length === 0 && /Pucklane/.test(manifest.data || ''),
          JSON.stringify(manifest.errors));

    await context.setOffline(true);
    await page.reload({ timeout });
    const state = await waitForState(page);
    await page.waitForTimeout(300);
    const offline = await pixels(page, path.join(outDir, 'web-offline.png'));
    const wood = at(offline, toPage(250, 200));
    check('offline, a reload draws the board', state === 'running' && wood[0] > 150 && wood[0] > wood[2] + 40,
          `state ${state}, rgb ${wood}`);
    const moved = await throwsFrom(context, page, offline, 'web-offline-throw.png');
    check('offline, a touch drag throws', moved > 50000, `${moved} pixels changed`);

    const upright = () => page.evaluate(() => getComputedStyle(document.getElementById('upright')).display);
    const portrait = await upright();
    await page.setViewportSize({ width: viewport.height, height: viewport.width });
    await page.waitForTimeout(200);
    const landscape = await upright();
    // The note lies wholly in the bar left of the game's area.
    const note = await page.evaluate(() => {
      const r = document.getElementById('upright').getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    });
    const sideScale = Math.min(viewport.height / 320, viewport.width / 460);
    const areaLeft = (viewport.height - 320 * sideScale) / 2;
    await page.setViewportSize(viewport);
    check('on its side the phone is asked to be turned upright, and only then',
          portrait === 'none' && landscape === 'block', `portrait ${portrait}, landscape ${landscape}`);
    check('on its side the note stands clear of the board and the strip',
          note.left >= 0 && note.right <= areaLeft && note.bottom > note.top && note.top >= 0 &&
          note.bottom <= viewport.width, JSON.stringify(note) + ` area from ${areaLeft}`);
    await context.close();
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// No WebGL at all (these three switches together leave none): SDL's
// software renderer, at two pixels a point.
async function withoutWebGL(errors) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-nogl-'));
  try {
    const { context, page } = await openPage(profile, 2, errors,
      ['--disable-webgl', '--disable-webgl2', '--disable-software-rasterizer']);
    await page.goto(url, { timeout });
    const state = await waitForState(page);
    const gl = await page.evaluate(() => {
      const c = document.createElement('canvas');
      return !!(c.getContext('webgl') || c.getContext('webgl2'));
    });
    check('without WebGL: no WebGL context to be had', !gl);
    check('without WebGL: the page starts', state === 'running', `state ${state}`);
    const shot = await pixels(page, path.join(outDir, 'web-nogl.png'));
    const backing = await page.evaluate(() => document.getElementById('canvas').width);
    // Wood near each corner of the board view and Blue's puck at the
    // bottom: the picture covers the whole canvas, not a quarter of it.
    const spots = [[80, 5], [300, 5], [80, 430], [300, 430]].map(([x, y]) => at(shot, toPage(x, y)));
    const woody = spots.every((c) => c[0] > 150 && c[0] > c[2] + 40);
    check('without WebGL at DPR 2 the board fills the canvas', woody && backing === viewport.width * 2,
          `corners ${spots.map((c) => c.join(',')).join(' / ')}, backing ${backing}`);
    const blue = at(shot, puck);
    check('without WebGL Blue\'s puck shows where it waits', isBlue(blue), `rgb ${blue}`);
    const moved = await throwsFrom(context, page, shot, 'web-nogl-throw.png');
    check('without WebGL a touch on the visible puck throws it', moved > 50000, `${moved} pixels changed`);
    await context.close();
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// What the page says when it can't run: with JavaScript off, and when the
// browser refuses to compile WebAssembly (a policy, say), where reloading
// won't help and the page mustn't suggest it.
async function messages() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-messages-'));
  try {
    let context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.CHROMIUM, headless: true, timeout, viewport, javaScriptEnabled: false,
      args: ['--no-first-run', '--disable-gpu', '--disable-quic', '--disable-background-networking',
             '--disable-component-update', '--disable-sync',
             ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
    });
    let page = context.pages()[0] || (await context.newPage());
    await page.goto(url, { timeout });
    const shown = await page.locator('body').innerText();
    check('with JavaScript off the page says to turn it on',
          /turn on JavaScript/.test(shown) && !/Loading/.test(shown), JSON.stringify(shown));
    await context.close();

    ({ context, page } = await openPage(profile, 1, []));
    await page.addInitScript(() => {
      const refuse = () => Promise.reject(new WebAssembly.CompileError('WebAssembly.compile(): refused by policy'));
      WebAssembly.compile = refuse;
      WebAssembly.compileStreaming = refuse;
    });
    await page.goto(url, { timeout });
    const state = await waitForState(page);
    const said = await page.evaluate(() => document.getElementById('status').textContent);
    check('a refused WebAssembly compile is told as such, without "reload"',
          state === 'failed' && /WebAssembly/.test(said) && !/reload the page/i.test(said), `${state}: ${said}`);
    await context.close();

    // A browser whose WebAssembly has no SIMD lanes: told so, and the game's
    // files are not fetched for nothing.
    ({ context, page } = await openPage(profile, 1, []));
    await page.addInitScript(() => {
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => !Array.prototype.includes.call(bytes, 253) && validate(bytes);
    });
    const fetched = [];
    page.on('request', (request) => fetched.push(request.url()));
    await page.goto(url, { timeout });
    const oldState = await waitForState(page);
    const oldSaid = await page.evaluate(() => document.getElementById('status').textContent);
    const gameFiles = fetched.filter((u) => /pucklane\.(wasm|data|js)$|wood\.jpg$/.test(u));
    check('a browser without WebAssembly SIMD is told it is too old, and fetches none of the game files',
          oldState === 'failed' && /too old/.test(oldSaid) && /SIMD/.test(oldSaid) && gameFiles.length === 0,
          `${oldState}: ${oldSaid}; fetched ${gameFiles.join(', ')}`);
    await context.close();
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// A new build on the server: the open page goes on with the old build's
// files, and once it is closed the next visit gets the new build whole and
// the old cache is gone.
async function update(errors) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-update-'));
  const site = path.join(tmp, 'site');
  fs.cpSync(pageDir, site, { recursive: true });
  const server = spawn('python3', ['-u', path.join(__dirname, '..', '..', 'scripts', 'serve-web.py'),
    '--bind', '127.0.0.1', '--port', '0', site], { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const base = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('serve-web.py did not start')), timeout);
      server.stdout.on('data', (d) => {
        const m = /(http:\/\/[^ ]+:\d+\/)\s*$/m.exec(String(d));
        if (m) { clearTimeout(timer); resolve(m[1]); }
      });
    });
    const pageProfile = path.join(tmp, 'profile');
    const { context, page } = await openPage(pageProfile, 1, errors);
    await page.goto(base, { timeout });
    await waitForState(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout });
    const cachesOf = (p) => p.evaluate(() => caches.keys());
    const first = await cachesOf(page);

    // Build B: another page and a worker with another hash.
    for (const f of fs.readdirSync(site).filter((n) => /^(index\.html|sw\.js)\.(gz|br)$/.test(n))) {
      fs.rmSync(path.join(site, f));
    }
    fs.appendFileSync(path.join(site, 'index.html'), '<!-- build B -->\n');
    const sw = path.join(site, 'sw.js');
    fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const BUILD = "[^"]*"/, 'const BUILD = "buildb"'));

    const waiting = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      await reg.update();
      for (let i = 0; i < 200 && !reg.waiting; i++) await new Promise((r) => setTimeout(r, 50));
      return !!reg.waiting;
    });
    const oldPage = await page.evaluate(() => fetch('index.html').then((r) => r.text()));
    check('a new build waits while a page of the old one is open, which keeps the old files',
          waiting && !oldPage.includes('build B'), `waiting ${waiting}`);

    // The new worker takes over once no page of the old build is open: each
    // try closes its page again, leaving a moment with none.
    await page.close();
    const deadline = Date.now() + timeout;
    let fresh = null;
    let keys = [];
    let html = '';
    while (Date.now() < deadline) {
      if (fresh) await fresh.close();
      await new Promise((r) => setTimeout(r, 200));
      fresh = await context.newPage();
      await fresh.goto(base, { timeout });
      html = await fresh.evaluate(() => fetch('index.html').then((r) => r.text()));
      keys = await cachesOf(fresh);
      if (html.includes('build B') && keys.length === 1) break;
    }
    const state = await waitForState(fresh);
    check('the next visit gets the new build, in a cache of its own, the old one dropped',
          html.includes('build B') && keys.length === 1 && keys[0] === 'pucklane-buildb' &&
          first.length === 1 && first[0] !== keys[0] && state === 'running',
          `before ${first}, after ${keys}, state ${state}`);
    await context.close();
  } finally {
    server.kill();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// Relative luminance and contrast as the web's guidelines have them.
const luminance = (c) => {
  const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
};
const ratio = (a, b) => {
  const x = luminance(a), y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
};
// A text on a flat backing: the commonest colour of the box is the backing,
// the text its most different pixel.
function textContrast(img, r) {
  const counts = new Map();
  const seen = [];
  for (let y = r.y; y < r.y + r.h; y += 0.5) {
    for (let x = r.x; x < r.x + r.w; x += 0.5) {
      const c = at(img, toPage(x, y));
      seen.push(c);
      const k = c.join(',');
      counts.set(k, (counts.get(k) || 0) + 1);
    }
  }
  const bg = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
  return Math.max(...seen.map((c) => ratio(c, bg)));
}

// Everyone can play: the canvas is named and the game talks to screen
// readers through a live region; the texts read on the page's own pixels;
// a keyboard alone throws, reaches the settings and leaves them; every
// control is a finger's size at the 320-point width; the settings are a form
// of labelled controls that works the game's.
async function accessibility(errors) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-access-'));
  try {
    const { context, page } = await openPage(profile, 2, errors);
    await page.goto(url, { timeout });
    check('accessibility: the page starts', (await waitForState(page)) === 'running');
    const named = await page.evaluate(() => ({
      canvas: document.getElementById('canvas').getAttribute('aria-label') || '',
      live: document.getElementById('announce').getAttribute('aria-live'),
    }));
    check('the canvas has a name for screen readers', /Pucklane/.test(named.canvas), named.canvas);
    check('the live region is polite', named.live === 'polite');
    const viewportMeta = await page.evaluate(() => document.querySelector('meta[name=viewport]').content);
    check('the page lets a pinch zoom it', !/user-scalable\s*=\s*(no|0)|maximum-scale\s*=\s*1(\D|$)/.test(viewportMeta),
          viewportMeta);
    const said = () => page.evaluate(() => document.body.dataset.announced || '');
    await page.waitForFunction(() => /turn/.test(document.body.dataset.announced || ''), null, { timeout });
    check('the live region says whose turn it is', /Blue's turn/.test(await said()), await said());

    await page.waitForTimeout(1500);  // the turn's note fades
    const shot = await pixels(page, path.join(outDir, 'web-access-game.png'));
    const texts = [
      ['"SCORES"', { x: 6, y: 28, w: 55, h: 20 }, 4.5],
      ['Blue\'s total', { x: 5, y: 50, w: 25, h: 20 }, 3],
      ['Blue\'s round points', { x: 33, y: 50, w: 30, h: 20 }, 4.5],
      ['Red\'s total', { x: 5, y: 70, w: 25, h: 20 }, 3],
      ['Red\'s round points', { x: 33, y: 70, w: 30, h: 20 }, 4.5],
      ['the turn\'s name', { x: 6, y: 91, w: 60, h: 16 }, 4.5],
    ];
    for (const [name, box, need] of texts) {
      const r = textContrast(shot, box);
      check(`on the page ${name} reads at ${need}:1`, r >= need, `${r.toFixed(2)}:1`);
    }

    // The keyboard: an aim, a held Space, a throw.
    await page.focus('#canvas');
    await page.keyboard.press('ArrowLeft');
    const held = Date.now();
    await page.keyboard.down('Space');
    await page.waitForTimeout(850);
    const charging = await pixels(page, path.join(outDir, 'web-access-meter.png'));
    // Let go near the meter's top (it fills in 1.5 s, then empties), where a
    // slow screenshot or a late step changes the strength little: the throw
    // must pass the line, or it is "Too slow" and Blue throws again.
    await page.waitForTimeout(Math.max(0, 1150 - (Date.now() - held)));
    await page.keyboard.up('Space');
    const meter = differing(shot, charging, { x: 75, y: 300, w: 235, h: 100 });
    check('a held Space shows the strength meter by the puck', meter > 100, `${meter} pixels changed`);
    const answered = await page.waitForFunction(() => /Red's turn/.test(document.body.dataset.announced || ''),
      null, { timeout }).then(() => true, () => false);
    check('let go, it throws: Red\'s turn is said', answered, await said());
    // Strength in steps, no key held: Up sets it, a press of Space throws.
    const announcedNow = (re) => page.waitForFunction((source) =>
      new RegExp(source).test(document.body.dataset.announced || ''), re.source, { timeout })
      .then(() => true, () => false);
    const blueAgain = await announcedNow(/Blue's turn/);
    for (let i = 0; i < 8; ++i) await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Space');
    const stepped = blueAgain && await announcedNow(/Red's turn/);
    check('Up sets the strength and a press of Space throws: Red\'s turn is said', stepped, await said());

    // Tab to the "i" button, Space: the settings, as a form of labelled controls.
    await page.evaluate(() => Module._pucklane_report_targets());
    const targets = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const s = Math.min(c.clientWidth / 320, c.clientHeight / 460);
      return window.pucklaneTargets.map((t) => [t.w * s, t.h * s]);
    });
    check('the "i" button is at least 44 x 44 CSS pixels to a finger',
          targets.length === 1 && targets[0][0] >= 44 && targets[0][1] >= 44, JSON.stringify(targets));
    // Tab from the page's body: the game's focus and the browser's are one,
    // on the form's copy of the "i" button.
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await page.keyboard.press('Tab');
    const tabbed = await page.waitForFunction(() => {
      const a = document.activeElement;
      return a && a.closest('#settings') && a.tagName === 'BUTTON' ? a.textContent : '';
    }, null, { timeout: 5000 }).then((h) => h.jsonValue(), () => '');
    check('Tab from the page\'s body reaches the form, on the game\'s focused button', tabbed === 'Settings',
          JSON.stringify(tabbed));
    await page.keyboard.press('Space');
    const form = await page.waitForFunction(() => {
      const f = document.getElementById('settings');
      return !f.hidden && f.querySelector('h2') && f.querySelectorAll('input, select, button').length;
    }, null, { timeout }).then((h) => h.jsonValue(), () => 0);
    const labelled = await page.evaluate(() => [...document.querySelectorAll('#settings input, #settings select')]
      .every((i) => document.querySelector(`label[for="${i.id}"]`)));
    check('the settings read as a list of labelled controls', form >= 14 && labelled, `${form} controls`);
    await page.waitForTimeout(1200);  // the flip
    await page.evaluate(() => Module._pucklane_report_targets());
    const small = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const s = Math.min(c.clientWidth / 320, c.clientHeight / 460);
      return window.pucklaneTargets.map((t) => [t.w * s, t.h * s]).filter((t) => t[0] < 44 || t[1] < 44);
    });
    check('every settings control is at least 44 x 44 CSS pixels at the 320-point width',
          small.length === 0, JSON.stringify(small));
    await page.evaluate(() => {
      const box = [...document.querySelectorAll('#settings label')].find((l) => l.textContent === 'Larger text');
      document.getElementById(box.htmlFor).click();
    });
    const larger = await page.waitForFunction(() => {
      const box = [...document.querySelectorAll('#settings label')].find((l) => l.textContent === 'Larger text');
      return box && document.getElementById(box.htmlFor).checked;
    }, null, { timeout: 5000 }).then(() => true, () => false);
    check('the form\'s switch works the game\'s (and the form follows)', larger);
    const inForm = (label) => page.evaluate((name) => {
      const l = [...document.querySelectorAll('#settings label')].find((x) => x.textContent === name);
      const b = [...document.querySelectorAll('#settings button')].find((x) => x.textContent === name);
      const e = l ? document.getElementById(l.htmlFor) : b;
      return e ? { id: e.id, disabled: e.disabled, checked: e.checked, value: e.value,
                   text: e.getAttribute('aria-valuetext') } : null;
    }, label);
    // The form as the game shows it: Take back available (Blue has thrown),
    // "Watch the last match" greyed out (none finished), the record, a
    // slider's value in words.
    const takeBack = await inForm('Take back');
    const watch = await inForm('Watch the last match');
    const skill = await inForm('Computer skill');
    const record = await page.evaluate(() => [...document.querySelectorAll('#settings p')]
      .some((p) => p.textContent === 'Your record'));
    check('the form\'s controls match the game\'s: Take back and Watch as available as in the game, "Your record" there, ' +
          'a slider\'s value in words', takeBack && !takeBack.disabled && watch && watch.disabled && skill && record &&
          /^\d\.\d\d$/.test(skill.text || ''), JSON.stringify({ takeBack, watch, skill, record }));
    // The form's focus on "Vibration": Space toggles Vibration, not the
    // game's last focused control.
    const vibration = await inForm('Vibration');
    const playTo = await inForm('Play to');
    await page.focus(`#${vibration.id}`);
    await page.keyboard.press('Space');
    const flipped = (v) => document.getElementById(v.id).checked !== v.checked;
    let toggled = await page.waitForFunction(flipped, vibration, { timeout: 5000 }).then(() => true, () => false);
    await page.waitForTimeout(500);  // toggled once, not back again
    toggled = toggled && await page.evaluate(flipped, vibration);
    const playToAfter = await inForm('Play to');
    check('Space on the form\'s focused "Vibration" toggles Vibration and nothing else',
          toggled && playToAfter.value === playTo.value, JSON.stringify({ vibration, playTo, playToAfter }));

    // An alert and a page: each a labelled dialog with its buttons, which
    // Tab reaches in the page as in the game.
    const dialog = (name) => page.waitForFunction((n) => {
      const f = document.getElementById('settings');
      return f.getAttribute('role') === 'dialog' && f.getAttribute('aria-label') === n
        ? [...f.querySelectorAll('button')].map((b) => b.textContent) : null;
    }, name, { timeout: 5000 }).then((h) => h.jsonValue(), () => null);
    await page.evaluate(() => [...document.querySelectorAll('#settings button')]
      .find((b) => b.textContent === 'New game').click());
    const asked = await dialog('Start a new game?');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    const tabbedTo = await page.waitForFunction(() => document.activeElement.tagName === 'BUTTON' &&
      document.activeElement.textContent === 'New game', null, { timeout: 5000 })
      .then(() => 'New game', () => page.evaluate(() => document.activeElement.outerHTML));
    check('an alert is a labelled dialog with its buttons, reached by Tab',
          asked && asked.join() === 'Cancel,New game' && tabbedTo === 'New game',
          JSON.stringify({ asked, tabbedTo }));
    await page.keyboard.press('Escape');  // Cancel
    await page.waitForFunction(() => !document.getElementById('settings').getAttribute('role'), null, { timeout: 5000 });
    await page.evaluate(() => [...document.querySelectorAll('#settings button')]
      .find((b) => b.textContent === 'How to play').click());
    const rules = await dialog('How to play');
    const rulesText = await page.evaluate(() => document.getElementById('settings').textContent);
    check('the How to play page is a labelled dialog with its rules and its Done',
          rules && rules.includes('Done') && /point/.test(rulesText), JSON.stringify(rules));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('settings').getAttribute('role'), null, { timeout: 5000 });

    await page.keyboard.press('Escape');
    const back = await page.waitForFunction(() => !document.querySelector('#settings h2'), null, { timeout })
      .then(() => true, () => false);
    check('Escape leaves the settings, and the form shows the game screen\'s controls', back);
    await context.close();
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// A screen reader follows a whole match: two computers play to 11, the game
// seeded from a clock started at a fixed time. Every sentence the game says
// shows in the live region, in order, none in another's place: each stays for
// its reading time, every round's score and the result among them.
async function liveRegion(errors) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-live-'));
  try {
    const { context, page } = await openPage(profile, 1, errors);
    await page.clock.install({ time: new Date('2026-06-01T12:00:00Z') });
    await page.addInitScript(() => {
      window.pucklaneLiveLog = [];
      document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver((records) => {
          for (const r of records) {
            for (const n of r.addedNodes) {
              if (n.textContent) window.pucklaneLiveLog.push({ text: n.textContent, at: Date.now() });
            }
          }
        }).observe(document.getElementById('announce'), { childList: true });
      });
    });
    await page.goto(url, { timeout });
    check('live region: the page starts', (await waitForState(page)) === 'running');
    // What the page showed before the game's words are followed.
    await page.waitForFunction(() => window.pucklaneLiveLog.length >= 1, null, { timeout });
    const before = await page.evaluate(() => window.pucklaneLiveLog.length);
    await page.evaluate(() => {
      window.pucklaneSaid = [];
      const say = window.pucklaneAnnounce;
      window.pucklaneAnnounce = (text) => { window.pucklaneSaid.push(text); say(text); };
    });
    // The settings, through the page's form: Blue the computer too, to 11.
    await page.focus('#canvas');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('#settings h2'), null, { timeout });
    await page.waitForTimeout(1200);  // the flip
    await page.evaluate(() => {
      const control = (name) => {
        const label = [...document.querySelectorAll('#settings label')].find((l) => l.textContent === name);
        return document.getElementById(label.htmlFor);
      };
      control('Blue: computer').click();
      const set = (name, value) => {
        const c = control(name);
        c.value = value;
        c.dispatchEvent(new Event('change'));
      };
      set('Play to', '0');
      set('Board length', '0');
      set('Computer skill', '1');
    });
    await page.waitForTimeout(300);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('#settings h2'), null, { timeout });
    // The match, then the region's queue run dry after its last sentence,
    // on the page's clock run ahead of the real one.
    const fakeNow = await page.evaluate(() => Date.now());
    await page.clock.pauseAt(fakeNow + 500);
    const finished = () => page.evaluate(() => window.pucklaneLiveLog.some((e) => /wins the match/.test(e.text)));
    const realDeadline = Date.now() + 480000;
    let over = false;
    for (let i = 0; i < 2000 && !over && Date.now() < realDeadline; ++i) {
      await page.clock.runFor(2000);
      over = await finished();
    }
    await page.clock.resume();
    const { said, shown } = await page.evaluate((skip) => ({
      said: window.pucklaneSaid, shown: window.pucklaneLiveLog.slice(skip),
    }), before);
    check('live region: the match is played out and its result shown', over,
          `${shown.length} of ${said.length} sentences shown; last: ${shown.length ? shown[shown.length - 1].text : ''}`);
    const upTo = said.findIndex((t) => /wins the match/.test(t)) + 1;
    const texts = shown.map((e) => e.text);
    check('live region: every sentence shows, in order', upTo > 0 &&
          JSON.stringify(texts.slice(0, upTo)) === JSON.stringify(said.slice(0, upTo)),
          `${texts.slice(0, upTo).filter((t, i) => t !== said[i]).slice(0, 2).join(' | ')}`);
    const rounds = texts.slice(0, upTo).filter((t) => /^End of the round: .*Totals: Blue \d+, Red \d+\.$/.test(t));
    const result = texts.find((t) => /^(Blue|Red) wins the match, \d+ to \d+\.$/.test(t)) || '';
    const last = rounds.length ? rounds[rounds.length - 1].match(/Blue (\d+), Red (\d+)\.$/) : null;
    const won = result.match(/^(Blue|Red) wins the match, (\d+) to (\d+)\./);
    const agrees = last && won && Math.max(+last[1], +last[2]) === +won[2] &&
                   Math.min(+last[1], +last[2]) === +won[3] && (+last[1] > +last[2]) === (won[1] === 'Blue');
    check('live region: every round\'s score, and the result that agrees with the last totals',
          rounds.length >= 1 && agrees, `${rounds.length} rounds; ${rounds[rounds.length - 1]}; ${result}`);
    const short = [];
    for (let i = 0; i + 1 < shown.length && i < upTo; ++i) {
      const stayed = shown[i + 1].at - shown[i].at;
      if (stayed < Math.max(1000, 50 * shown[i].text.length)) short.push(`${stayed} ms: ${shown[i].text}`);
    }
    check('live region: each sentence stays for its reading time', short.length === 0, short.slice(0, 3).join(' | '));
    await context.close();
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-browser-'));
  const errors = [];
  // PUCKLANE_BROWSER_ONLY=accessibility runs that part alone, while working on it.
  if (process.env.PUCKLANE_BROWSER_ONLY === 'accessibility') {
    await accessibility(errors);
    check('no page errors', errors.length === 0, errors.join('; '));
    return;
  }
  if (process.env.PUCKLANE_BROWSER_ONLY === 'liveRegion') {
    await liveRegion(errors);
    check('no page errors', errors.length === 0, errors.join('; '));
    return;
  }
  await installAndOffline(errors);
  await withoutWebGL(errors);
  await messages();
  await update(errors);
  await accessibility(errors);
  await liveRegion(errors);
  try {
    // A high-density phone: the first frame, drawn sharp at two pixels a point.
    let { context, page } = await openPage(profile, 2, errors);
    const t0 = Date.now();
    await page.goto(url, { timeout });
    const state = await waitForState(page);
    const firstFrameMs = Date.now() - t0;
    check('the page starts', state === 'running', `state ${state}`);
    const first2x = await pixels(page, path.join(outDir, 'web-first-frame.png'));
    const wood = at(first2x, toPage(250, 200));
    check('the first frame shows the wooden board', wood[0] > 150 && wood[0] > wood[2] + 40, `rgb ${wood}`);
    const bluePuck = at(first2x, puck);
    check('Blue\'s puck waits on the start position', bluePuck[2] > bluePuck[0] + 60, `rgb ${bluePuck}`);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { backing: c.width, css: c.getBoundingClientRect().width, touchAction: getComputedStyle(c).touchAction };
    });
    check('the canvas is drawn at the device pixel ratio', canvas.backing === canvas.css * 2,
          `${canvas.backing} pixels for ${canvas.css} CSS pixels`);
    check('the canvas takes touches itself', canvas.touchAction === 'none', canvas.touchAction);
    console.log(`first frame after ${firstFrameMs} ms`);
    await context.close();

    // Play at one pixel a point: a browser without a GPU draws four times
    // fewer pixels a frame, so touches arrive at an even pace.
    ({ context, page } = await openPage(profile, 1, errors));
    await page.goto(url, { timeout });
    await waitForState(page);
    const first = await pixels(page, path.join(outDir, 'web-before-throw.png'));
    await throwPuck(context, page, puck, 750, 160);
    await page.waitForTimeout(300);
    const sliding = await pixels(page, path.join(outDir, 'web-sliding.png'));
    const changed = differing(first, sliding, { x: 75, y: 0, w: 235, h: 460 });
    check('the puck slides and the board view moves', changed > 2000, `${changed} pixels changed`);

    // Wait for Blue's throw to end and Red's answer: Red's puck has left the
    // waiting row and Blue's next puck waits on the start position.
    check('Red\'s first puck waits in the row', isRed(at(first, redReserve)), `rgb ${at(first, redReserve)}`);
    const deadline = Date.now() + 60000;
    let settled = null;
    while (Date.now() < deadline) {
      await page.waitForTimeout(500);
      const shot = await pixels(page, path.join(outDir, 'web-after.png'));
      if (isBlue(at(shot, puck)) && !isRed(at(shot, redReserve))) {
        settled = shot;
        break;
      }
    }
    check('after Blue\'s throw and Red\'s answer Blue throws again', settled !== null);
    // Mixed at the browser's own rate, every sound would be resampled as it loads.
    const rate = await page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext &&
                                           Module.SDL2.audioContext.sampleRate);
    check('the sound is mixed at the sounds\' own rate', rate === 22050, `${rate} Hz`);

    // Reload: the match is read back from the browser's storage.
    if (settled) {
      await page.reload({ timeout });
      const again = await waitForState(page);
      check('the page starts again', again === 'running', again);
      await page.waitForTimeout(500);
      const resumed = await pixels(page, path.join(outDir, 'web-resumed.png'));
      const stripDiff = differing(settled, resumed, strip) + differing(settled, resumed, row);
      check('the reloaded page resumes the match', stripDiff < 10 && !isRed(at(resumed, redReserve)),
            `${stripDiff} pixels differ on the overview and the waiting row`);
      const stored = await page.evaluate(() => {
        try { return FS.stat('/persist/pucklane/game.data').size; } catch (e) { return 0; }
      });
      check('the saved game is in the browser\'s storage', stored > 100, `${stored} bytes`);

      // A mouse works too: drag Blue's next puck the same way.
      await page.mouse.move(puck.x, puck.y);
      await page.mouse.down();
      const m0 = Date.now();
      for (;;) {
        await page.waitForTimeout(15);
        const travelled = Math.min(160, 750 * (Date.now() - m0) / 1000);
        await page.mouse.move(puck.x, puck.y - travelled * scale);
        if (travelled >= 160) break;
      }
      await page.mouse.up();
      await page.waitForTimeout(300);
      const mouseThrow = await pixels(page, path.join(outDir, 'web-mouse.png'));
      const moved = differing(resumed, mouseThrow, { x: 75, y: 0, w: 235, h: 460 });
      check('a mouse drag throws too', moved > 2000, `${moved} pixels changed`);
    }
    check('no page errors', errors.length === 0, errors.join('; '));
    await context.close();
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(() => {
  for (const r of results) console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.name}${r.detail ? ` (${r.detail})` : ''}`);
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}, (e) => { console.error(e); console.log('0 passed, 1 failed'); process.exit(1); });
