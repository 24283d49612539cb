// What the page scripts that Python drives share: their talk with the
// driver (what they see goes to stdout a line at a time; between steps they
// wait for the driver's word on stdin), and the phone they open the page on.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');

const say = (...words) => process.stdout.write(words.join(' ') + '\n');

const heard = [];
let waiting = null;
let lines = null;
// The driver's next line, which must start with the word `word`: the rest of it.
function hear(word, ms = 120000) {
  if (!lines) {
    lines = readline.createInterface({ input: process.stdin });
    lines.on('line', (l) => { heard.push(l.trim()); if (waiting) waiting(); });
  }
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no "${word}" from the driver`)), ms);
    const look = () => {
      if (heard.length === 0) return;
      const got = heard.shift();
      clearTimeout(timer);
      waiting = null;
      if (got.split(' ')[0] === word) resolve(got.slice(word.length).trim());
      else reject(new Error(`expected "${word}", heard "${got}"`));
    };
    waiting = look;
    look();
  });
}

// Debian's headless chromium as a phone with touch, on a profile of its own
// (PLAYWRIGHT: playwright-core's folder; CHROMIUM: the browser). `close`
// ends it and removes the profile.
async function openPhone(name, viewport, timeout) {
  const { chromium } = require(process.env.PLAYWRIGHT || 'playwright-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `pucklane-${name}-`));
  const args = ['--no-first-run', '--no-default-browser-check', '--disable-gpu', '--disable-quic',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM, headless: true, args, timeout,
    viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

module.exports = { say, hear, openPhone };
