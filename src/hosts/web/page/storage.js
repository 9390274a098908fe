// The game's files in the browser's storage: the game directory read in when
// the game starts, each file the game writes handed to the storage in the
// same turn of the page, and what is still unwritten flushed when the page
// is hidden or left. One page of a browser plays at a time, so that two
// never overwrite each other's high scores. The player's own files go out as
// one download and come back from it, checked before anything is replaced.
// A browser that keeps nothing still plays, and the page says so once.
"use strict";
(() => {
  const vorn = window.vornPage;
  const { words, say } = vorn.page;
  const notice = document.getElementById("notice");

  // The game directory's storage: one store of entries by path, indexed by
  // time ({timestamp, mode, contents}), laid out as earlier builds of the
  // page kept it through the runtime's IDBFS, so that what they stored is
  // read as before. The game's files themselves live in memory (the
  // runtime's MEMFS), read in from here at the start.
  const databaseVersion = 21;
  const storeName = "FILE_DATA";
  // A browser that neither opens nor refuses its storage in this time has none for the page.
  const openWaitMs = 5000;
  // The download's container: a JSON object naming itself, its version and
  // the files, each with its name, its size in bytes and its bytes in base64.
  // JSON and base64 the page can write and check without any library.
  const exportFormat = "vorn-files";
  const exportVersion = 1;
  // No file the player can export is near this size (the game refuses a record file over 64 KiB).
  const mostFileBytes = 64 * 1024;
  // A file chosen for import larger than this is refused unread.
  const mostImportBytes = 1024 * 1024;

  let db = null;            // the open storage, or null when the browser keeps nothing
  let gameDir = "";
  let playerFiles = [];     // the names of the game directory's files that are the player's
  let stopped = false;      // another page plays now: this one writes nothing more
  const dirty = new Set();  // paths written since their last hand-over to the storage
  let flushQueued = false;
  const writing = new Set();  // hand-overs the storage has not yet confirmed

  function reason(error) {
    return String((error && error.name !== "ErrnoError" && error.name) || (error && error.message) || error);
  }

  // A line of the bar, in the page's words, told again in another language.
  function tell(element, original, after) {
    element.dataset.words = original;
    element.textContent = words(original);
    if (element.nextSibling && element.nextSibling.className === "after") element.nextSibling.remove();
    if (after) {
      const rest = document.createElement("span");
      rest.className = "after";
      rest.textContent = after;
      element.after(rest);
    }
  }
  const keptLine = document.createElement("span");
  keptLine.id = "kept";
  keptLine.setAttribute("role", "alert");
  notice.after(keptLine);

  function openDatabase(name) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no answer from the browser's storage")), openWaitMs);
      const fail = (error) => { clearTimeout(timer); reject(error); };
      let request;
      try {
        if (!window.indexedDB) throw new Error("no IndexedDB");
        request = indexedDB.open(name, databaseVersion);
      } catch (error) {
        fail(error);
        return;
      }
      request.onupgradeneeded = () => {
        const base = request.result;
        const store = base.objectStoreNames.contains(storeName) ? request.transaction.objectStore(storeName)
                                                                : base.createObjectStore(storeName);
        if (!store.indexNames.contains("timestamp")) store.createIndex("timestamp", "timestamp", { unique: false });
      };
      request.onsuccess = () => { clearTimeout(timer); resolve(request.result); };
      request.onerror = (e) => { e.preventDefault(); fail(request.error); };
      request.onblocked = () => fail(new Error("the storage is held by an older page"));
    });
  }

  // The game directory as the storage holds it, into memory.
  async function readDirectory(dir) {
    const entries = await new Promise((resolve, reject) => {
      const found = [];
      const transaction = db.transaction([storeName], "readonly");
      const request = transaction.objectStore(storeName).openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        found.push([String(cursor.key), cursor.value]);
        cursor.continue();
      };
      transaction.oncomplete = () => resolve(found);
      transaction.onabort = () => reject(transaction.error || new Error("the storage could not be read"));
    });
    // Directories before the files in them.
    entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    for (const [path, entry] of entries) {
      if (!path.startsWith(dir + "/") || !entry || typeof entry.mode !== "number") continue;
      if (FS.isDir(entry.mode)) {
        FS.mkdirTree(path, entry.mode);
      } else if (FS.isFile(entry.mode) && entry.contents instanceof Uint8Array) {
        FS.writeFile(path, entry.contents);
        FS.chmod(path, entry.mode);
      } else {
        continue;
      }
      const time = entry.timestamp instanceof Date ? entry.timestamp.getTime() : Date.now();
      FS.utime(path, time, time);
    }
  }

  // A file of the game directory as the storage keeps it; null when it is gone.
  function entryOf(path) {
    let stat;
    try {
      stat = FS.stat(path);
    } catch (error) {
      return null;
    }
    if (FS.isDir(stat.mode)) return { timestamp: stat.mtime, mode: stat.mode };
    return { timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) };
  }

  // Puts entries (or removes those given as null) in one transaction, committed
  // at once: answers true once the storage has them, else false, with the
  // failure told on the page.
  function putEntries(entries) {
    return new Promise((resolve) => {
      let transaction;
      const failed = (error) => {
        console.warn("vorn: the records could not be stored", error);
        vorn.stored(reason(error));
        resolve(false);
      };
      try {
        transaction = db.transaction([storeName], "readwrite");
        const store = transaction.objectStore(storeName);
        for (const [path, entry] of entries) {
          if (entry) store.put(entry, path);
          else store.delete(path);
        }
        if (transaction.commit) transaction.commit();
      } catch (error) {
        try {
          if (transaction) transaction.abort();
        } catch (ignored) {}
        failed(error);
        return;
      }
      transaction.oncomplete = () => { vorn.stored(""); resolve(true); };
      transaction.onabort = () => failed(transaction.error || new Error("the write was abandoned"));
    });
  }

  // Hands every file written since the last time to the storage. A write the
  // storage refuses is tried again with the next one.
  function flush() {
    flushQueued = false;
    if (!db || stopped || !dirty.size) return Promise.all(writing);
    const paths = [...dirty];
    dirty.clear();
    const done = putEntries(paths.map((path) => [path, entryOf(path)])).then((ok) => {
      if (!ok) for (const path of paths) dirty.add(path);
      writing.delete(done);
    });
    writing.add(done);
    return Promise.all(writing);
  }

  // A file the game wrote, renamed or removed. The hand-over comes as soon as
  // the game gives the page its turn, before anything the page shows of what
  // followed, and after all the writes of that stretch.
  function written(path) {
    if (!db || stopped || !path || !path.startsWith(gameDir + "/")) return;
    dirty.add(path);
    if (!flushQueued) {
      flushQueued = true;
      queueMicrotask(flush);
    }
  }
  document.addEventListener("visibilitychange", () => { if (document.hidden) flush(); });

  // The game's call as it starts: the game directory, its files the player's
  // own, and whether the browser keeps them. Waits until this page may play.
  async function openStorage(dir, names) {
    askToPlay();
    await mayPlay;
    gameDir = dir;
    playerFiles = names;
    FS.mkdir(dir);
    try {
      db = await openDatabase(dir);
      await readDirectory(dir);
    } catch (error) {
      // What cannot be read is never written over: the game plays on files in memory.
      console.warn("vorn: the browser keeps no files for this page", error);
      // Whatever was read in goes: the delivered files come anew.
      for (const name of FS.readdir(dir)) {
        try {
          if (name !== "." && name !== "..") FS.unlink(dir + "/" + name);
        } catch (ignored) {}
      }
      if (db) db.close();
      db = null;
      tell(keptLine, "Questo browser non conserva i file del gioco: record e scelte valgono solo per questa visita.");
      showFileButtons();
      return 0;
    }
    db.onclose = () => { db = null; vorn.stored("the storage was closed"); };
    const closeFile = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = (stream) => {
      const path = stream.path, wrote = (stream.flags & 3) !== 0;
      closeFile(stream);
      if (wrote) written(path || "");
    };
    FS.rename = (from, to) => { rename(from, to); written(from); written(to); };
    FS.unlink = (path) => { unlink(path); written(path); };
    showFileButtons();
    return 1;
  }

  // ---- One page at a time ----
  // The page that plays holds the lock named "vorn" of this browser profile.
  // Another one asks it on the channel to stop; it stops the game, finishes
  // its writes and lets the lock go, and the asking page plays. A page that
  // does not answer (frozen, stalled) has its lock taken after a while: every
  // file it wrote was handed to the storage as it was written.
  const lockName = "vorn";
  let channel = null;
  try {
    if (window.BroadcastChannel) channel = new BroadcastChannel("vorn");
  } catch (error) {}
  const answerWaitMs = 4000;
  // A page reloaded may still hold the lock a moment while the new one starts.
  const reloadWaitMs = 1500;
  let letGo = null;
  let playing = false;
  let grant;
  const mayPlay = new Promise((resolve) => { grant = resolve; });
  function play() {
    if (playing) return;
    playing = true;
    hideOffer();
    grant();
  }

  const offerBox = document.createElement("div");
  offerBox.id = "elsewhere";
  const offerText = document.createElement("p");
  const offerButton = document.createElement("button");
  offerButton.id = "play-here";
  tell(offerButton, "Gioca qui");
  offerBox.append(offerText, offerButton);
  document.getElementById("screen").append(offerBox);
  function showOffer(original, onPress) {
    tell(offerText, original);
    offerButton.onclick = onPress;
    offerButton.disabled = false;
    offerBox.classList.add("on");
    say("");
  }
  function hideOffer() { offerBox.classList.remove("on"); }

  // This page gives way to another: the game holds still, its writes are
  // finished and the lock goes; the page can take the game back by loading anew.
  async function stopHere() {
    if (stopped) return;
    if (window.Module && Module.calledRun) Module._vorn_set_hidden(1);
    await flush();
    stopped = true;
    vorn.stopped = true;
    document.getElementById("pause").classList.remove("on");
    showOffer("vorn ora è aperto in un'altra scheda.", () => location.reload());
    // Files taken in here would be written over by the other page's game.
    document.getElementById("import").disabled = true;
    if (letGo) letGo();
  }

  // Holds the lock until this page stops or is left. A second grant (a
  // request still queued when this page let go of its lock) is let go at once.
  function holdLock() {
    if (playing) return undefined;
    play();
    return new Promise((resolve) => { letGo = resolve; });
  }
  function askForLock(options, whenBusy) {
    const lost = (error) => {
      // Taken by a page that had no answer from this one.
      if (playing) {
        stopHere();
      } else {
        // A browser that refuses the page its locks lets it play unchecked.
        console.warn("vorn: no lock for one page at a time", error);
        play();
      }
    };
    try {
      navigator.locks.request(lockName, options, (lock) => {
        if (lock) return holdLock();
        whenBusy();
        return undefined;
      }).catch(lost);
    } catch (error) {
      lost(error);
    }
  }
  if (channel) {
    channel.onmessage = (e) => {
      if (!e.data) return;
      if (e.data.ask === "stop" && playing && !stopped) stopHere();
      if (e.data.ask === "here?" && playing && !stopped) channel.postMessage({ answer: "here" });
      if (e.data.answer === "here" && !playing) otherAnswered();
    };
  }
  let otherAnswered = () => {};

  function takeOver() {
    offerButton.disabled = true;
    if (channel) channel.postMessage({ ask: "stop" });
    if (navigator.locks) {
      // The queued request is granted once the other page lets go; one that never does loses it.
      setTimeout(() => { if (!playing) askForLock({ steal: true }, () => {}); }, answerWaitMs);
    } else {
      setTimeout(play, reloadWaitMs);
    }
  }
  function offerToPlay() {
    if (!playing) showOffer("vorn è aperto in un'altra scheda.", takeOver);
  }

  // The page asks for its turn when its own game starts: a page that only
  // shows a recording (a link, a file) never stands in another's way.
  let asked = false;
  function askToPlay() {
    if (asked) return;
    asked = true;
    if (navigator.locks) {
      // Not free: wait in line, and offer to take over if the other page keeps it.
      askForLock({ ifAvailable: true }, () => {
        askForLock({}, () => {});
        setTimeout(offerToPlay, reloadWaitMs);
      });
    } else if (channel) {
      // Without locks (an older browser, a page not served securely) the pages
      // ask each other on the channel; one that answers is playing.
      otherAnswered = offerToPlay;
      channel.postMessage({ ask: "here?" });
      setTimeout(() => { if (!offerBox.classList.contains("on")) play(); }, 500);
    } else {
      // Nothing to ask with: this page plays.
      play();
    }
  }
  // Leaving the page: its last writes go to the storage, and the lock goes
  // at once, so that the page loaded next plays without waiting.
  window.addEventListener("pagehide", () => {
    // The game plays what was pressed before its page goes, writing what it writes.
    if (vorn.wake && !stopped) vorn.wake();
    flush();
    if (letGo) letGo();
  });
  // A page brought back from the browser's page cache has given its lock away.
  window.addEventListener("pageshow", (e) => { if (e.persisted && playing) location.reload(); });

  // ---- Export and import ----
  const exportButton = document.getElementById("export");
  const importButton = document.getElementById("import");
  const importFile = document.getElementById("import-file");
  const fileLine = document.createElement("span");
  fileLine.id = "files-said";
  keptLine.after(fileLine);
  function showFileButtons() {
    exportButton.disabled = false;
    importButton.disabled = false;
  }

  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // The player's files as they stand in the game directory.
  function exportText() {
    const files = [];
    for (const name of playerFiles) {
      const path = gameDir + "/" + name;
      let bytes;
      try {
        bytes = FS.readFile(path);
      } catch (error) {
        continue;
      }
      files.push({ name, size: bytes.length, base64: toBase64(bytes) });
    }
    return JSON.stringify({ format: exportFormat, version: exportVersion, files }, null, 1) + "\n";
  }
  exportButton.addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([exportText()], { type: "application/json" }));
    link.download = "vorn-" + new Date().toISOString().slice(0, 10) + ".json";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    exportButton.blur();
  });

  // The files of an exported text, each checked, by the game's own reading
  // too; throws the reason (the page's words and what follows them) for the
  // first fault.
  class Refusal extends Error {
    constructor(original, after) {
      super(original);
      this.original = original;
      this.after = after || "";
    }
  }
  function filesOf(text) {
    let data;
    try {
      data = JSON.parse(text);
    } catch (error) {
      throw new Refusal("non è un file esportato da vorn");
    }
    if (!data || typeof data !== "object" || data.format !== exportFormat || !Array.isArray(data.files))
      throw new Refusal("non è un file esportato da vorn");
    if (data.version !== exportVersion) throw new Refusal("è di una versione che questa pagina non conosce: ", String(data.version));
    const files = new Map();
    for (const f of data.files) {
      const name = f && typeof f.name === "string" ? f.name : "";
      if (!playerFiles.includes(name)) throw new Refusal("contiene un file che non è dei record: ", name.slice(0, 40));
      if (files.has(name)) throw new Refusal("contiene due volte il file ", name);
      if (typeof f.base64 !== "string" || !Number.isInteger(f.size) || f.size < 0 || f.size > mostFileBytes ||
          f.base64.length > (mostFileBytes / 3 + 1) * 4)
        throw new Refusal("ha un file di dimensione sbagliata: ", name);
      let bytes;
      try {
        bytes = fromBase64(f.base64);
      } catch (error) {
        throw new Refusal("ha un file danneggiato: ", name);
      }
      if (bytes.length !== f.size) throw new Refusal("ha un file di dimensione sbagliata: ", name);
      // Read as the game reads it: a file it would stop on would end every game after the import.
      const fault = vorn.page.askGame("vorn_record_file_fault", name, bytes, bytes.length);
      if (fault) throw new Refusal("ha un file che il gioco non sa leggere: ", name + " (" + fault + ")");
      files.set(name, bytes);
    }
    if (!files.size) throw new Refusal("non contiene file");
    return files;
  }

  // The checked files replace the game directory's, all or none; the page
  // then starts the game anew on them. A browser that keeps nothing has them
  // for this visit, from the game's next reading of them.
  async function importText(text) {
    const files = filesOf(text);
    const mode = 0o100666;
    const now = new Date();
    if (!db) {
      for (const [name, bytes] of files) FS.writeFile(gameDir + "/" + name, bytes);
      return "File importati per questa visita.";
    }
    const entries = [...files].map(([name, bytes]) => [gameDir + "/" + name, { timestamp: now, mode, contents: bytes }]);
    if (!(await putEntries(entries))) throw new Refusal("il browser non l'ha conservato");
    stopped = true;
    setTimeout(() => location.reload(), 600);
    return "File importati: la pagina ricomincia con loro.";
  }
  importButton.addEventListener("click", () => {
    importButton.blur();
    importFile.value = "";
    importFile.click();
  });
  importFile.addEventListener("change", async () => {
    const file = importFile.files && importFile.files[0];
    if (!file) return;
    // The same file can be chosen again, mended.
    importFile.value = "";
    try {
      if (file.size > mostImportBytes) throw new Refusal("è troppo grande per essere un file esportato da vorn");
      tell(fileLine, await importText(await file.text()));
    } catch (error) {
      if (!(error instanceof Refusal)) console.warn("vorn: import", error);
      const why = error instanceof Refusal ? words(error.original) + error.after : reason(error);
      tell(fileLine, "Il file non è stato importato: ", why + ".");
    }
  });

  vorn.openStorage = openStorage;
  vorn.storage = { flush, exportText, importText };
})();
