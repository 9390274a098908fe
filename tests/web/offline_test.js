// The page offline and installable, served from 127.0.0.1 by the server
// ./dev web runs (Python's, which answers a request for a file the browser
// holds by its date): the manifest names the game, its icons load (and
// Chromium finds the page installable); after one visit the page loads and
// plays with the server stopped; a new build served takes over on the next
// load, wholly; a server caught halfway through a new build leaves the build
// kept before; a game under way is not cut short by a new build, which comes
// with the next load; and a new build whose files bear the old one's dates
// still arrives whole.
//
// node offline_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR
// (NODE_PATH must reach puppeteer-core; CHROMIUM may name the browser.)
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync, spawn } = require("child_process");
const { check, launch, finish, runTest, gameDirFrom, showsPicture } = require("./page_support");

const [webDir, vornRun, dataDir, workDir] = process.argv.slice(2);
if (!workDir) {
  console.error("usage: node offline_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR");
  process.exit(2);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The first screen and the one after a key, as the native machine draws them.
function nativeRun() {
  const out = path.join(workDir, "native");
  const game = path.join(workDir, "game");
  fs.mkdirSync(out, { recursive: true });
  gameDirFrom(dataDir, game);
  fs.writeFileSync(path.join(workDir, "script"), "idle\ndump title\nkey Up\nidle\ndump up\n");
  execFileSync(vornRun, ["--dir", game, "--script", path.join(workDir, "script"), "--out", out, "--max-time", "60"]);
  return out;
}

// The worker's name for the files of a build: the SHA-256 of their SHA-256s,
// one a line, in the worker's order.
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");
function keptFiles(dir) {
  return JSON.parse(/^const files = (\[.*\]);$/m.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[1]);
}
function buildName(dir) {
  return sha256(keptFiles(dir).map((f) => sha256(fs.readFileSync(path.join(dir, f)))).join("\n"));
}
function workerBuild(dir) {
  return /^const build = "([0-9a-f]*)";$/m.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[1];
}

// Copies the files of FROM's build to TO with their dates.
function copyBuild(from, to) {
  fs.cpSync(from, to, { recursive: true, preserveTimestamps: true });
}
function sameDate(from, to) {
  const { atime, mtime } = fs.statSync(from);
  fs.utimesSync(to, atime, mtime);
}

// Another build of the page: FROM's files with MARK in the page and in the
// game's scripts (of either build), and a worker named for them, all dated 10 s after FROM's worker, as a later
// copy to the server is.
const gameScripts = ["vorn.js", "vorn-asyncify.js"];
function markedBuild(from, to, mark) {
  copyBuild(from, to);
  const index = path.join(to, "index.html");
  fs.writeFileSync(index, fs.readFileSync(index, "utf8")
    .replace(/<meta name="vorn-build"[^>]*>\n|(?=<title>)/, `<meta name="vorn-build" content="${mark}">\n`));
  for (const script of gameScripts) {
    fs.writeFileSync(path.join(to, script),
                     fs.readFileSync(path.join(from, script), "utf8") + `\nwindow.vornBuildMark = "${mark}";\n`);
  }
  const worker = path.join(to, "sw.js");
  fs.writeFileSync(worker, fs.readFileSync(worker, "utf8").replace(/^const build = ".*";$/m,
                                                                     `const build = "${buildName(to)}";`));
  const later = new Date(fs.statSync(path.join(from, "sw.js")).mtimeMs + 10000);
  for (const f of [...keptFiles(to), "sw.js"]) fs.utimesSync(path.join(to, f), later, later);
  return to;
}

// The static server of ./dev web for DIR on 127.0.0.1 (PORT 0: any free one).
function startServer(dir, port) {
  const server = spawn("python3", ["-u", "-m", "http.server", String(port), "--bind", "127.0.0.1", "--directory", dir],
                       { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((done, fail) => {
    let said = "";
    server.stdout.on("data", (d) => {
      said += d;
      const serving = / port (\d+)/.exec(said);
      if (serving) done({ port: Number(serving[1]), stop: () => new Promise((r) => { server.on("exit", r); server.kill(); }) });
    });
    server.on("exit", (status) => fail(new Error(`the server ended (${status}): ${said}`)));
  });
}

// The site served is whichever build the link points to, changed at once.
function pointAt(link, dir) {
  fs.symlinkSync(dir, link + ".new");
  fs.renameSync(link + ".new", link);
}

// True when the canvas shows exactly the native dump FILE.
async function showsDump(page, file, ms) {
  const url = "data:image/png;base64," + fs.readFileSync(file).toString("base64");
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const same = await showsPicture(page, url).catch(() => false);
    if (same) return true;
    await sleep(50);
  }
  return false;
}

// The build the page was loaded from, once its first screen shows: the mark
// in its page and in its vorn.js ("" for the build as made), waited for
// through the page's own reloads.
async function loadedBuild(page, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const got = await page.evaluate(() => {
      if (!window.vornPage || !window.vornPage.firstShown || document.readyState !== "complete") return null;
      const meta = document.querySelector('meta[name="vorn-build"]');
      return { page: meta ? meta.content : "", script: window.vornBuildMark || "" };
    }).catch(() => null);
    if (got) return got;
    await sleep(100);
  }
  return null;
}

// Each cache the page's origin holds, with the SHA-256 of each file in it.
function cached(page) {
  return page.evaluate(async () => {
    const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, "0")).join("");
    const out = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      out[name] = {};
      for (const request of await cache.keys()) {
        const file = new URL(request.url).pathname.slice(1);
        out[name][file] = hex(await crypto.subtle.digest("SHA-256", await (await cache.match(request)).arrayBuffer()));
      }
    }
    return out;
  });
}
// True when the origin holds one cache, DIR's build, with exactly its files.
async function keepsWhole(page, dir) {
  const got = await cached(page);
  const want = {};
  for (const f of keptFiles(dir)) want[f] = sha256(fs.readFileSync(path.join(dir, f)));
  const ok = JSON.stringify(Object.keys(got)) === JSON.stringify(["vorn-" + workerBuild(dir)]) &&
             JSON.stringify(Object.entries(got["vorn-" + workerBuild(dir)]).sort()) ===
             JSON.stringify(Object.entries(want).sort());
  if (!ok) console.log("  caches: " + JSON.stringify(got));
  return ok;
}

// Asks the browser to look for a new worker now; the state the new one ends
// in ("activated" or "redundant"; another after 15 s), or "none" when the
// served worker is the one at work.
function newWorkerEnds(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    let worker = registration.installing || registration.waiting;
    if (!worker) {
      await registration.update().catch(() => {});
      worker = registration.installing || registration.waiting;
    }
    if (!worker) return "none";
    return new Promise((done) => {
      const look = () => { if (worker.state === "activated" || worker.state === "redundant") done(worker.state); };
      worker.addEventListener("statechange", look);
      look();
      setTimeout(() => done(worker.state), 15000);
    });
  });
}

async function main() {
  fs.rmSync(workDir, { recursive: true, force: true });
  fs.mkdirSync(workDir, { recursive: true });
  const native = nativeRun();
  const title = path.join(native, "title.png"), up = path.join(native, "up.png");

  const a = path.join(workDir, "a");
  copyBuild(webDir, a);
  const files = keptFiles(a);
  check(["index.html", "vorn.js", "vorn.wasm", "vorn-asyncify.js", "vorn-asyncify.wasm", "vorn-data.js", "vorn.data",
         "vorn.webmanifest"].every((f) => files.includes(f)) &&
        files.every((f) => fs.existsSync(path.join(a, f))), "the worker keeps the page's files, both builds', and they are there");
  check(workerBuild(a) === buildName(a), "the worker is named for the contents of the build's files");
  const b = markedBuild(a, path.join(workDir, "b"), "B");
  const c = markedBuild(b, path.join(workDir, "c"), "C");
  // C halfway to the server: its page and worker, and B's game scripts.
  const half = path.join(workDir, "c-half");
  copyBuild(c, half);
  for (const script of gameScripts) {
    fs.copyFileSync(path.join(b, script), path.join(half, script));
    sameDate(path.join(b, script), path.join(half, script));
  }

  const site = path.join(workDir, "site");
  pointAt(site, a);
  let server = await startServer(site, 0);
  const port = server.port;
  const url = `http://127.0.0.1:${port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorn-offline-"));
  const browser = await launch(profile);
  const chromium = !(await browser.version()).toLowerCase().includes("firefox");
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on("pageerror", (e) => errors.push("page error: " + e.message));
    // The page's own warnings (a worker the browser refused) and every error.
    page.on("console", (m) => {
      if (m.type() === "error" || (m.type() === "warn" && m.text().startsWith("vorn:"))) errors.push("console: " + m.text());
    });
    await page.setViewport({ width: 1024, height: 800 });

    // The first visit, from the network: the worker keeps the build and takes the page.
    await page.goto(url, { waitUntil: "load" });
    check(await showsDump(page, title, 5000), "the first visit shows the first screen");
    const firstShown = () => page.evaluate(() => window.vornPage.firstShown.toFixed(0));
    console.log(`first screen ${await firstShown()} ms after the page began to load, from the server`);
    const controlled = await page.evaluate(async () => {
      const end = Date.now() + 10000;
      while (!navigator.serviceWorker.controller && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      return !!navigator.serviceWorker.controller;
    });
    check(controlled, "the service worker takes the first visit's page");
    check(await keepsWhole(page, a), "the worker keeps every file of the build, as served");

    // The manifest, as the browser reads it.
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const response = await fetch(link.href);
      const data = await response.json();
      const icons = [];
      for (const icon of data.icons || []) {
        const img = new Image();
        img.src = new URL(icon.src, link.href).href;
        const loaded = await img.decode().then(() => true, () => false);
        icons.push({ sizes: icon.sizes, type: icon.type, loaded, size: `${img.naturalWidth}x${img.naturalHeight}` });
      }
      return { type: response.headers.get("Content-Type"), data, icons,
               start: new URL(data.start_url, link.href).href };
    });
    const m = manifest.data;
    check(manifest.type === "application/manifest+json", "the manifest is served as one");
    check(m.name === "vorn" && m.short_name === "vorn" && m.display === "standalone" &&
          m.orientation === "landscape" && m.background_color === "#000000" && manifest.start === url,
          "the manifest names vorn, standalone, landscape, on black, starting at the page");
    check(manifest.icons.length > 0 && manifest.icons.every((i) => i.loaded && i.size === i.sizes && i.type === "image/png"),
          `every icon of the manifest loads at its size (${manifest.icons.map((i) => i.size).join(", ")})`);
    check(manifest.icons.some((i) => parseInt(i.sizes, 10) >= 144), "an icon large enough for installing (144 px or more)");
    if (chromium) {
      // Only Chromium tells what it makes of a manifest and whether it would install the page.
      const cdp = await page.createCDPSession();
      const parsed = await cdp.send("Page.getAppManifest");
      check(parsed.errors.length === 0, "Chromium reads the manifest without errors " + JSON.stringify(parsed.errors));
      const installable = await cdp.send("Page.getInstallabilityErrors");
      check(installable.installabilityErrors.length === 0,
            "Chromium finds the page installable " + JSON.stringify(installable.installabilityErrors));
      await cdp.detach();
    }

    // The network off: nothing answers at the page's address.
    await server.stop();
    await page.reload({ waitUntil: "load" });
    check(await showsDump(page, title, 5000), "with the server stopped, a reload shows the first screen");
    console.log(`first screen ${await firstShown()} ms after the page began to load, with the server stopped`);
    await page.keyboard.press("ArrowUp");
    check(await showsDump(page, up, 3000), "and a key works");

    // A new build on the server: the next load is wholly the new one.
    server = await startServer(site, port);
    pointAt(site, b);
    await page.reload({ waitUntil: "load" });
    const onB = await loadedBuild(page, 1000);
    console.log(`the load after the new build came: page ${JSON.stringify(onB)}`);
    const settled = async (mark, ms) => {
      const end = Date.now() + ms;
      let got = null;
      while (Date.now() < end) {
        got = await loadedBuild(page, end - Date.now());
        if (got && got.page === mark && got.script === mark) return got;
        await sleep(200);
      }
      console.log(`  loaded: ${JSON.stringify(got)}`);
      return null;
    };
    check(!!(await settled("B", 15000)), "the page reloads into the new build, its page and its script");
    check(await showsDump(page, title, 5000), "the new build plays");
    check(await keepsWhole(page, b), "only the new build is kept, every file of it");

    // A server caught halfway: the half-made build never takes over.
    pointAt(site, half);
    await page.reload({ waitUntil: "load" });
    check((await newWorkerEnds(page)) === "redundant", "a half-served build is refused");
    const kept = await loadedBuild(page, 5000);
    check(!!kept && kept.page === "B" && kept.script === "B", "the page stays on the build kept before");
    check(await keepsWhole(page, b), "which is kept whole, alone");

    // A game under way: the new build waits for the next load.
    pointAt(site, c);
    await page.keyboard.press("ArrowUp");
    check(await showsDump(page, up, 3000), "a key played");
    check((await newWorkerEnds(page)) === "activated", "the whole new build takes over");
    await sleep(500);
    const during = await loadedBuild(page, 1000);
    check(!!during && during.page === "B" && (await showsDump(page, up, 1000)), "the game under way goes on");
    check((await page.evaluate(() => document.getElementById("line").textContent)) ===
          "Una nuova versione di vorn è pronta: arriva col prossimo caricamento della pagina.",
          "the line says the new version comes with the next load");
    await page.reload({ waitUntil: "load" });
    check(!!(await settled("C", 10000)), "the next load is the new build");
    check(await keepsWhole(page, c), "kept alone and whole");

    // A new build whose files bear the dates of the ones the browser holds
    // (copied in the same second, or kept by the copy): the server says they
    // are unchanged, yet the new build arrives whole.
    const d = markedBuild(c, path.join(workDir, "d"), "D");
    for (const f of keptFiles(c)) sameDate(path.join(c, f), path.join(d, f));
    pointAt(site, d);
    await page.reload({ waitUntil: "load" });
    check(!!(await settled("D", 15000)), "a build dated as the old one still arrives, its page and its script");
    check(await keepsWhole(page, d), "kept alone and whole, none of the old files in it");

    const shot = process.env.VORN_PAGE_SCREENSHOT;
    if (shot) await page.screenshot({ path: shot });
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  finish(errors);
}

runTest(main);
