// The cockpit in the browser: the static site's Web Worker. It runs the
// panel host's cockpit built to WebAssembly (corvane-cockpit.js and .wasm:
// the same Cockpit and routes as `panelhost serve`, worker_entry.cpp), which
// loads the two gauge modules (gauges/*.wasm) through the panel host's loader
// as the simulator would, and answers the page's requests (transport.js).
//
// What the Worker does around the cockpit:
//   - puts the site's files into the in-memory file system: the gauges in
//     /gauges, the sample databases in /samples, the fonts in /fonts; the
//     cockpit copies the databases into its run folder, /run;
//   - keeps the pilot's files in the browser's storage (IndexedDB): the
//     plan library /run/FMSplans.fmc as the gauge or an import rewrites it,
//     and the databases the pilot loaded; they are put back at the next start,
//     the databases through the same route that took them (checked again);
//   - ticks the cockpit 20 times a second from its timer;
//   - holds the page's long-polls (GET /api/state?after=V): the cockpit
//     never waits here; its publish callback says when a version is out, and
//     the held requests are answered then (or when their wait is over).
// Messages: the page sends {id, method, path, params, body}; the answer is
// {id, status, contentType, headers, body (ArrayBuffer)}. Other news goes as
// {notice: {kind, ok, text}}: "started" (the cockpit runs), "failed" (it
// could not start, or stopped), "storage" (a file could or could not be
// kept).
"use strict";

const TICK_MS = 50;
const SITE_FILE = "static-site.json";
const RUN = "/run", GAUGES = "/gauges", SAMPLES = "/samples", FONTS = "/fonts";
const LIBRARY = "FMSplans.fmc";
const STORE_DB = "corvane-cockpit", STORE = "files";
const DATABASE_KEY = "database/";   // + file name

const held = [];          // long-polls waiting for a version: {message, deadline}
let queue = [];           // requests that came before the cockpit ran
let cockpit = null;       // the C entry points, once running
let failed = "";          // why it could not start
let savedLibrary = "";    // stamp of the library as last kept
let lastTick = 0;

// ---------------------------------------------------------------------------
// The browser's storage: one object store of files by key.

function openStore() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(STORE_DB, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(STORE);
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error || new Error("storage denied"));
  });
}

let storeOpened = null;
function store() {
  if (!storeOpened) storeOpened = openStore();
  return storeOpened;
}

async function storeAction(mode, action) {
  const db = await store();
  return new Promise((resolve, reject) => {
    const t = db.transaction(STORE, mode);
    const r = action(t.objectStore(STORE));
    t.oncomplete = () => resolve(r && r.result);
    t.onerror = t.onabort = () => reject(t.error || new Error("the storage refused"));
  });
}

const storageGet = (key) => storeAction("readonly", (s) => s.get(key));
const storageKeys = () => storeAction("readonly", (s) => s.getAllKeys());
const storagePut = (key, bytes) => storeAction("readwrite", (s) => s.put(bytes, key));
const storageDelete = (key) => storeAction("readwrite", (s) => s.delete(key));

function storageReason(e) {
  return e && e.name === "QuotaExceededError" ? "the browser's storage is full" : (e && e.message) || String(e);
}

function notice(kind, ok, text) {
  postMessage({ notice: { kind, ok, text } });
}

// The plan library, kept whenever it changed (the gauge's STORE and REMOVE,
// an import). Its stamp is its size and time in the file system.
async function keepLibrary() {
  let stamp = "";
  try {
    const st = FS.stat(`${RUN}/${LIBRARY}`);
    stamp = `${st.size}/${st.mtime.getTime()}`;
  } catch (e) {
    return;   // no library yet
  }
  if (stamp === savedLibrary) return;
  savedLibrary = stamp;
  try {
    await storagePut(LIBRARY, FS.readFile(`${RUN}/${LIBRARY}`));
  } catch (e) {
    notice("storage", false, `The plan library could not be kept in this browser (${storageReason(e)}); ` +
           "it is kept only until the page is closed.");
  }
}

// ---------------------------------------------------------------------------
// The cockpit's requests.

function call(message) {
  const body = message.body === undefined || message.body === null ? new Uint8Array(0)
    : typeof message.body === "string" ? new TextEncoder().encode(message.body) : new Uint8Array(message.body);
  const at = Module._malloc(Math.max(1, body.length));
  HEAPU8.set(body, at);
  const a = cockpit.handle(message.method, message.path, JSON.stringify(message.params || {}), at, body.length);
  Module._free(at);
  const size = cockpit.size(a), from = cockpit.body(a);
  const answer = {
    status: cockpit.status(a),
    contentType: UTF8ToString(cockpit.type(a)),
    headers: JSON.parse(UTF8ToString(cockpit.headers(a))),
    body: HEAPU8.slice(from, from + size).buffer,
  };
  cockpit.free(a);
  return answer;
}

function reply(message, answer) {
  postMessage({ id: message.id, ...answer }, [answer.body]);
}

function refusal(status, error) {
  return { status, contentType: "application/json", headers: {},
           body: new TextEncoder().encode(JSON.stringify({ ok: false, error })).buffer };
}

// A long-poll that must wait: held until a version other than its own is out.
function mustWait(message) {
  const p = message.params || {};
  if (message.method !== "GET" || message.path !== "/api/state" || p.after === undefined) return false;
  const wait = Number(p.wait ?? 25000);
  if (!(wait > 0) || Number(p.after) !== cockpit.version()) return false;
  held.push({ message, deadline: performance.now() + Math.min(wait, 25000) });
  return true;
}

// Held long-polls whose version is out or whose wait is over are answered;
// all of them (with a refusal) once the cockpit stopped.
function answerHeld() {
  const now = performance.now();
  for (let i = held.length - 1; i >= 0; --i) {
    const h = held[i];
    if (!failed && Number(h.message.params.after) === cockpit.version() && now < h.deadline) continue;
    held.splice(i, 1);
    reply(h.message, failed ? refusal(503, failed) : call({ ...h.message, params: { ...h.message.params, wait: "0" } }));
  }
}

async function serve(message) {
  if (failed) return reply(message, refusal(503, `the cockpit could not start in this browser: ${failed}`));
  if (mustWait(message)) return;
  let answer;
  try {
    answer = call(message);
  } catch (e) {
    // The WebAssembly stopped (a trap): nothing more can run.
    failed = `the cockpit stopped: ${e.message || e}`;
    notice("failed", false, failed);
    return reply(message, refusal(500, failed));
  }
  const ok = answer.status === 200;
  if (message.method === "POST" && ok) {
    const m = /^\/api\/databases\/([a-z]+\.(fmc|txt))$/.exec(message.path);
    if (m) {
      const bytes = message.body instanceof ArrayBuffer ? message.body : new TextEncoder().encode(message.body || "");
      try {
        await storagePut(DATABASE_KEY + m[1], bytes);
        answer.headers["x-corvane-storage"] = "kept in this browser";
      } catch (e) {
        answer.headers["x-corvane-storage"] = `not kept in this browser: ${storageReason(e)}`;
      }
    } else if (message.path === "/api/databases/samples") {
      try {
        for (const k of await storageKeys()) if (String(k).startsWith(DATABASE_KEY)) await storageDelete(k);
      } catch (e) {
        notice("storage", false, `Your databases could not be forgotten by this browser: ${storageReason(e)}`);
      }
    }
  }
  reply(message, answer);
  if (message.method === "POST") keepLibrary();
}

// ---------------------------------------------------------------------------
// Start: the site's files in, the pilot's files back, the cockpit started.

async function fetchBytes(path, required) {
  const r = await fetch(path);
  if (!r.ok) {
    if (required) throw new Error(`${path}: status ${r.status}`);
    return null;
  }
  return new Uint8Array(await r.arrayBuffer());
}

// The site's files the cockpit reads, fetched at once, while the cockpit's
// own code loads and compiles: [site, [[path in the file system, bytes]...]].
const siteFiles = (async () => {
  const site = await (await fetch(SITE_FILE)).json();
  const files = [
    ...site.gauges.map((g) => [`gauges/${g}.wasm`, `${GAUGES}/${g}.wasm`, true]),
    ...site.data.map((d) => [`data/${d.name}`, `${SAMPLES}/${d.name}`, d.required]),
    ...site.fonts.map((f) => [`fonts/${f}`, `${FONTS}/${f}`, true]),
  ];
  return [site, await Promise.all(files.map(async ([from, to, required]) => [to, await fetchBytes(from, required)]))];
})();
siteFiles.catch(() => {});   // its fault is reported where it is awaited

async function start() {
  const [site, files] = await siteFiles;
  for (const d of [RUN, GAUGES, SAMPLES, FONTS]) FS.mkdir(d);
  for (const [to, bytes] of files) if (bytes) FS.writeFile(to, bytes);

  // The pilot's files of an earlier visit. Storage may be denied (a private
  // window): the cockpit runs on the samples then.
  let stored = [];
  try {
    stored = await storageKeys();
    const library = await storageGet(LIBRARY);
    if (library) FS.writeFile(`${RUN}/${LIBRARY}`, new Uint8Array(library));
  } catch (e) {
    notice("storage", false, `This browser keeps nothing for the cockpit (${storageReason(e)}): ` +
           "plans and databases last until the page is closed.");
  }

  cockpit = {
    start: cwrap("cockpit_start", "string", ["string"]),
    tick: cwrap("cockpit_tick", null, ["number"]),
    version: cwrap("cockpit_version", "number", []),
    handle: cwrap("cockpit_handle", "number", ["string", "string", "string", "number", "number"]),
    status: cwrap("answer_status", "number", ["number"]),
    type: cwrap("answer_type", "number", ["number"]),
    headers: cwrap("answer_headers", "number", ["number"]),
    body: cwrap("answer_body", "number", ["number"]),
    size: cwrap("answer_size", "number", ["number"]),
    free: cwrap("answer_free", null, ["number"]),
  };
  const error = cockpit.start(JSON.stringify({
    gauge_dir: GAUGES, data_dir: SAMPLES, run_dir: RUN, font_dir: FONTS,
    departure: site.departure, destination: site.destination,
  }));
  if (error) throw new Error(error);
  keepLibrary();

  for (const key of stored) {
    if (!String(key).startsWith(DATABASE_KEY)) continue;
    const name = String(key).slice(DATABASE_KEY.length);
    const bytes = await storageGet(key);
    const answer = call({ method: "POST", path: `/api/databases/${name}`, params: {}, body: bytes });
    if (answer.status !== 200) {
      notice("storage", false, `${name} kept from an earlier visit is no longer used: ` +
             JSON.parse(new TextDecoder().decode(answer.body)).error);
      storageDelete(key).catch(() => {});
    }
  }

  notice("started", true, "the cockpit runs in this browser");
  lastTick = performance.now();
  const timer = setInterval(() => {
    if (failed) return clearInterval(timer);
    const now = performance.now();
    try {
      cockpit.tick((now - lastTick) / 1000);
    } catch (e) {
      failed = `the cockpit stopped: ${e.message || e}`;
      notice("failed", false, failed);
      answerHeld();
      return;
    }
    lastTick = now;
    answerHeld();
  }, TICK_MS);
}

// Called by the cockpit (worker_entry.cpp) from inside a tick or a request:
// the held long-polls are answered once that call has returned.
self.cockpitPublished = () => queueMicrotask(() => answerHeld());

self.onmessage = (ev) => {
  if (!cockpit && !failed) queue.push(ev.data);
  else serve(ev.data);
};

var Module = {
  locateFile: (file) => file,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized: () => {
    start().catch((e) => {
      failed = e.message || String(e);
      notice("failed", false, failed);
    }).finally(() => {
      const waiting = queue;
      queue = [];
      for (const m of waiting) serve(m);
    });
  },
};
importScripts("corvane-cockpit.js");
