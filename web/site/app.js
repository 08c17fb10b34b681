// The page around the game: lays the canvas out (the whole page on a phone, a centred portrait
// column in a landscape window, backed by device pixels), keeps the browser from scrolling,
// zooming, selecting or opening menus, loads the data folder from IndexedDB before the game
// starts and writes it back when the game saves or the page is hidden, and shares the link.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  // Portrait: at most 9 wide for 16 high; a landscape window shows a centred column.
  function layout() {
    const vw = window.innerWidth, vh = window.innerHeight;
    const w = Math.min(vw, Math.round(vh * 9 / 16)) || vw;
    const h = vh;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    canvas.style.left = Math.round((vw - w) / 2) + "px";
    canvas.style.top = "0px";
    return [w, h];
  }
  let size = layout();
  // The game's WebGL context skips the GPU round trips of repeated framebuffer checks (gl.js).
  if (window.vexboltGl) window.vexboltGl.watchCanvas(canvas);
  // A lost WebGL context leaves the canvas blank: say so (a test retries, a player reloads).
  canvas.addEventListener("webglcontextlost", () => { window.vexboltContextLost = true; });

  // Nothing the browser does with touches reaches the page: no scroll, no pinch or double-tap
  // zoom, no selection, no long-press menu. The game reads the touches from the canvas itself.
  const stop = (event) => { if (event.cancelable) event.preventDefault(); };
  for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"]) {
    document.addEventListener(type, stop, {passive: false});
  }
  for (const type of ["gesturestart", "gesturechange", "gestureend", "contextmenu", "selectstart",
                      "dblclick", "dragstart"]) {
    document.addEventListener(type, stop, {passive: false});
  }
  document.addEventListener("wheel", (event) => { if (event.ctrlKey) event.preventDefault(); }, {passive: false});

  let syncing = false, syncAgain = false;
  function sync() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    Module.FS.syncfs(false, (error) => {
      syncing = false;
      if (error) console.warn("vexbolt: saving to IndexedDB failed", error);
      if (syncAgain) { syncAgain = false; sync(); }
    });
  }

  function share() {
    const url = location.origin + location.pathname;
    if (navigator.share) {
      navigator.share({title: "Vexbolt", text: "Play Vexbolt with me", url}).catch(() => {});
      return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(url).catch(() => {});
      return 2;
    }
    return 0;
  }

  function start() {
    const FS = Module.FS;
    FS.mkdir("/data");
    FS.mount(Module.IDBFS, {}, "/data");
    FS.syncfs(true, (error) => {
      if (error) console.warn("vexbolt: the saved data could not be read", error);
      status.textContent = "";
      size = layout();
      const lpm = parseInt(params.get("autoplay") || "0", 10) || 0;
      const player = params.get("player") || "";
      const test = params.get("test") !== null ? 1 : 0;
      Module.ccall("vexbolt_start", null, ["string", "number", "number", "number", "string", "number"],
                   [location.origin, size[0], size[1], lpm, player, test]);
    });
  }

  window.Module = {
    canvas,
    locateFile: (path) => "b-" + window.VEXBOLT_BUILD + "/" + path,
    print: (text) => console.log(text),
    printErr: (text) => console.log(text),
    vexboltReady: start,
    vexboltSync: sync,
    vexboltShare: share,
    vexboltStarted: () => { window.vexboltStarted = true; },
    vexboltFailed: (why) => { status.textContent = "This browser cannot show the game (" + why + ")."; },
    setStatus: (text) => { if (text) status.textContent = text.replace(/\(.*\)/, "").trim() || "Loading…"; },
  };

  // For browser tests (the page's "test" parameter): the game as the test sees it.
  window.vexboltTestState = () => JSON.parse(Module.ccall("vexbolt_test_state", "string", [], []));
  // The frames since the last call: the gap before each and its work (ms), the slow gaps' phases.
  window.vexboltFrames = () => JSON.parse(Module.ccall("vexbolt_take_frames", "string", [], []));

  function resized() {
    size = layout();
    if (window.vexboltStarted) Module.ccall("vexbolt_resize", null, ["number", "number"], size);
  }
  window.addEventListener("resize", resized);
  window.addEventListener("orientationchange", resized);
  document.addEventListener("visibilitychange", () => {
    if (window.vexboltStarted) Module.ccall("vexbolt_visibility", null, ["number"], [document.hidden ? 1 : 0]);
  });
  window.addEventListener("pagehide", () => {
    if (window.vexboltStarted) Module.ccall("vexbolt_page_hide", null, [], []);
  });

  if ("serviceWorker" in navigator && params.get("nosw") === null) {
    navigator.serviceWorker.register("sw.js").catch((error) => console.warn("vexbolt: no offline copy", error));
  }
})();
