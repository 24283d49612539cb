// Keeps the page's files for offline play. scripts/web-build.sh fills in the
// build's hash and file list, so every build has its own cache: a page is
// served the files of one build only, and a new build's worker waits until
// no page of the old one is open before it takes over and drops the old cache.
"use strict";
const BUILD = "@BUILD@";
const FILES = @FILES@;
const CACHE = "pucklane-" + BUILD;

self.addEventListener("install", (event) => {
  // "no-cache": revalidate with the server, so no stale copy from the
  // browser's HTTP cache gets into this build's set.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((name) => new Request(name, { cache: "no-cache" })))));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys
      .filter((key) => key.startsWith("pucklane-") && key !== CACHE)
      .map((key) => caches.delete(key))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  if (!FILES.includes(name)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(name))
    .then((hit) => hit || fetch(request)));
});

// A push from the page's server: "your turn" in a room this device holds a
// seat in. Shown with the room as its tag, so a newer one replaces an older
// one; only the room is taken from the payload to open, never an address.
self.addEventListener("push", (event) => {
  let data = {};
  try {
    data = event.data ? event.data.json() : {};
  } catch (e) {
    data = {};
  }
  const room = typeof data.room === "string" && /^[2-9a-hjkmnp-z]{10}$/.test(data.room) ? data.room : "";
  const text = (v, fallback, n) => (typeof v === "string" && v ? v.slice(0, n) : fallback);
  event.waitUntil(self.registration.showNotification(text(data.title, "Pucklane", 80), {
    body: text(data.body, "It's your turn.", 200),
    tag: room ? "pucklane-" + room : "pucklane",
    data: { room },
  }));
});

// Opens the room of a tapped notification: a page already open goes there
// (told by a message, as this worker may not control it), else one opens.
function openRoom(room) {
  const url = new URL(room ? "#play=" + room : "", self.registration.scope).href;
  return self.clients.matchAll({ type: "window", includeUncontrolled: true }).then((pages) => {
    const open = pages.find((p) => new URL(p.url).origin === self.location.origin);
    if (!open) return self.clients.openWindow(url);
    open.postMessage({ play: room });
    return open.focus().catch(() => open);
  });
}

self.addEventListener("notificationclick", (event) => {
  event.notification.close();
  event.waitUntil(openRoom((event.notification.data && event.notification.data.room) || ""));
});
