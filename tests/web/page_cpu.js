// What the page costs the machine, measured by hand (not a test: the figure
// depends on the machine): two headless Chromiums at once, one playing a
// game on the page, the other showing a blank page that puts a 640 × 480
// picture on its canvas every animation frame; each browser's CPU time
// (all its processes, from /proc) over the same span; and before that the
// game's browser idle on its first question beside an empty page.
//
// node page_cpu.js WEB_DIR [SECONDS] [SHOT.png]
// (NODE_PATH must reach puppeteer-core; CHROMIUM may name the browser.)
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve, launch } = require("./page_support");

const [webDir, secondsArg, shot] = process.argv.slice(2);
if (!webDir) {
  console.error("usage: node page_cpu.js WEB_DIR [SECONDS] [SHOT.png]");
  process.exit(2);
}
const seconds = Number(secondsArg || 20);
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

// The CPU seconds of a process and all its descendants.
function treeCpu(root) {
  const children = new Map();
  const cpu = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
    } catch (error) {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
    cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
  }
  let total = 0;
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    total += cpu.get(pid) || 0;
    todo.push(...(children.get(pid) || []));
  }
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function over(browsers, ms) {
  const before = browsers.map((b) => treeCpu(b.process().pid));
  await sleep(ms);
  return browsers.map((b, i) => (treeCpu(b.process().pid) - before[i]) / (ms / 1000));
}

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

    // Idle on a screen that stands still, the processor question, beside
    // a page with nothing on it.
    await sleep(1000);
    const [idleCpu, emptyCpu] = await over([gameBrowser, blankBrowser], 10000);
    console.log(`idle on the processor question, 10 s: the game's browser ${(idleCpu * 100).toFixed(1)}% of a core, ` +
                `an empty page's ${(emptyCpu * 100).toFixed(1)}%`);
    await blank.setContent(blankPage);

    // The processor and sound questions, the title page, then Space on
    // the menu starts a game, which runs on by itself for 41 s.
    for (const [key, wait] of [["Enter", 500], ["Enter", 3000], ["Space", 4000], ["ArrowRight", 300], ["Space", 1500]]) {
      await game.keyboard.press(key);
      await sleep(wait);
    }
    const [gameCpu, blankCpu] = await over([gameBrowser, blankBrowser], seconds * 1000);
    if (shot) await game.screenshot({ path: shot });
    console.log(`over the same ${seconds} s: the game's browser ${(gameCpu * 100).toFixed(1)}% of a core, ` +
                `the blank canvas page's ${(blankCpu * 100).toFixed(1)}%`);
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
