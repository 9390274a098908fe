// The page's own settings, kept in the browser under the names the window's
// settings file gives them where the two mean the same: whether the
// start-up questions are asked, the volume, the scaling. The page adds mute
// (the volume stays as it was) and the pause while the page is hidden (the
// window pauses on focus loss, which a page cannot tell from a click
// elsewhere). The bar's button opens the panel; Esc or the button closes it,
// and the keys typed in it are not the game's.
"use strict";
(() => {
  const vorn = window.vornPage;
  const { words, showWords, fit } = vorn.page;
  const panel = document.getElementById("settings");
  const opener = document.getElementById("open-settings");
  const note = document.getElementById("settings-note");
  const storageKey = "vorn.settings";

  // Each setting: its name, its default, and a whole number's range or a
  // choice's words. The window's settings come from its settings table as
  // the page is made; mute and the pause while hidden are the page's own.
  const rows = [
    .../* the settings table's rows */ [],
    { name: "mute", value: false },
    { name: "pause_when_hidden", value: true },
  ];
  // Whether a value is one the setting takes.
  function takes(row, v) {
    if (row.choices) return row.choices.includes(v);
    if ("lowest" in row) return Number.isInteger(v) && v >= row.lowest && v <= row.highest;
    return typeof v === typeof row.value;
  }
  const volumeRow = rows.find((row) => row.name === "volume");

  // What the browser holds, as it was read: names this page does not know
  // (another build's) are written back as they were.
  let stored = {};
  let keeps = true;
  try {
    const text = localStorage.getItem(storageKey);
    const read = text ? JSON.parse(text) : {};
    if (read && typeof read === "object" && !Array.isArray(read)) stored = read;
  } catch (error) {
    // A browser that refuses its storage; settings stored unreadably are the defaults.
    keeps = !(error instanceof DOMException);
  }
  const settings = {};
  for (const row of rows) {
    const has = Object.prototype.hasOwnProperty.call(stored, row.name) && takes(row, stored[row.name]);
    settings[row.name] = has ? stored[row.name] : row.value;
  }

  // The panel's note, from its originals, so that a change of language shows it anew.
  let startChanged = false;
  function showNote() {
    const lines = [];
    if (!keeps) lines.push("Il browser non conserva le impostazioni: valgono per questa visita.");
    if (startChanged) lines.push("Vale dalla prossima partenza del gioco: ricarica la pagina.");
    note.textContent = lines.map(words).join(" ");
  }

  function keep() {
    try {
      localStorage.setItem(storageKey, JSON.stringify({ ...stored, ...settings }));
    } catch (error) {
      keeps = false;
    }
  }

  // The window's loudness steps, from the game's own table.
  function gain() {
    if (settings.mute) return 0;
    if (window.Module && Module.calledRun) return Module._vorn_volume_gain(settings.volume);
    return settings.volume === 0 ? 0 : 1;
  }
  function apply() {
    if (vorn.output) vorn.output.gain.value = gain();
    vorn.pausesWhenHidden = settings.pause_when_hidden;
    if (vorn.scaling !== settings.scale) {
      vorn.scaling = settings.scale;
      fit();
    }
  }
  // The game asks as it starts; its runtime is ready, and with it the
  // volume's steps.
  vorn.asksQuestions = () => {
    apply();
    return settings.ask_processor_and_sound;
  };
  vorn.settings = settings;

  const inputs = {
    ask_processor_and_sound: document.getElementById("ask_processor_and_sound"),
    volume: document.getElementById("volume"),
    mute: document.getElementById("mute"),
    scale: document.getElementById("scale"),
    pause_when_hidden: document.getElementById("pause_when_hidden"),
  };
  function showSettings() {
    inputs.ask_processor_and_sound.checked = settings.ask_processor_and_sound;
    inputs.volume.value = String(settings.volume);
    inputs.mute.checked = settings.mute;
    inputs.scale.checked = settings.scale === "integer";
    inputs.pause_when_hidden.checked = settings.pause_when_hidden;
  }
  const readInput = {
    ask_processor_and_sound: (e) => e.checked,
    volume: (e) => Math.min(volumeRow.highest, Math.max(volumeRow.lowest, Math.round(Number(e.value)) || 0)),
    mute: (e) => e.checked,
    scale: (e) => (e.checked ? "integer" : "fit"),
    pause_when_hidden: (e) => e.checked,
  };
  for (const [name, input] of Object.entries(inputs)) {
    input.addEventListener(name === "volume" ? "input" : "change", () => {
      settings[name] = readInput[name](input);
      if (name === "ask_processor_and_sound") startChanged = true;
      keep();
      showNote();
      apply();
    });
  }

  function open(on) {
    panel.hidden = !on;
    // The gamepad's part of the page listens for a pad while the panel is open.
    document.dispatchEvent(new CustomEvent("vorn-settings", { detail: on }));
    opener.setAttribute("aria-expanded", on ? "true" : "false");
    if (on) {
      showSettings();
      showNote();
      inputs.ask_processor_and_sound.focus();
    } else if (panel.contains(document.activeElement)) {
      document.activeElement.blur();
    }
  }
  opener.addEventListener("click", (e) => {
    open(panel.hidden);
    e.currentTarget.blur();
  });
  document.getElementById("close-settings").addEventListener("click", () => open(false));
  // Before the game's keys: while the panel is open Esc closes it, and keys
  // typed in it work the panel.
  window.addEventListener("keydown", (e) => {
    if (panel.hidden) return;
    if (e.key === "Escape") {
      open(false);
      e.preventDefault();
      e.stopPropagation();
    } else if (panel.contains(e.target)) {
      e.stopPropagation();
    }
  }, true);

  // The panel's words change with the page's.
  vorn.page.showWords = () => {
    showWords();
    showNote();
  };
  const choice = document.getElementById("language");
  choice.addEventListener("change", showNote);

  showSettings();
  showNote();
  apply();
})();
