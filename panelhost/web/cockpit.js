// The cockpit page: draws the gauges from what the panel host says each
// element shows, sends clicks and keys to the host, and shows the aircraft,
// the simulation controls, the track, the altitude profile and the key events.
//
// The server publishes a snapshot whenever something changed; the page keeps
// one long-poll open (/api/state?after=VERSION) and redraws when it returns.
"use strict";

const state = {
  version: 0,
  snapshot: null,
  eventsEpoch: null,      // the server's count of restarts of its event log
  trackEpoch: null,       // ... and of its track
  eventsNext: 0,          // index of the next key event to fetch
  trackNext: 0,           // index of the next track point to fetch
  track: [],              // [time s, lat, lon, alt ft]
  events: new Map(),      // index -> event
  bitmaps: new Map(),     // "gauge/res" -> HTMLImageElement (or null while loading / missing)
  gauges: [],             // {index, canvas, ctx, info}
  scale: "fit",
  drawing: "page",        // "page": composed here from the element views; "host": the host renderer's frames
  frames: new Map(),      // gauge index -> {img, version, loading} in "host" drawing
};

const TRACK_POINTS_KEPT = 40000;

const FONT_FAMILIES = {
  "OCR-A BT": '"OCR-A", "OCR A Std", monospace',
  "Courier New Bold": '"Panel Mono Bold", "Liberation Mono", "Courier New", monospace',
};

// Keyboard: the CDU's keys by the browser's key names.
const FUNCTION_KEYS = {
  F7: "RTE", F8: "LEGS", F9: "PROG", F10: "POS",
  PageUp: "PREV", PageDown: "NEXT", Enter: "EXEC", Insert: "BRT",
  Backspace: "CLR", Delete: "CLR", Escape: "TOGGLE",
};

// ---------------------------------------------------------------------------
// Server calls

async function post(path, body) {
  const r = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return r.json();
}

// Key presses go out one after another, in the order typed.
let keyChain = Promise.resolve();
function pressKey(key) {
  keyChain = keyChain.then(() => post("/api/key", { key })).catch(() => {});
  return keyChain;
}

async function pollLoop() {
  for (;;) {
    try {
      const url = `/api/state?after=${state.version}&wait=20000` +
                  `&events_from=${state.eventsNext}&track_from=${state.trackNext}`;
      const r = await fetch(url, { cache: "no-store" });
      if (!r.ok) throw new Error(`status ${r.status}`);
      applySnapshot(await r.json());
    } catch (e) {
      setStatus("offline", "offline");
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

function applySnapshot(s) {
  // The server restarted, or started its logs over (a reset: both; a new
  // placement of the aircraft: the track): fetch them anew from the start.
  const restarted = s.version < state.version;
  if (restarted || s.events_epoch !== state.eventsEpoch) {
    state.events.clear();
    state.eventsNext = 0;
    eventsShown = -1;
  }
  if (restarted || s.track_epoch !== state.trackEpoch) {
    state.track = [];
    state.trackNext = 0;
  }
  if (restarted || s.events_epoch !== state.eventsEpoch || s.track_epoch !== state.trackEpoch) {
    state.eventsEpoch = s.events_epoch;
    state.trackEpoch = s.track_epoch;
    state.version = 0;
    return;
  }
  state.version = s.version;
  state.snapshot = s;
  for (const e of s.events) state.events.set(e.n, e);
  state.eventsNext = s.events_total;
  if (s.track_from <= state.trackNext) {
    state.track.push(...s.track.slice(state.trackNext - s.track_from));
  } else {
    state.track = s.track.slice();   // older points were dropped
  }
  state.trackNext = s.track_total;
  // The server keeps a limited track (dropping the oldest points); so does the page.
  if (state.track.length > TRACK_POINTS_KEPT) state.track.splice(0, state.track.length - TRACK_POINTS_KEPT);
  render();
  document.body.dataset.version = String(s.version);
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
      const g = { index: info.index, canvas, ctx: canvas.getContext("2d"), info };
      canvas.addEventListener("click", (ev) => clickGauge(g, ev));
      canvas.addEventListener("mousemove", (ev) => hoverGauge(g, ev));
      return g;
    });
  }
  state.gauges.forEach((g, i) => { g.info = infos[i]; });
}

function panelScale() {
  if (state.scale !== "fit") return state.scale;
  // The gauges take about 60 % of the window's width, the side panels the rest.
  const total = state.gauges.reduce((w, g) => w + g.info.width, 0) + 80;
  return Math.max(0.75, Math.min(3, (window.innerWidth * 0.6) / total));
}

function gaugePixel(g, ev) {
  const rect = g.canvas.getBoundingClientRect();
  const sx = g.info.width / rect.width, sy = g.info.height / rect.height;
  return [Math.floor((ev.clientX - rect.left) * sx), Math.floor((ev.clientY - rect.top) * sy)];
}

function areaAt(g, x, y) {
  return (g.info.areas || []).findIndex(([ax, ay, w, h]) => x >= ax && x < ax + w && y >= ay && y < ay + h);
}

function hoverGauge(g, ev) {
  const [x, y] = gaugePixel(g, ev);
  g.canvas.classList.toggle("hover", areaAt(g, x, y) >= 0);
}

let flash = null;   // {gauge, area, until}
async function clickGauge(g, ev) {
  const [x, y] = gaugePixel(g, ev);
  const area = areaAt(g, x, y);
  if (area >= 0) {
    flash = { gauge: g.index, area, until: performance.now() + 150 };
    drawGauge(g);
    setTimeout(() => drawGauge(g), 160);
  }
  await post("/api/click", { gauge: g.index, x, y });
}

function bitmap(gauge, res) {
  const key = `${gauge}/${res}`;
  if (state.bitmaps.has(key)) return state.bitmaps.get(key);
  state.bitmaps.set(key, null);
  const img = new Image();
  img.onload = () => { state.bitmaps.set(key, img); render(); };
  img.src = `/bitmaps/${key}.png`;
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
  if (e.format & 1) x = e.x + (e.w - width * squeeze) / 2;        // centred
  else if (e.format & 2) x = e.x + e.w - width * squeeze;         // right
  let y = e.y + e.h / 2;
  if (!(e.format & 4)) y = (e.format & 8) ? e.y + e.h - e.h / 2 : e.y + e.h / 2;
  ctx.save();
  ctx.translate(x, y);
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
    const img = new Image();
    img.onload = () => { f.img = img; f.version = version; f.loading = false; drawGauge(g); };
    img.onerror = () => { f.loading = false; f.version = version; };
    img.src = `/gauges/${g.index}/frame.png?v=${version}`;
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
      const img = bitmap(g.index, e.res);
      if (e.i === 0) {
        // The face itself is drawn whole; black is only see-through on bitmaps laid over it.
        ctx.fillStyle = "#000";
        ctx.fillRect(e.x, e.y, img ? img.width : info.width, img ? img.height : info.height);
      }
      if (img) ctx.drawImage(img, e.x, e.y);
      break;
    }
    case "icon": {
      const img = bitmap(g.index, e.res);
      if (img) ctx.drawImage(img, e.x, e.y);
      break;
    }
    case "needle": {
      const img = bitmap(g.index, e.res);
      ctx.save();
      ctx.translate(e.x, e.y);
      ctx.rotate(needleAngle(e));
      if (img) ctx.drawImage(img, 0, -img.height / 2);
      else { ctx.fillStyle = "#fff"; ctx.fillRect(0, -1, 29, 2); }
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
    ctx.fillStyle = "#8b96a3";
    ctx.font = "13px system-ui, sans-serif";
    ctx.textBaseline = "alphabetic";
    ctx.fillText("The flight management computer shows its", 14, 290);
    ctx.fillText("two-line strip. Click the strip's left end", 14, 307);
    ctx.fillText("(or press Escape) for the full CDU.", 14, 324);
  }
  if (flash && flash.gauge === g.index && performance.now() < flash.until) {
    const a = info.areas[flash.area];
    if (a) {
      ctx.fillStyle = "rgba(255, 255, 255, 0.25)";
      ctx.fillRect(a[0], a[1], a[2], a[3]);
    }
  }
}

// ---------------------------------------------------------------------------
// Side panels

function setStatus(text, cls) {
  const el = document.getElementById("sim-status");
  el.textContent = text;
  el.className = `badge ${cls}`;
}

function dms(value, pos, neg) {
  const h = value >= 0 ? pos : neg;
  const a = Math.abs(value);
  const d = Math.floor(a);
  const m = (a - d) * 60;
  return `${h}${d}°${m.toFixed(2).padStart(5, "0")}′`;
}

function renderAircraft(s) {
  const a = s.aircraft;
  document.getElementById("clock").textContent = a.clock;
  document.getElementById("ac-position").textContent = `${dms(a.lat, "N", "S")}  ${dms(a.lon, "E", "W")}`;
  document.getElementById("ac-altitude").textContent = `${Math.round(a.alt_ft).toLocaleString("en-US")} ft`;
  document.getElementById("ac-heading").textContent = `${String(Math.round(a.heading_deg) % 360).padStart(3, "0")}°`;
  document.getElementById("ac-speed").textContent = `${a.speed_kt} kt indicated, ${a.ground_speed_kt} kt over the ground`;
  document.getElementById("ac-vs").textContent = `${a.vs_fpm > 0 ? "+" : ""}${a.vs_fpm} ft/min`;
  document.getElementById("ac-time").textContent = `${a.clock} (${s.sim.paused ? "paused" : `×${s.sim.acceleration}`})`;
  document.getElementById("ac-phase").textContent = a.phase;
  setStatus(s.sim.paused ? "paused" : `running ×${s.sim.acceleration}`, s.sim.paused ? "paused" : "running");
  const pause = document.getElementById("btn-pause");
  pause.textContent = s.sim.paused ? "Resume" : "Pause";
  pause.classList.toggle("active", s.sim.paused);
  const accel = document.getElementById("acceleration");
  if (document.activeElement !== accel) accel.value = String(s.sim.acceleration);
}

function renderScreenText(s) {
  const L = s.screen.lines || {};
  const rows = ["title"];
  for (let k = 1; k <= 6; ++k) rows.push(`l${k}`, `d${k}`);
  rows.push("scratch");
  const full = rows.map((r) => `|${(L[r] || "").padEnd(27)}|`).join("\n");
  const text = `${full}\n\nstrip: ${L.mini1 || ""}\n       ${L.mini2 || ""}`;
  const pre = document.getElementById("cdu-text");
  if (pre.textContent !== text) pre.textContent = text;
  pre.dataset.mode = s.screen.mode;
}

const EVENT_ROWS = 300;
let eventsShown = -1;
function renderEvents() {
  const tbody = document.querySelector("#events tbody");
  // Newest first by the time each entry was last sent (repeats are counted
  // on an earlier entry, which moves up).
  const keys = [...state.events.keys()]
    .sort((a, b) => state.events.get(b).t - state.events.get(a).t || b - a)
    .slice(0, EVENT_ROWS);
  const signature = keys.map((n) => `${n}:${state.events.get(n).count}`).slice(0, 8).join(",");
  if (signature === eventsShown) return;
  eventsShown = signature;
  const kept = new Set(keys);
  for (const n of [...state.events.keys()]) if (!kept.has(n)) state.events.delete(n);
  tbody.textContent = "";
  for (const n of keys) {
    const e = state.events.get(n);
    const tr = document.createElement("tr");
    const hex = `0x${e.id.toString(16)}`;
    for (const [text, cls] of [[e.clock, ""], [e.gauge, ""], [e.name || hex, "event"], [String(e.value), ""],
                               [e.count > 1 ? `×${e.count}` : "", "count"]]) {
      const td = document.createElement("td");
      td.textContent = text;
      if (cls) td.className = cls;
      tr.append(td);
    }
    tr.title = `key event ${hex}, value ${e.value}` + (e.count > 1 ? `, sent ${e.count} times, last at ${e.clock}` : "");
    tbody.append(tr);
  }
}

// ---------------------------------------------------------------------------
// Plots

// The route as the server read it off the RTE LEGS pages; before those
// were seen, the airports with the active waypoints met so far.
function routePoints(s) {
  const r = s.route || {};
  if ((r.planned || []).length >= 2) return r.planned;
  const pts = [];
  if (r.departure) pts.push(r.departure);
  for (const w of r.waypoints || []) pts.push(w);
  if (r.destination) pts.push(r.destination);
  return pts;
}

// A plot canvas sized to its box in device pixels; drawing is in CSS pixels.
function plotContext(id) {
  const canvas = document.getElementById(id);
  const ratio = window.devicePixelRatio || 1;
  const W = canvas.clientWidth, H = canvas.clientHeight;
  if (canvas.width !== Math.round(W * ratio) || canvas.height !== Math.round(H * ratio)) {
    canvas.width = Math.round(W * ratio);
    canvas.height = Math.round(H * ratio);
  }
  const ctx = canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, W, H);
  return { ctx, W, H };
}

function drawTrack(s) {
  const { ctx, W, H } = plotContext("track-plot");
  const route = routePoints(s);
  const all = route.map((p) => [p.lat, p.lon]).concat(state.track.map((p) => [p[1], p[2]]));
  all.push([s.aircraft.lat, s.aircraft.lon]);
  let minLat = Math.min(...all.map((p) => p[0])), maxLat = Math.max(...all.map((p) => p[0]));
  let minLon = Math.min(...all.map((p) => p[1])), maxLon = Math.max(...all.map((p) => p[1]));
  const midLat = (minLat + maxLat) / 2;
  const k = Math.cos(midLat * Math.PI / 180);
  // Nautical miles on both axes, at least 20 nm across, with a margin.
  let spanY = Math.max((maxLat - minLat) * 60, 20), spanX = Math.max((maxLon - minLon) * 60 * k, 20);
  const pad = 30;
  const scale = Math.min((W - 2 * pad) / spanX, (H - 2 * pad) / spanY);
  const cx = (minLon + maxLon) / 2, cy = midLat;
  const X = (lon) => W / 2 + (lon - cx) * 60 * k * scale;
  const Y = (lat) => H / 2 - (lat - cy) * 60 * scale;

  // Scale bar.
  const nice = [1, 2, 5, 10, 20, 50, 100, 200, 500].find((n) => n * scale > 60) || 1000;
  ctx.strokeStyle = "#5b6672"; ctx.fillStyle = "#8b96a3"; ctx.lineWidth = 1;
  ctx.beginPath(); ctx.moveTo(10, H - 12); ctx.lineTo(10 + nice * scale, H - 12); ctx.stroke();
  ctx.font = "11px sans-serif"; ctx.fillText(`${nice} nm`, 12, H - 16);
  ctx.fillText("N ↑", W - 30, 16);

  // Route (departure, waypoints learned from the FMC, destination).
  if (route.length > 1) {
    ctx.setLineDash([6, 4]);
    ctx.strokeStyle = "#e06ce0"; ctx.lineWidth = 1.5;
    ctx.beginPath();
    route.forEach((p, i) => (i ? ctx.lineTo(X(p.lon), Y(p.lat)) : ctx.moveTo(X(p.lon), Y(p.lat))));
    ctx.stroke();
    ctx.setLineDash([]);
  }
  route.forEach((p, i) => {
    const airport = i === 0 || i === route.length - 1;
    ctx.fillStyle = airport ? "#4fc3f7" : "#e06ce0";
    ctx.beginPath();
    if (airport) ctx.arc(X(p.lon), Y(p.lat), 4, 0, 2 * Math.PI);
    else { ctx.moveTo(X(p.lon), Y(p.lat) - 5); ctx.lineTo(X(p.lon) + 4, Y(p.lat) + 3); ctx.lineTo(X(p.lon) - 4, Y(p.lat) + 3); ctx.closePath(); }
    ctx.fill();
    ctx.fillStyle = "#d8dee6"; ctx.font = "11px sans-serif";
    ctx.fillText(p.ident, X(p.lon) + 6, Y(p.lat) - 6);
  });

  // Track flown.
  if (state.track.length > 1) {
    ctx.strokeStyle = "#66d17a"; ctx.lineWidth = 2;
    ctx.beginPath();
    state.track.forEach((p, i) => (i ? ctx.lineTo(X(p[2]), Y(p[1])) : ctx.moveTo(X(p[2]), Y(p[1]))));
    ctx.lineTo(X(s.aircraft.lon), Y(s.aircraft.lat));
    ctx.stroke();
  }

  // The aircraft, pointing along its heading.
  const ax = X(s.aircraft.lon), ay = Y(s.aircraft.lat), h = s.aircraft.heading_deg * Math.PI / 180;
  ctx.save();
  ctx.translate(ax, ay); ctx.rotate(h);
  ctx.fillStyle = "#ffd54f";
  ctx.beginPath(); ctx.moveTo(0, -8); ctx.lineTo(5, 6); ctx.lineTo(0, 3); ctx.lineTo(-5, 6); ctx.closePath(); ctx.fill();
  ctx.restore();
}

function distanceNm(a, b) {
  const r = Math.PI / 180;
  const dlat = (b[1] - a[1]) * 60, dlon = (b[2] - a[2]) * 60 * Math.cos((a[1] + b[1]) / 2 * r);
  return Math.hypot(dlat, dlon);
}

function drawProfile(s) {
  const { ctx, W, H } = plotContext("profile-plot");
  const pts = state.track.slice();
  pts.push([0, s.aircraft.lat, s.aircraft.lon, s.aircraft.alt_ft]);
  const dist = [0];
  for (let i = 1; i < pts.length; ++i) dist.push(dist[i - 1] + distanceNm(pts[i - 1], pts[i]));
  const maxD = Math.max(dist[dist.length - 1], 10);
  const maxA = Math.max(...pts.map((p) => p[3]), 5000);
  const top = Math.ceil(maxA / 5000) * 5000;
  const L = 48, R = 10, T = 10, B = 22;
  const X = (d) => L + (d / maxD) * (W - L - R);
  const Y = (a) => H - B - (a / top) * (H - T - B);
  ctx.strokeStyle = "#2f3842"; ctx.fillStyle = "#8b96a3"; ctx.font = "11px sans-serif"; ctx.lineWidth = 1;
  const step = top / 5 >= 5000 ? 10000 : 5000;
  for (let a = 0; a <= top; a += step) {
    ctx.beginPath(); ctx.moveTo(L, Y(a)); ctx.lineTo(W - R, Y(a)); ctx.stroke();
    ctx.fillText(a ? `${a / 1000}k ft` : "0", 4, Y(a) + 4);
  }
  ctx.textAlign = "right";
  ctx.fillText(`${dist[dist.length - 1].toFixed(0)} nm flown`, W - R, H - 6);
  ctx.textAlign = "left";
  if (pts.length > 1) {
    ctx.strokeStyle = "#4fc3f7"; ctx.lineWidth = 2;
    ctx.beginPath();
    pts.forEach((p, i) => (i ? ctx.lineTo(X(dist[i]), Y(p[3])) : ctx.moveTo(X(dist[i]), Y(p[3]))));
    ctx.stroke();
  }
  ctx.fillStyle = "#ffd54f";
  ctx.beginPath(); ctx.arc(X(dist[dist.length - 1]), Y(s.aircraft.alt_ft), 4, 0, 2 * Math.PI); ctx.fill();
}

// ---------------------------------------------------------------------------

function render() {
  const s = state.snapshot;
  if (!s) return;
  document.getElementById("drawing-choice").hidden = !s.renderer;
  ensureGauges(s.gauges);
  for (const g of state.gauges) drawGauge(g);
  renderAircraft(s);
  renderScreenText(s);
  renderEvents();
  drawTrack(s);
  drawProfile(s);
}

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

function control(body) {
  return post("/api/control", body);
}

function setup() {
  const scale = document.getElementById("scale");
  const saved = localStorage.getItem("cockpit-scale");
  if (saved) scale.value = saved;
  const applyScale = () => {
    state.scale = scale.value === "fit" ? "fit" : Number(scale.value);
    localStorage.setItem("cockpit-scale", scale.value);
    render();
    scale.blur();
  };
  scale.addEventListener("change", applyScale);
  state.scale = scale.value === "fit" ? "fit" : Number(scale.value);
  window.addEventListener("resize", render);

  const drawing = document.getElementById("drawing");
  drawing.addEventListener("change", () => {
    state.drawing = drawing.value;
    drawing.blur();
    render();
  });

  const buttons = {
    "btn-pause": () => control({ action: state.snapshot && state.snapshot.sim.paused ? "resume" : "pause" }),
    "btn-airborne": () => control({ action: "airborne" }),
    "btn-ground": () => control({ action: "ground" }),
    "btn-reset": () => control({ action: "reset" }),
  };
  for (const [id, act] of Object.entries(buttons)) {
    const b = document.getElementById(id);
    // Buttons give the focus back at once, so Space and Enter keep typing on the CDU.
    b.addEventListener("click", () => { b.blur(); act(); });
  }
  const accel = document.getElementById("acceleration");
  accel.addEventListener("change", () => {
    control({ action: "acceleration", value: Number(accel.value) });
    accel.blur();
  });
  document.fonts && document.fonts.load('12px "OCR-A"').then(render, () => {});
  document.fonts && document.fonts.load('bold 14px "Panel Mono Bold"').then(render, () => {});
  pollLoop();
}

setup();
