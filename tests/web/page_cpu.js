// What the page costs the machine, measured by hand (not a test: the figure
// depends on the machine): three headless browsers at once, one playing a
// game on the page, the others showing a blank page that puts a 640 × 480
// picture on its canvas every animation frame, one at the canvas's own size
// and one shown as large as the game's picture is; each browser's CPU time
// (all its processes, from /proc) over the same spans, in rounds, the game
// warmed up first (the browser compiles the game's hot code anew in its
// first seconds); and before that the game's browser idle on the sound
// question, the screen after the first key, beside an empty page.
//
// node page_cpu.js WEB_DIR [ROUNDS] [SHOT.png]
// (NODE_PATH must reach puppeteer-core; CHROMIUM may name the browser, and
// VORN_BROWSER=firefox takes Firefox ESR. THREADS=1 also lists each
// thread's share of the last round.)
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve, launch, browserName } = require("./page_support");

const [webDir, roundsArg, shot] = process.argv.slice(2);
if (!webDir) {
  console.error("usage: node page_cpu.js WEB_DIR [ROUNDS] [SHOT.png]");
  process.exit(2);
}
const rounds = Number(roundsArg || 3);
const roundMs = 8000;
const ticksPerSecond = 100;  // USER_HZ, as /proc/PID/stat counts

// The blank page, its canvas shown at style.
const blankPage = (style) => `<!doctype html><body style="margin:0;background:#000">
<canvas id="c" width="640" height="480" style="${style}"></canvas><script>
const c = document.getElementById("c").getContext("2d");
const image = c.createImageData(640, 480);
let n = 0;
function frame() {
  image.data[(n++ % (640 * 480)) * 4 + 3] = 255;
  c.putImageData(image, 0, 0);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body>`;

// The CPU seconds of each thread of a process and all its descendants, by
// "process kind[pid] thread name".
function threadCpu(root) {
  const children = new Map();
  const kinds = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
      const type = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${name}/cmdline`, "utf8"));
      kinds.set(Number(name), type ? type[1] : "main");
    } catch (error) {
      // The process ended meanwhile.
    }
  }
  const cpu = new Map();
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    todo.push(...(children.get(pid) || []));
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch (error) {
      continue;
    }
    for (const task of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, "utf8");
        const thread = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const key = `${kinds.get(pid)}[${pid}] ${thread}`;
        cpu.set(key, (cpu.get(key) || 0) + (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      } catch (error) {
        // The thread ended meanwhile.
      }
    }
  }
  return cpu;
}
const total = (cpu) => [...cpu.values()].reduce((a, b) => a + b, 0);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percent = (x) => `${(x * 100).toFixed(1)}%`;

// Each browser's share of a core over the same ms, and its threads'.
async function over(browsers, ms) {
  const before = browsers.map((b) => threadCpu(b.process().pid));
  await sleep(ms);
  return browsers.map((b, i) => {
    const after = threadCpu(b.process().pid);
    const threads = [...after].map(([k, v]) => [k, (v - (before[i].get(k) || 0)) / (ms / 1000)]);
    return { share: (total(after) - total(before[i])) / (ms / 1000), threads };
  });
}
function listThreads(name, measured) {
  if (!process.env.THREADS) return;
  console.log(`  ${name}:`);
  for (const [k, v] of measured.threads.sort((a, b) => b[1] - a[1]).filter(([, v]) => v >= 0.003))
    console.log(`    ${percent(v).padStart(6)}  ${k}`);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const server = await serve(webDir, webDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profiles = [0, 1, 2].map(() => fs.mkdtempSync(path.join(os.tmpdir(), "vorn-cpu-")));
  const browsers = await Promise.all(profiles.map((p) => launch(p)));
  const [gameBrowser, blankBrowser, largeBrowser] = browsers;
  try {
    const game = await gameBrowser.newPage();
    await game.setViewport({ width: 1024, height: 800 });
    await game.goto(url, { waitUntil: "load" });
    await game.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
    const [blank, large] = await Promise.all([blankBrowser, largeBrowser].map((b) => b.newPage()));
    for (const page of [blank, large]) {
      await page.setViewport({ width: 1024, height: 800 });
      await page.setContent("<!doctype html><body style='background:#000'></body>");
    }
    console.log(`${browserName}, ${rounds} rounds of ${roundMs / 1000} s, in shares of a core`);

    // Idle on a screen that stands still, the sound question after the
    // first key, beside a page with nothing on it.
    await game.keyboard.press("Enter");
    await sleep(3000);
    const [idle, empty] = await over([gameBrowser, blankBrowser], 10000);
    console.log(`idle on the sound question, 10 s: the game's browser ${percent(idle.share)} of a core, ` +
                `an empty page's ${percent(empty.share)}`);
    listThreads("the game's browser", idle);
    const shown = await game.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return { width: Math.round(r.width), height: Math.round(r.height) };
    });
    await blank.setContent(blankPage(""));
    await large.setContent(blankPage(`display:block;width:${shown.width}px;height:${shown.height}px;image-rendering:pixelated`));

    // The title page, then Space on the menu starts a game, which runs on
    // by itself for 41 s; its first 12 s warm it up.
    for (const [key, wait] of [["Enter", 3000], [" ", 4000], ["ArrowRight", 300], [" ", 12000]]) {
      await game.keyboard.press(key);
      await sleep(wait);
    }
    const names = ["the game's browser", "the blank canvas page's", `the same shown at ${shown.width} × ${shown.height}`];
    const shares = names.map(() => []);
    const told = (values) => values.map((v, i) => `${names[i]} ${percent(v)}`).join(", ");
    for (let round = 0; round < rounds; ++round) {
      const measured = await over(browsers, roundMs);
      measured.forEach((m, i) => shares[i].push(m.share));
      console.log(`round ${round + 1}: ${told(measured.map((m) => m.share))}`);
      if (round === rounds - 1) measured.forEach((m, i) => listThreads(names[i], m));
    }
    if (shot) await game.screenshot({ path: shot });
    console.log(`median over ${rounds} rounds: ${told(shares.map(median))}`);
  } finally {
    await Promise.all(browsers.map((b) => b.close()));
    server.close();
    for (const p of profiles) fs.rmSync(p, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
