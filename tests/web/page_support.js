// What the page's tests share: checks that are counted, the native
// machine's sounds measured, a server for the page on 127.0.0.1, the
// canvas held against a native dump, and the browser.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const puppeteer = require("puppeteer-core");

const failures = [];
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
}

function readWav(file) {
  const b = fs.readFileSync(file);
  const rate = b.readUInt32LE(24);
  const samples = new Int16Array(b.readUInt32LE(40) / 2);
  for (let i = 0; i < samples.length; ++i) samples[i] = b.readInt16LE(44 + 2 * i);
  return { rate, samples };
}

// The stretches of sound, split by silences of 5 ms or more, with the pitch
// from their rising zero crossings (as the native sound tests measure).
function soundings(s, rate) {
  const out = [];
  const gap = Math.floor(rate / 200);
  let i = 0;
  while (i < s.length) {
    while (i < s.length && s[i] === 0) ++i;
    if (i === s.length) break;
    const start = i;
    let last = i, zeros = 0;
    const rising = [];
    for (; i < s.length && zeros < gap; ++i) {
      if (s[i] === 0) { ++zeros; continue; }
      zeros = 0;
      if (s[i] > 0 && s[last] < 0) rising.push(last + -s[last] / (s[i] - s[last]));
      last = i;
    }
    const hz = rising.length > 1 ? (rising.length - 1) * rate / (rising[rising.length - 1] - rising[0]) : 0;
    out.push({ startMs: start * 1000 / rate, ms: (last + 1 - start) * 1000 / rate, hz });
  }
  return out;
}

// The title tune: the first four soundings.
function tune(list) { return list.filter((n) => n.ms > 20).slice(0, 4); }

function serve(dir, extra) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".data": "application/octet-stream", ".png": "image/png", ".json": "application/json",
                  ".webmanifest": "application/manifest+json" };
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(req.url.split("?")[0]);
    const file = url.startsWith("/_native/") ? path.join(extra, path.basename(url))
                                             : path.join(dir, url === "/" ? "index.html" : path.normalize(url));
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
      res.end(body);
    });
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// True when the game's canvas shows exactly the native dump NAME.png.
async function shows(page, name) { return showsPicture(page, "/_native/" + name + ".png"); }

// True when the game's canvas, once the game has drawn, shows exactly the
// picture at src (a native dump, by address or as a data: URL).
async function showsPicture(page, src) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    if (!window.vornPage || !window.vornPage.firstShown) return false;
    // The game's picture (an OffscreenCanvas the page's canvas hands its drawing to).
    const picture = window.vornPage.picture;
    if (picture.width !== img.width || picture.height !== img.height) return false;
    const scratch = document.createElement("canvas");
    scratch.width = img.width;
    scratch.height = img.height;
    const c = scratch.getContext("2d");
    c.drawImage(img, 0, 0);
    const want = c.getImageData(0, 0, img.width, img.height).data;
    const got = picture.getContext("2d").getImageData(0, 0, img.width, img.height).data;
    for (let i = 0; i < want.length; ++i) if (want[i] !== got[i]) return false;
    return true;
  }, src);
}

async function until(page, name, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await shows(page, name)) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

// The browser the tests drive, with its own profile: headless Chromium
// (CHROMIUM may name it), or Firefox ESR over WebDriver BiDi when
// VORN_BROWSER is "firefox" (FIREFOX may name it); its sound is played to
// nothing and plays without a key first, as a player's would after one.
// A test runs in both: it keeps to puppeteer's calls that WebDriver BiDi
// has, and guards with isFirefox() what only Chromium's DevTools protocol
// measures (page.target().createCDPSession(), page.metrics(), tracing).
const browserName = process.env.VORN_BROWSER === "firefox" ? "firefox" : "chromium";
function isFirefox() { return browserName === "firefox"; }
// With VORN_NO_JSPI=1, Firefox is started without WebAssembly's suspending
// (JSPI), as a browser that lacks it: the page then loads the game's build
// that unwinds its stack at each wait. The build the page should load.
const withoutJspi = process.env.VORN_NO_JSPI === "1";
if (withoutJspi && !isFirefox()) throw new Error("only Firefox can be started without JSPI");
const expectedBuild = withoutJspi ? "vorn-asyncify" : "vorn";

function launch(profile) {
  if (isFirefox()) {
    return puppeteer.launch({
      browser: "firefox",
      protocol: "webDriverBiDi",
      executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
      headless: true,
      userDataDir: profile,
      // A machine without a sound device (CI) still has a running audio
      // clock: the mock context plays to nothing in real time.
      extraPrefsFirefox: {
        "media.cubeb.force_mock_context": true,
        "media.autoplay.default": 0,
        "media.autoplay.blocking_policy": 0,
        ...(withoutJspi ? { "javascript.options.wasm_js_promise_integration": false } : {}),
      },
    });
  }
  const args = ["--autoplay-policy=no-user-gesture-required", "--mute-audio"];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args,
  });
}

// A game directory at dir holding the delivered files of dataDir, as a
// player's first start has it.
function gameDirFrom(dataDir, dir) {
  fs.mkdirSync(dir, { recursive: true });
  for (const f of fs.readdirSync(dataDir)) {
    const from = path.join(dataDir, f);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(dir, f));
  }
}

// Every error the page throws or writes to its console goes into errors,
// after `who` where several pages are watched.
function watchErrors(page, errors, who = "") {
  page.on("pageerror", (e) => errors.push(`${who}page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") errors.push(`${who}console: ${m.text()}`); });
}

// How a page test ends: the page's errors told, and the process's status
// from the checks.
function finish(errors) {
  for (const e of errors) console.log(e);
  check(errors.length === 0, "no page errors");
  if (failures.length) {
    console.log(`${failures.length} checks failed`);
    process.exit(1);
  }
}

// Runs a page test's main; a failure outside the checks fails the test.
function runTest(main) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { check, failures, finish, runTest, gameDirFrom, watchErrors, readWav, soundings, tune, serve, shows, showsPicture, until, launch, browserName, isFirefox, expectedBuild };
