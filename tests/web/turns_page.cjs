// The page's side of turns_page_test.py: in Debian's headless chromium on a
// phone viewport with touch, the page lists the seats it holds, subscribes
// from a tap, shows a push through its service worker and opens its room.
// It tells the driver what it sees on stdout, a line at a time.
//
//   node turns_page.cjs URL OUT_DIR SEATS SUBSCRIPTION
// SEATS: the page's list of seats as its storage holds it; SUBSCRIPTION: the
// push subscription the stubbed PushManager hands out (the mock's endpoint).
// Environment: CHROMIUM (the browser), PLAYWRIGHT (playwright-core's folder).
'use strict';
const path = require('path');

const [url, outDir, seats, subscription] = process.argv.slice(2);
const timeout = 30000;
const viewport = { width: 320, height: 480 };
const scale = Math.min(viewport.width / 320, viewport.height / 460);
const area = { x: (viewport.width - 320 * scale) / 2, y: (viewport.height - 460 * scale) / 2 };
const toPage = (px, py) => ({ x: area.x + px * scale, y: area.y + py * scale });

const { say, hear, openPhone } = require('./driver_lines.cjs');

async function tap(cdp, p) {
  const at = toPage(p[0], p[1]);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
  await new Promise((r) => setTimeout(r, 60));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The screen's texts as the page mirrors them for screen readers.
const texts = (page) => page.evaluate(() => {
  const box = document.getElementById('screen-texts');
  return box ? Array.from(box.children).map((e) => e.textContent) : [];
});
async function until(what, test, ms = timeout) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function main() {
  const { context, close } = await openPhone('turns', viewport, timeout);
  try {
    const origin = new URL(url).origin;
    await context.grantPermissions(['notifications'], { origin });
    // The seats this device holds, and a PushManager that subscribes to the
    // mock (headless chromium reaches no push service of its own).
    await context.addInitScript(([list, sub]) => {
      if (localStorage.getItem('pucklane.seats') === null) localStorage.setItem('pucklane.seats', list);
      if (!window.PushManager) return;
      const made = JSON.parse(sub);
      let held = null;
      window.pucklaneSubscribeCalls = 0;
      PushManager.prototype.getSubscription = function () { return Promise.resolve(held); };
      PushManager.prototype.subscribe = function (options) {
        window.pucklaneSubscribeCalls += 1;
        if (!options || !options.applicationServerKey || options.applicationServerKey.length !== 65) {
          return Promise.reject(new Error('no server key'));
        }
        held = { endpoint: made.endpoint, keys: made.keys, toJSON() { return made; } };
        return Promise.resolve(held);
      };
    }, [seats, subscription]);
    const page = context.pages()[0] || (await context.newPage());
    page.on('pageerror', (e) => say('ERROR', JSON.stringify(e.message)));
    await page.goto(url, { timeout });
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout });
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await context.newCDPSession(page);
    await page.waitForTimeout(500);
    // The settings, "Play a friend", then Matches.
    await tap(cdp, [14, 14]);
    await page.waitForTimeout(1300);
    await tap(cdp, [258, 28]);
    await page.waitForTimeout(300);
    await tap(cdp, [272, 28]);
    const rows = await until('the list', async () => {
      const t = await texts(page);
      const r = t.filter((s) => s.startsWith('Against'));
      return r.length === 3 ? r : null;
    });
    await page.screenshot({ path: path.join(outDir, 'your-matches.png') });
    say('ROWS', JSON.stringify(rows));
    const asked = await page.evaluate(() => window.pucklaneSubscribeCalls);
    if (asked !== 0) throw new Error('subscribed before the tap');
    // "Tell me when it's my turn", with a finger.
    await tap(cdp, [160, 398]);
    const line = await until('the subscription', async () =>
      (await texts(page)).find((s) => s.startsWith("You'll be told") || s.startsWith('Notifications') ||
                                      s.startsWith('The server') || s.startsWith('This')));
    say('SUBSCRIBED', line);

    // The push, as the mock decrypted it, given to the worker.
    const payload = await hear('push');
    const sw = await context.newCDPSession(page);
    const registrations = [];
    sw.on('ServiceWorker.workerRegistrationUpdated', (e) => registrations.push(...e.registrations));
    await sw.send('ServiceWorker.enable');
    const reg = await until('the worker\'s registration', async () => registrations.find((r) => !r.isDeleted));
    const worker = await until('the worker', async () => context.serviceWorkers()[0]);
    // Awake when the push comes, as a push service's message would wake it.
    await worker.evaluate(() => self.registration.scope);
    await sw.send('ServiceWorker.deliverPushMessage',
                  { origin, registrationId: reg.registrationId, data: payload });
    // Read where the worker showed it, once its push event is through
    // (asked during the event, the worker answers with none).
    const shown = await until('the notification', () => new Promise((r) => setTimeout(r, 500)).then(() => worker.evaluate(() =>
      self.registration.getNotifications().then((list) => (list.length
        ? { title: list[0].title, body: list[0].body, tag: list[0].tag, room: list[0].data.room }
        : null)))));
    say('SHOWN', JSON.stringify(shown));

    // The tap on it: what its click handler runs, run in the worker.
    await worker.evaluate((room) => openRoom(room), shown.room);
    const seat = await until('the room opened', () => page.evaluate(() => {
      const held = localStorage.getItem('pucklane.seat');
      return held && document.body.dataset.onlineSeat === '0' ? held.split('\n')[1] : null;
    }), 60000);
    await page.screenshot({ path: path.join(outDir, 'opened-from-push.png') });
    say('OPENED', seat);

    // A browser with no PushManager: the panel says so in one line, and
    // offers nothing to tap.
    await page.close();
    const bare = await context.newPage();
    await bare.addInitScript(() => { delete window.PushManager; });
    await bare.goto(url, { timeout });
    await bare.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout });
    const bareCdp = await context.newCDPSession(bare);
    await bare.waitForTimeout(500);
    await tap(bareCdp, [14, 14]);
    await bare.waitForTimeout(1300);
    await tap(bareCdp, [258, 28]);
    await bare.waitForTimeout(300);
    await tap(bareCdp, [272, 28]);
    const said = await until('the line', async () =>
      (await texts(bare)).find((s) => s.startsWith('This browser')));
    const offered = await bare.evaluate(() => Array.from(document.querySelectorAll('button'))
      .some((b) => b.textContent.startsWith('Tell me')));
    say('NOPUSH', offered ? 'offered' : 'not offered', said);

    // A watch link opened in the page: the match, read-only.
    await bare.evaluate((r) => { location.hash = '#watch=' + r; }, shown.room);
    const watching = await until('the watched match', () => bare.evaluate(() => {
      const note = document.body.dataset.onlineNote || '';
      return note.startsWith('Watching') ? `${document.body.dataset.onlineSeat} ${note}` : null;
    }), 60000);
    say('WATCHING', watching);
    await hear('done');
    say('DONE');
  } finally {
    await close();
  }
}

main().catch((e) => { say('FAILED', JSON.stringify(String(e && e.stack || e))); process.exit(1); });
