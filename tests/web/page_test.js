// The page in a headless browser, served from 127.0.0.1: the first screen
// comes quickly and shows what the native headless machine shows, keys reach
// the processor and sound choices, the choice is still there after a reload, the title
// page's tune comes out of the page's audio at the desktop's pitch and note
// lengths, the pause holds the game, the on-screen keys of a touch screen
// work, a full storage is told on the page while the game goes on, the page
// and the game speak Italian until English is chosen, and the choice is kept
// across a reload, and the page reports no error.
//
// node page_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR
// (NODE_PATH must reach puppeteer-core; VORN_BROWSER=firefox drives Firefox
// ESR instead of Chromium; CHROMIUM or FIREFOX may name the browser.)
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const { check, readWav, soundings, tune, serve, shows, until, launch, finish, runTest, gameDirFrom, watchErrors, expectedBuild } = require("./page_support");

const [webDir, vornRun, dataDir, workDir] = process.argv.slice(2);
if (!workDir) {
  console.error("usage: node page_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR");
  process.exit(2);
}

// What the desktop build shows and plays, from the headless machine: in
// Italian, and the processor choice in English.
function nativeRun() {
  fs.rmSync(workDir, { recursive: true, force: true });
  const out = path.join(workDir, "native");
  fs.mkdirSync(out, { recursive: true });
  const run = (name, script, more) => {
    const game = path.join(workDir, "game-" + name);
    gameDirFrom(dataDir, game);
    fs.writeFileSync(path.join(workDir, "script-" + name), script);
    execFileSync(vornRun, ["--dir", game, "--script", path.join(workDir, "script-" + name), "--out", out,
                           "--max-time", "60", ...more]);
  };
  run("it", "idle\ndump title\nkey Up\nidle\ndump up\nkey Enter\nidle\ndump sound\nkey Enter\nwait 3000\n",
      ["--wav", path.join(out, "speaker.wav")]);
  run("en", "idle\nkey Up\nidle\ndump up_en\n", ["--language", "en"]);
  return out;
}

// The page's own words as they stand, and those expected in each language.
function pageWords(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    choice: document.getElementById("language").value,
    label: document.querySelector("#bar label span").textContent,
    full: document.getElementById("full").textContent,
    pause: document.getElementById("pause").textContent,
    keys: [...document.querySelectorAll("#keys button")].map((b) => b.textContent + ":" + (b.dataset.key || "")).join(" "),
  }));
}
const expectedWords = {
  it: { lang: "it", choice: "it", label: "Lingua", full: "Schermo intero", pause: "PAUSA",
        keys: "\u2191:ArrowUp \u2193:ArrowDown \u2190:ArrowLeft \u2192:ArrowRight Invio:Enter Spazio:  Esc:Escape " +
              "S:s N:n Pausa:Pause Tastiera:" },
  en: { lang: "en", choice: "en", label: "Language", full: "Full screen", pause: "PAUSED",
        keys: "\u2191:ArrowUp \u2193:ArrowDown \u2190:ArrowLeft \u2192:ArrowRight Enter:Enter Space:  Esc:Escape " +
              "Y:y N:n Pause:Pause Keyboard:" },
};
async function speaks(page, language, what) {
  const got = await pageWords(page);
  const want = expectedWords[language];
  const wrong = Object.keys(want).filter((k) => got[k] !== want[k]);
  for (const k of wrong) console.log(`  ${k}: "${got[k]}", expected "${want[k]}"`);
  check(wrong.length === 0, what);
}

async function main() {
  const native = nativeRun();
  const desktop = tune(soundings(readWav(path.join(native, "speaker.wav")).samples,
                                 readWav(path.join(native, "speaker.wav")).rate));
  const server = await serve(webDir, native);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorn-page-"));
  const browser = await launch(profile);
  const errors = [];
  try {
    const page = await browser.newPage();
    watchErrors(page, errors);
    page.on("requestfailed", (r) => errors.push("request failed: " + r.url()));
    // A touch screen too: the row of on-screen keys comes with the first touch.
    await page.setViewport({ width: 1024, height: 800, hasTouch: true });

    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 10000 });
    const firstMs = await page.evaluate(() => window.vornPage.firstShown);
    console.log(`first screen ${firstMs.toFixed(0)} ms after the page began to load`);
    check(firstMs < 3000, "the first screen appears within 3 s");
    check(await page.evaluate(() => window.vornPage.picture instanceof OffscreenCanvas),
          "the game draws on an OffscreenCanvas, whose frames need no paint of the page");
    check(await page.evaluate(() => window.vornPage.build) === expectedBuild,
          `the page plays the game's build ${expectedBuild}, whose waits cost least in this browser`);
    check(await until(page, "title", 3000), "the title line and the processor choice show as on the desktop");
    await speaks(page, "it", "a first visit's page speaks Italian");

    // Everything the page's audio puts out, from here on.
    await page.evaluate(() => {
      const out = window.vornPage.output;
      const ctx = out.context;
      const tap = ctx.createScriptProcessor(4096, 1, 1);
      window.vornHeard = [];
      tap.onaudioprocess = (e) => {
        const d = e.inputBuffer.getChannelData(0);
        const s = new Int16Array(d.length);
        for (let i = 0; i < d.length; ++i) s[i] = Math.round(d[i] * 32768);
        window.vornHeard.push(Array.from(s));
      };
      out.connect(tap);
      tap.connect(ctx.destination);
      window.vornTap = tap;
    });

    // The game's keys are the game's alone: the browser neither scrolls nor
    // goes back for them (the window's listener hears them after the page's).
    await page.evaluate(() => {
      window.vornKeysLeft = [];
      window.addEventListener("keydown", (e) => { if (!e.defaultPrevented) window.vornKeysLeft.push(e.key); });
    });
    await page.keyboard.press("ArrowUp");
    check(await until(page, "up", 2000), "a key reaches the processor choice");
    check((await page.evaluate(() => window.vornKeysLeft)).length === 0,
          "a key the game takes is kept from the browser, even while the game sleeps");
    await page.keyboard.press("Enter");
    check(await until(page, "sound", 2000), "the sound choice follows");
    // On a screen without sound the page's audio rests (the output stands
    // suspended with the game not paused), and the tune wakes it: its
    // notes below are heard in their places all the same.
    const rests = await page.waitForFunction(() => window.vornPage.output.context.state === "suspended",
                                             { timeout: 4000 }).then(() => true, () => false);
    check(rests, "the page's audio rests on a silent screen");
    await page.keyboard.press("Enter");
    await new Promise((r) => setTimeout(r, 2500));
    const heard = await page.evaluate(() => ({ rate: window.vornPage.output.context.sampleRate,
                                               samples: [].concat(...window.vornHeard) }));
    const played = tune(soundings(heard.samples, heard.rate));
    check(played.length === 4, `the title tune comes out of the page's audio (${played.length} notes heard)`);
    for (let i = 0; i < Math.min(played.length, desktop.length); ++i) {
      const p = played[i], d = desktop[i];
      const pitch = Math.abs(p.hz / d.hz - 1), length = Math.abs(p.ms / d.ms - 1);
      const after = i > 0 ? ` (starts ${(p.startMs - played[i - 1].startMs).toFixed(2)} ms / ` +
                            `${(d.startMs - desktop[i - 1].startMs).toFixed(2)} ms after the last)` : "";
      console.log(`note ${i + 1}: page ${p.hz.toFixed(2)} Hz ${p.ms.toFixed(2)} ms, ` +
                  `desktop ${d.hz.toFixed(2)} Hz ${d.ms.toFixed(2)} ms${after}`);
      check(pitch < 0.001, `note ${i + 1} within 0.1% of the desktop's pitch`);
      check(length < 0.01, `note ${i + 1} within 1% of the desktop's length`);
      if (i > 0) {
        const step = p.startMs - played[i - 1].startMs, want = d.startMs - desktop[i - 1].startMs;
        check(Math.abs(step / want - 1) < 0.01, `note ${i + 1} starts after the desktop's interval`);
      }
    }

    // The choice was written to the browser's storage: a reload starts with it.
    await new Promise((r) => setTimeout(r, 500));
    await page.reload({ waitUntil: "load" });
    check(await until(page, "up", 3000), "the processor choice is still there after a reload");

    // Pause: "PAUSA" over the picture; the key that ends it does nothing more.
    await page.keyboard.press("F3");
    const pausa = () => page.evaluate(() => document.getElementById("pause").classList.contains("on"));
    check(await pausa(), "F3 pauses under PAUSA");
    check((await page.evaluate(() => document.getElementById("line").textContent)) ===
          "In pausa: premi un tasto o tocca l'immagine per continuare.", "the pause's line is in Italian");
    await page.keyboard.press("ArrowDown");
    await new Promise((r) => setTimeout(r, 300));
    check(!(await pausa()) && (await shows(page, "up")), "a key ends the pause and reaches nothing else");
    // Another tab in front hides the page: paused until it comes back.
    const other = await browser.newPage();
    await other.bringToFront();
    await new Promise((r) => setTimeout(r, 300));
    check(await pausa(), "a hidden tab pauses the game");
    await page.bringToFront();
    await new Promise((r) => setTimeout(r, 300));
    check(!(await pausa()), "the game goes on when the tab comes back");
    await other.close();

    await page.touchscreen.tap(5, 5);
    const down = await page.$('#keys button[data-key="ArrowDown"]');
    const box = down && (await down.boundingBox());
    check(!!box && box.width > 0, "a touch brings the row of on-screen keys");
    if (box) await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    check(await until(page, "title", 2000), "an on-screen key reaches the processor choice");
    // The phone's keyboard types characters: "H" picks the first entry.
    const keyboard = await page.$("#keyboard");
    const kbox = keyboard && (await keyboard.boundingBox());
    if (kbox) await page.touchscreen.tap(kbox.x + kbox.width / 2, kbox.y + kbox.height / 2);
    check(await page.evaluate(() => document.activeElement && document.activeElement.id === "typing"),
          "the keyboard button opens the phone's keyboard");
    await page.keyboard.type("H");
    check(await until(page, "up", 2000), "a character typed on the phone's keyboard reaches the game");

    // The browser's storage full: it refuses the next write of a game file
    // as a browser out of room does. The page says so in its line, and the
    // game goes on; a write that is stored again takes the notice away.
    const refuse = (on) => page.evaluate((on) => {
      const store = IDBObjectStore.prototype;
      if (!window.vornPut) window.vornPut = store.put;
      store.put = on ? () => { throw new DOMException("The quota has been exceeded.", "QuotaExceededError"); }
                     : window.vornPut;
    }, on);
    await refuse(true);
    const notice = () => page.evaluate(() => document.getElementById("notice").textContent);
    const noticeFor = async (want, ms) => {
      const end = Date.now() + ms;
      while (Date.now() < end && want(await notice())) await new Promise((r) => setTimeout(r, 50));
      return notice();
    };
    await page.keyboard.press("Enter");  // the processor class goes into proce.tip
    check(await until(page, "sound", 2000), "the game goes on when the browser's storage is full");
    const told = await noticeFor((t) => t === "", 3000);
    console.log(`the page says: ${told}`);
    check(/^Il browser non ha conservato i file del gioco: QuotaExceededError\. I record/.test(told),
          "a write the full storage refuses is told on the page, with why");
    await refuse(false);
    await page.keyboard.press("Enter");  // the sound device goes into sound.cop
    check((await noticeFor((t) => t !== "", 3000)) === "", "the notice goes once the files are stored again");

    // English chosen while the game runs: the page's words change at once,
    // the game keeps its language until its next start, and the line says so.
    check(!fs.readFileSync(path.join(native, "up.png")).equals(fs.readFileSync(path.join(native, "up_en.png"))),
          "the desktop's processor choice differs in English");
    await page.select("#language", "en");
    await speaks(page, "en", "choosing English puts the page's words in English");
    check((await page.evaluate(() => document.getElementById("line").textContent)) ===
          "The new language takes effect at the game's next start: reload the page.",
          "the line says the game changes language at its next start");
    await page.reload({ waitUntil: "load" });
    await speaks(page, "en", "the choice of English is kept across a reload");
    check(await until(page, "up_en", 3000), "the game starts in English after the reload, as on the desktop");
    // A code the page lacks (kept by another build) is Italian's.
    await page.evaluate(() => localStorage.setItem("vorn.language", "xx"));
    await page.reload({ waitUntil: "load" });
    await speaks(page, "it", "a stored language the page lacks gives the Italian page");
    check(await until(page, "up", 3000), "and the Italian game");
    // With the choice in focus, an arrow is still the game's.
    await page.focus("#language");
    await page.keyboard.press("ArrowDown");
    check(await until(page, "title", 2000), "an arrow with the language choice in focus reaches the game");
    check((await pageWords(page)).choice === "it", "and leaves the language as it was");

    const screenshot = process.env.VORN_PAGE_SCREENSHOT;
    if (screenshot) await page.screenshot({ path: screenshot });
  } catch (e) {
    for (const e of errors) console.log(e);
    throw e;
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  finish(errors);
}

runTest(main);
