// A shared match's link opened in Debian's headless chromium: the page
// fetches the log from its server and plays it on the replay screen.
//
//   node shared_replay_page.cjs URL THROWS
//
// Prints "OK" or "FAILED <why>"; every wait has a deadline.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require(process.env.PLAYWRIGHT || 'playwright-core');

const [url, throws] = process.argv.slice(2);
const timeout = 60000;

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pucklane-shared-'));
  const args = ['--no-first-run', '--no-default-browser-check', '--disable-gpu', '--disable-quic',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM, headless: true, args, timeout,
    viewport: { width: 320, height: 480 }, hasTouch: true, isMobile: true,
  });
  let failure = '';
  try {
    const page = context.pages()[0] || (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url, { timeout });
    const said = () => page.evaluate(() => document.body.dataset.announced || '');
    await page.waitForFunction(() => /Watching a match again/.test(document.body.dataset.announced || ''),
                               null, { timeout });
    const opening = await said();
    if (opening !== `Watching a match again: ${throws} throws`) failure = 'the replay says: ' + opening;
    // The first throw made and at rest: the next turn is set up and said.
    await page.waitForFunction(() => /turn/.test(document.body.dataset.announced || ''), null, { timeout });
    if (errors.length) failure = 'page errors: ' + errors.join('; ');
  } catch (e) {
    failure = String(e);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failure ? 'FAILED ' + failure : 'OK');
  process.exit(failure ? 1 : 0);
})();
