// Gamepads, through the browser's Gamepad API: each button typing the key
// it types in the window and the left stick the arrows, as the game's host
// maps them (vorn_pad_button, vorn_pad_stick). Only pads the browser lays
// out in its standard layout count, as the window counts only the pads it
// knows. The page looks at the pads once a frame while one is connected.
//
// A pad makes itself known with its first press, and to see that press
// Chromium polls the pads all the while a page listens for one: about 2%
// of a core, more than the game's own work. So the page listens for
// a new pad only while one may come: for half a minute after the page opens
// or the player comes back to it, and while the settings are open (which
// say so); a key or a touch of the player's ends it, since the player plays
// with those. A pad in use is listened to until it goes, and for half a
// minute after.
"use strict";
(() => {
  if (!navigator.getGamepads) return;
  const { words } = window.vornPage.page;
  const line = document.getElementById("pad-line");
  const listenMs = 30000;
  // For each pad by its index: the buttons held at the last look, and the
  // directions its stick was held in.
  const seen = new Map();
  let looking = false;
  let listening = false, listenTimer = 0, settingsOpen = false;

  function showLine() {
    const original = seen.size ? "Gamepad collegato." : "Gamepad: premi un suo pulsante per usarlo.";
    line.dataset.words = original;
    line.textContent = words(original);
  }

  function look() {
    looking = false;
    const ready = window.Module && Module.calledRun;
    const had = seen.size;
    let any = false;
    for (const pad of navigator.getGamepads() || []) {
      if (!pad || !pad.connected || pad.mapping !== "standard") continue;
      any = true;
      const last = seen.get(pad.index) || { buttons: [], stick: [0, 0] };
      const buttons = pad.buttons.map((b) => !!(b && b.pressed));
      if (ready) {
        buttons.forEach((held, i) => {
          if (held && !last.buttons[i]) Module._vorn_pad_button(i);
        });
        for (const axis of [0, 1]) {
          const lean = Number(pad.axes[axis]) || 0;
          last.stick[axis] = Module._vorn_pad_stick(axis, lean, last.stick[axis]);
        }
      }
      seen.set(pad.index, { buttons, stick: last.stick });
    }
    if (any) {
      lookSoon();
    } else {
      seen.clear();
      if (had) listenFor(listenMs);
    }
    if (!!had !== any) showLine();
  }
  function lookSoon() {
    if (looking) return;
    looking = true;
    requestAnimationFrame(look);
  }

  function listen(on) {
    if (on === listening) return;
    listening = on;
    for (const [event, act] of [["gamepadconnected", lookSoon], ["gamepaddisconnected", lookSoon]]) {
      if (on) window.addEventListener(event, act);
      else window.removeEventListener(event, act);
    }
  }
  function listenFor(ms) {
    clearTimeout(listenTimer);
    listen(true);
    listenTimer = setTimeout(() => {
      listenTimer = 0;
      if (!seen.size && !settingsOpen) listen(false);
    }, ms);
  }
  function playedOtherwise() {
    if (seen.size || settingsOpen || !listening) return;
    clearTimeout(listenTimer);
    listenTimer = 0;
    listen(false);
  }
  document.addEventListener("keydown", playedOtherwise, true);
  document.addEventListener("pointerdown", playedOtherwise, true);
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden) listenFor(listenMs);
  });
  window.addEventListener("focus", () => listenFor(listenMs));
  document.addEventListener("vorn-settings", (e) => {
    settingsOpen = e.detail;
    if (settingsOpen) listen(true);
    else listenFor(listenMs);
  });

  showLine();
  listenFor(listenMs);
  // A pad already connected when the page opens shows with its first press,
  // which brings the event.
  lookSoon();
})();
