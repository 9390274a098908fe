// Key to canvas on the page, in headless Chromium served from 127.0.0.1:
// each press is timed from the key event's own timestamp to the animation
// frame that carries its answer on the canvas, over presses at many gaps (so
// that they fall in every phase of the game's waits and of the display's
// frames), on the processor question and in a game of each processor class; and a
// screen that stands still puts nothing on the canvas.
//
// A put made inside an animation frame callback, or in the promise jobs
// that the callback leaves (a game woken from its sleep by the frame), is in
// that frame: the browser draws the frame after them. One made elsewhere
// waits for the next frame, so it is shown from the start of the next
// animation frame callback.
//
// node frames_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR
// (NODE_PATH must reach puppeteer-core; CHROMIUM may name the browser.)
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { check, serve, launch, finish, runTest } = require("./page_support");

const [webDir, , , workDir] = process.argv.slice(2);
if (!workDir) {
  console.error("usage: node frames_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR");
  process.exit(2);
}

const frameMs = 1000 / 60;
// Gaps between presses, in milliseconds: none a multiple of another, so
// that the presses land all over the game's waits and the display's frames.
const gaps = [37, 113, 59, 211, 83, 149, 47, 173, 67, 241, 97, 131];
const presses = 48;

// Watches the canvas from the page's first script on: every put with its
// time, when the frame that shows it starts, and a look at the part of the
// picture where a key's answer shows; every key's event timestamp.
function watchCanvas() {
  const watch = { puts: [], keys: [], region: null };
  window.vornWatch = watch;
  // The animation frame whose callbacks (and their promise jobs) run now:
  // its timestamp, or 0. The next task comes after the frame is drawn.
  let inFrame = 0;
  let waiting = [];
  const raf = window.requestAnimationFrame.bind(window);
  const nextFrame = () => raf(() => {
    const t = performance.now();
    for (const put of waiting) put.shownAt = t;
    waiting = [];
  });
  const frameEnds = new MessageChannel();
  frameEnds.port1.onmessage = () => { inFrame = 0; };
  window.requestAnimationFrame = (callback) => raf((t) => {
    if (!inFrame) frameEnds.port2.postMessage(0);
    inFrame = t;
    callback(t);
  });
  const look = (image) => {
    const r = watch.region || { x: 0, y: 0, w: image.width, h: image.height };
    const d = image.data;
    let h = 0;
    for (let y = r.y; y < r.y + r.h; ++y) {
      for (let x = r.x; x < r.x + r.w; ++x) {
        const i = (y * image.width + x) * 4;
        h = (Math.imul(h, 31) + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) | 0;
      }
    }
    return h;
  };
  // The page puts on an OffscreenCanvas where the browser has one.
  for (const kind of [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D]) {
    if (!kind) continue;
    const put = kind.prototype.putImageData;
    kind.prototype.putImageData = function (...args) {
      const t = performance.now();
      put.apply(this, args);
      const record = { at: t, frame: inFrame, shownAt: inFrame ? t : 0, look: look(args[0]) };
      watch.puts.push(record);
      if (!inFrame) {
        if (!waiting.length) nextFrame();
        waiting.push(record);
      }
    };
  }
  window.addEventListener("keydown", (e) => watch.keys.push(e.timeStamp), true);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// Presses the keys in turn at the gaps and times each one's answer: the
// first put after it in which the region differs from what was shown
// before it, held against the bound at the median and at worst.
async function timed(page, where, keys, region, bound) {
  await page.evaluate((region) => Object.assign(window.vornWatch, { region, keys: [], puts: [] }), region);
  await sleep(300);
  for (let i = 0; i < presses; ++i) {
    await page.keyboard.press(keys[i % keys.length]);
    await sleep(gaps[i % gaps.length]);
  }
  await sleep(300);
  const watch = await page.evaluate(() => window.vornWatch);
  const latencies = [];
  let unanswered = 0;
  watch.keys.forEach((key, i) => {
    const next = i + 1 < watch.keys.length ? watch.keys[i + 1] : Infinity;
    const shown = watch.puts.filter((p) => p.at < key);
    const was = shown.length ? shown[shown.length - 1].look : null;
    const answer = watch.puts.find((p) => p.at >= key && p.at < next && p.look !== was && p.shownAt > 0);
    if (answer) latencies.push(answer.shownAt - key);
    else ++unanswered;
  });
  latencies.sort((a, b) => a - b);
  const median = percentile(latencies, 0.5), worst = latencies[latencies.length - 1];
  console.log(`key to canvas ${where}, ${latencies.length} presses: median ${median.toFixed(1)} ms, ` +
              `90th percentile ${percentile(latencies, 0.9).toFixed(1)} ms, best ${latencies[0].toFixed(1)} ms, ` +
              `worst ${worst.toFixed(1)} ms`);
  check(watch.keys.length === presses && unanswered === 0,
        `every press ${where} is answered on the canvas (${unanswered} not)`);
  // The canvas changes in animation frames only, once a frame at most.
  const frames = new Set(watch.puts.map((p) => p.frame));
  check(watch.puts.every((p) => p.frame) && frames.size === watch.puts.length,
        `${where}, every put on the canvas is made in an animation frame, one a frame at most`);
  check(median <= bound.median, `key to canvas ${where} within ${bound.median.toFixed(1)} ms at the median`);
  check(worst <= bound.worst, `key to canvas ${where} within ${bound.worst.toFixed(1)} ms at worst`);
}

// A display frame at the median and two at worst, with room for a loaded
// machine: a little at the median, a frame more at worst.
const inAFrame = { median: frameMs + 4, worst: 3 * frameMs };
// The slow class reads its key only at the end of its 14 ms span, so the
// answer comes up to a span later: half a frame more at the median.
const slowClass = { median: 1.5 * frameMs, worst: 3 * frameMs };

// From the processor question (Up or Down picks the class) to a game: the
// sound question, the title page, and the menu's middle box.
async function startGame(page, classKey) {
  for (const [key, wait] of [[classKey, 300], ["Enter", 500], ["Enter", 3000], [" ", 4000], ["ArrowRight", 300],
                             [" ", 1500]]) {
    await page.keyboard.press(key);
    await sleep(wait);
  }
}

async function main() {
  fs.mkdirSync(workDir, { recursive: true });
  const server = await serve(webDir, workDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorn-frames-"));
  const browser = await launch(profile);
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on("pageerror", (e) => errors.push("page error: " + e.message));
    await page.setViewport({ width: 1024, height: 800 });
    await page.evaluateOnNewDocument(watchCanvas);
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
    await sleep(1000);

    // The processor question stands still: nothing is drawn.
    const before = await page.evaluate(() => window.vornWatch.puts.length);
    await sleep(1000);
    const still = (await page.evaluate(() => window.vornWatch.puts.length)) - before;
    check(still === 0, `a screen that stands still puts nothing on the canvas in 1 s (${still} puts)`);

    // Up and Down in turn, each moving the choice.
    await timed(page, "on the processor question", ["ArrowUp", "ArrowDown"], null, inAFrame);

    // A game of each class; the arrow moves down and up the lanes.
    const arrow = { x: 592, y: 0, w: 48, h: 168 };
    await startGame(page, "ArrowUp");
    await timed(page, "in a game of the slow class", ["ArrowDown", "ArrowUp"], arrow, slowClass);
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
    await sleep(500);
    await startGame(page, "ArrowDown");
    await timed(page, "in a game of the fast class", ["ArrowDown", "ArrowUp"], arrow, inAFrame);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  finish(errors);
}

runTest(main);
