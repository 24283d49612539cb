// The page's side of the online test (online_test.py drives the rest): in
// Debian's chromium on a phone viewport with touch, the page invites a
// friend, plays its throws with a finger, and rejoins its seat on a reload.
// It tells the driver what it sees on stdout, a line at a time, and waits
// for the driver's word on stdin between steps.
//
//   node online_page.cjs URL OUT_DIR
// Environment: CHROMIUM (the browser), PLAYWRIGHT (playwright-core's folder).
'use strict';
const path = require('path');

// mode "invite" (the page makes the room), "join" (URL is an invite link),
// "round" (the same, playing ROUNDS rounds, 1 unless given, in place of
// ROOM) or "links" (URL's link can't be joined; then ROOM's link is pasted
// into the open page).
const [url, outDir, mode = 'invite', pasteRoom = ''] = process.argv.slice(2);
const timeout = 30000;
const viewport = { width: 320, height: 480 };
const scale = Math.min(viewport.width / 320, viewport.height / 460);
const area = { x: (viewport.width - 320 * scale) / 2, y: (viewport.height - 460 * scale) / 2 };
const toPage = (px, py) => ({ x: area.x + px * scale, y: area.y + py * scale });
const puck = toPage(55 + 20 + 235 * 0.5, 20 + 235 * 5.6 - 990);

const { say, hear, openPhone } = require('./driver_lines.cjs');

// A tap as a finger makes it, through the same events as a throw.
async function tap(context, page, p) {
  const cdp = await context.newCDPSession(page);
  const at = toPage(p[0], p[1]);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
  await page.waitForTimeout(60);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// A steady upward touch drag from the puck on the start spot, as the
// desktop test's hand makes it: 300 points at 2.45 board units a second, let
// go at about y 4.3, which stops the puck among the scoring zones.
async function throwPuck(context, page) {
  const cdp = await context.newCDPSession(page);
  const send = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
  await send('touchStart', puck);
  const t0 = Date.now();
  for (;;) {
    await page.waitForTimeout(15);
    const travelled = Math.min(300, 2.45 * 235 * (Date.now() - t0) / 1000);
    await send('touchMove', { x: puck.x, y: puck.y - travelled * scale });
    if (travelled >= 300) break;
  }
  await send('touchEnd');
}

const online = (page) => page.evaluate(() => ({
  note: document.body.dataset.onlineNote || '', seat: document.body.dataset.onlineSeat || '',
  turn: document.body.dataset.onlineTurn || '', pucks: document.body.dataset.onlinePucks || '',
  inStep: document.body.dataset.onlineInStep === '1',
  said: document.getElementById('online-note').textContent,
}));
async function until(page, what, test, ms = timeout) {
  const end = Date.now() + ms;
  for (;;) {
    const s = await online(page);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(s)}`);
    await page.waitForTimeout(50);
  }
}

async function main() {
  const { context, close } = await openPhone('online', viewport, timeout);
  try {
    const page = context.pages()[0] || (await context.newPage());
    page.on('pageerror', (e) => say('ERROR', JSON.stringify(e.message)));
    await page.goto(url, { timeout });
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout });
    if (mode === 'links') {
      // What the page says of a link it can't join, as screen readers hear it.
      const said = (what, test) => page.waitForFunction(
        (t) => new RegExp(t).test(document.body.dataset.announced || ''), test, { timeout })
        .then(() => page.evaluate(() => document.body.dataset.announced))
        .catch(() => { throw new Error(`the page did not say why (${what})`); });
      say('BADLINK', JSON.stringify(await said('the opened link', 'not a room name')));
      // Links pasted into the open page's address: no reload.
      await page.evaluate(() => { window.pucklaneNotReloaded = true; });
      await page.evaluate(() => { location.hash = '#join=' + 'k7m2-9xq'; });
      say('SHORT', JSON.stringify(await said('a shortened room', 'cut short')));
      await page.evaluate((r) => { location.hash = '#join=' + r; }, pasteRoom);
      const j = await until(page, 'the pasted room', (v) => v.seat === '1' && v.note !== '', 60000);
      const same = await page.evaluate(() => window.pucklaneNotReloaded === true);
      say('PASTED', same ? 'same page' : 'reloaded', j.note);
      return;
    }
    if (mode === 'round') {
      // Opened from the link, as Red, against the device: a whole round,
      // this page throwing its turns; then every throw as the page saw it.
      await until(page, 'the room', (v) => v.seat === '1' && v.note !== '');
      const rounds = Number(pasteRoom || '1');
      for (let mine = 0; ; ++mine) {
        const past = (v) => !v.turn.startsWith('1.') || Number(v.turn.split('.')[1]) > rounds;
        const j = await until(page, 'the next turn', (v) => v.inStep &&
          (v.note === 'Your turn' || past(v) || v.note === 'You won' || v.note === 'You lost'), 90000);
        say('TURN', j.turn, j.note);
        if (j.note !== 'Your turn' || past(j)) break;
        if (mine > 40) throw new Error('the round did not end');
        await page.waitForTimeout(200);
        await throwPuck(context, page);
        await until(page, 'the throw under way', (v) => v.turn !== j.turn || !v.inStep, 60000);
      }
      say('THROWS', JSON.stringify(await page.evaluate(() => window.pucklaneOnlineThrows || {})));
      say('DONE');
      return;
    }
    if (mode === 'join') {
      // Opened from the link: in the room at once, as Red, the device throwing.
      let j = await until(page, 'the room', (v) => v.seat === '1' && v.note !== '');
      say('JOINED', j.note);
      j = await until(page, 'the device\'s throw', (v) => v.turn === '1.1.1' && v.note === 'Your turn', 60000);
      say('SAW', j.pucks);
      await page.waitForTimeout(300);
      await throwPuck(context, page);
      j = await until(page, 'the page\'s throw to rest', (v) => v.turn === '1.1.2', 60000);
      say('THREW', j.pucks);
      j = await until(page, 'the device\'s next throw', (v) => v.turn === '1.1.3' && v.note === 'Your turn', 60000);
      say('SAW', j.pucks);
      say('DONE');
      return;
    }
    await page.waitForTimeout(500);
    // The settings, then "Play a friend" (closed with Done and opened
    // again: it must open each time), then Invite.
    await tap(context, page, [14, 14]);
    await page.waitForTimeout(1300);
    await tap(context, page, [258, 28]);
    await page.waitForTimeout(300);
    await tap(context, page, [40, 28]);
    await page.waitForTimeout(300);
    await tap(context, page, [258, 28]);
    await page.waitForTimeout(300);
    await tap(context, page, [160, 126]);
    const seat = await page.waitForFunction(() => localStorage.getItem('pucklane.seat'), null,
                                            { timeout }).then((h) => h.jsonValue());
    const room = seat.split('\n')[1];
    // The panel shows the link once the server has made the room (its text
    // is in the page's form too).
    await page.waitForFunction(() => document.getElementById('settings').textContent.includes('#join='),
                               null, { timeout });
    await page.screenshot({ path: path.join(outDir, 'online-invite.png') });
    say('ROOM', room);

    // The friend joins: the page flips to the match, Blue to throw.
    let s = await until(page, 'the friend', (v) => v.note === 'Your turn' && v.seat === '0');
    say('JOINED', s.said === 'Your turn' ? 'said' : 'silent');
    await page.waitForTimeout(1500);  // the flip to the game screen
    await page.screenshot({ path: path.join(outDir, 'online-before-throw.png') });
    await throwPuck(context, page);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(outDir, 'online-after-throw.png') });
    s = await until(page, 'the throw to rest', (v) => v.turn === '1.1.1' && v.note === 'Red is throwing' && v.inStep);
    say('THREW', s.pucks);

    // The desktop's throw arrives, animates and rests.
    s = await until(page, 'Red\'s throw', (v) => v.turn === '1.1.2' && v.note === 'Your turn' && v.inStep, 60000);
    await page.screenshot({ path: path.join(outDir, 'online-match.png') });
    say('SAW', s.pucks);
    await hear('reload');

    // A reload takes the seat back, with the match where it was.
    const before = s.pucks;
    await page.reload({ timeout });
    s = await until(page, 'the seat again', (v) => v.note === 'Your turn' && v.turn === '1.1.2');
    // The first throw was made before the reload: the hint stays gone.
    const hint = await page.evaluate(() => {
      try { return FS.readFile('/persist/pucklane/first-throw', { encoding: 'utf8' }).trim(); } catch (e) { return 'none'; }
    });
    say('RELOADED', s.pucks === before ? 'same' : 'different', s.seat, 'hint', hint);

    // The server goes away and comes back.
    await hear('killed');
    s = await until(page, 'the lost server', (v) => v.note === "Can't reach the server, trying again");
    say('DOWN');
    await hear('restarted');
    s = await until(page, 'the server again', (v) => v.note === 'Your turn', 60000);
    await page.waitForTimeout(300);
    await throwPuck(context, page);
    s = await until(page, 'the third throw to rest', (v) => v.turn === '1.1.3' && v.note === 'Red is throwing' && v.inStep);
    say('THREW', s.pucks);
    s = await until(page, 'Red\'s second throw', (v) => v.turn === '1.1.4' && v.note === 'Your turn' && v.inStep, 60000);
    say('SAW', s.pucks);
    say('DONE');
  } finally {
    await close();
  }
}

main().then(() => process.exit(0), (e) => { say('FAILED', JSON.stringify(String(e && e.stack || e))); process.exit(1); });
