// The page's storage in headless Chromium: a browser without storage (none,
// its opening refused, or no answer from it) still plays and says once that nothing is kept; a
// name confirmed in the high-score table and the tab closed at once is there
// when the page is opened again; a second tab offers to play, takes over,
// and the first stops with its files written, no score lost (with Web Locks,
// without them, and with a first tab that never answers); the player's files
// go out as one file and come back from it, and an import that is wrong in
// any way, a record file the game would stop on among them, is refused,
// saying why, with nothing changed.
//
// node storage_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR
// (NODE_PATH must reach puppeteer-core; CHROMIUM may name the browser.)
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const { check, serve, until, launch, finish, runTest, gameDirFrom, watchErrors } = require("./page_support");

const [webDir, vornRun, dataDir, workDir] = process.argv.slice(2);
if (!workDir) {
  console.error("usage: node storage_test.js WEB_DIR VORN_RUN DATA_DIR WORK_DIR");
  process.exit(2);
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A table every score enters: five places at -1, so a game left at once with
// no points goes into it.
const lowScores = ["Uno", "Due", "Tre", "Quattro", "Cinque"].map((n) => `"${n}"," -1"\r\n`).join("");
function exported(files, more) {
  return JSON.stringify({
    format: "vorn-files", version: 1,
    files: Object.entries(files).map(([name, text]) => ({ name, size: Buffer.byteLength(text, "latin1"),
                                                           base64: Buffer.from(text, "latin1").toString("base64") })),
    ...more,
  });
}

// The screens on the way to the high-score table, as the native machine shows them.
function nativeRun() {
  fs.rmSync(workDir, { recursive: true, force: true });
  const out = path.join(workDir, "native");
  const game = path.join(workDir, "game");
  fs.mkdirSync(out, { recursive: true });
  gameDirFrom(dataDir, game);
  fs.writeFileSync(path.join(game, "score.max"), lowScores);
  const script = path.join(workDir, "script");
  fs.writeFileSync(script, "idle\ndump choice\nkey Enter\nidle\ndump sound\nkey Enter\nidle\ndump title\nkey Space\n" +
                           "idle\ndump menu\nkey Right\nkey Space\nidle\nkey Esc\nidle\ndump table\n");
  execFileSync(vornRun, ["--dir", game, "--script", script, "--out", out, "--max-time", "120"]);
  // The table again, with a name entered before: as a second tab finds it.
  fs.writeFileSync(path.join(game, "score.max"), '"Primo"," 0"\r\n' + lowScores.split("\r\n").slice(0, 4).join("\r\n") + "\r\n");
  fs.writeFileSync(script, "key Enter\nidle\nkey Enter\nidle\nkey Space\nidle\nkey Right\nkey Space\nidle\nkey Esc\nidle\n" +
                           "dump table_after\n");
  execFileSync(vornRun, ["--dir", game, "--script", script, "--out", out, "--max-time", "120"]);
  return out;
}

async function started(page) {
  await page.waitForFunction(() => window.vornPage && window.vornPage.firstShown > 0, { timeout: 15000 });
}
// The player's files as the page would export them, by name.
async function filesOf(page) {
  const text = await page.evaluate(() => window.vornPage.storage.exportText());
  const files = {};
  for (const f of JSON.parse(text).files) files[f.name] = Buffer.from(f.base64, "base64").toString("latin1");
  return files;
}
const text = (page, selector) => page.evaluate((s) => {
  const e = document.querySelector(s);
  return e ? e.textContent : "";
}, selector);
const offered = (page) => page.evaluate(() => {
  const box = document.getElementById("elsewhere");
  return box && box.classList.contains("on") ? box.querySelector("p").textContent : "";
});
async function waitFor(what, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await what()) return true;
    await pause(50);
  }
  return false;
}

// From the first screen to the high-score table: the start-up answers, the
// title, a game left at once.
async function toTable(page, where, table) {
  const steps = [["choice", "Enter"], ["sound", "Enter"], ["title", " "], ["menu", "ArrowRight", " "]];
  for (const [screen, ...keys] of steps) {
    if (!(await until(page, screen, 8000))) {
      check(false, `${where}: the page reaches "${screen}" on the way to the high-score table`);
      return false;
    }
    for (const k of keys) await page.keyboard.press(k);
  }
  await pause(300);
  await page.keyboard.press("Escape");
  const there = await until(page, table || "table", 8000);
  check(there, `${where}: a game left at once reaches the high-score table`);
  return there;
}

async function importFile(page, name, contents) {
  const file = path.join(workDir, name);
  fs.writeFileSync(file, contents);
  const input = await page.$("#import-file");
  await input.uploadFile(file);
}

async function main() {
  const native = nativeRun();
  const server = await serve(webDir, native);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profiles = [];
  const errors = [];
  const browse = async (before) => {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorn-storage-"));
    profiles.push(profile);
    const browser = await launch(profile);
    browser.open = async (beforeThis) => {
      const page = await browser.newPage();
      watchErrors(page, errors);
      await page.setViewport({ width: 1024, height: 800 });
      if (before) await page.evaluateOnNewDocument(before);
      if (beforeThis) await page.evaluateOnNewDocument(beforeThis);
      await page.goto(url, { waitUntil: "load" });
      return page;
    };
    return browser;
  };
  const browsers = [];
  try {
    // No storage at all, and storage whose opening the browser refuses (as
    // in some private modes): the game plays, and the page says so once.
    const refusals = [
      ["a browser without IndexedDB", () => { delete window.indexedDB; }],
      ["a browser that refuses to open its storage", () => {
        IDBFactory.prototype.open = () => { throw new DOMException("The operation is insecure.", "SecurityError"); };
      }],
      ["a browser whose storage never answers", () => {
        IDBFactory.prototype.open = () => ({});
      }],
    ];
    for (const [what, before] of refusals) {
      const browser = await browse(before);
      browsers.push(browser);
      const page = await browser.open();
      await started(page);
      check(await until(page, "choice", 8000), `${what}: the game starts`);
      await page.keyboard.press("Enter");
      check(await until(page, "sound", 3000), `${what}: the game goes on after writing a file`);
      await pause(300);
      const said = await text(page, "#kept");
      check(said === "Questo browser non conserva i file del gioco: record e scelte valgono solo per questa visita.",
            `${what}: the page says that scores and choices are not kept ("${said}")`);
      check((await text(page, "#notice")) === "" && (await text(page, "#line")) !== "Caricamento di vorn\u2026",
            `${what}: and nothing more (no storage failure, no loading line)`);
      await browser.close();
      browsers.pop();
    }

    // A name confirmed and the tab closed at once: the Enter pressed, and
    // the Enter and the leaving of the page in one turn of the page, before
    // the game has had its turn to take the key.
    const browser = await browse();
    browsers.push(browser);
    let page = await browser.open();
    await started(page);
    await importFile(page, "low.json", exported({ "score.max": lowScores }));
    await page.waitForNavigation({ timeout: 10000 });
    await started(page);
    const closings = [
      ["the Enter pressed", () => page.keyboard.press("Enter")],
      // Here the game has its turn only from the leaving: the name must be
      // written before any timer of the page could have woken the game.
      ["the Enter and the leaving in one turn", async () => {
        const written = await page.evaluate(async () => {
          document.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
          window.dispatchEvent(new PageTransitionEvent("pagehide"));
          for (let i = 0; i < 50; ++i) await new Promise((r) => queueMicrotask(r));
          return FS.readFile("/vorn/score.max", { encoding: "utf8" });
        });
        check(written.includes('"Tuono"'), "a page being left plays the key pressed before it, and writes its file");
      }],
    ];
    let place = 0;
    for (const [what, confirm] of closings) {
      if (!(await toTable(page, what, place ? "table_after" : "table"))) break;
      const name = place ? "Tuono" : "Primo";
      await page.keyboard.type(name);
      await confirm();
      await page.close();
      page = await browser.open();
      await started(page);
      const table = (await filesOf(page))["score.max"];
      check(table.split("\r\n")[place] === `"${name}"," 0"`,
            `${what} and the tab closed at once: the name is in the table when the page is opened again ` +
            `(${JSON.stringify(table.slice(0, 30))})`);
      ++place;
    }
    // Two tabs: with Web Locks; without them, where the tabs ask each other
    // on a channel; and a first tab that never hears the second one ask, whose
    // lock the second takes after a while.
    const pairs = [
      ["Web Locks", null, null],
      ["no Web Locks", () => { delete Navigator.prototype.locks; }, null],
      ["a first tab that does not answer", null, () => { delete window.BroadcastChannel; }],
    ];
    for (const [what, before, beforeFirst] of pairs) {
      const pair = await browse(before);
      browsers.push(pair);
      const first = await pair.open(beforeFirst);
      await started(first);
      await importFile(first, "low.json", exported({ "score.max": lowScores }));
      await first.waitForNavigation({ timeout: 10000 });
      await started(first);
      const second = await pair.open();
      check(await waitFor(async () => (await offered(second)) === "vorn è aperto in un'altra scheda.", 5000),
            `${what}: a second tab says that vorn is open in another tab, and offers to play`);
      check(!(await second.evaluate(() => window.Module && Module.calledRun && vornPage.firstShown > 0)),
            `${what}: and does not start the game meanwhile`);
      await first.bringToFront();
      if (await toTable(first, `${what}, the first tab`)) {
        await first.keyboard.type("Primo");
        await first.keyboard.press("Enter");
        await pause(200);
      }
      await second.bringToFront();
      await second.click("#play-here");
      check(await waitFor(() => second.evaluate(() => window.vornPage.firstShown > 0), 10000),
            `${what}: "Gioca qui" starts the game in the second tab`);
      check((await offered(first)) === "vorn ora è aperto in un'altra scheda.",
            `${what}: the first tab says that vorn is now open in the other`);
      await first.evaluate(() => {
        const call = Module._vorn_key_down;
        window.vornCalls = 0;
        Module._vorn_key_down = (...a) => { ++window.vornCalls; return call(...a); };
      });
      await first.keyboard.press("Enter");
      await first.keyboard.press("ArrowDown");
      check((await first.evaluate(() => window.vornCalls)) === 0, `${what}: the first tab hands the game no more keys`);
      check(await first.evaluate(() => document.getElementById("import").disabled),
            `${what}: nor an import, which the other tab's game would write over`);
      check(((await filesOf(second))["score.max"] || "").startsWith('"Primo"," 0"'),
            `${what}: the second tab has the score the first one entered`);
      if (await toTable(second, `${what}, the second tab`, "table_after")) {
        await second.keyboard.type("Secondo");
        await second.keyboard.press("Enter");
        await pause(200);
      }
      await second.close();
      // The first tab takes the game back by loading anew.
      await first.bringToFront();
      await Promise.all([first.waitForNavigation({ timeout: 10000 }), first.click("#play-here")]);
      await started(first);
      const table = (await filesOf(first))["score.max"] || "";
      check(table.startsWith('"Primo"," 0"\r\n"Secondo"," 0"\r\n'),
            `${what}: both tabs' scores are kept (${JSON.stringify(table.slice(0, 40))})`);
      await pair.close();
      browsers.pop();
    }

    // Export and import, in the tab opened last. The download is the export
    // button's, caught as the page hands it over.
    const download = () => page.evaluate(() => new Promise((resolve) => {
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () {
        HTMLAnchorElement.prototype.click = click;
        fetch(this.href).then((r) => r.text()).then((text) => resolve({ name: this.download, text }));
      };
      document.getElementById("export").click();
    }));
    const before = await download();
    check(/^vorn-\d{4}-\d\d-\d\d\.json$/.test(before.name), `the export is one file (${before.name})`);
    const kept = await filesOf(page);
    check(JSON.stringify(Object.keys(kept)) === '["score.max","proce.tip","sound.cop"]' &&
          kept["score.max"].startsWith('"Primo"'), "it holds the high scores and the start-up answers");

    const scores = '"Gatto"," 900"\r\n"Topo"," 800"\r\n"Cane"," 700"\r\n"Orso"," 600"\r\n"Lupo"," 500"\r\n';
    const good = { "score.max": scores };
    const refused = [
      ["not JSON", "{ not json", "non è un file esportato da vorn"],
      ["another format", JSON.stringify({ format: "zip", version: 1, files: [] }), "non è un file esportato da vorn"],
      ["a newer version", exported(good, { version: 2 }), "è di una versione che questa pagina non conosce: 2"],
      ["a file that is not a record", exported({ "../pavi.grh": "x" }), "contiene un file che non è dei record: ../pavi.grh"],
      ["a delivered file", exported({ "pavi.grh": "x" }), "contiene un file che non è dei record: pavi.grh"],
      ["a size that is wrong", exported(good).replace(/"size":\d+/, '"size":3'), "ha un file di dimensione sbagliata: score.max"],
      ["bytes that are not base64", exported(good).replace(/"base64":"[^"]*"/, '"base64":"%%%"'), "ha un file danneggiato: score.max"],
      ["a file twice", JSON.stringify({ format: "vorn-files", version: 1, files: [
         ...JSON.parse(exported(good)).files, ...JSON.parse(exported(good)).files] }), "contiene due volte il file score.max"],
      ["no files", exported({}), "non contiene file"],
      ["a good file, with a bad one after it", JSON.stringify({ format: "vorn-files", version: 1, files: [
         ...JSON.parse(exported(good)).files, { name: "proce.tip", size: 1, base64: "" }] }),
       "ha un file di dimensione sbagliata: proce.tip"],
      ["a file too large", " ".repeat(1024 * 1024 + 1), "è troppo grande per essere un file esportato da vorn"],
      // Whole files the game would stop on, each record file in its turn.
      ...[["a high-score table of four places", "score.max", scores.split("\r\n").slice(0, 4).join("\r\n"), "Input past end of file"],
          ["a high-score table with a score too wide to show", "score.max", scores.replace(" 700", "9".repeat(28)),
           "Illegal function call"],
          ["an empty processor class", "proce.tip", "", "Input past end of file"],
          ["a sound device of blanks", "sound.cop", " \r\n", "Input past end of file"]].map(([what, name, contents, fault]) =>
        [what, exported({ ...good, [name]: contents }), `ha un file che il gioco non sa leggere: ${name} (${fault})`]),
    ];
    await page.evaluate(() => { window.vornSamePage = true; });
    for (const [n, [what, contents, why]] of refused.entries()) {
      await importFile(page, `refused-${n}.json`, contents);
      const want = "Il file non è stato importato: " + why + ".";
      const said = await waitFor(async () => (await text(page, "#files-said")) + (await text(page, "#files-said + .after")) === want, 3000);
      check(said, `an import of ${what} is refused, saying why`);
      if (!said) console.log(`  the page says: ${await text(page, "#files-said")}${await text(page, "#files-said + .after")}`);
      await page.evaluate(() => { document.getElementById("files-said").textContent = ""; });
    }
    check(await page.evaluate(() => window.vornSamePage === true), "a refused import leaves the page as it was");
    check(JSON.stringify(await filesOf(page)) === JSON.stringify(kept), "and the files as they were");
    await page.reload({ waitUntil: "load" });
    await started(page);
    check(JSON.stringify(await filesOf(page)) === JSON.stringify(kept), "in the storage too");

    // The round trip: other scores in, the page starts on them; the export taken back gives the files it held.
    await importFile(page, "other.json", exported(good));
    await page.waitForNavigation({ timeout: 10000 });
    await started(page);
    const now = await filesOf(page);
    check(now["score.max"] === scores && now["proce.tip"] === kept["proce.tip"],
          "an import replaces the files it holds, and the page starts anew on them");
    await importFile(page, "back.json", before.text);
    await page.waitForNavigation({ timeout: 10000 });
    await started(page);
    check(JSON.stringify(await filesOf(page)) === JSON.stringify(kept), "the export taken back gives the files it held");
    check(await until(page, "choice", 5000), "and the game plays on them");
  } catch (e) {
    for (const e of errors) console.log(e);
    throw e;
  } finally {
    for (const b of browsers) await b.close().catch(() => {});
    server.close();
    for (const p of profiles) fs.rmSync(p, { recursive: true, force: true });
  }
  finish(errors);
}

runTest(main);
