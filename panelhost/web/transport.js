// The page's one way to the cockpit: every request of every part of the page
// (commands, the long-poll, bitmaps and frames, fonts, map queries, plans and
// databases in and out) goes through request() here, in the shape of the
// cockpit's routes (panelhost/server/cockpit_api.h: method, path, query
// parameters, body; answered with status, content type, headers, body).
//
// The routes answer in one of two places, and only this module knows which:
//   HTTP     `panelhost serve` serves the page and answers its requests;
//   Worker   the static site (no server): the cockpit runs in WebAssembly in
//            a Web Worker of this page (cockpit-worker.js), which takes each
//            request as a message and answers with one. There the page also
//            registers its service worker, which keeps the site's files for
//            use offline.
// The static site says so with a file the server does not have,
// static-site.json; the carrier is chosen once, when the page loads.

const STATIC_SITE_FILE = "static-site.json";

let carrier = null;        // Promise of {send(method, path, params, body), worker: bool}
const noticeListeners = [];

// A request; resolves to {status, contentType, headers (a plain object, the
// names in lower case), body (an ArrayBuffer)}, rejects when the cockpit
// cannot be reached.
// `params` is an object of query parameters, `body` a string, an
// ArrayBuffer or nothing.
export async function request(method, path, params = {}, body = undefined) {
  const c = await chosenCarrier();
  return c.send(method, path, params, body);
}

// A request whose answer is a JSON object; a body that is not JSON becomes
// {ok: false, error: "status N"}.
export async function requestJson(method, path, params = {}, body = undefined) {
  const r = await request(method, path, params, body);
  try {
    return JSON.parse(new TextDecoder().decode(r.body));
  } catch (e) {
    return { ok: false, error: `status ${r.status}` };
  }
}

// The answer as a Blob of its content type (pictures, files to save), or
// null for anything but status 200.
export async function requestBlob(path, params = {}) {
  const r = await request("GET", path, params);
  if (r.status !== 200) return null;
  return new Blob([r.body], { type: r.contentType });
}

// A file of the cockpit saved through the browser as if downloaded: the
// answer's bytes handed over as a blob URL, since there may be no server to
// link to. Resolves to the name it was saved under (the cockpit's
// Content-Disposition, else `fallback`); rejects with the cockpit's own
// error when it refused.
export async function download(path, fallback) {
  const r = await request("GET", path);
  if (r.status !== 200) {
    const text = new TextDecoder().decode(r.body);
    let error = text || `status ${r.status}`;
    try { error = JSON.parse(text).error || error; } catch (e) { /* not JSON */ }
    throw new Error(error);
  }
  const m = /filename="([^"]+)"/.exec(r.headers["content-disposition"] || "");
  const name = m ? m[1] : fallback;
  const url = URL.createObjectURL(new Blob([r.body], { type: r.contentType }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return name;
}

// Whether the cockpit runs in this browser (the static site).
export async function inBrowser() {
  return (await chosenCarrier()).worker;
}

// Messages of the cockpit that answer no request: {kind, text, ok}, e.g. the
// Worker's word that the cockpit started, or on keeping the pilot's files in
// the browser's storage.
export function onNotice(listener) {
  noticeListeners.push(listener);
}

function notify(notice) {
  for (const l of noticeListeners) l(notice);
}

function chosenCarrier() {
  if (!carrier) carrier = choose();
  return carrier;
}

async function choose() {
  let site = null;
  try {
    const r = await fetch(STATIC_SITE_FILE, { cache: "no-cache" });
    if (r.ok) site = await r.json();
  } catch (e) {
    // No such file, or no network: a server that is gone shows as offline.
  }
  if (!site) return { send: overHttp, worker: false };
  // The service worker takes all the site's files: only once the cockpit
  // runs, so that it does not compete with the cockpit's own start.
  onNotice((n) => {
    if (n.kind !== "started" || !("serviceWorker" in navigator)) return;
    navigator.serviceWorker.register(site.service_worker || "service-worker.js").catch((e) =>
      notify({ kind: "offline", ok: false, text: `the site cannot be kept for use offline: ${e.message}` }));
  });
  return workerCarrier(site.worker || "cockpit-worker.js");
}

// ---------------------------------------------------------------------------
// HTTP: the paths are the server's, relative to the page.

async function overHttp(method, path, params, body) {
  const url = new URL(path.replace(/^\//, ""), document.baseURI);
  for (const [k, v] of Object.entries(params)) url.searchParams.set(k, String(v));
  const init = { method, cache: "no-store" };
  if (body !== undefined && method !== "GET") {
    init.body = body;
    if (typeof body === "string") init.headers = { "Content-Type": "application/json" };
  }
  const r = await fetch(url, init);
  const headers = {};
  r.headers.forEach((v, k) => { headers[k] = v; });
  return { status: r.status, contentType: r.headers.get("Content-Type") || "", headers, body: await r.arrayBuffer() };
}

// ---------------------------------------------------------------------------
// The Worker: one message a request, answered by one with the same id.

function workerCarrier(script) {
  const worker = new Worker(script);
  const waiting = new Map();   // id -> resolve
  let nextId = 1;
  let failed = null;           // why the cockpit could not start
  worker.onmessage = (ev) => {
    const m = ev.data;
    if (m.id && waiting.has(m.id)) {
      waiting.get(m.id)(m);
      waiting.delete(m.id);
    } else if (m.notice) {
      if (m.notice.kind === "failed") failed = m.notice.text;
      notify(m.notice);
    }
  };
  worker.onerror = (ev) => {
    failed = ev.message || "the cockpit's Worker stopped";
    notify({ kind: "failed", ok: false, text: failed });
  };
  const send = (method, path, params, body) => new Promise((resolve, reject) => {
    if (failed) {
      reject(new Error(failed));
      return;
    }
    const id = nextId++;
    // Header names in lower case, as fetch() gives them over HTTP.
    const lower = (h) => Object.fromEntries(Object.entries(h || {}).map(([k, v]) => [k.toLowerCase(), v]));
    waiting.set(id, (m) => resolve({ status: m.status, contentType: m.contentType, headers: lower(m.headers), body: m.body }));
    const transfer = body instanceof ArrayBuffer ? [body] : [];
    worker.postMessage({ id, method, path, params, body }, transfer);
  });
  return { send, worker: true };
}
