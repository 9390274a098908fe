// The page on a phone, emulated (touch only, three screen pixels to the
// page's): in portrait and in landscape the picture takes the screen's
// share a player expects and shows the game's picture where the page says
// it stands, the keys stand beside or below it within reach, integer
// scaling puts whole screen pixels under the game's, and the picture moves
// above the phone's own keyboard. The page's settings are kept across a
// reload (and in a browser that refuses to keep them, still act for the
// visit): mute silences the page's audio, the volume follows the window's
// steps, skipping the start-up questions starts on the title page, the
// pause while hidden can be turned off, and keys typed in the panel are not
// the game's. A gamepad's buttons reach the game.
//
// node phone_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR
// (NODE_PATH must reach puppeteer-core; CHROMIUM may name the browser.)
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const { check, serve, shows, until, launch, finish, runTest, gameDirFrom, watchErrors } = require("./page_support");

const [webDir, vornRun, dataDir, workDir] = process.argv.slice(2);
if (!workDir) {
  console.error("usage: node phone_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR");
  process.exit(2);
}

// What the desktop build shows: the processor choice, with the slow class
// chosen, the sound choice, and the title page that follows them.
function nativeRun() {
  fs.rmSync(workDir, { recursive: true, force: true });
  const out = path.join(workDir, "native");
  const game = path.join(workDir, "game");
  fs.mkdirSync(out, { recursive: true });
  gameDirFrom(dataDir, game);
  const script = path.join(workDir, "script");
  fs.writeFileSync(script, "idle\ndump title\nkey Up\nidle\ndump up\nkey Enter\nidle\ndump sound\n" +
                           "key Enter\nidle\ndump title_page\n");
  execFileSync(vornRun, ["--dir", game, "--script", script, "--out", out, "--max-time", "60"]);
  return out;
}

const phones = [
  { name: "portrait", width: 390, height: 844 },
  { name: "landscape", width: 844, height: 390 },
];
const ratio = 3;

async function phonePage(browser, phone, errors) {
  const page = await browser.newPage();
  watchErrors(page, errors, `${phone.name}: `);
  await page.setViewport({ width: phone.width, height: phone.height, hasTouch: true, isMobile: true,
                           isLandscape: phone.width > phone.height,
                           deviceScaleFactor: ratio });
  return page;
}

async function started(page) {
  await page.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
  // A first touch brings the keys where the browser does not say the screen is one.
  await page.touchscreen.tap(2, 2);
}

// Where the picture, the keys and the view stand, in the page's pixels.
function layout(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
    const canvas = document.getElementById("canvas");
    const keys = {};
    for (const b of document.querySelectorAll("#keys button")) keys[b.dataset.key || b.id] = box(b);
    const picture = window.vornPage.picture;
    return { view: { w: innerWidth, h: innerHeight }, picture: box(canvas), keys, game: { w: picture.width, h: picture.height } };
  });
}

// The share of the screenshot's pixels within the picture's box that show
// the game's own pixel there: the picture is where the page says, whole,
// and nothing covers it.
async function pictureShown(page, shot, picture) {
  return page.evaluate(async (png, p, ratio) => {
    const img = new Image();
    img.src = "data:image/png;base64," + png;
    await img.decode();
    const scratch = document.createElement("canvas");
    scratch.width = img.width;
    scratch.height = img.height;
    const c = scratch.getContext("2d");
    c.drawImage(img, 0, 0);
    const picture = window.vornPage.picture;
    const game = picture.getContext("2d").getImageData(0, 0, picture.width, picture.height).data;
    let same = 0, all = 0;
    for (let gy = 0.5; gy < picture.height; gy += 3) {
      for (let gx = 0.5; gx < picture.width; gx += 7) {
        const sx = Math.floor((p.x + gx / picture.width * p.w) * ratio);
        const sy = Math.floor((p.y + gy / picture.height * p.h) * ratio);
        const s = c.getImageData(sx, sy, 1, 1).data;
        const g = 4 * (Math.floor(gy) * picture.width + Math.floor(gx));
        ++all;
        if (Math.abs(s[0] - game[g]) + Math.abs(s[1] - game[g + 1]) + Math.abs(s[2] - game[g + 2]) < 24) ++same;
      }
    }
    return same / all;
  }, shot, picture, ratio);
}

const inside = (k, view) => k.x >= 0 && k.y >= 0 && k.x + k.w <= view.w + 0.5 && k.y + k.h <= view.h + 0.5;
const apart = (a, b) => a.x + a.w <= b.x + 0.5 || b.x + b.w <= a.x + 0.5 || a.y + a.h <= b.y + 0.5 || b.y + b.h <= a.y + 0.5;
const arrows = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];
const actions = ["Enter", " ", "Escape"];

async function phoneLayouts(browser, url, errors) {
  for (const phone of phones) {
    const page = await phonePage(browser, phone, errors);
    await page.goto(url, { waitUntil: "load" });
    await started(page);
    check(await until(page, "title", 3000), `${phone.name}: the processor choice shows`);
    const shotFile = path.join(workDir, `phone-${phone.name}.png`);
    const shot = await page.screenshot({ path: shotFile, encoding: "base64" });
    const l = await layout(page);
    const p = l.picture, view = l.view;
    const share = (p.w * p.h) / (view.w * view.h);
    console.log(`${phone.name}: picture ${p.w.toFixed(1)} x ${p.h.toFixed(1)} at ${p.x.toFixed(1)}, ${p.y.toFixed(1)}` +
                ` (${(100 * share).toFixed(1)}% of the screen)`);
    check(Math.abs(p.w / p.h - 4 / 3) < 0.01, `${phone.name}: the picture is 4:3`);
    const seen = await pictureShown(page, shot, p);
    check(seen > 0.97, `${phone.name}: the screenshot shows the game's picture in the picture's box ` +
                       `(${(100 * seen).toFixed(1)}% of its pixels)`);
    for (const [key, k] of Object.entries(l.keys)) {
      check(inside(k, view) && apart(k, p), `${phone.name}: the key ${JSON.stringify(key)} is on the screen, off the picture`);
      check(k.w >= 44 && k.h >= 40, `${phone.name}: the key ${JSON.stringify(key)} is large enough for a thumb ` +
                                    `(${k.w.toFixed(0)} x ${k.h.toFixed(0)})`);
    }
    if (phone.name === "portrait") {
      check(p.y < 1 && p.w > view.w - 1, "portrait: the picture takes the whole width at the top");
      check(Object.values(l.keys).every((k) => k.y >= p.y + p.h), "portrait: the keys are below the picture");
      for (const a of arrows) for (const b of actions)
        check(l.keys[a].x + l.keys[a].w <= l.keys[b].x, `portrait: ${a} left of ${JSON.stringify(b)}`);
    } else {
      check(p.h > view.h - 1, "landscape: the picture takes the whole height");
      check(share > 0.55, "landscape: the picture takes over half the screen");
      for (const a of arrows) check(l.keys[a].x + l.keys[a].w <= p.x, `landscape: ${a} is left of the picture`);
      for (const b of actions) check(l.keys[b].x >= p.x + p.w, `landscape: ${JSON.stringify(b)} is right of the picture`);
      // Where the thumbs rest: the arrows in the lower part of the screen.
      for (const a of arrows) check(l.keys[a].y + l.keys[a].h > view.h / 3, `landscape: ${a} is within the thumb's reach`);
    }

    // The phone's keyboard up: the view shrinks to its upper part, as a
    // phone's browser does, and the picture follows it.
    const typingAt = Math.round(phone.height * 0.45);
    await page.evaluate((h) => {
      const view = new EventTarget();
      Object.assign(view, { width: innerWidth, height: h, offsetTop: 0, offsetLeft: 0, scale: 1 });
      window.visualViewport = view;
      view.dispatchEvent(new Event("resize"));
      window.dispatchEvent(new Event("resize"));
    }, typingAt);
    const up = (await layout(page)).picture;
    check(up.y >= 0 && up.y + up.h <= typingAt + 0.5 && up.h > typingAt / 3,
          `${phone.name}: with the phone's keyboard up the picture stays above it ` +
          `(${up.y.toFixed(0)} to ${(up.y + up.h).toFixed(0)} of ${typingAt})`);
    await page.close();
  }
}

// Settings are chosen in the panel as a player chooses them.
async function openPanel(page) {
  if (await page.evaluate(() => document.getElementById("settings").hidden)) await page.click("#open-settings");
}
async function setChecked(page, id, on) {
  await openPanel(page);
  if ((await page.evaluate((id) => document.getElementById(id).checked, id)) !== on) await page.click("#" + id);
}
const gain = (page) => page.evaluate(() => window.vornPage.output.gain.value);

async function integerScaling(browser, url, errors) {
  for (const phone of phones) {
    const page = await phonePage(browser, phone, errors);
    await page.goto(url, { waitUntil: "load" });
    await started(page);
    await setChecked(page, "scale", true);
    await page.click("#close-settings");
    const l = await layout(page);
    const p = l.picture;
    const device = [p.x, p.y, p.w, p.h].map((v) => v * ratio);
    console.log(`${phone.name}, integer: picture ${device[2]} x ${device[3]} screen pixels at ${device[0]}, ${device[1]}`);
    // Chromium lays the page out in 64ths of its pixels, a twentieth of a screen pixel here.
    const whole = (v) => Math.abs(v - Math.round(v)) < 0.1;
    check(device.every(whole), `${phone.name}, integer: the picture stands on whole screen pixels`);
    const across = device[2] / l.game.w;
    check(Math.round(device[2]) % 640 === 0 && Math.round(device[3]) % 480 === 0 && whole(across),
          `${phone.name}, integer: a whole multiple of 640 x 480, ${across.toFixed(2)} screen pixels to each of the game's across`);
    const shot = await page.screenshot({ encoding: "base64" });
    check((await pictureShown(page, shot, p)) > 0.97, `${phone.name}, integer: the game's picture shows in its box`);
    if (phone.name === "landscape") await page.screenshot({ path: path.join(workDir, "phone-landscape-integer.png") });
    await page.close();
  }
}

async function keptSettings(browser, url, errors) {
  const page = await phonePage(browser, phones[0], errors);
  await page.goto(url, { waitUntil: "load" });
  await started(page);
  check(await until(page, "title", 3000), "the questions are asked until the settings say otherwise");
  check(Math.abs((await gain(page)) - 1) < 1e-6, "the page's audio plays at full volume at first");

  // Keys typed in the panel work the panel; Esc closes it and goes no further.
  await openPanel(page);
  await page.focus("#volume");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowDown");  // would move the processor choice
  await new Promise((r) => setTimeout(r, 300));
  check(await shows(page, "title"), "keys typed in the settings panel do not reach the game");
  const volume = await page.evaluate(() => window.vornPage.settings.volume);
  check(volume === 80, `two arrows in the panel move the volume two steps (${volume})`);
  // The window's step at half volume is 40 dB * 50 / 90 below full.
  await page.evaluate(() => {
    const v = document.getElementById("volume");
    v.value = "50";
    v.dispatchEvent(new Event("input"));
  });
  const half = await gain(page);
  check(Math.abs(half - Math.pow(10, -50 * 40 / 90 / 20)) < 1e-4, `volume 50 gives the window's loudness (${half.toFixed(4)})`);
  await page.keyboard.press("Escape");
  check(await page.evaluate(() => document.getElementById("settings").hidden), "Esc closes the panel");
  check(await shows(page, "title"), "and reaches nothing else");

  await setChecked(page, "mute", true);
  check((await gain(page)) === 0, "mute silences the page's audio");
  await setChecked(page, "ask_processor_and_sound", false);
  await setChecked(page, "pause_when_hidden", false);
  await page.click("#open-settings");
  check(await page.evaluate(() => document.getElementById("settings").hidden), "the bar's button closes the panel too");

  // After a reload: the settings as they were left, and acting.
  // The first picture the game shows, as it shows it.
  await page.evaluateOnNewDocument(() => {
    let shown = null;
    Object.defineProperty(window, "vornPage", {
      configurable: true,
      get: () => shown,
      set: (page) => {
        const show = page.show;
        page.show = (memory, offset, width, height, ...rows) => {
          if (!window.vornFirstPicture)
            window.vornFirstPicture = { rgba: Array.from(new Uint8Array(memory, offset, width * height * 4)), width, height };
          show(memory, offset, width, height, ...rows);
        };
        shown = page;
      },
    });
  });
  await page.reload({ waitUntil: "load" });
  await started(page);
  const kept = await page.evaluate(() => ({ ...window.vornPage.settings }));
  check(kept.mute === true && kept.volume === 50 && kept.ask_processor_and_sound === false && kept.pause_when_hidden === false,
        `the settings are kept across a reload (${JSON.stringify(kept)})`);
  check((await gain(page)) === 0, "and the page's audio is still silent");
  check(await until(page, "title_page", 4000), "without the questions the game starts on the title page");
  const first = await page.evaluate(async () => {
    const img = new Image();
    img.src = "/_native/title_page.png";
    await img.decode();
    const f = window.vornFirstPicture;
    if (!f || f.width !== img.width || f.height !== img.height) return false;
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const want = g.getImageData(0, 0, img.width, img.height).data;
    return want.every((v, i) => v === f.rgba[i]);
  });
  check(first, "the first picture shown is the title page: no question came before it");
  const other = await browser.newPage();
  await other.bringToFront();
  await new Promise((r) => setTimeout(r, 300));
  check(!(await page.evaluate(() => document.getElementById("pause").classList.contains("on"))),
        "with the pause while hidden off, a hidden page plays on");
  await other.close();
  await page.close();
}

// A browser that refuses to keep anything: the settings act for the visit,
// and the panel says they will not be kept.
async function refusedStorage(browser, url, errors) {
  const page = await phonePage(browser, phones[1], errors);
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, "localStorage", {
      get() { throw new DOMException("The browser keeps nothing.", "SecurityError"); },
    });
  });
  await page.goto(url, { waitUntil: "load" });
  await started(page);
  check(await until(page, "title", 3000), "without storage the game still starts");
  await setChecked(page, "mute", true);
  check((await gain(page)) === 0, "without storage mute still silences the page");
  const note = await page.evaluate(() => document.getElementById("settings-note").textContent);
  check(note === "Il browser non conserva le impostazioni: valgono per questa visita.",
        `the panel says the settings are not kept ("${note}")`);
  await page.close();
}

// A gamepad, as the browser gives one: its buttons are read once a frame.
// The page listens for a pad (which costs Chromium 2% of a core)
// from its start and while the settings are open, not once the player
// plays by keys or touch, and on for as long as a pad is in use.
async function gamepad(browser, url, errors) {
  const page = await phonePage(browser, phones[1], errors);
  await page.evaluateOnNewDocument(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    window.vornTestPad = { index: 0, id: "test pad", connected: true, mapping: "standard", buttons, axes: [0, 0, 0, 0] };
    window.vornTestPadIn = false;
    navigator.getGamepads = () => [window.vornTestPadIn ? window.vornTestPad : null, null, null, null];
    // Whether anything on the page listens for a pad to come.
    window.vornPadListeners = 0;
    const add = window.addEventListener, remove = window.removeEventListener;
    window.addEventListener = function (type, ...rest) {
      if (type === "gamepadconnected") ++window.vornPadListeners;
      return add.call(this, type, ...rest);
    };
    window.removeEventListener = function (type, ...rest) {
      if (type === "gamepadconnected") --window.vornPadListeners;
      return remove.call(this, type, ...rest);
    };
  });
  await page.goto(url, { waitUntil: "load" });
  const listening = () => page.evaluate(() => window.vornPadListeners > 0);
  const padLine = () => page.evaluate(() => document.getElementById("pad-line").textContent);
  await page.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
  check(await listening(), "a page just opened listens for a gamepad");
  await started(page);
  check(!(await listening()), "a touch of the player's ends the listening");
  check(await until(page, "title", 3000), "the processor choice shows");
  await page.click("#open-settings");
  check(await listening(), "the open settings listen for a gamepad again");
  check((await padLine()) === "Gamepad: premi un suo pulsante per usarlo.", `the settings say how a pad is found ("${await padLine()}")`);
  await page.click("#close-settings");
  const button = (i, on) => page.evaluate((i, on) => {
    window.vornTestPadIn = true;
    window.vornTestPad.buttons[i] = { pressed: on, value: on ? 1 : 0 };
    window.dispatchEvent(new Event("gamepadconnected"));
  }, i, on);
  await button(12, true);
  check(await until(page, "up", 2000), "the gamepad's up reaches the processor choice");
  await new Promise((r) => setTimeout(r, 200));
  check(await shows(page, "up"), "a button held types its key once");
  await button(12, false);
  await button(0, true);
  check(await until(page, "sound", 2000), "its A button is Enter");
  await button(0, false);
  check((await padLine()) === "Gamepad collegato.", `the settings tell of the pad in use ("${await padLine()}")`);
  await page.keyboard.press("Shift");
  check(await listening(), "a key leaves a pad in use listened to");
  await page.close();
}

async function main() {
  const native = nativeRun();
  const server = await serve(webDir, native);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const errors = [];
  const run = async (what) => {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorn-phone-"));
    const browser = await launch(profile);
    try {
      await what(browser, url, errors);
    } finally {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  try {
    await run(phoneLayouts);
    await run(integerScaling);
    await run(keptSettings);
    await run(refusedStorage);
    await run(gamepad);
  } finally {
    server.close();
  }
  finish(errors);
}

runTest(main);
