// What the page costs the machine, measured by hand (not a test: the figure
// depends on the machine): two headless browsers at once, one playing a
// game on the page, the other showing a blank page that puts a 640 × 480
// picture on its canvas every animation frame; each browser's CPU time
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

const blankPage = `<!doctype html><body style="margin:0;background:#000">
<canvas id="c" width="640" height="480"></canvas><script>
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
  const profiles = [0, 1].map(() => fs.mkdtempSync(path.join(os.tmpdir(), "vorn-cpu-")));
  const [gameBrowser, blankBrowser] = await Promise.all(profiles.map((p) => launch(p)));
  try {
    const game = await gameBrowser.newPage();
    await game.setViewport({ width: 1024, height: 800 });
    await game.goto(url, { waitUntil: "load" });
    await game.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
    const blank = await blankBrowser.newPage();
    await blank.setViewport({ width: 1024, height: 800 });
    await blank.setContent("<!doctype html><body style='background:#000'></body>");
    console.log(`${browserName}, ${rounds} rounds of ${roundMs / 1000} s`);

    // Idle on a screen that stands still, the sound question after the
    // first key, beside a page with nothing on it.
    await game.keyboard.press("Enter");
    await sleep(3000);
    const [idle, empty] = await over([gameBrowser, blankBrowser], 10000);
    console.log(`idle on the sound question, 10 s: the game's browser ${percent(idle.share)} of a core, ` +
                `an empty page's ${percent(empty.share)}`);
    listThreads("the game's browser", idle);
    await blank.setContent(blankPage);

    // The title page, then Space on the menu starts a game, which runs on
    // by itself for 41 s; its first 12 s warm it up.
    for (const [key, wait] of [["Enter", 3000], [" ", 4000], ["ArrowRight", 300], [" ", 12000]]) {
      await game.keyboard.press(key);
      await sleep(wait);
    }
    const games = [], blanks = [];
    for (let round = 0; round < rounds; ++round) {
      const [inGame, inBlank] = await over([gameBrowser, blankBrowser], roundMs);
      games.push(inGame.share);
      blanks.push(inBlank.share);
      console.log(`round ${round + 1}: the game's browser ${percent(inGame.share)} of a core, ` +
                  `the blank canvas page's ${percent(inBlank.share)}`);
      if (round === rounds - 1) {
        listThreads("the game's browser", inGame);
        listThreads("the blank canvas page's", inBlank);
      }
    }
    if (shot) await game.screenshot({ path: shot });
    console.log(`median over ${rounds} rounds: the game's browser ${percent(median(games))} of a core, ` +
                `the blank canvas page's ${percent(median(blanks))}`);
  } finally {
    await Promise.all([gameBrowser.close(), blankBrowser.close()]);
    server.close();
    for (const p of profiles) fs.rmSync(p, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
