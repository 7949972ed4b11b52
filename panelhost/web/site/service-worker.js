// The static site's service worker: it keeps every file of the site in the
// browser's cache, so the cockpit starts and flies with the network off, and
// a phone can keep it on its home screen.
//
// The build writes the site's version (a digest of all its files) and the
// list of its files below; a new version installs beside the old one, takes
// its files whole, and the old cache goes once it is in charge. Requests for
// the site's files are answered from the cache, anything else from the
// network.
"use strict";

const VERSION = "@SITE_VERSION@";
const FILES = @SITE_FILES@;
const CACHE = `corvane-cockpit-${VERSION}`;

self.addEventListener("install", (ev) => {
  ev.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (ev) => {
  ev.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("corvane-cockpit-") && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (ev) => {
  if (ev.request.method !== "GET") return;
  const url = new URL(ev.request.url);
  if (url.origin !== self.location.origin) return;
  ev.respondWith(caches.open(CACHE).then(async (c) => {
    // The folder itself is its index page.
    const key = url.pathname.endsWith("/") ? new URL("index.html", url).href : url.href;
    const kept = await c.match(key, { ignoreSearch: true });
    return kept || fetch(ev.request);
  }));
});
