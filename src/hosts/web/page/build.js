// The game, in the build this browser can run; the page's last script.
// Where the browser can suspend WebAssembly (JSPI), a wait of the game
// suspends its stack on a promise, and the game goes on where it was when the
// promise settles: vorn.js. Elsewhere the build unwinds the game's stack at
// each wait and winds it back after (ASYNCIFY), at a cost in every frame:
// vorn-asyncify.js. Both take their delivered files from the data package
// that vorn-data.js, before this script, has begun to fetch.
"use strict";
(() => {
  const vorn = window.vornPage;
  const suspends = typeof WebAssembly === "object" && typeof WebAssembly.Suspending === "function" &&
                   typeof WebAssembly.promising === "function";
  vorn.build = suspends ? "vorn" : "vorn-asyncify";
  // A wait of the game: start() begins it and gives the promise of its end,
  // whose value the game gets.
  vorn.suspend = suspends ? (start) => start() : (start) => Asyncify.handleAsync(start);
  if (suspends) {
    // The game's imports that wait, and main, which the waits suspend.
    Module.instantiateWasm = (imports, receive) => {
      const sleeping = /* the game's imports that sleep */ [];
      for (const name of sleeping) imports.env[name] = new WebAssembly.Suspending(imports.env[name]);
      const made = ({ instance }) => {
        const exports = Object.assign({}, instance.exports);
        exports.main = WebAssembly.promising(instance.exports.main);
        receive({ exports });
      };
      const file = "vorn.wasm";
      // Compiled as it arrives where the server says what it is, else once it has.
      WebAssembly.instantiateStreaming(fetch(file), imports).catch(
        () => fetch(file).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.instantiate(bytes, imports)))
        .then(made, (error) => vorn.failed(error.message));
      return {};
    };
  }
  const script = document.createElement("script");
  script.src = vorn.build + ".js";
  document.body.appendChild(script);
})();
