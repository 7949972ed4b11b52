// The cockpit's moving map: the aircraft with its heading, the track flown,
// the route with its active leg, and the databases' airports, navaids and
// fixes around the view, with range rings and a scale bar.
//
// The view is a flat map around its centre (nautical miles east and north,
// scaled by the cosine of the centre's latitude), turned so that north or
// the aircraft's heading points up. Its state is one record, `view` below,
// kept in the page's state object; everything here reads or changes that
// record, and draws on request. Points come from the panel host's area query
// (/api/navaids?bbox=S,W,N,E&kinds=...), asked for a box somewhat larger than
// the view so that small moves need no new request.
import { requestJson } from "./transport.js";

// Range: nautical miles from the centre to the top edge of the view.
const MIN_RANGE_NM = 2;
const MAX_RANGE_NM = 600;
const ZOOM_STEP = 1.25;             // one wheel notch or one button press

// The largest box asked for, degrees each way: a little under the host's
// limit of 60, so the rounding of the request's numbers cannot pass it.
const MAX_QUERY_SPAN_DEG = 59.8;
// The box asked for reaches this share of the view's size beyond each edge.
const QUERY_MARGIN = 0.5;

// Kinds asked for by range: the crowded kinds only close in.
const KINDS_BY_RANGE = [
  { upToNm: 25, kinds: "airport,vor,ndb,dme,approach,fix" },
  { upToNm: 120, kinds: "airport,vor,ndb,dme" },
  { upToNm: 300, kinds: "airport,vor" },
  { upToNm: Infinity, kinds: "vor" },
];

// Symbols by kind: shape, size in pixels, colour variable of the stylesheet,
// the rank of its label (lower ranks are placed first, the rest give way),
// and the range up to which it is labelled at all.
const SYMBOLS = {
  airport: { shape: "ring", size: 5, colour: "--map-airport", rank: 0, labelUpToNm: Infinity },
  strip: { shape: "ring", size: 3, colour: "--map-airport", rank: 2, labelUpToNm: 20 },
  vor: { shape: "hexagon", size: 6, colour: "--map-vor", rank: 1, labelUpToNm: Infinity },
  ndb: { shape: "dotted", size: 5, colour: "--map-ndb", rank: 3, labelUpToNm: 80 },
  dme: { shape: "square", size: 4, colour: "--map-dme", rank: 4, labelUpToNm: 40 },
  approach: { shape: "diamond", size: 3, colour: "--map-approach", rank: 5, labelUpToNm: 10 },
  fix: { shape: "triangle", size: 4, colour: "--map-fix", rank: 6, labelUpToNm: 15 },
};

// A small field: an airport whose identifier is not four letters.
function symbolOf(point) {
  if (point[0] === "airport" && !/^[A-Z]{4}$/.test(point[1])) return SYMBOLS.strip;
  return SYMBOLS[point[0]] || SYMBOLS.fix;
}

// Labels at most in one view, whatever the room.
const MAX_LABELS = 80;

// Labels: font, and the cells of the grid that keeps them apart.
const LABEL_FONT = "11px system-ui, sans-serif";
const LABEL_CELL_PX = 16;

const NICE_STEPS_NM = [0.5, 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000];

const RAD = Math.PI / 180;

// ---------------------------------------------------------------------------
// The view

export function newView() {
  return {
    centre: null,            // {lat, lon}; the aircraft's position until set
    rangeNm: 40,
    follow: true,            // the centre moves with the aircraft
    trackUp: false,          // the aircraft's heading up instead of north
    headingDeg: 0,           // the aircraft's, for track-up
    navaids: [],             // [kind, ident, lat, lon, name] of the last answer
    truncated: false,
    asked: null,             // {box, kinds} of the answer held or the request on its way
    navGeneration: null,     // the host's build of its database index the points came from
    loading: false,
    error: "",
    pointers: new Map(),     // pointer id -> last {x, y} while pressed
  };
}

// Longitude difference a - b in -180..180.
function lonDiff(a, b) {
  return ((((a - b) % 360) + 540) % 360) - 180;
}

function wrapLon(lon) {
  return lonDiff(lon, 0);
}

// Screen projection of the view on a canvas of W x H CSS pixels.
export function projection(view, W, H) {
  const c = view.centre;
  const pxPerNm = H / 2 / view.rangeNm;
  const cosLat = Math.cos(c.lat * RAD);
  const turn = view.trackUp ? view.headingDeg * RAD : 0;
  const cos = Math.cos(turn), sin = Math.sin(turn);
  return {
    W, H, pxPerNm, turnDeg: view.trackUp ? view.headingDeg : 0,
    // Geographic position -> canvas pixels.
    toScreen(lat, lon) {
      const east = lonDiff(lon, c.lon) * 60 * cosLat, north = (lat - c.lat) * 60;
      const x = east * cos - north * sin, y = east * sin + north * cos;
      return [W / 2 + x * pxPerNm, H / 2 - y * pxPerNm];
    },
    // A move of the canvas by (dx, dy) pixels as a move of the map's
    // centre, in degrees of latitude and longitude.
    shiftOf(dx, dy) {
      const x = -dx / pxPerNm, y = dy / pxPerNm;
      const east = x * cos + y * sin, north = -x * sin + y * cos;
      return [north / 60, east / 60 / Math.max(cosLat, 0.01)];
    },
  };
}

// The geographic box around the view (its circle, whatever the turn), with
// `margin` of its size added on every side, cut to what the host answers.
function boxAround(view, W, H, margin) {
  const c = view.centre;
  const radiusNm = (Math.hypot(W, H) / 2 / (H / 2)) * view.rangeNm * (1 + margin);
  const dLat = Math.min(radiusNm / 60, MAX_QUERY_SPAN_DEG / 2);
  const dLon = Math.min(radiusNm / 60 / Math.max(Math.cos(c.lat * RAD), 0.01), MAX_QUERY_SPAN_DEG / 2);
  const south = Math.max(-90, c.lat - dLat), north = Math.min(90, c.lat + dLat);
  return { south, north, west: wrapLon(c.lon - dLon), east: wrapLon(c.lon + dLon) };
}

// Whether box `inner` lies within `outer` (either may cross the antimeridian).
function boxWithin(inner, outer) {
  if (inner.south < outer.south || inner.north > outer.north) return false;
  const width = (outer.east - outer.west + 360) % 360;
  const west = (inner.west - outer.west + 360) % 360, east = (inner.east - outer.west + 360) % 360;
  return west <= width && east <= width && west <= east;
}

function kindsFor(rangeNm) {
  return KINDS_BY_RANGE.find((k) => rangeNm <= k.upToNm).kinds;
}

// Asks the host for the points around the view when the view left the box
// of the last answer or wants other kinds; `done` runs when they arrived.
export function fetchNavaids(view, W, H, done) {
  if (!view.centre || view.loading) return;
  const kinds = kindsFor(view.rangeNm);
  const needed = boxAround(view, W, H, 0);
  if (view.asked && view.asked.kinds === kinds && boxWithin(needed, view.asked.box)) return;
  const box = boxAround(view, W, H, QUERY_MARGIN);
  const f = (v) => v.toFixed(4);
  const bbox = `${f(box.south)},${f(box.west)},${f(box.north)},${f(box.east)}`;
  view.loading = true;
  view.asked = { box, kinds };
  requestJson("GET", "/api/navaids", { bbox, kinds })
    .then((answer) => {
      if (!answer.ok) throw new Error(answer.error || "refused");
      view.navaids = answer.points;
      view.truncated = answer.truncated;
      view.error = "";
    })
    .catch((e) => {
      view.asked = null;   // ask again at the next change
      view.error = `map data: ${e.message}`;
    })
    .finally(() => {
      view.loading = false;
      done();
    });
}

// ---------------------------------------------------------------------------
// Moving the view

export function zoom(view, factor) {
  view.rangeNm = Math.min(MAX_RANGE_NM, Math.max(MIN_RANGE_NM, view.rangeNm * factor));
}

// Moves the centre so the map follows a drag of (dx, dy) pixels; a drag
// ends following the aircraft.
function pan(view, W, H, dx, dy) {
  const [dLat, dLon] = projection(view, W, H).shiftOf(dx, dy);
  view.centre = { lat: Math.max(-85, Math.min(85, view.centre.lat + dLat)), lon: wrapLon(view.centre.lon + dLon) };
  view.follow = false;
}

// Zooms by `factor` keeping the map's point under (x, y) in place.
function zoomAt(view, W, H, x, y, factor) {
  const before = view.rangeNm;
  zoom(view, factor);
  const k = 1 - view.rangeNm / before;   // share of the offset the point moves towards the centre
  if (!view.follow) pan(view, W, H, -(x - W / 2) * k, -(y - H / 2) * k);
}

// Mouse drag, wheel, and one- or two-finger touch on the map's canvas.
// `changed` runs after every change of the view.
export function attachGestures(view, canvas, changed) {
  const size = () => [canvas.clientWidth, canvas.clientHeight];
  const local = (ev) => {
    const r = canvas.getBoundingClientRect();
    return { x: ev.clientX - r.left, y: ev.clientY - r.top };
  };
  canvas.addEventListener("wheel", (ev) => {
    ev.preventDefault();
    if (!view.centre) return;
    const [W, H] = size(), p = local(ev);
    zoomAt(view, W, H, p.x, p.y, ev.deltaY > 0 ? ZOOM_STEP : 1 / ZOOM_STEP);
    changed();
  }, { passive: false });
  canvas.addEventListener("pointerdown", (ev) => {
    canvas.setPointerCapture(ev.pointerId);
    view.pointers.set(ev.pointerId, local(ev));
  });
  canvas.addEventListener("pointermove", (ev) => {
    const last = view.pointers.get(ev.pointerId);
    if (!last || !view.centre) return;
    const p = local(ev);
    const [W, H] = size();
    if (view.pointers.size === 1) {
      pan(view, W, H, p.x - last.x, p.y - last.y);
    } else {
      // Two fingers: the change of their distance zooms, about their middle.
      const other = [...view.pointers].find(([id]) => id !== ev.pointerId)[1];
      const before = Math.hypot(last.x - other.x, last.y - other.y);
      const after = Math.hypot(p.x - other.x, p.y - other.y);
      if (before > 0 && after > 0) zoomAt(view, W, H, (p.x + other.x) / 2, (p.y + other.y) / 2, before / after);
    }
    view.pointers.set(ev.pointerId, p);
    changed();
  });
  const release = (ev) => view.pointers.delete(ev.pointerId);
  canvas.addEventListener("pointerup", release);
  canvas.addEventListener("pointercancel", release);
}

// ---------------------------------------------------------------------------
// Drawing

function niceStep(nm) {
  return NICE_STEPS_NM.find((s) => s >= nm) || NICE_STEPS_NM[NICE_STEPS_NM.length - 1];
}

function drawSymbol(ctx, shape, x, y, r) {
  ctx.beginPath();
  switch (shape) {
  case "ring":
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(x, y, r / 2.5, 0, 2 * Math.PI);
    ctx.fill();
    return;
  case "hexagon":
    for (let i = 0; i < 6; ++i) {
      const a = (i * 60 + 30) * RAD;
      if (i) ctx.lineTo(x + r * Math.cos(a), y + r * Math.sin(a)); else ctx.moveTo(x + r * Math.cos(a), y + r * Math.sin(a));
    }
    ctx.closePath();
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(x, y, 1.2, 0, 2 * Math.PI);
    ctx.fill();
    return;
  case "dotted":
    for (let i = 0; i < 8; ++i) {
      const a = i * 45 * RAD;
      ctx.fillRect(x + r * Math.cos(a) - 0.8, y + r * Math.sin(a) - 0.8, 1.6, 1.6);
    }
    ctx.arc(x, y, 1.5, 0, 2 * Math.PI);
    ctx.fill();
    return;
  case "square":
    ctx.strokeRect(x - r, y - r, 2 * r, 2 * r);
    return;
  case "diamond":
    ctx.moveTo(x, y - r); ctx.lineTo(x + r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - r, y);
    ctx.closePath();
    ctx.fill();
    return;
  default:   // triangle
    ctx.moveTo(x, y - r); ctx.lineTo(x + r * 0.87, y + r / 2); ctx.lineTo(x - r * 0.87, y + r / 2);
    ctx.closePath();
    ctx.stroke();
  }
}

// Places labels in rank order; one that would cover a placed label or a
// reserved symbol is left out.
function labelPlacer(ctx) {
  const taken = new Map();   // grid cell -> boxes [x0, y0, x1, y1] touching it
  const cells = (box, fn) => {
    for (let cx = Math.floor(box[0] / LABEL_CELL_PX); cx <= Math.floor(box[2] / LABEL_CELL_PX); ++cx)
      for (let cy = Math.floor(box[1] / LABEL_CELL_PX); cy <= Math.floor(box[3] / LABEL_CELL_PX); ++cy)
        if (fn(`${cx},${cy}`)) return true;
    return false;
  };
  const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  const take = (box) => cells(box, (k) => { if (!taken.has(k)) taken.set(k, []); taken.get(k).push(box); return false; });
  const place = (text, x, y) => {
    const w = ctx.measureText(text).width;
    const box = [x + 6, y - 13, x + 8 + w, y - 1];
    if (cells(box, (k) => (taken.get(k) || []).some((b) => overlaps(b, box)))) return false;
    take(box);
    ctx.fillText(text, box[0], y - 3);
    return true;
  };
  place.reserve = (x, y, r) => take([x - r, y - r, x + r, y + r]);
  return place;
}

// The route's line: the planned entries, or before those were read, the
// airports with the active waypoints met so far.
export function routeLine(route) {
  const r = route || {};
  if ((r.planned || []).length >= 2) return r.planned;
  const pts = [];
  if (r.departure) pts.push(r.departure);
  for (const w of r.waypoints || []) pts.push(w);
  if (r.destination) pts.push(r.destination);
  return pts;
}

// Draws everything: `aircraft` from the snapshot, `track` [t, lat, lon, alt]
// points, `route` from the snapshot, colours by stylesheet variable.
export function drawMap(canvas, view, aircraft, track, route, colour) {
  const ratio = window.devicePixelRatio || 1;
  const W = canvas.clientWidth, H = canvas.clientHeight;
  if (!W || !H) return;
  if (canvas.width !== Math.round(W * ratio) || canvas.height !== Math.round(H * ratio)) {
    canvas.width = Math.round(W * ratio);
    canvas.height = Math.round(H * ratio);
  }
  if (view.follow || !view.centre) view.centre = { lat: aircraft.lat, lon: aircraft.lon };
  view.headingDeg = aircraft.heading_deg;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = colour("--map-bg");
  ctx.fillRect(0, 0, W, H);
  const P = projection(view, W, H);
  const [ax, ay] = P.toScreen(aircraft.lat, aircraft.lon);
  ctx.lineWidth = 1;

  // Range rings around the aircraft.
  const ring = niceStep(view.rangeNm / 3);
  ctx.strokeStyle = colour("--map-ring");
  ctx.fillStyle = colour("--map-ring");
  ctx.font = LABEL_FONT;
  for (let r = ring; r <= view.rangeNm * 1.5; r += ring) {
    ctx.beginPath();
    ctx.arc(ax, ay, r * P.pxPerNm, 0, 2 * Math.PI);
    ctx.stroke();
    ctx.fillText(`${r}`, ax + 3, ay - r * P.pxPerNm - 3);
  }

  // The databases' points, the more important kinds last (on top), labels
  // the other way round.
  const shown = [];
  for (const p of view.navaids) {
    const [x, y] = P.toScreen(p[2], p[3]);
    if (x < -20 || y < -20 || x > W + 20 || y > H + 20) continue;
    shown.push({ p, x, y, sym: symbolOf(p) });
  }
  shown.sort((a, b) => b.sym.rank - a.sym.rank);
  for (const s of shown) {
    ctx.strokeStyle = ctx.fillStyle = colour(s.sym.colour);
    drawSymbol(ctx, s.sym.shape, s.x, s.y, s.sym.size);
  }
  // Labels: the symbols of the first ranks are kept clear, then the labels
  // are placed rank by rank while there is room.
  const place = labelPlacer(ctx);
  for (const s of shown) if (s.sym.rank <= 1) place.reserve(s.x, s.y, s.sym.size);
  ctx.font = LABEL_FONT;
  let labels = 0;
  for (let i = shown.length - 1; i >= 0 && labels < MAX_LABELS; --i) {
    const s = shown[i];
    if (view.rangeNm > s.sym.labelUpToNm) continue;
    ctx.fillStyle = colour(s.sym.colour);
    if (place(s.p[1], s.x, s.y)) ++labels;
  }

  // The route, its active leg (into the active waypoint) brighter.
  const line = routeLine(route);
  const active = line.findIndex((f) => f.ident === (route && route.active));
  ctx.lineWidth = 2;
  ctx.setLineDash([7, 5]);
  ctx.strokeStyle = colour("--map-route");
  ctx.beginPath();
  line.forEach((f, i) => {
    const [x, y] = P.toScreen(f.lat, f.lon);
    if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y);
  });
  ctx.stroke();
  ctx.setLineDash([]);
  if (active > 0) {
    const [x0, y0] = P.toScreen(line[active - 1].lat, line[active - 1].lon);
    const [x1, y1] = P.toScreen(line[active].lat, line[active].lon);
    ctx.strokeStyle = colour("--map-route-active");
    ctx.lineWidth = 3.5;
    ctx.beginPath(); ctx.moveTo(x0, y0); ctx.lineTo(x1, y1); ctx.stroke();
  }
  ctx.font = `bold ${LABEL_FONT}`;
  line.forEach((f, i) => {
    const [x, y] = P.toScreen(f.lat, f.lon);
    ctx.fillStyle = colour(i === active ? "--map-route-active" : "--map-route");
    ctx.beginPath(); ctx.arc(x, y, 3.5, 0, 2 * Math.PI); ctx.fill();
    ctx.fillStyle = colour("--text");
    ctx.fillText(f.ident, x + 6, y + 12);
  });

  // The track flown; points closer than a pixel and a half to the last one
  // drawn are passed over.
  if (track.length) {
    ctx.strokeStyle = colour("--map-track");
    ctx.lineWidth = 2;
    ctx.beginPath();
    let [lx, ly] = P.toScreen(track[0][1], track[0][2]);
    ctx.moveTo(lx, ly);
    for (let i = 1; i < track.length; ++i) {
      const [x, y] = P.toScreen(track[i][1], track[i][2]);
      if (Math.abs(x - lx) + Math.abs(y - ly) < 1.5) continue;
      ctx.lineTo(x, y);
      lx = x; ly = y;
    }
    ctx.lineTo(ax, ay);
    ctx.stroke();
  }

  // The aircraft, pointing along its heading.
  ctx.save();
  ctx.translate(ax, ay);
  ctx.rotate((aircraft.heading_deg - P.turnDeg) * RAD);
  ctx.fillStyle = colour("--map-aircraft");
  ctx.strokeStyle = colour("--map-bg");
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(0, -11); ctx.lineTo(2, -3); ctx.lineTo(10, 2); ctx.lineTo(2, 1); ctx.lineTo(1.5, 7);
  ctx.lineTo(4, 10); ctx.lineTo(-4, 10); ctx.lineTo(-1.5, 7); ctx.lineTo(-2, 1); ctx.lineTo(-10, 2); ctx.lineTo(-2, -3);
  ctx.closePath();
  ctx.stroke();
  ctx.fill();
  ctx.restore();

  // Scale bar, north pointer, range and what is missing.
  const bar = niceStep(80 / P.pxPerNm);
  ctx.strokeStyle = ctx.fillStyle = colour("--text");
  ctx.lineWidth = 2;
  ctx.font = LABEL_FONT;
  ctx.beginPath(); ctx.moveTo(10, H - 12); ctx.lineTo(10 + bar * P.pxPerNm, H - 12); ctx.stroke();
  ctx.fillText(`${bar} nm`, 12, H - 17);
  ctx.save();
  ctx.translate(W - 18, 22);
  ctx.rotate(-P.turnDeg * RAD);
  ctx.beginPath(); ctx.moveTo(0, -12); ctx.lineTo(5, 4); ctx.lineTo(0, 1); ctx.lineTo(-5, 4); ctx.closePath(); ctx.fill();
  ctx.fillText("N", -4, 16);
  ctx.restore();
  const notes = [];
  if (view.truncated) notes.push("crowded: zoom in for more");
  if (view.error) notes.push(view.error);
  ctx.fillStyle = colour("--dim");
  notes.forEach((n, i) => ctx.fillText(n, 10, 16 + 14 * i));
  canvas.dataset.shown = String(shown.length);
}
