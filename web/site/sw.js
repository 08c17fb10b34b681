// Keeps the site's files of one build, so a returning player starts with no network at all.
// Each build has its own cache, named by its build id: a newer build (a newer sw.js, which the
// server never lets the browser cache) fills its own cache and removes the older ones.
const BUILD = "@BUILD_ID@";
const CACHE = "vexbolt-site-" + BUILD;
const FILES = ["./", "app.js?b=" + BUILD, "gl.js?b=" + BUILD, "manifest.webmanifest", "icon.png",
               "b-" + BUILD + "/vexbolt.js", "b-" + BUILD + "/vexbolt.wasm", "b-" + BUILD + "/vexbolt.data"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("vexbolt-site-") && n !== CACHE)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The site's own files: the network first for the page (a newer build shows at once when the
// server is there), the cache first for the build's files (their names never change content).
// Everything else (the game server's API, packages) goes to the network untouched.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const rest = url.pathname.slice(scope.pathname.length);
  if (rest.startsWith("b-")) {
    event.respondWith(caches.match(request).then((hit) => hit || fetch(request)));
  } else if (rest === "" || rest === "index.html") {
    event.respondWith(fetch(request).catch(() => caches.match("./", {ignoreSearch: true})));
  } else {
    event.respondWith(fetch(request).catch(() => caches.match(request)));
  }
});
