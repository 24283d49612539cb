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
