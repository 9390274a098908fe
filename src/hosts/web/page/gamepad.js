// Gamepads, through the browser's Gamepad API: each button typing the key
// it types in the window and the left stick the arrows, as the game's host
// maps them (vorn_pad_button, vorn_pad_stick). Only pads the browser lays
// out in its standard layout count, as the window counts only the pads it
// knows. The page looks at the pads once a frame while one is connected,
// and not at all when none is.
"use strict";
(() => {
  if (!navigator.getGamepads) return;
  // For each pad by its index: the buttons held at the last look, and the
  // directions its stick was held in.
  const seen = new Map();
  let looking = false;

  function look() {
    looking = false;
    const ready = window.Module && Module.calledRun;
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
    if (any) lookSoon();
    else seen.clear();
  }
  function lookSoon() {
    if (looking) return;
    looking = true;
    requestAnimationFrame(look);
  }
  window.addEventListener("gamepadconnected", lookSoon);
  // A pad already connected when the page opens shows with its first press,
  // which brings the event.
  lookSoon();
})();
