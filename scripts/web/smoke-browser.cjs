// Loads the smoke page in Debian's chromium through playwright-core on a
// phone viewport with touch, waits for its first frame, takes a screenshot
// and checks that the canvas shows what main.cpp draws.
//
//   node smoke-browser.cjs URL SCREENSHOT.png
// Environment: CHROMIUM (executable), SMOKE_TIMEOUT_MS (default 30000).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const [url, shotPath] = process.argv.slice(2);
const timeout = Number(process.env.SMOKE_TIMEOUT_MS || 30000);
const scale = 2;

function check(results, name, ok, detail) {
  results.push({ name, ok, detail });
}

async function main() {
  if (!url || !shotPath) throw new Error('usage: node smoke-browser.cjs URL SCREENSHOT.png');
  const executablePath = process.env.CHROMIUM;
  if (!executablePath) throw new Error('CHROMIUM is not set');
  // launch() refuses --user-data-dir; a persistent context takes the folder.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-chromium-'));
  // WebGL still works with --disable-gpu (SwiftShader), as on a GPU-less CI.
  const args = ['--no-first-run', '--no-default-browser-check', '--disable-gpu'];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args, timeout,
    viewport: { width: 320, height: 480 }, deviceScaleFactor: scale,
    hasTouch: true, isMobile: true,
  });
  const log = [];
  const types = {};
  try {
    const page = context.pages()[0] || (await context.newPage());
    page.on('console', (m) => log.push(`console.${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
    page.on('response', (r) => { types[path.basename(new URL(r.url()).pathname)] = r.headers()['content-type']; });
    const t0 = Date.now();
    await page.goto(url, { timeout });
    await page.waitForFunction(() => window.smoke.ready || window.smoke.error !== null, null, { timeout });
    const wallMs = Date.now() - t0;
    const state = await page.evaluate(() => window.smoke);
    if (state.error !== null) throw new Error(`page failed: ${state.error}`);
    const box = await page.locator('#canvas').boundingBox();
    const shot = await page.screenshot({ path: shotPath });

    // Decode the screenshot in the browser itself and sample it.
    const probe = await context.newPage();
    const pixels = await probe.evaluate(async ({ b64, box, scale }) => {
      const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
      const bitmap = await createImageBitmap(blob);
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      const at = (x, y) => Array.from(g.getImageData(Math.round((box.x + x) * scale), Math.round((box.y + y) * scale), 1, 1).data.slice(0, 3));
      const region = g.getImageData(Math.round(box.x * scale), Math.round((box.y + 296) * scale), Math.round(box.width * scale), 40 * scale).data;
      let bright = 0;
      const shades = new Set();
      for (let i = 0; i < region.length; i += 4) {
        if (region[i] > 200 && region[i + 1] > 200 && region[i + 2] > 200) bright++;
        shades.add((region[i] << 16) | (region[i + 1] << 8) | region[i + 2]);
      }
      return { size: [bitmap.width, bitmap.height], background: at(8, 8), rect: at(160, 100), green: at(136, 188), yellow: at(152, 188), textBright: bright, textShades: shades.size };
    }, { b64: shot.toString('base64'), box, scale });
    await probe.close();

    const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 4);
    const results = [];
    check(results, 'canvas 320x480 CSS px', Math.round(box.width) === 320 && Math.round(box.height) === 480, box);
    check(results, 'background', near(pixels.background, [20, 30, 60]), pixels.background);
    check(results, 'rectangle', near(pixels.rect, [230, 60, 40]), pixels.rect);
    check(results, 'PNG green cell', near(pixels.green, [40, 200, 90]), pixels.green);
    check(results, 'PNG yellow cell', near(pixels.yellow, [250, 220, 40]), pixels.yellow);
    check(results, 'text drawn (bright, antialiased)', pixels.textBright > 500 && pixels.textShades > 20,
      { bright: pixels.textBright, shades: pixels.textShades });
    check(results, 'wasm served as application/wasm', types['smoke.wasm'] === 'application/wasm', types['smoke.wasm']);

    const summary = {
      info: state.info, firstFrameMs: Math.round(state.firstFrameMs), loadToReadyMs: wallMs,
      screenshot: shotPath, screenshotSize: pixels.size, results,
    };
    console.log(JSON.stringify(summary, null, 2));
    const failed = results.filter((r) => !r.ok);
    if (failed.length) {
      throw new Error(`checks failed: ${failed.map((r) => r.name).join(', ')}`);
    }
  } catch (e) {
    log.forEach((l) => console.error(l));
    throw e;
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`smoke-browser: ${e.message}`);
  process.exit(1);
});
