// The cockpit page: draws the gauges from what the panel host says each
// element shows, sends clicks and keys to the host, and shows the aircraft,
// the simulation controls, the moving map (map.js), the altitude profile and
// the key events (cards.js), and the session saved, replayed and its track
// (session.js).
//
// The cockpit publishes a snapshot whenever something changed; the page keeps
// one long-poll open (/api/state?after=VERSION). A snapshot's texts go on the
// page at once; canvases are drawn at the next animation frame, and only
// those whose content changed. Everything the page knows is in `state`.
// Every request goes through transport.js, to `panelhost serve` or to the
// cockpit running in this browser.
import { distanceNm, drawProfile, renderAircraft, renderEvents, renderScreenText, setStatus, setText } from "./cards.js";
import { attachGestures, drawMap, fetchNavaids, newView, zoom } from "./map.js";
import { renderReplay } from "./session.js";
import { inBrowser, onNotice, request, requestBlob, requestJson } from "./transport.js";

// Bits of a string element's text format (the panel system's text drawing
// flags) that move a line sideways. The vertical ones do not move it: a
// line's cell fills its box's height, so it is drawn centred in the box.
const TEXT_FORMAT = { CENTRE: 0x01, RIGHT: 0x02 };

const TRACK_POINTS_KEPT = 40000;     // as many as the server keeps
const COMMAND_ERROR_SHOWN_MS = 6000;
const FLASH_MS = 150;                // a clicked key lights up this long
// A tap that misses every key takes the nearest key within this many gauge
// pixels (fingers are wider than the gaps between the keys).
const TOUCH_SLOP_PX = 7;
const LONG_POLL_WAIT_MS = 20000;
const RETRY_MS = 1000;

const FONT_FAMILIES = {
  "OCR-A BT": '"OCR-A", "OCR A Std", monospace',
  "Courier New Bold": '"Panel Mono Bold", "Liberation Mono", "Courier New", monospace',
};
// The faces the gauges name, from the cockpit (/fonts/...).
const FONT_FILES = [
  { family: "OCR-A", path: "/fonts/ocr-a.ttf", descriptors: {} },
  { family: "Panel Mono Bold", path: "/fonts/mono-bold.ttf", descriptors: { weight: "bold" } },
];

// Keyboard: the CDU's keys by the browser's key names.
const FUNCTION_KEYS = {
  F7: "RTE", F8: "LEGS", F9: "PROG", F10: "POS",
  PageUp: "PREV", PageDown: "NEXT", Enter: "EXEC", Insert: "BRT",
  Backspace: "CLR", Delete: "CLR", Escape: "TOGGLE",
};

const state = {
  // What the server sent.
  version: 0,
  snapshot: null,
  screenVersion: 0,       // version of the CDU text shown (a command's answer may be ahead of the snapshots)
  eventsEpoch: null,      // the server's count of restarts of its event log
  trackEpoch: null,       // ... and of its track
  eventsNext: 0,          // index of the next key event to fetch
  trackNext: 0,           // index of the next track point to fetch
  track: [],              // [time s, lat, lon, alt ft]
  events: new Map(),      // index -> event
  profile: { distNm: [], maxAltFt: 0 },   // distance flown at each track point

  // The panel.
  gauges: [],             // {index, canvas, ctx, info, drawnKey}
  bitmaps: new Map(),     // "gauge/res" -> HTMLImageElement, or null while loading
  frames: new Map(),      // gauge index -> {img, version, loading} in "host" drawing
  scale: "fit",
  drawing: "page",        // "page": composed here from the element views; "host": the host renderer's frames
  flash: null,            // {gauge, area, until}: the key just clicked

  // The map and the side cards.
  map: newView(),
  mapKey: "",             // what the map was last drawn from
  profileKey: "",
  eventsKey: "",

  // Drawing at the next animation frame.
  dirty: { gauges: new Set(), map: false, profile: false, events: false },
  frameQueued: false,

  // Key presses and clicks go out one after another, each when the one
  // before was answered: the server answers requests on several threads, so
  // two taps sent together could reach the gauge swapped ("KESA" for KSEA).
  pressChain: Promise.resolve(),
  commandError: { text: "", timer: 0 },
  colours: new Map(),     // stylesheet variable -> value
};
// The browser test reads the page's state here, and reaches the cockpit as
// the page does.
window.cockpitState = state;
window.cockpitTransport = { request, requestJson };

// A colour of the stylesheet (a variable of :root).
function colour(name) {
  if (!state.colours.has(name))
    state.colours.set(name, getComputedStyle(document.documentElement).getPropertyValue(name).trim() || "#f0f");
  return state.colours.get(name);
}

// ---------------------------------------------------------------------------
// Server calls

// A command; a refusal ({ok: false}) or a failed request is shown to the user.
async function command(what, path, body) {
  try {
    const answer = await requestJson("POST", path, {}, JSON.stringify(body));
    if (!answer.ok) throw new Error(answer.error || "refused");
    return answer;
  } catch (e) {
    showCommandError(`${what}: ${e.message}`);
    return null;
  }
}

function showCommandError(text) {
  const box = document.getElementById("command-error");
  box.textContent = text;
  box.hidden = false;
  clearTimeout(state.commandError.timer);
  state.commandError = { text, timer: setTimeout(() => { box.hidden = true; }, COMMAND_ERROR_SHOWN_MS) };
}

// A command's answer carries the CDU's lines it published: they go into
// the text copy at once (the snapshot with the drawing follows). The
// long-poll answer already on its way may be older than the command's: the
// text only ever moves forward, or a key's effect would flicker back.
function showScreenText(s) {
  if (s.version < state.screenVersion) return;
  state.screenVersion = s.version;
  renderScreenText(s);
}

function showAnswer(answer) {
  if (answer && answer.screen && state.snapshot) showScreenText(answer);
}

// A key press or a click, after those made before it.
function press(what, path, body) {
  state.pressChain = state.pressChain.then(() => command(what, path, body).then(showAnswer));
  return state.pressChain;
}

function pressKey(key) {
  return press(`key ${key}`, "/api/key", { key });
}

async function pollLoop() {
  for (;;) {
    try {
      const r = await request("GET", "/api/state", {
        after: state.version, wait: LONG_POLL_WAIT_MS, events_from: state.eventsNext, track_from: state.trackNext,
      });
      if (r.status !== 200) throw new Error(`status ${r.status}`);
      applySnapshot(JSON.parse(new TextDecoder().decode(r.body)));
    } catch (e) {
      setStatus("offline", "offline");
      await new Promise((resolve) => setTimeout(resolve, RETRY_MS));
    }
  }
}

function applySnapshot(s) {
  // The server restarted, or started its logs over (a reset: both; a new
  // placement of the aircraft: the track): fetch them anew from the start.
  const restarted = s.version < state.version;
  const eventsAnew = restarted || s.events_epoch !== state.eventsEpoch;
  const trackAnew = restarted || s.track_epoch !== state.trackEpoch;
  if (eventsAnew) {
    state.events.clear();
    state.eventsNext = 0;
    state.eventsKey = "";
  }
  if (trackAnew) {
    state.track = [];
    state.trackNext = 0;
    state.profile = { distNm: [], maxAltFt: 0 };
  }
  if (eventsAnew || trackAnew) {
    state.eventsEpoch = s.events_epoch;
    state.trackEpoch = s.track_epoch;
    state.version = 0;
    state.screenVersion = 0;
    return;
  }
  state.version = s.version;
  state.snapshot = s;
  for (const e of s.events) state.events.set(e.n, e);
  state.eventsNext = s.events_total;
  addTrack(s);

  // Texts at once: the CDU's lines first.
  showScreenText(s);
  renderAircraft(s);
  renderReplay(s);
  document.body.dataset.version = String(s.version);
  document.getElementById("drawing-choice").hidden = !s.renderer;

  // Canvases at the next frame, those that changed.
  ensureGauges(s.gauges);
  for (const g of state.gauges) {
    const key = `${s.screen.mode}|${JSON.stringify(g.info.elements)}`;
    if (key !== g.drawnKey || state.drawing === "host") markGauge(g, key);
  }
  // Databases changed under the map (an import, an edit): its points anew.
  if (s.nav_generation !== state.map.navGeneration) {
    state.map.navGeneration = s.nav_generation;
    state.map.asked = null;
    state.dirty.map = true;
  }
  const a = s.aircraft;
  const mapKey = JSON.stringify([a.lat, a.lon, a.heading_deg, s.route, state.trackNext]);
  if (mapKey !== state.mapKey) { state.mapKey = mapKey; state.dirty.map = true; }
  const profileKey = `${state.trackNext}|${a.alt_ft}|${a.lat}|${a.lon}`;
  if (profileKey !== state.profileKey) { state.profileKey = profileKey; state.dirty.profile = true; }
  state.dirty.events = true;
  scheduleDraw();
}

// New track points; the distance flown at each is kept for the profile.
function addTrack(s) {
  let fresh = s.track;
  if (s.track_from > state.trackNext) {   // older points were dropped
    state.track = [];
    state.profile = { distNm: [], maxAltFt: 0 };
  } else {
    fresh = s.track.slice(state.trackNext - s.track_from);
  }
  const p = state.profile;
  for (const pt of fresh) {
    const last = state.track[state.track.length - 1];
    p.distNm.push(last ? p.distNm[p.distNm.length - 1] + distanceNm(last, pt) : 0);
    p.maxAltFt = Math.max(p.maxAltFt, pt[3]);
    state.track.push(pt);
  }
  state.trackNext = s.track_total;
  // The server keeps a limited track (dropping the oldest points); so does the page.
  const over = state.track.length - TRACK_POINTS_KEPT;
  if (over > 0) {
    state.track.splice(0, over);
    p.distNm.splice(0, over);
  }
}

function scheduleDraw() {
  if (state.frameQueued) return;
  state.frameQueued = true;
  requestAnimationFrame(() => {
    state.frameQueued = false;
    const s = state.snapshot;
    if (!s) return;
    for (const g of state.dirty.gauges) drawGauge(g);
    state.dirty.gauges.clear();
    if (state.dirty.map) drawTheMap();
    if (state.dirty.profile) drawProfile(state, s, colour);
    if (state.dirty.events) renderEvents(state);
    state.dirty.map = state.dirty.profile = state.dirty.events = false;
  });
}

function markGauge(g, key) {
  if (key !== undefined) g.drawnKey = key;
  state.dirty.gauges.add(g);
  scheduleDraw();
}

function redrawAll() {
  for (const g of state.gauges) state.dirty.gauges.add(g);
  state.dirty.map = state.dirty.profile = true;
  scheduleDraw();
}

// ---------------------------------------------------------------------------
// The panel

function ensureGauges(infos) {
  const panel = document.getElementById("panel");
  const same = state.gauges.length === infos.length &&
    state.gauges.every((g, i) => g.info.name === infos[i].name);
  if (!same) {
    panel.textContent = "";
    state.gauges = infos.map((info) => {
      const box = document.createElement("div");
      box.className = "gauge";
      box.dataset.gauge = info.name;
      const canvas = document.createElement("canvas");
      canvas.id = `gauge-${info.index}`;
      const caption = document.createElement("div");
      caption.className = "caption";
      caption.textContent = info.name === "HOV.FMC" ? "Flight management computer (HOV.FMC)" : `Engine display (${info.name})`;
      box.append(canvas, caption);
      panel.append(box);
      const g = { index: info.index, canvas, ctx: canvas.getContext("2d"), info, drawnKey: "" };
      canvas.addEventListener("click", (ev) => clickGauge(g, ev));
      canvas.addEventListener("mousemove", (ev) => hoverGauge(g, ev));
      return g;
    });
  }
  state.gauges.forEach((g, i) => { g.info = infos[i]; });
}

// Gauge pixels per CSS pixel. Wide windows: the gauges side by side in about
// 60 % of the width. Narrow ones (one column): each gauge as wide as the
// panel allows, the engine display below the CDU when both do not fit.
function panelScale() {
  if (state.scale !== "fit") return state.scale;
  const widths = state.gauges.map((g) => g.info.width);
  if (window.innerWidth > 1100) return Math.max(0.75, Math.min(3, (window.innerWidth * 0.6) / (widths.reduce((a, b) => a + b, 0) + 80)));
  const panel = document.getElementById("panel");
  const style = getComputedStyle(panel);
  const room = panel.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const gap = parseFloat(style.columnGap) || 0;
  const together = widths.reduce((a, b) => a + b, 0) + gap * (widths.length - 1);
  if (room / together >= 0.8) return Math.min(2, room / together);
  return Math.min(2, room / Math.max(...widths));
}

function gaugePixel(g, ev) {
  const rect = g.canvas.getBoundingClientRect();
  const sx = g.info.width / rect.width, sy = g.info.height / rect.height;
  return [Math.floor((ev.clientX - rect.left) * sx), Math.floor((ev.clientY - rect.top) * sy)];
}

function areaAt(g, x, y) {
  return (g.info.areas || []).findIndex(([ax, ay, w, h]) => x >= ax && x < ax + w && y >= ay && y < ay + h);
}

// The area nearest to (x, y) within `slop` gauge pixels, or -1.
function areaNear(g, x, y, slop) {
  let best = -1, bestD = slop;
  (g.info.areas || []).forEach(([ax, ay, w, h], i) => {
    const d = Math.hypot(Math.max(ax - x, 0, x - (ax + w - 1)), Math.max(ay - y, 0, y - (ay + h - 1)));
    if (d <= bestD) { best = i; bestD = d; }
  });
  return best;
}

function hoverGauge(g, ev) {
  const [x, y] = gaugePixel(g, ev);
  g.canvas.classList.toggle("hover", areaAt(g, x, y) >= 0);
}

function clickGauge(g, ev) {
  let [x, y] = gaugePixel(g, ev);
  let area = areaAt(g, x, y);
  if (area < 0 && ev.pointerType === "touch") {
    area = areaNear(g, x, y, TOUCH_SLOP_PX);
    if (area >= 0) {
      const [ax, ay, w, h] = g.info.areas[area];
      [x, y] = [ax + Math.floor(w / 2), ay + Math.floor(h / 2)];
    }
  }
  if (area >= 0) {
    state.flash = { gauge: g.index, area, until: performance.now() + FLASH_MS };
    markGauge(g);
    setTimeout(() => markGauge(g), FLASH_MS + 10);
  }
  press(`click on ${g.info.name}`, "/api/click", { gauge: g.index, x, y });
}

// A picture from the cockpit (a PNG answer), decoded for drawing; null when
// there is none.
async function picture(path, params) {
  const blob = await requestBlob(path, params);
  return blob ? createImageBitmap(blob) : null;
}

function bitmap(g, res) {
  const key = `${g.index}/${res}`;
  if (state.bitmaps.has(key)) return state.bitmaps.get(key);
  state.bitmaps.set(key, null);
  picture(`/bitmaps/${key}.png`).then((img) => {
    if (!img) return;
    state.bitmaps.set(key, img);
    markGauge(g);
  }, () => state.bitmaps.delete(key));   // asked again at the next drawing
  return null;
}

// The needle points at its scale points for their values and turns
// evenly between them.
function needleAngle(e) {
  const pts = e.scale.map(([x, y, v]) => ({ a: Math.atan2(y - e.y, x - e.x), v }));
  if (pts.length === 0) return 0;
  for (let i = 1; i < pts.length; ++i) {
    let d = pts[i].a - pts[i - 1].a;
    while (d > Math.PI) d -= 2 * Math.PI;
    while (d < -Math.PI) d += 2 * Math.PI;
    pts[i].a = pts[i - 1].a + d;
  }
  const v = e.value;
  if (v <= pts[0].v) return pts[0].a;
  for (let i = 1; i < pts.length; ++i) {
    if (v <= pts[i].v) {
      const f = (v - pts[i - 1].v) / (pts[i].v - pts[i - 1].v || 1);
      return pts[i - 1].a + f * (pts[i].a - pts[i - 1].a);
    }
  }
  return pts[pts.length - 1].a;
}

function drawText(ctx, e) {
  if (!e.text) return;
  const family = FONT_FAMILIES[e.font] || "monospace";
  const bold = e.font && e.font.includes("Bold") ? "bold " : "";
  ctx.font = `${bold}${e.h}px ${family}`;
  ctx.fillStyle = e.fg;
  ctx.textBaseline = "middle";
  const width = ctx.measureText(e.text).width;
  const squeeze = width > e.w ? e.w / width : 1;   // a line longer than its box is narrowed, not cut
  let x = e.x;
  if (e.format & TEXT_FORMAT.CENTRE) x = e.x + (e.w - width * squeeze) / 2;
  else if (e.format & TEXT_FORMAT.RIGHT) x = e.x + e.w - width * squeeze;
  ctx.save();
  ctx.translate(x, e.y + e.h / 2);
  ctx.scale(squeeze, 1);
  ctx.fillText(e.text, 0, 0);
  ctx.restore();
}

// The host renderer's picture of a gauge, fetched again whenever the
// published version moved on (one request at a time per gauge).
function hostFrame(g) {
  let f = state.frames.get(g.index);
  if (!f) state.frames.set(g.index, (f = { img: null, version: -1, loading: false }));
  if (!f.loading && f.version !== state.version) {
    f.loading = true;
    const version = state.version;
    picture(`/gauges/${g.index}/frame.png`, { v: version }).then((img) => {
      f.loading = false;
      f.version = version;
      if (img) { f.img = img; markGauge(g); }
    }, () => { f.loading = false; f.version = version; });
  }
  return f.img;
}

function drawGauge(g) {
  const info = g.info, s = panelScale();
  const ratio = window.devicePixelRatio || 1;
  const cw = Math.round(info.width * s * ratio), ch = Math.round(info.height * s * ratio);
  if (g.canvas.width !== cw || g.canvas.height !== ch) {
    g.canvas.width = cw;
    g.canvas.height = ch;
    g.canvas.style.width = `${Math.round(info.width * s)}px`;
    g.canvas.style.height = `${Math.round(info.height * s)}px`;
  }
  const ctx = g.ctx;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, cw, ch);
  ctx.setTransform(s * ratio, 0, 0, s * ratio, 0, 0);
  ctx.imageSmoothingEnabled = s * ratio < 1;
  if (state.drawing === "host" && state.snapshot.renderer) {
    const img = hostFrame(g);
    if (img) ctx.drawImage(img, 0, 0);
    drawOverlay(g, ctx);
    return;
  }
  // Tree order, as the simulator's panel system draws; the hidden bit hides
  // that element only.
  for (const e of info.elements) {
    if (e.hidden) continue;
    switch (e.kind) {
    case "image": {
      const img = bitmap(g, e.res);
      if (e.i === 0) {
        // The face itself is drawn whole; black is only see-through on bitmaps laid over it.
        ctx.fillStyle = "#000";
        ctx.fillRect(e.x, e.y, img ? img.width : info.width, img ? img.height : info.height);
      }
      if (img) ctx.drawImage(img, e.x, e.y);
      break;
    }
    case "icon": {
      const img = bitmap(g, e.res);
      if (img) ctx.drawImage(img, e.x, e.y);
      break;
    }
    case "needle": {
      const img = bitmap(g, e.res);
      ctx.save();
      ctx.translate(e.x, e.y);
      ctx.rotate(needleAngle(e));
      if (img) ctx.drawImage(img, 0, -img.height / 2);
      else { ctx.fillStyle = colour("--text"); ctx.fillRect(0, -1, 29, 2); }
      ctx.restore();
      break;
    }
    case "string":
      drawText(ctx, e);
      break;
    }
  }
  drawOverlay(g, ctx);
}

// What the page adds over a gauge: a hint while the CDU shows its strip, and
// the flash of a clicked key.
function drawOverlay(g, ctx) {
  const info = g.info;
  if (info.name === "HOV.FMC" && state.snapshot.screen.mode === "mini") {
    ctx.fillStyle = colour("--dim");
    ctx.font = "13px system-ui, sans-serif";
    ctx.textBaseline = "alphabetic";
    ctx.fillText("The flight management computer shows its", 14, 290);
    ctx.fillText("two-line strip. Click the strip's left end", 14, 307);
    ctx.fillText("(or press Escape) for the full CDU.", 14, 324);
  }
  const flash = state.flash;
  if (flash && flash.gauge === g.index && performance.now() < flash.until) {
    const a = info.areas[flash.area];
    if (a) {
      ctx.fillStyle = colour("--key-flash");
      ctx.fillRect(a[0], a[1], a[2], a[3]);
    }
  }
}

// ---------------------------------------------------------------------------

function drawTheMap() {
  const s = state.snapshot;
  const canvas = document.getElementById("map");
  drawMap(canvas, state.map, s.aircraft, state.track, s.route, colour);
  setText("map-range", `${Math.round(state.map.rangeNm)} nm`);
  document.getElementById("map-follow").checked = state.map.follow;
  fetchNavaids(state.map, canvas.clientWidth, canvas.clientHeight, () => { state.dirty.map = true; scheduleDraw(); });
}


// ---------------------------------------------------------------------------

function isTyping(target) {
  return target && (target.tagName === "INPUT" || target.tagName === "SELECT" || target.tagName === "TEXTAREA");
}

document.addEventListener("keydown", (ev) => {
  if (ev.ctrlKey || ev.altKey || ev.metaKey || isTyping(ev.target)) return;
  let key = null;
  const fn = /^F([1-6])$/.exec(ev.key);
  if (fn) key = `${fn[1]}${ev.shiftKey ? "R" : "L"}`;
  else if (FUNCTION_KEYS[ev.key]) key = FUNCTION_KEYS[ev.key];
  else if (/^[a-zA-Z0-9.]$/.test(ev.key)) key = ev.key.toUpperCase();
  else if (ev.key === " ") key = "SP";
  if (!key) return;
  ev.preventDefault();
  pressKey(key);
});

function control(what, body) {
  return command(what, "/api/control", body);
}

function setup() {
  const scale = document.getElementById("scale");
  const saved = localStorage.getItem("cockpit-scale");
  if (saved) scale.value = saved;
  state.scale = scale.value === "fit" ? "fit" : Number(scale.value);
  scale.addEventListener("change", () => {
    state.scale = scale.value === "fit" ? "fit" : Number(scale.value);
    localStorage.setItem("cockpit-scale", scale.value);
    scale.blur();
    redrawAll();
  });
  window.addEventListener("resize", redrawAll);

  const drawing = document.getElementById("drawing");
  drawing.addEventListener("change", () => {
    state.drawing = drawing.value;
    drawing.blur();
    redrawAll();
  });

  const buttons = {
    "btn-pause": () => control("pause", { action: state.snapshot && state.snapshot.sim.paused ? "resume" : "pause" }),
    "btn-airborne": () => control("airborne", { action: "airborne" }),
    "btn-ground": () => control("on the ground", { action: "ground" }),
    "btn-reset": () => control("reset", { action: "reset" }),
    "map-in": () => { zoom(state.map, 1 / 1.5); redrawMap(); },
    "map-out": () => { zoom(state.map, 1.5); redrawMap(); },
  };
  for (const [id, act] of Object.entries(buttons)) {
    const b = document.getElementById(id);
    // Buttons give the focus back at once, so Space and Enter keep typing on the CDU.
    b.addEventListener("click", () => { b.blur(); act(); });
  }
  const accel = document.getElementById("acceleration");
  accel.addEventListener("change", () => {
    control("time acceleration", { action: "acceleration", value: Number(accel.value) });
    accel.blur();
  });

  const follow = document.getElementById("map-follow");
  follow.addEventListener("change", () => { state.map.follow = follow.checked; follow.blur(); redrawMap(); });
  const orientation = document.getElementById("map-orientation");
  orientation.addEventListener("change", () => {
    state.map.trackUp = orientation.value === "track";
    orientation.blur();
    redrawMap();
  });
  attachGestures(state.map, document.getElementById("map"), redrawMap);
  // The keyboard's table is for windows with a keyboard beside them.
  document.getElementById("keys-help").open = window.matchMedia("(pointer: fine) and (min-width: 1101px)").matches;

  loadFonts();
  onNotice(showNotice);
  inBrowser().then((here) => { document.getElementById("site-note").hidden = !here; }, () => {});
  pollLoop();
}

// The gauges' faces: each is drawn with a fallback until it has loaded.
function loadFonts() {
  if (!document.fonts) return;
  for (const f of FONT_FILES) {
    request("GET", f.path).then(async (r) => {
      if (r.status !== 200) return;
      const face = new FontFace(f.family, r.body, f.descriptors);
      document.fonts.add(await face.load());
      redrawAll();
    }, () => {});
  }
}

// What the cockpit says outside any answer: it could not start in this
// browser, or a file could not be kept.
function showNotice(n) {
  if (n.kind === "failed") {
    setStatus("failed", "offline");
    showCommandError(`The cockpit could not start in this browser: ${n.text}`);
  } else if (!n.ok) {
    showCommandError(n.text);
  }
}

function redrawMap() {
  state.dirty.map = true;
  scheduleDraw();
}

setup();
