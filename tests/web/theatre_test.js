// The replay theatre on the page: a link made by vorn-run --link opens
// straight into it and plays at the session's pace; a place reached by the
// timeline or the keys shows exactly what vorn-run --replay --at dumps for
// that moment, forward, back and forward again; "Share this game" copies the
// same link; a damaged or too long link is refused with a message; and none
// of it touches the visitor's own stored files. The sound is the desktop's
// at 1× and silent at other speeds.
//
// node theatre_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { execFileSync } = require("child_process");
const { check, readWav, soundings, tune, serve, shows, launch, isFirefox, finish, runTest, watchErrors } = require("./page_support");

const [webDir, vornRun, , workDir] = process.argv.slice(2);
if (!workDir) {
  console.error("usage: node theatre_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR");
  process.exit(2);
}
const recording = path.join(__dirname, "..", "golden", "time_up_high_score.vrec");
const native = path.join(workDir, "native");

// The straight replay's screen at each moment, as at-SECONDS.png.
function dumpsAt(seconds) {
  for (const s of seconds) {
    if (fs.existsSync(path.join(native, `at-${s}.png`))) continue;
    execFileSync(vornRun, ["--replay", recording, "--at", String(s), "--out", native]);
  }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The browser's copy of the visitor's game directory, every file with its contents.
function storedFiles(page) {
  return page.evaluate(() => new Promise((done) => {
    const open = indexedDB.open("/vorn");
    open.onupgradeneeded = () => { open.transaction.abort(); done("none"); };
    open.onerror = () => done("none");
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains("FILE_DATA")) { db.close(); done("none"); return; }
      const files = {};
      const cursor = db.transaction("FILE_DATA").objectStore("FILE_DATA").openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) { db.close(); done(JSON.stringify(files)); return; }
        const v = c.value;
        files[c.key] = [v.mode, v.contents ? Array.from(v.contents).join(",") : ""];
        c.continue();
      };
    };
  }));
}

const theatre = (page) => page.evaluate(() => window.vornPage.theatreShown());
async function settled(page) {
  await page.waitForFunction(() => { const t = window.vornPage.theatreShown(); return t.on && !t.busy && t.length > 0; },
                             { timeout: 20000 });
  await sleep(100);
  return theatre(page);
}
async function press(page, key, shift) {
  if (shift) await page.keyboard.down("Shift");
  await page.keyboard.press(key);
  if (shift) await page.keyboard.up("Shift");
  return settled(page);
}
async function seek(page, ms) {
  // From the page's own event loop, as the timeline's drag does: a call
  // into the game straight from the test's evaluation ends the browser's tab.
  await page.evaluate((ms) => { setTimeout(() => Module._vorn_theatre_seek(ms), 0); }, ms);
  await sleep(50);
  return settled(page);
}
async function line(page) { return page.evaluate(() => document.getElementById("line").textContent); }
// The page's refusal of a link or file, while it shows.
async function refusal(page) {
  return page.evaluate(() => {
    const r = document.getElementById("refused");
    return r && !r.hidden ? r.firstChild.textContent + r.firstChild.nextSibling.textContent : "";
  });
}
// A recording of format version 3 made here: a session begun without the
// start-up questions, no record files, and these events.
function recordingOf(events) {
  const head = Buffer.concat([Buffer.from("VORNREC\x1a", "latin1"), Buffer.from([3, 0, 1, 0])]);
  return Buffer.concat([head, zlib.deflateSync(events)]);
}
// A recording file with the screen's checksum at its first checkpoint
// changed, so that its replay stops there: no longer matching it.
function divergingRecording(file) {
  const b = fs.readFileSync(file);
  let at = 10;
  if (b.readUInt16LE(8) >= 2 && b[at++] & 2) at += 2;
  for (let files = b[at++]; files > 0; --files) {
    at += 1 + b[at];
    at += 4 + b.readUInt32LE(at);
  }
  const events = zlib.inflateSync(b.subarray(at), { finishFlush: zlib.constants.Z_SYNC_FLUSH });
  let i = 0;
  const varint = () => { while (events[i++] & 0x80); };
  while (i < events.length) {
    const tag = events[i++];
    if (tag === 0x80) varint();
    else if (tag === 0x81) i += 8;
    else if (tag === 0x82) { varint(); i += 1 + events[i]; }
    else if (tag === 0x83) i += 4;
    else if (tag === 0x84) { i += 1; varint(); varint(); }
    else if (tag === 0x85) { varint(); events[i] ^= 1; break; }
  }
  if (i >= events.length) throw new Error(`${file} has no checkpoint`);
  return Buffer.concat([b.subarray(0, at), zlib.deflateSync(events)]);
}
// The page with its own game under way, on its first screen; from then on
// it counts the game's interruptions (window.interrupted).
async function playing(browser, url) {
  const p = await browser.newPage();
  await p.setViewport({ width: 1024, height: 800 });
  await p.goto(url, { waitUntil: "load" });
  await p.waitForFunction(() => window.vornPage.firstShown > 0 && !window.vornPage.theatreShown().on, { timeout: 10000 });
  await p.evaluate(() => {
    window.interrupted = 0;
    const interrupt = Module._vorn_interrupt;
    Module._vorn_interrupt = () => { ++window.interrupted; interrupt(); };
  });
  return p;
}
// A sign of the picture the game shows now.
const pictureSign = (p) => p.evaluate(() => {
  const d = window.vornPage.picture.getContext("2d").getImageData(0, 0, 640, 200).data;
  let h = 0;
  for (let i = 0; i < d.length; i += 4) h = (h * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) | 0;
  return h;
});

async function main() {
  fs.rmSync(workDir, { recursive: true, force: true });
  fs.mkdirSync(native, { recursive: true });
  dumpsAt([20, 45, 10, 0, 5, 47.5]);
  execFileSync(vornRun, ["--replay", recording, "--wav", path.join(native, "speaker.wav"), "--out", path.join(workDir, "wav")]);
  const server = await serve(webDir, native);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const link = execFileSync(vornRun, ["--link", recording, "--base", url]).toString().trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorn-theatre-"));
  const browser = await launch(profile);
  const errors = [];
  try {
    const page = await browser.newPage();
    watchErrors(page, errors);
    await page.setViewport({ width: 1024, height: 800 });

    // The visitor has played before: their game directory is in the browser.
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vornPage.firstShown > 0, { timeout: 10000 });
    await page.keyboard.press("Enter");
    await sleep(1500);
    const before = await storedFiles(page);
    check(before !== "none" && before.includes("proce.tip"), "the visitor's own game keeps its files in the browser");

    // A link opens the theatre, which plays from the start at the session's pace.
    await page.goto(link, { waitUntil: "load" });
    let t = await settled(page);
    // The session goes on a little after the high score's table is written (at 51.036 s).
    check(t.on && t.length > 51036 && t.length < 52000, `a link opens the theatre with the session's length (${t.length} ms)`);
    const startedAt = t.position;
    await sleep(2000);
    t = await theatre(page);
    const ran = t.position - startedAt;
    check(t.playing && ran > 1500 && ran < 2600, `it plays at the session's pace (${ran.toFixed(0)} ms in 2 s)`);

    // The sound at 1×, from the start: the title tune as the desktop plays it.
    await page.evaluate(() => {
      const out = window.vornPage.output;
      const tap = out.context.createScriptProcessor(4096, 1, 1);
      window.vornHeard = [];
      tap.onaudioprocess = (e) => {
        const d = e.inputBuffer.getChannelData(0);
        window.vornHeard.push(Array.from(d, (v) => Math.round(v * 32768)));
      };
      out.connect(tap);
      tap.connect(out.context.destination);
    });
    const heard = async (ms) => {
      await page.evaluate(() => { window.vornHeard = []; });
      await sleep(ms);
      const h = await page.evaluate(() => ({ rate: window.vornPage.output.context.sampleRate,
                                             samples: [].concat(...window.vornHeard) }));
      return tune(soundings(h.samples, h.rate));
    };
    const desktop = tune(soundings(readWav(path.join(native, "speaker.wav")).samples,
                                   readWav(path.join(native, "speaker.wav")).rate));
    const isTune = (notes) => notes.length === 4 && notes.every((n, i) => Math.abs(n.hz / desktop[i].hz - 1) < 0.02);
    const state = await page.evaluate(() => window.vornPage.output.context.state);
    check(state === "running", `the page's audio runs (${state})`);
    // A busy machine may run two of the tune's notes together in one take;
    // a second take from the start tells that from a tune played wrong.
    let played = [];
    for (let take = 0; take < 2 && !isTune(played); ++take) {
      await press(page, "Home");
      played = await heard(1500);
    }
    check(isTune(played), `the theatre plays the session's tune at 1× (${played.map((n) => n.hz.toFixed(0)).join(" ")} Hz)`);
    await press(page, "+");
    await press(page, "Home");
    const fast = await heard(1000);
    check(fast.length === 0, `it is silent at 2× (${fast.length} notes heard)`);
    await press(page, "-");

    t = await press(page, " ");
    const pausedAt = t.position;
    await sleep(500);
    t = await theatre(page);
    check(!t.playing && t.position === pausedAt, "Space pauses it");

    // Exact places: forward, back, forward again, as a straight replay shows them.
    for (const s of [20, 45, 10, 47.5]) {
      t = await seek(page, s * 1000);
      check(t.position === s * 1000 && await shows(page, `at-${s}`), `the screen at ${s} s is the straight replay's`);
    }
    t = await press(page, "Home");
    check(t.position === 0 && await shows(page, "at-0"), "Home goes to the start");
    t = await press(page, "ArrowRight");
    check(t.position === 5000 && await shows(page, "at-5"), "→ goes 5 s forward");
    t = await press(page, "ArrowRight", true);
    check(t.position === 35000, "Shift+→ goes 30 s forward");
    t = await press(page, "PageDown");
    check(Math.abs(t.position - 41362) < 2, `PgDn goes to the time-up (${t.position})`);
    t = await press(page, "PageUp");
    check(Math.abs(t.position - 636) < 2, `PgUp goes back to the game's start (${t.position})`);
    // A lane step, as in the window.
    const stepFrom = t.position;
    t = await press(page, ".");
    check(t.position === stepFrom + 14, `"." steps one lane step forward (${stepFrom} to ${t.position})`);
    t = await press(page, ",");
    t = await press(page, ",");
    check(t.position === stepFrom - 14, `"," steps back (${t.position})`);
    t = await press(page, "End");
    check(t.position === t.length, "End goes to the end");
    t = await press(page, "ArrowLeft", true);
    t = await press(page, "ArrowLeft");
    check(t.position === t.length - 35000, "← and Shift+← go back 5 s and 30 s");
    await press(page, "+");
    t = await press(page, "+");
    check(t.speed === 4, "+ doubles the speed");
    for (let i = 0; i < 8; ++i) t = await press(page, "-");
    check(t.speed === 0.25, "- halves it, down to ¼×");

    // The timeline under the mouse: its middle is the session's middle.
    await page.mouse.move(500, 400);
    const box = await page.evaluate(() => {
      const r = document.getElementById("timeline").getBoundingClientRect();
      return { x: r.left, y: r.top + r.height / 2, w: r.width };
    });
    await page.mouse.move(box.x + box.w / 4, box.y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.w / 2, box.y, { steps: 5 });
    await page.mouse.up();
    t = await settled(page);
    check(Math.abs(t.position - t.length / 2) < t.length / 50, `dragging the timeline seeks (${t.position.toFixed(0)} ms)`);

    // "Save video" records the picture and the sound as WebM while it plays at 1×.
    await page.evaluate(() => {
      window.saved = null;
      HTMLAnchorElement.prototype.click = function () {
        const name = this.download;
        fetch(this.href).then((r) => r.arrayBuffer()).then((b) => {
          window.saved = { name, size: b.byteLength, head: Array.from(new Uint8Array(b).slice(0, 4)) };
        });
      };
    });
    await press(page, "+");
    await press(page, "+");
    await press(page, " ");
    await page.click("#video");
    // Firefox's encoder may take a couple of seconds to give its first data
    // on a busy machine: a shorter video can come out empty there.
    await sleep(4000);
    await page.click("#video");
    await page.waitForFunction(() => window.saved, { timeout: 5000 }).catch(() => {});
    const video = await page.evaluate(() => window.saved);
    const said = await line(page);
    if (isFirefox() && !video) {
      // Headless Firefox's recorder often gives no data at all (and may close
      // the tab under a longer recording): the page must then say so, not
      // save an empty file.
      console.log(`Firefox recorded nothing; the page says: ${said}`);
      check(said.startsWith("Il browser non ha registrato il video"), "a recorder that gives nothing is told, not saved");
    } else {
      check(video && video.name === "vorn.webm" && video.size > 1000 && video.head.join() === "26,69,223,163",
            `Save video gives a WebM file (${JSON.stringify(video)})`);
    }
    await press(page, " ");

    // "Share this game" copies the link the desktop makes.
    await page.evaluate(() => {
      navigator.clipboard.writeText = (text) => { window.copied = text; return Promise.resolve(); };
    });
    await page.click("#theatre-share");
    await sleep(200);
    check(await page.evaluate(() => window.copied) === link, "Share this game copies the session's link");

    check(await storedFiles(page) === before, "the theatre leaves the visitor's stored files as they were");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !window.vornPage.theatreShown().on, { timeout: 5000 });
    check(await page.evaluate(() => location.hash === ""), "Esc leaves the theatre for the page's own game");

    // The page's own game is recorded in memory, and shared as a link that plays.
    await page.waitForFunction(() => window.vornPage.firstShown > 0, { timeout: 10000 });
    await page.keyboard.press("ArrowUp");
    await sleep(500);
    await page.evaluate(() => { window.copied = null; document.getElementById("share").click(); });
    await sleep(200);
    const own = await page.evaluate(() => window.copied);
    check(typeof own === "string" && own.startsWith(url + "#replay="), "the page's own session is shared as a link");
    const ownPage = await browser.newPage();
    await ownPage.goto(own, { waitUntil: "load" });
    t = await settled(ownPage);
    check(t.length > 0, `the page's own session's link plays in the theatre (${t.length.toFixed(0)} ms)`);
    // It plays beside the tab whose game is under way: watching asks for no turn.
    await sleep(2000);
    check(!(await ownPage.evaluate(() => {
      const offer = document.getElementById("elsewhere");
      return !!offer && offer.classList.contains("on");
    })), "a link opened beside a game under way plays without offering to take the game over");
    await ownPage.close();

    // A recording file opened on the page ends the game under way and plays in its place.
    const picker = await page.$("input[type=file][accept=\".vrec\"]");
    await picker.uploadFile(path.join(path.dirname(recording), "won_game.vrec"));
    t = await settled(page);
    check(t.length > 139735 && t.length < 143000, `an opened file plays in the theatre (${t.length.toFixed(0)} ms)`);

    // Links that carry no recording this vorn plays are refused, touching nothing.
    const bad = {
      damaged: url + "#replay=W" + link.split("#replay=")[1].slice(1),
      "not base64url": url + "#replay=%%%%",
      "too long": url + "#replay=" + "A".repeat(90000),
    };
    for (const [what, address] of Object.entries(bad)) {
      const fresh = await browser.newPage();
      await fresh.goto(address, { waitUntil: "load" });
      await fresh.waitForFunction(() => !document.getElementById("play").hidden, { timeout: 10000 });
      const said = await refusal(fresh);
      check(said.includes("non si può vedere"), `a ${what} link is refused with a message ("${said}")`);
      check(await storedFiles(fresh) === before, `a ${what} link leaves the stored files alone`);
      await fresh.close();
    }

    // One page of a browser plays at a time: the pages below play in turn.
    await page.close();

    // A link the reader refuses, arriving during a game, leaves the game
    // playing; what the page says of it stays, with the game's frames going
    // on, until the visitor closes it. A refusal made as the game starts (a
    // file dropped while the page loads) stays the same way.
    const game = await playing(browser, url);
    await game.evaluate((address) => { location.hash = address.slice(address.indexOf("#")); }, bad.damaged);
    await game.waitForFunction(() => !document.getElementById("refused").hidden, { timeout: 5000 }).catch(() => {});
    const shown = await pictureSign(game);
    await game.keyboard.press("ArrowUp");
    await sleep(1500);
    let told = await refusal(game);
    check(told.startsWith("Questa registrazione non si può vedere: "),
          `a damaged link during a game is refused with a message ("${told}")`);
    check(await game.evaluate(() => window.interrupted === 0 && !window.vornPage.theatreShown().on && location.hash === ""),
          "and the game goes on where it was, the link gone from the address");
    check(await pictureSign(game) !== shown, "taking keys as before");
    await game.click("#refused-close");
    await sleep(100);
    check(await refusal(game) === "", "the message goes when the visitor closes it");
    await game.close();
    const early = await browser.newPage();
    await early.evaluateOnNewDocument(() => document.addEventListener("DOMContentLoaded", () => {
      const dropped = new DataTransfer();
      dropped.items.add(new File(["no recording"], "bad.vrec"));
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: dropped, bubbles: true, cancelable: true }));
    }));
    await early.goto(url, { waitUntil: "load" });
    await early.waitForFunction(() => window.vornPage.firstShown > 0, { timeout: 10000 });
    await sleep(1500);
    told = await refusal(early);
    check(told.startsWith("Questa registrazione non si può vedere: ") &&
          await early.evaluate(() => !window.vornPage.theatreShown().on),
          `a file refused as the game starts is still told after its first frames ("${told}")`);
    await early.close();

    // A link a chat program has percent-encoded is decoded once and then
    // judged: its "#" and "=" or a character of its recording encoded, it
    // plays; encoded twice, it is no link or no whole recording.
    const payload = link.split("#replay=")[1];
    const encoded = [
      ["its = encoded", "#replay%3D" + payload, true],
      ["its # and = encoded, behind a # of its own", "#%23replay%3D" + payload, true],
      ["a character of its recording encoded", "#replay=%" + payload.charCodeAt(0).toString(16) + payload.slice(1), true],
      ["a character encoded twice", "#replay=%25" + payload.charCodeAt(0).toString(16) + payload.slice(1), false],
    ];
    for (const [what, fragment, plays] of encoded) {
      const p = await browser.newPage();
      await p.goto(url + fragment, { waitUntil: "load" });
      if (plays) {
        t = await settled(p).catch(() => theatre(p));
        check(t.on && t.length > 51036 && t.length < 52000, `a link with ${what} plays (${t.length} ms)`);
      } else {
        await p.waitForFunction(() => !document.getElementById("refused").hidden, { timeout: 10000 }).catch(() => {});
        told = await refusal(p);
        check(told.includes("base64url"), `a link with ${what} is refused, not decoded again ("${told}")`);
      }
      await p.close();
    }

    // A long recording (three million clock readings, 50 minutes) that the
    // theatre takes seconds to learn: the page says how far it has come, and
    // Esc or the Esci button leaves it within a second.
    const longLink = url + "#replay=" + recordingOf(Buffer.alloc(3000000, 1)).toString("base64url");
    const ways = [
      ["Esc", (p) => p.keyboard.press("Escape")],
      ["the Esci button", (p) => p.click('#buttons [data-control="Escape"]')],
    ];
    for (const [way, leave] of ways) {
      const p = await browser.newPage();
      await p.setViewport({ width: 1024, height: 800 });
      await p.goto(longLink, { waitUntil: "load" });
      const progress = await p.waitForFunction(() => {
        const told = document.getElementById("line").textContent;
        return /^Preparazione della registrazione… \d+%$/.test(told) && told;
      }, { timeout: 20000 }).then((h) => h.jsonValue(), () => "");
      check(progress !== "" && await p.evaluate(() => document.getElementById("controls").classList.contains("on")),
            `a long first pass shows how far it has come (${progress}), with the controls and their way out`);
      // Timed by the page's own clock, from the moment the key is sent (or
      // the click reaches the page) to the theatre gone: the driver's own
      // moving of the mouse is not the page's.
      await p.evaluate(() => {
        window.leaveAsked = performance.now();
        window.addEventListener("pointerdown", () => { window.leaveAsked = performance.now(); }, { capture: true, once: true });
      });
      await leave(p);
      const ms = await p.waitForFunction(
        () => !window.vornPage.theatreShown().on && performance.now() - window.leaveAsked,
        { timeout: 5000, polling: "raf" }).then((h) => h.jsonValue(), () => Infinity);
      check(ms < 1000, `${way} leaves a long first pass within a second (${Math.round(ms)} ms)`);
      await p.close();
    }

    // A file larger than any recording, opened, dropped or imported, is
    // refused before a byte of it is read, and the game goes on.
    const big = await playing(browser, url);
    await big.evaluate(() => {
      window.reads = 0;
      for (const kind of [Blob, File])
        for (const name of ["arrayBuffer", "text", "stream", "slice"]) {
          const read = kind.prototype[name];
          if (read) kind.prototype[name] = function (...a) { ++window.reads; return read.apply(this, a); };
        }
      window.bigFiles = () => {
        const files = new DataTransfer();
        files.items.add(new File([new Uint8Array(65 * 1024 * 1024)], "big.vrec"));
        return files;
      };
    });
    const tooLarge = "the file holds 65 MB, more than the 64 MB a recording may hold";
    const inputs = [
      ["opened", () => big.evaluate(() => {
        const picker = document.querySelector('input[type=file][accept=".vrec"]');
        picker.files = window.bigFiles().files;
        picker.dispatchEvent(new Event("change"));
      }), () => refusal(big), "Questa registrazione non si può vedere: " + tooLarge],
      ["dropped", () => big.evaluate(() => {
        document.dispatchEvent(new DragEvent("drop", { dataTransfer: window.bigFiles(), bubbles: true, cancelable: true }));
      }), () => refusal(big), "Questa registrazione non si può vedere: " + tooLarge],
      ["imported", () => big.evaluate(() => {
        const input = document.getElementById("import-file");
        input.files = window.bigFiles().files;
        input.dispatchEvent(new Event("change"));
      }), () => big.evaluate(() => document.getElementById("files-said").textContent +
                                   document.getElementById("files-said").nextSibling.textContent),
       "Il file non è stato importato: è troppo grande per essere un file esportato da vorn."],
    ];
    for (const [how, give, saying, want] of inputs) {
      await big.evaluate(() => { document.getElementById("refused").hidden = true; });
      await give();
      await sleep(300);
      told = await saying();
      check(told === want, `a file of 65 MB ${how} is refused ("${told}")`);
    }
    check(await big.evaluate(() => window.reads === 0 && window.interrupted === 0 && !window.vornPage.theatreShown().on),
          "before any of it is read, and the game goes on");
    await big.close();

    // A replay that stops with an error (here one that no longer matches its
    // recording) says why in words, and the saying stays.
    const diverging = path.join(workDir, "diverging.vrec");
    fs.writeFileSync(diverging, divergingRecording(path.join(path.dirname(recording), "won_game.vrec")));
    const watcher = await playing(browser, url);
    await (await watcher.$('input[type=file][accept=".vrec"]')).uploadFile(diverging);
    await watcher.waitForFunction(() => !document.getElementById("refused").hidden, { timeout: 20000 }).catch(() => {});
    await sleep(1500);
    told = await refusal(watcher);
    check(/^Questa registrazione non si può vedere: the replay no longer matches its recording: .* s into the session\)$/.test(told) &&
          await watcher.evaluate(() => !window.vornPage.theatreShown().on),
          `a replay that stops with an error says why, and the saying stays ("${told}")`);
    await watcher.close();

    // A damaged recording (its clock runs backwards after a second) says
    // where, as every other way of showing one does.
    const damaged = recordingOf(Buffer.concat([Buffer.alloc(50, 20), Buffer.from([0x80, 0x01]), Buffer.alloc(10, 20)]));
    const victim = await playing(browser, url);
    await victim.evaluate((link) => { location.hash = link; }, "#replay=" + damaged.toString("base64url"));
    await victim.waitForFunction(() => !document.getElementById("refused").hidden, { timeout: 20000 }).catch(() => {});
    told = await refusal(victim);
    check(/^Questa registrazione non si può vedere: the recording is damaged at 1\.0 s \(its clock runs backwards\)/.test(told),
          `a damaged recording says where ("${told}")`);
    await victim.close();
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  finish(errors);
}

runTest(main);
