// The replay theatre on the page: a link whose fragment carries a recording
// (#replay=...), or a recording file opened or dropped on the page, plays in
// the game's place with the controls over the picture; "Share this game"
// copies the link of the session watched or played; "Save video" records
// the picture and the sound as they play, at 1×. A link is data: the game
// checks it as it checks a recording file, and nothing is fetched for it.
"use strict";
(() => {
  const vorn = window.vornPage;
  const { words, say, fit } = vorn.page;
  const screen = document.getElementById("screen");
  const canvas = document.getElementById("canvas");
  const bar = document.getElementById("bar");
  const keyRow = document.getElementById("keys");

  const style = document.createElement("style");
  style.textContent = `
    #theatre { position: absolute; display: none; pointer-events: none; }
    body.theatre #theatre { display: block; }
    body.theatre #keys { display: none; }
    #controls { position: absolute; left: 0; right: 0; bottom: 0; padding: 8px 10px 6px;
                background: linear-gradient(transparent, rgba(0, 0, 0, 0.8) 35%); color: #eee;
                opacity: 0; transition: opacity 0.3s; pointer-events: auto; }
    #controls.on { opacity: 1; }
    #timeline { position: relative; height: 22px; cursor: pointer; touch-action: none; }
    #timeline .track { position: absolute; left: 0; right: 0; top: 9px; height: 4px; background: #666; }
    #timeline .fill { position: absolute; left: 0; top: 9px; height: 4px; background: #5cf; }
    #timeline .knob { position: absolute; top: 4px; width: 14px; height: 14px; margin-left: -7px;
                      border-radius: 7px; background: #fff; }
    #timeline .mark { position: absolute; top: 5px; width: 3px; height: 12px; margin-left: -1px; background: #fc5; }
    #timeline .mark.game { background: #5f5; }
    #timeline .mark.time-up, #timeline .mark.victory, #timeline .mark.high-score { background: #f55; }
    #buttons { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; margin-top: 2px; }
    #buttons button { padding: 2px 8px; min-height: 30px; }
    #clock { font-variant-numeric: tabular-nums; margin: 0 6px; }
    #speed { min-width: 3em; text-align: center; }
    #buttons .gap { flex: 1; }
    #share, #open { display: none; }
    #share.on, #open.on { display: inline-block; }
    @media (max-width: 600px), (max-height: 500px) {
      #controls { padding: 4px 6px 3px; }
      #buttons { gap: 4px; }
      #buttons button { min-height: 26px; padding: 1px 6px; font-size: 12px; }
      #clock { font-size: 12px; margin: 0 2px; }
    }
    body.dropping #screen { outline: 3px dashed #5cf; outline-offset: -3px; }
    #refused { color: #fc5; }
    #refused[hidden] { display: none; }
  `;
  document.head.appendChild(style);

  const theatre = document.createElement("div");
  theatre.id = "theatre";
  theatre.innerHTML = `
    <div id="controls">
      <div id="timeline" role="slider" aria-label="Tempo"><div class="track"></div><div class="fill"></div><div class="knob"></div></div>
      <div id="buttons">
        <button data-control=" " id="playing">&#10074;&#10074;</button>
        <button data-control="PageUp" title="PgUp">&#8676;</button>
        <button data-control="ArrowLeft" title="&larr;">-5 s</button>
        <button data-control="ArrowRight" title="&rarr;">+5 s</button>
        <button data-control="PageDown" title="PgDn">&#8677;</button>
        <span id="clock">0:00 / 0:00</span>
        <button data-control="-" title="-">&minus;</button><span id="speed">1&times;</span><button data-control="+" title="+">+</button>
        <span class="gap"></span>
        <button id="theatre-share" data-words="Condividi questa partita">Condividi questa partita</button>
        <button id="video" data-words="Salva video">Salva video</button>
        <button data-control="Escape" data-words="Esci">Esci</button>
      </div>
    </div>`;
  screen.appendChild(theatre);
  const controls = document.getElementById("controls");
  const timeline = document.getElementById("timeline");
  const fill = timeline.querySelector(".fill");
  const knob = timeline.querySelector(".knob");
  const clock = document.getElementById("clock");
  const speedShown = document.getElementById("speed");
  const playingButton = document.getElementById("playing");
  const videoButton = document.getElementById("video");

  // In the page's bar: open a recording file, and share the page's own session after a game.
  const picker = document.createElement("input");
  picker.type = "file";
  picker.accept = ".vrec";
  picker.hidden = true;
  const openButton = document.createElement("button");
  openButton.id = "open";
  openButton.dataset.words = "Apri una partita registrata";
  openButton.className = "on";
  const shareButton = document.createElement("button");
  shareButton.id = "share";
  shareButton.dataset.words = "Condividi questa partita";
  const playButton = document.createElement("button");
  playButton.id = "play";
  playButton.dataset.words = "Gioca";
  playButton.hidden = true;
  bar.insertBefore(picker, document.getElementById("full"));
  bar.insertBefore(playButton, picker);
  bar.insertBefore(openButton, picker);
  bar.insertBefore(shareButton, picker);
  // Why a link or file was not shown: it stays until the visitor closes it,
  // whatever the game shows meanwhile.
  const refusal = document.createElement("span");
  refusal.id = "refused";
  refusal.setAttribute("role", "alert");
  refusal.hidden = true;
  const refusalWords = document.createElement("span");
  const refusalWhy = document.createElement("span");
  const refusalClose = document.createElement("button");
  refusalClose.id = "refused-close";
  refusalClose.dataset.words = "Chiudi";
  refusal.append(refusalWords, refusalWhy, " ", refusalClose);
  document.getElementById("line").after(refusal);
  vorn.page.showWords();
  // The bar may take another height with it: the picture fits what is left.
  function refuse(original, after) {
    refusalWords.dataset.words = original;
    refusalWords.textContent = words(original);
    refusalWhy.textContent = after || "";
    refusal.hidden = false;
    fit();
    if (inTheatre) place();
  }
  function dismissRefusal() {
    if (refusal.hidden) return;
    refusal.hidden = true;
    fit();
    if (inTheatre) place();
  }
  refusalClose.addEventListener("click", (e) => {
    dismissRefusal();
    e.currentTarget.blur();
  });

  const ready = () => window.Module && Module.calledRun;
  const call = vorn.page.callGame;
  const wakeAudio = vorn.page.wakeAudio;

  // The link an address carries, from its "#replay=" on; null for none. A
  // chat program may have encoded the link it passed on ("%23replay%3D",
  // "%41" for "A"): the link is decoded once, and judged as that gives it,
  // so that one encoded twice is still no link.
  function linkIn(address) {
    const at = address.search(/(#|%23)replay(=|%3D)/i);
    if (at < 0) return null;
    let text = address.slice(at);
    try {
      text = decodeURIComponent(text);
    } catch (error) {
      // Not whole percent-encoding: the reader says what is wrong with it as it stands.
    }
    return new TextEncoder().encode(text);
  }
  // A link shown or refused leaves the address, so that a reload plays the game.
  function forgetLink() {
    if (linkIn(location.hash)) history.replaceState(null, "", location.pathname + location.search);
  }

  // What the game is asked to do next (it asks, as it starts and whenever
  // it is free): a recording to watch first, else the page's own game.
  let wanted = null;
  let inTheatre = false;
  const given = linkIn(location.href);
  let playWanted = !given;
  if (given) wanted = { link: true, bytes: given };
  vorn.next = () => {
    if (wanted) {
      const next = wanted;
      wanted = null;
      inTheatre = true;
      startFrames();
      document.body.classList.add("theatre");
      playButton.hidden = true;
      fit();
      place();
      return next;
    }
    return playWanted ? { play: true } : null;
  };
  function watch(next) {
    // Judged first by the reader the theatre plays it with: one it would
    // refuse leaves the game or the theatre under way as it is.
    if (ready()) {
      const fault = vorn.page.askGame("vorn_recording_fault", next.bytes, next.bytes.length, next.link ? 1 : 0);
      if (fault) {
        refuse("Questa registrazione non si può vedere: ", fault);
        if (next.link) forgetLink();
        return;
      }
    }
    dismissRefusal();
    wanted = next;
    // A game under way ends where it is; the theatre under way is left first.
    if (!ready()) return;
    if (inTheatre) call("vorn_theatre_key", "Escape", 0);
    else if (playWanted) call("vorn_interrupt");
  }
  window.addEventListener("hashchange", () => {
    const link = linkIn(location.href);
    if (link) watch({ link: true, bytes: link });
  });

  // The theatre's timeline and state, from the game.
  let length = 0, shownMs = 3000;
  let anchor = { position: 0, at: performance.now(), playing: false, speed: 1, busy: true };
  let dragging = null;
  let hideAt = 0;
  const time = (ms) => {
    const s = Math.max(0, Math.floor(ms / 1000));
    return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
  };
  function position() {
    if (dragging !== null) return dragging;
    if (!anchor.playing || anchor.busy) return Math.min(anchor.position, length);
    return Math.min(length, anchor.position + (performance.now() - anchor.at) * anchor.speed);
  }
  // What the theatre shows, for the page's tests.
  vorn.theatreShown = () => ({ on: inTheatre, position: position(), length, playing: anchor.playing,
                               speed: anchor.speed, busy: anchor.busy });
  function showControls() {
    hideAt = performance.now() + shownMs;
    controls.classList.add("on");
  }
  vorn.theatreTimeline = (ms, markers, shown) => {
    length = ms;
    shownMs = shown;
    for (const m of timeline.querySelectorAll(".mark")) m.remove();
    const names = ["game", "sextet", "object", "time-up", "victory", "high-score"];
    for (const m of markers) {
      const mark = document.createElement("div");
      mark.className = "mark " + names[m.kind];
      mark.style.left = (length ? 100 * m.ms / length : 0) + "%";
      mark.title = time(m.ms);
      timeline.insertBefore(mark, knob);
    }
    say("");
    showControls();
  };
  // While a run without a picture goes on (the first, or one to a place
  // asked for), the line says how far it has come, and the controls stay,
  // with their way out.
  let progressShown = false;
  vorn.theatreState = (ms, playing, speed, busy) => {
    anchor = { position: ms, at: performance.now(), playing, speed, busy };
    playingButton.innerHTML = playing ? "&#10074;&#10074;" : "&#9654;";
    speedShown.textContent = (speed === 0.25 ? "¼" : speed === 0.5 ? "½" : String(speed)) + "×";
    if (!length && busy) {
      say("Preparazione della registrazione…");
      progressShown = true;
      showControls();
    }
    if (!busy && progressShown) {
      progressShown = false;
      say("");
    }
    if (recorder && (speed !== 1 || !playing)) stopVideo();
  };
  vorn.theatreProgress = (part, first) => {
    say(first ? "Preparazione della registrazione…" : "Ricerca del punto…", " " + Math.floor(100 * part) + "%");
    progressShown = true;
    showControls();
  };
  vorn.theatreRefused = (message) => refuse("Questa registrazione non si può vedere: ", message);
  vorn.theatreLeft = () => {
    stopVideo();
    inTheatre = false;
    length = 0;
    document.body.classList.remove("theatre");
    controls.classList.remove("on");
    fit();
    forgetLink();
    if (progressShown) say("");
    progressShown = false;
    // A refused link waits for the visitor's choice, so that nothing of theirs is touched meanwhile.
    if (!playWanted && !wanted) {
      playButton.hidden = false;
      return;
    }
    playWanted = true;
  };
  playButton.addEventListener("click", () => {
    playButton.hidden = true;
    say("");
    playWanted = true;
  });
  // The page's own game tells its moments: after a game, its session may be shared.
  vorn.moment = (name) => {
    if (["time-up", "victory", "high-score"].includes(name)) shareButton.classList.add("on");
  };

  // The controls sit over the picture, wherever the page puts it.
  function place() {
    theatre.style.left = canvas.offsetLeft + "px";
    theatre.style.top = canvas.offsetTop + "px";
    theatre.style.width = canvas.offsetWidth + "px";
    theatre.style.height = canvas.offsetHeight + "px";
  }
  window.addEventListener("resize", place);
  // The controls follow the clock each frame, only while the theatre shows.
  let framing = false;
  function startFrames() {
    if (framing) return;
    framing = true;
    requestAnimationFrame(frame);
  }
  function frame() {
    if (!inTheatre) {
      framing = false;
      return;
    }
    place();
    const at = position();
    const part = length ? Math.min(1, at / length) : 0;
    fill.style.width = 100 * part + "%";
    knob.style.left = 100 * part + "%";
    clock.textContent = time(at) + " / " + time(length);
    if (dragging === null && performance.now() > hideAt && anchor.playing && !anchor.busy) controls.classList.remove("on");
    requestAnimationFrame(frame);
  }

  // The theatre's keys go to the theatre, before the page's own handling.
  function control(key, shift) {
    if (!inTheatre || !ready()) return false;
    wakeAudio();
    showControls();
    return call("vorn_theatre_key", key, shift ? 1 : 0) === 1;
  }
  window.addEventListener("keydown", (e) => {
    if (!inTheatre || e.ctrlKey || e.altKey || e.metaKey) return;
    if (control(e.key, e.shiftKey)) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);
  for (const b of theatre.querySelectorAll("button[data-control]")) {
    b.addEventListener("click", (e) => {
      control(b.dataset.control, false);
      e.currentTarget.blur();
    });
  }
  theatre.addEventListener("pointermove", showControls);
  screen.addEventListener("pointerdown", () => { if (inTheatre) showControls(); });

  // A finger or the mouse drags the timeline; the replay follows the last place asked.
  let seekFrame = 0;
  function dragTo(e) {
    const box = timeline.getBoundingClientRect();
    dragging = Math.max(0, Math.min(1, (e.clientX - box.left) / box.width)) * length;
    showControls();
    if (!seekFrame) seekFrame = requestAnimationFrame(() => {
      seekFrame = 0;
      if (dragging !== null && ready()) call("vorn_theatre_seek", dragging);
    });
  }
  timeline.addEventListener("pointerdown", (e) => {
    if (!length) return;
    e.preventDefault();
    wakeAudio();
    timeline.setPointerCapture(e.pointerId);
    dragTo(e);
  });
  timeline.addEventListener("pointermove", (e) => { if (dragging !== null) dragTo(e); });
  const dropped = (e) => {
    if (dragging === null) return;
    const ms = dragging;
    dragging = null;
    if (ready()) call("vorn_theatre_seek", ms);
    anchor = { ...anchor, position: ms, at: performance.now() };
  };
  timeline.addEventListener("pointerup", dropped);
  timeline.addEventListener("pointercancel", dropped);

  // A recording file, opened or dropped on the page: one larger than any
  // recording is refused before a byte of it is read. Before the game runs
  // there is no one to ask: the file waits for it, unread.
  let heldFile = null;
  function openFile(file) {
    if (!file) return;
    if (!ready()) {
      heldFile = file;
      return;
    }
    const tooLarge = vorn.page.askGame("vorn_recording_size_fault", file.size);
    if (tooLarge) {
      refuse("Questa registrazione non si può vedere: ", tooLarge);
      return;
    }
    file.arrayBuffer().then((buffer) => watch({ link: false, bytes: new Uint8Array(buffer) }),
                            () => refuse("Il file non si può leggere."));
  }
  const runtimeReady = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    if (runtimeReady) runtimeReady();
    const file = heldFile;
    heldFile = null;
    openFile(file);
  };
  openButton.addEventListener("click", (e) => { picker.click(); e.currentTarget.blur(); });
  picker.addEventListener("change", () => { openFile(picker.files[0]); picker.value = ""; });
  document.addEventListener("dragover", (e) => {
    if (![...e.dataTransfer.types].includes("Files")) return;
    e.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    document.body.classList.remove("dropping");
    openFile(e.dataTransfer.files[0]);
  });

  // "Share this game": the link is copied, or shown when the browser keeps
  // the clipboard to itself; a session too large for a link is offered as
  // its file instead, for opening on the page.
  function share(e) {
    e.currentTarget.blur();
    if (!ready()) return;
    call("vorn_share_link", location.href.split("#")[0]);
  }
  vorn.shared = (status, rest) => {
    if (status === 1) {
      say("La partita è troppo lunga per un link, che ne porta al massimo 64 KB: ecco il suo file, da aprire " +
          "con «Apri una partita registrata». La sua misura: ", Math.ceil(Number(rest) / 1024) + " KB");
      saveRecording();
    } else if (status !== 0) {
      say("Nessuna partita da condividere: ", rest);
    } else if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(rest).then(() => say("Il link della partita è stato copiato."),
                                               () => window.prompt(words("Il link della partita:"), rest));
    } else {
      window.prompt(words("Il link della partita:"), rest);
    }
  };
  shareButton.addEventListener("click", share);
  document.getElementById("theatre-share").addEventListener("click", share);
  let watchedBytes = null;
  const takeNext = vorn.next;
  vorn.next = () => {
    const next = takeNext();
    if (next && next.bytes) watchedBytes = next.link ? null : next.bytes;
    return next;
  };
  function saveRecording() {
    let bytes = inTheatre ? watchedBytes : null;
    if (!bytes && !inTheatre) {
      try {
        bytes = FS.readFile("/session/last.vrec");
      } catch (error) {
        return;
      }
    }
    if (bytes) download(new Blob([bytes], { type: "application/octet-stream" }), "vorn.vrec");
  }
  function download(blob, name) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // "Save video": the picture (at 4:3, each pixel sharp) and the page's
  // sound, recorded by the browser as WebM while the replay plays at 1×;
  // a pause, another speed, a seek or the end stops it and saves it.
  let recorder = null, videoCanvas = null, videoFrame = 0;
  function startVideo() {
    if (typeof MediaRecorder === "undefined" || !HTMLCanvasElement.prototype.captureStream) {
      say("Questo browser non registra video: usa vorn-run --replay FILE --video OUT.mp4 sul computer.");
      return;
    }
    if (anchor.speed !== 1 || !anchor.playing) {
      say("Il video si registra mentre la partita scorre a velocità 1×.");
      return;
    }
    videoCanvas = document.createElement("canvas");
    videoCanvas.width = 640;
    videoCanvas.height = 480;
    const c = videoCanvas.getContext("2d");
    c.imageSmoothingEnabled = false;
    const copy = () => {
      c.drawImage(vorn.picture, 0, 0, 640, 480);
      videoFrame = requestAnimationFrame(copy);
    };
    copy();
    const stream = videoCanvas.captureStream(60);
    if (vorn.output) {
      vorn.page.keepAudioAwake(true);
      const sound = vorn.output.context.createMediaStreamDestination();
      vorn.output.connect(sound);
      for (const track of sound.stream.getAudioTracks()) stream.addTrack(track);
      stream.sound = sound;
    }
    const type = ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/webm"].find(
      (t) => MediaRecorder.isTypeSupported(t));
    const chunks = [];
    recorder = new MediaRecorder(stream, type ? { mimeType: type } : {});
    recorder.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
    recorder.onstop = () => {
      cancelAnimationFrame(videoFrame);
      if (stream.sound) {
        vorn.output.disconnect(stream.sound);
        vorn.page.keepAudioAwake(false);
      }
      // A recorder that gave nothing (some browsers' encoders, headless or
      // starved) saves no empty file as if it were a video.
      if (!chunks.length) {
        say("Il browser non ha registrato il video: usa vorn-run --replay FILE --video OUT.mp4 sul computer.");
        return;
      }
      download(new Blob(chunks, { type: "video/webm" }), "vorn.webm");
      say("Il video è stato salvato.");
    };
    recorder.start(1000);
    videoButton.dataset.words = "Ferma il video";
    videoButton.textContent = words("Ferma il video");
    say("Registrazione del video…");
  }
  function stopVideo() {
    if (!recorder) return;
    const r = recorder;
    recorder = null;
    videoButton.dataset.words = "Salva video";
    videoButton.textContent = words("Salva video");
    r.stop();
  }
  videoButton.addEventListener("click", (e) => {
    e.currentTarget.blur();
    wakeAudio();
    if (recorder) stopVideo();
    else startVideo();
  });
})();
