// Offline play: the page's service worker (sw.js) keeps this build for the
// next visits. When a new build has taken over during this load, a page that
// has not been played yet reloads into it at once, so that a visit gets the
// new build whole; a game under way goes on, and the next load is the new
// build.
"use strict";
(() => {
  // Browsers give service workers only to secure pages (https, or this machine).
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  const vorn = window.vornPage;
  // The first visit's page came from the network; its worker taking it over
  // changes nothing that it shows.
  const keptBefore = !!navigator.serviceWorker.controller;
  let played = false;
  const playing = () => { if (vorn.firstShown) played = true; };
  document.addEventListener("keydown", playing, true);
  document.addEventListener("pointerdown", playing, true);
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (!keptBefore) return;
    if (!played) location.reload();
    else vorn.page.say("Una nuova versione di vorn è pronta: arriva col prossimo caricamento della pagina.");
  });
  // After the page's own files, so that a first visit does not fetch them twice at once.
  window.addEventListener("load", () => {
    navigator.serviceWorker.register("sw.js").catch((error) => {
      console.warn("vorn: no offline play in this browser: " + error.message);
    });
  });
})();
