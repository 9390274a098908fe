// The page's service worker, served beside the page (not written into it).
// It keeps one build of the page, every file of it, in a cache named by the
// build, and serves each load wholly from it: after one visit the game starts
// with the network off. A new build is fetched whole, checked against its
// name, and only then takes over; a page that has not started playing reloads
// into it, and the old build's cache goes.
//
// The build writes in the build's name (a SHA-256 of the files' own SHA-256s,
// in this order, one a line) and the list of its files.
"use strict";

const build = "@BUILD@";
const files = @FILES@;
const cacheName = "vorn-" + build;

async function sha256(bytes) {
  const sum = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(sum, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The build's files as the server has them, or null when their sum is not
// this build's name: a server caught halfway through a new build gives files
// of two builds, and the build kept before stays.
async function fetchBuild(cache) {
  const fetched = await Promise.all(files.map(async (name) => {
    const response = await fetch(name, { cache });
    if (!response.ok) throw new Error(`${name}: the server answered ${response.status}`);
    return { name, response, body: await response.arrayBuffer() };
  }));
  const sums = await Promise.all(fetched.map((file) => sha256(file.body)));
  const whole = await sha256(new TextEncoder().encode(sums.join("\n")));
  return whole === build ? fetched : null;
}

async function keepBuild() {
  await caches.delete(cacheName);  // what an install cut short left
  // What the browser's HTTP cache holds, if the server says it is still
  // current (a first visit has just fetched it all), else all of it anew: a
  // server's dates may not tell two files of one second apart.
  const fetched = (await fetchBuild("no-cache")) || (await fetchBuild("reload"));
  if (!fetched) throw new Error(`the server's files are not all of build ${build}`);
  const cache = await caches.open(cacheName);
  try {
    for (const file of fetched) {
      await cache.put(file.name, new Response(file.body, { status: 200, headers: file.response.headers }));
    }
  } catch (error) {
    await caches.delete(cacheName);
    throw error;
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil(keepBuild().then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("vorn-") && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The build's files come from the cache; anything else from the network.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === "") name = "index.html";
  if (!files.includes(name)) return;
  event.respondWith((async () => {
    const kept = await caches.match(name, { cacheName });
    return kept || fetch(request);
  })());
});
