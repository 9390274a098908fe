// The page around the game: the picture, its words in the player's
// language, the keys (and on a touch screen a row of them), the sound, the
// pause, and what the game's host asks of the page (window.vornPage). The
// page's other scripts come after this one and build on window.vornPage;
// build.js comes last and loads the game.
"use strict";
(() => {
  const canvas = document.getElementById("canvas");
  // The game draws on an OffscreenCanvas that the page's canvas hands its
  // drawing to, where the browser has one: its frames go straight to the
  // browser's compositor, and the page is not painted again for each of
  // them. On the canvas itself where the browser has none. Whatever reads
  // the picture reads it from vornPage.picture.
  const picture = typeof OffscreenCanvasRenderingContext2D !== "undefined" && canvas.transferControlToOffscreen
    ? canvas.transferControlToOffscreen() : canvas;
  const context = picture.getContext("2d");
  const pauseBox = document.getElementById("pause");
  const line = document.getElementById("line");
  const notice = document.getElementById("notice");
  const keyRow = document.getElementById("keys");
  const choice = document.getElementById("language");
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const audio = AudioContextClass ? new AudioContextClass() : null;
  let isPaused = false;
  // The stretches of sound given to the browser that have not ended yet.
  const queued = new Set();
  // Whether the sound's output rests (below) or wakes from it, and what
  // will put it to rest.
  let resting = false, waking = false, restTimer = 0, keptAwake = false;
  let isOver = false;
  let image = null;

  // The page's words in every language but Italian, from the catalogs (the
  // build puts them here): each original the page shows, with its translation.
  const translations = /* the page's words */ {};
  const languages = ["it", ...Object.keys(translations)];
  // The player's choice, kept in the browser for the page's address. A first
  // visit is in Italian, the original, as the desktop's game is until told
  // otherwise; a code this page no longer has is Italian too.
  const languageKey = "vorn.language";
  function storedLanguage() {
    try {
      const code = localStorage.getItem(languageKey);
      return languages.includes(code) ? code : "it";
    } catch (error) {
      return "it";
    }
  }
  let language = storedLanguage();
  // The language the game started in; it keeps it to its end.
  let gameLanguage = "";
  const changeNote = "La lingua nuova vale dalla prossima partenza del gioco: ricarica la pagina.";
  function words(original) {
    const table = translations[language];
    return (table && Object.prototype.hasOwnProperty.call(table, original) && table[original]) || original;
  }
  // Each language by its own name, as the browser knows it.
  function languageName(code) {
    let name = code.toUpperCase();
    try {
      name = new Intl.DisplayNames([code], { type: "language" }).of(code) || name;
    } catch (error) {}
    return name.charAt(0).toLocaleUpperCase(code) + name.slice(1);
  }
  for (const code of languages) choice.add(new Option(languageName(code), code));

  // The picture fills the page's width or height at 4:3, or with the
  // setting "scale" at "integer" the largest whole multiple of 640 x 480
  // screen pixels, as in the window (fit again where not even one fits).
  // It stands on whole screen pixels, so that its own fall evenly on them.
  function fit() {
    const box = document.getElementById("screen").getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const outWidth = Math.floor(box.width * ratio), outHeight = Math.floor(box.height * ratio);
    const times = Math.min(Math.floor(outWidth / 640), Math.floor(outHeight / 480));
    let width, height;
    if (vorn.scaling === "integer" && times >= 1) [width, height] = [640 * times, 480 * times];
    else if (outWidth * 3 > outHeight * 4) [width, height] = [Math.floor(outHeight * 4 / 3), outHeight];
    else [width, height] = [outWidth, Math.floor(outWidth * 3 / 4)];
    const left = Math.round(box.left * ratio + (outWidth - width) / 2) / ratio - box.left;
    const top = Math.round(box.top * ratio + (outHeight - height) / 2) / ratio - box.top;
    for (const e of [canvas, pauseBox]) {
      e.style.width = width / ratio + "px";
      e.style.height = height / ratio + "px";
      e.style.left = left + "px";
      e.style.top = top + "px";
    }
  }
  // The phone's own keyboard covers the page's lower part without making it
  // smaller: the page keeps to the part still in sight, so that the name
  // being typed stays above the keyboard.
  const stage = document.getElementById("stage");
  function keepInView() {
    const view = window.visualViewport;
    const covered = view && view.height < window.innerHeight - 1;
    stage.style.top = covered ? view.offsetTop + "px" : "";
    stage.style.height = covered ? view.height + "px" : "";
    stage.style.bottom = covered ? "auto" : "";
    stage.style.setProperty("--page-height", (covered ? view.height : window.innerHeight) + "px");
    fit();
  }
  window.addEventListener("resize", keepInView);
  if (window.visualViewport) {
    visualViewport.addEventListener("resize", keepInView);
    visualViewport.addEventListener("scroll", keepInView);
  }
  document.addEventListener("fullscreenchange", keepInView);

  // The line holds an original and perhaps what follows it (a reason), so
  // that a change of language shows it anew.
  let lineWords = ["", ""];
  function say(original, after) {
    lineWords = [original, after || ""];
    line.textContent = original ? words(original) + lineWords[1] : "";
  }
  function soundLine() {
    if (audio && audio.state !== "running" && !resting && !isPaused) say("Il suono parte col primo tasto o tocco.");
    else say(gameLanguage && language !== gameLanguage ? changeNote : "");
  }
  let storeFailure = "";
  function showNotice() {
    notice.textContent = storeFailure ? words("Il browser non ha conservato i file del gioco: ") + storeFailure +
      words(". I record di questa visita potrebbero andare persi alla chiusura della pagina.") : "";
  }

  function showWords() {
    document.documentElement.lang = language;
    choice.value = language;
    for (const e of document.querySelectorAll("[data-words]")) e.textContent = words(e.dataset.words);
    // The answer keys send the letter they show; the game takes the Italian one in every language.
    for (const b of document.querySelectorAll("button[data-answer]")) b.dataset.key = b.textContent.toLowerCase();
    document.getElementById("full").title = words("Schermo intero");
    say(...lineWords);
    showNotice();
  }
  showWords();
  choice.addEventListener("change", () => {
    language = languages.includes(choice.value) ? choice.value : "it";
    // A browser that keeps nothing keeps the choice for this visit.
    try {
      localStorage.setItem(languageKey, language);
    } catch (error) {}
    showWords();
    if (gameLanguage && !isPaused && !isOver) soundLine();
    choice.blur();
  });
  // Keys are the game's even while the choice has focus: an arrow meant for
  // the game never changes the language.
  choice.addEventListener("keydown", (e) => e.preventDefault());

  // Browsers let a page sound only after the player has pressed or tapped something.
  function wakeAudio() {
    if (audio && audio.state !== "running" && !resting && !isPaused) audio.resume().then(soundLine, () => {});
  }
  // The sound's output rests after a second with nothing to play: the
  // browser's audio threads stop until the next sound wakes them. The game
  // holds its sound while the output wakes (a few milliseconds) and plans
  // it on the running clock, a latency ahead, so it is heard in its place.
  // A video being recorded keeps it awake.
  const restAfterMs = 1000;
  function restSoon() {
    clearTimeout(restTimer);
    restTimer = 0;
    if (!audio || queued.size || keptAwake || isPaused || audio.state !== "running") return;
    restTimer = setTimeout(() => {
      restTimer = 0;
      if (queued.size || keptAwake || isPaused || waking || audio.state !== "running") return;
      resting = true;
      audio.suspend();
    }, restAfterMs);
  }
  function awake() {
    clearTimeout(restTimer);
    restTimer = 0;
    if (!resting || waking) return;
    waking = true;
    const woken = () => {
      waking = false;
      resting = false;
    };
    audio.resume().then(woken, woken);
  }
  function keepAudioAwake(on) {
    keptAwake = !!on;
    if (keptAwake) awake();
    else restSoon();
  }

  // What the game's host asks of the page.
  const vorn = {
    // Where the game's picture is drawn, and read back (the video, the tests).
    picture,
    // Rows top to top + rows - 1 of the width × height picture whose RGBA
    // bytes start at offset in memory (the game's), all of it unless told.
    // The image stays a view of the game's picture until the memory grows
    // (which leaves a new buffer) or the picture moves.
    show(memory, offset, width, height, top = 0, rows = height) {
      if (picture.width !== width || picture.height !== height) {
        picture.width = width;
        picture.height = height;
        fit();
      }
      if (!image || image.data.buffer !== memory || image.data.byteOffset !== offset ||
          image.width !== width || image.height !== height)
        image = new ImageData(new Uint8ClampedArray(memory, offset, width * height * 4), width, height);
      context.putImageData(image, 0, 0, 0, top, width, rows);
      if (!vorn.firstShown) {
        vorn.firstShown = performance.now();
        soundLine();
      }
    },
    audioRate() { return audio ? audio.sampleRate : 0; },
    // -2 while the output rests or wakes (audioWake wakes it): its clock
    // stands still until it runs again.
    audioTime() {
      if (!audio || isPaused) return -1;
      if (resting) return -2;
      return audio.state === "running" ? audio.currentTime : -1;
    },
    audioWake() { awake(); },
    audioPlay(samples, rate, frame) {
      // The browser resamples a buffer of another rate as it plays it. A rate
      // it cannot hold (all hold 8000 to 96000 Hz) leaves that stretch
      // silent, in its time.
      let buffer;
      try {
        buffer = audio.createBuffer(1, samples.length, rate);
      } catch (error) {
        return;
      }
      const data = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; ++i) data[i] = samples[i] / 32768;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(vorn.output);
      source.start(frame / audio.sampleRate);
      queued.add(source);
      awake();
      source.onended = () => {
        if (queued.delete(source) && !queued.size) restSoon();
      };
    },
    // What was handed to the browser and not yet heard is silenced: the
    // sound starts again from another place.
    audioCut() {
      for (const source of queued) source.stop();
      queued.clear();
      restSoon();
    },
    paused(on) {
      isPaused = !!on;
      pauseBox.classList.toggle("on", isPaused);
      if (isPaused) {
        clearTimeout(restTimer);
        resting = waking = false;
        if (audio) audio.suspend();
        say("In pausa: premi un tasto o tocca l'immagine per continuare.");
      } else if (audio) {
        audio.resume().then(soundLine, soundLine);
      } else {
        soundLine();
      }
    },
    // The game asks as it starts.
    language() {
      gameLanguage = language;
      return language;
    },
    ended(status) {
      isOver = true;
      say(status === 255 ? "vorn si è fermato per un errore. Ricarica la pagina per giocare ancora."
                         : "Arrivederci! Ricarica la pagina per giocare ancora.");
    },
    failed(message) {
      isOver = true;
      say("vorn non può funzionare qui: ", message);
    },
    // After each write-back of the game's files to the browser's storage:
    // empty when it went well, else why it failed. A failure is told once,
    // and stays told until a write-back goes well again.
    stored(failure) {
      if (!failure) storeFailure = "";
      else if (!storeFailure) storeFailure = failure;
      showNotice();
    },
    firstShown: 0,
    output: null,
    // The page's settings may change these.
    scaling: "fit",
    pausesWhenHidden: true,
    stopped: false,
  };
  if (audio) {
    vorn.output = audio.createGain();
    vorn.output.connect(audio.destination);
    audio.addEventListener("statechange", () => {
      if (audio.state === "running") restSoon();
    });
    restSoon();
  }

  // The game takes the page's calls once it runs, and until another page plays in its place.
  const running = () => window.Module && Module.calledRun && !vorn.stopped;
  // The game's calls are made straight to its exports, never through ccall:
  // in the build that unwinds the game's stack at its waits, while the game
  // sleeps (it nearly always does), ccall hands back a promise in place of
  // the answer and holds its stack until the game wakes. A text, or bytes,
  // go in as a copy that lasts for the call.
  function callGame(name, ...args) {
    const texts = [];
    try {
      const values = args.map((a) => {
        if (a instanceof Uint8Array) {
          const at = Module._malloc(a.length || 1);
          texts.push(at);
          Module.HEAPU8.set(a, at);
          return at;
        }
        if (typeof a !== "string") return a;
        const size = Module.lengthBytesUTF8(a) + 1;
        const at = Module._malloc(size);
        texts.push(at);
        Module.stringToUTF8(a, at, size);
        return at;
      });
      return Module["_" + name](...values);
    } finally {
      for (const at of texts) Module._free(at);
    }
  }
  // A call of the game that answers with a text (a reason, empty for none).
  function askGame(name, ...args) { return Module.UTF8ToString(callGame(name, ...args)); }
  function press(key, ctrl) {
    wakeAudio();
    if (!running()) return false;
    return callGame("vorn_key_down", key, ctrl ? 1 : 0) === 1;
  }

  document.addEventListener("keydown", (e) => {
    // What the phone's keyboard types comes as input below; its other keys come here.
    if (e.target === typing && (e.key.length === 1 || ["Unidentified", "Process", "Backspace"].includes(e.key))) return;
    if (e.altKey && e.key === "Enter") {
      toggleFullscreen();
      e.preventDefault();
      return;
    }
    const ctrl = (e.ctrlKey && !e.altKey) || e.metaKey;
    if (press(e.key, ctrl)) e.preventDefault();
  });
  document.addEventListener("pointerdown", wakeAudio);
  document.addEventListener("visibilitychange", () => {
    if (!running()) return;
    // A hidden page has no animation frames: a game that sleeps until the
    // next one wakes and sleeps by the clock instead.
    if (!vorn.pausesWhenHidden && document.hidden) {
      if (vorn.wake) vorn.wake();
      return;
    }
    Module._vorn_set_hidden(document.hidden ? 1 : 0);
  });
  pauseBox.addEventListener("pointerdown", () => {
    if (running()) Module._vorn_resume();
  });

  // On a touch screen, a row of the keys the game needs.
  function showKeys() {
    if (keyRow.classList.contains("on")) return;
    keyRow.classList.add("on");
    stage.classList.add("touch");
    fit();
  }
  if (window.matchMedia && matchMedia("(pointer: coarse)").matches) showKeys();
  window.addEventListener("touchstart", showKeys, { passive: true });
  for (const b of keyRow.querySelectorAll("button[data-key]")) {
    b.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      press(b.dataset.key, false);
    });
  }
  // For a name in the high-score table: the phone's own keyboard, whose
  // characters arrive as text.
  // The field always holds one blank, so that a backspace has something to take.
  const typing = document.getElementById("typing");
  const rest = () => { typing.value = " "; typing.setSelectionRange(1, 1); };
  document.getElementById("keyboard").addEventListener("click", () => { rest(); typing.focus(); });
  typing.addEventListener("input", (e) => {
    if (e.inputType === "deleteContentBackward") press("Backspace", false);
    else for (const c of e.data || "") press(c, false);
    rest();
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }
  document.getElementById("full").addEventListener("click", (e) => {
    toggleFullscreen();
    e.currentTarget.blur();
  });

  // For the page's other scripts.
  vorn.page = { words, say, press, callGame, askGame, fit: keepInView, showWords, toggleFullscreen, wakeAudio, keepAudioAwake };
  window.vornPage = vorn;
  window.Module = {
    vorn,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: () => {},
  };
  keepInView();
})();
