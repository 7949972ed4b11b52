// The cockpit page's side cards: the aircraft and the simulation's state,
// the CDU's lines as text, the key events the gauges sent, and the altitude
// profile. Each draws from the snapshot and the page's state object it is
// given, and changes only what differs from what the page shows.

const EVENT_ROWS = 300;      // newest key events listed

export function setText(id, text) {
  const el = document.getElementById(id);
  if (el.textContent !== text) el.textContent = text;
}

export function setStatus(text, cls) {
  const el = document.getElementById("sim-status");
  if (el.textContent !== text) el.textContent = text;
  el.className = `badge ${cls}`;
}

function dms(value, pos, neg) {
  const h = value >= 0 ? pos : neg;
  const a = Math.abs(value);
  const d = Math.floor(a);
  const m = (a - d) * 60;
  return `${h}${d}°${m.toFixed(2).padStart(5, "0")}′`;
}

export function renderAircraft(s) {
  const a = s.aircraft;
  setText("clock", a.clock);
  setText("ac-position", `${dms(a.lat, "N", "S")}  ${dms(a.lon, "E", "W")}`);
  setText("ac-altitude", `${Math.round(a.alt_ft).toLocaleString("en-US")} ft`);
  setText("ac-heading", `${String(Math.round(a.heading_deg) % 360).padStart(3, "0")}°`);
  setText("ac-speed", `${a.speed_kt} kt indicated, ${a.ground_speed_kt} kt over the ground`);
  setText("ac-vs", `${a.vs_fpm > 0 ? "+" : ""}${a.vs_fpm} ft/min`);
  setText("ac-time", `${a.clock} (${s.sim.paused ? "paused" : `×${s.sim.acceleration}`})`);
  setText("ac-phase", a.phase);
  setText("ac-link", a.link);
  // The link's state colours the line; its figures are in its tooltip.
  const link = document.getElementById("ac-link");
  link.dataset.state = a.link_state || "built-in";
  const f = a.link_figures || {};
  link.title = f.startup_s == null ? "" :
    `ready after ${f.startup_s} s; state age ${f.state_age_mean_ms ?? "–"} ms (max ${f.state_age_max_ms ?? "–"}); ` +
    `command latency ${f.command_latency_mean_ms ?? "–"} ms (max ${f.command_latency_max_ms ?? "–"})`;
  setStatus(s.sim.paused ? "paused" : `running ×${s.sim.acceleration}`, s.sim.paused ? "paused" : "running");
  const pause = document.getElementById("btn-pause");
  setText("btn-pause", s.sim.paused ? "Resume" : "Pause");
  pause.classList.toggle("active", s.sim.paused);
  const accel = document.getElementById("acceleration");
  if (document.activeElement !== accel) accel.value = String(s.sim.acceleration);
}

export function renderScreenText(s) {
  const L = s.screen.lines || {};
  const rows = ["title"];
  for (let k = 1; k <= 6; ++k) rows.push(`l${k}`, `d${k}`);
  rows.push("scratch");
  const full = rows.map((r) => `|${(L[r] || "").padEnd(27)}|`).join("\n");
  const pre = document.getElementById("cdu-text");
  pre.dataset.mode = s.screen.mode;
  setText("cdu-text", `${full}\n\nstrip: ${L.mini1 || ""}\n       ${L.mini2 || ""}`);
}

export function renderEvents(state) {
  // Newest first by the time each entry was last sent (repeats are counted
  // on an earlier entry, which moves up).
  const keys = [...state.events.keys()]
    .sort((a, b) => state.events.get(b).t - state.events.get(a).t || b - a)
    .slice(0, EVENT_ROWS);
  const signature = keys.map((n) => `${n}:${state.events.get(n).count}`).slice(0, 8).join(",");
  if (signature === state.eventsKey) return;
  state.eventsKey = signature;
  const kept = new Set(keys);
  for (const n of [...state.events.keys()]) if (!kept.has(n)) state.events.delete(n);
  const tbody = document.querySelector("#events tbody");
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

// A plot canvas sized to its box in device pixels; drawing is in CSS pixels.
function plotContext(canvas) {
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

export function distanceNm(a, b) {
  const r = Math.PI / 180;
  const dlat = (b[1] - a[1]) * 60, dlon = (b[2] - a[2]) * 60 * Math.cos((a[1] + b[1]) / 2 * r);
  return Math.hypot(dlat, dlon);
}

export function drawProfile(state, s, colour) {
  const { ctx, W, H } = plotContext(document.getElementById("profile-plot"));
  const pts = state.track, dist = state.profile.distNm;
  const last = pts[pts.length - 1];
  const nowDist = last ? dist[dist.length - 1] + distanceNm(last, [0, s.aircraft.lat, s.aircraft.lon]) : 0;
  const first = dist.length ? dist[0] : 0;
  const maxD = Math.max(nowDist - first, 10);
  const top = Math.ceil(Math.max(state.profile.maxAltFt, s.aircraft.alt_ft, 5000) / 5000) * 5000;
  const L = 48, R = 10, T = 10, B = 22;
  const X = (d) => L + ((d - first) / maxD) * (W - L - R);
  const Y = (a) => H - B - (a / top) * (H - T - B);
  ctx.strokeStyle = colour("--line"); ctx.fillStyle = colour("--dim"); ctx.font = "11px sans-serif"; ctx.lineWidth = 1;
  const step = top / 5 >= 5000 ? 10000 : 5000;
  for (let a = 0; a <= top; a += step) {
    ctx.beginPath(); ctx.moveTo(L, Y(a)); ctx.lineTo(W - R, Y(a)); ctx.stroke();
    ctx.fillText(a ? `${a / 1000}k ft` : "0", 4, Y(a) + 4);
  }
  ctx.textAlign = "right";
  ctx.fillText(`${(nowDist - first).toFixed(0)} nm flown`, W - R, H - 6);
  ctx.textAlign = "left";
  if (pts.length) {
    ctx.strokeStyle = colour("--accent"); ctx.lineWidth = 2;
    ctx.beginPath();
    let lx = -1;
    pts.forEach((p, i) => {
      const x = X(dist[i]);
      if (i && x - lx < 1 && i < pts.length - 1) return;   // one point a pixel
      if (i) ctx.lineTo(x, Y(p[3])); else ctx.moveTo(x, Y(p[3]));
      lx = x;
    });
    ctx.lineTo(X(nowDist), Y(s.aircraft.alt_ft));
    ctx.stroke();
  }
  ctx.fillStyle = colour("--map-aircraft");
  ctx.beginPath(); ctx.arc(X(nowDist), Y(s.aircraft.alt_ft), 4, 0, 2 * Math.PI); ctx.fill();
}

