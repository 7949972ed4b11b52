// What the browser tests share: the cockpit they open (`panelhost serve`, or
// the static site under a plain static file server), Debian's headless
// Chromium through playwright-core, and the helpers that read the page as a
// person would (the CDU's text copy, the map, the cards).
//
// Environment:
//   COCKPIT_TARGET   "server" (default): panelhost serve; "site": the static
//                    site in COCKPIT_SITE, served by a plain file server here
//   PANELHOST        the panelhost program (target server)
//   PANELHOST_GAUGES its gauge folder (default: the program's ../gauges)
//   COCKPIT_SITE     the static site's folder (target site; build-web/site)
//   CHROMIUM         the browser (default /usr/bin/chromium)
//   ARTIFACT_DIR     where the screenshots and the run folder go (default: a temporary folder)
//   BROWSER_TEST_REQUIRED=1  a missing browser or playwright-core fails instead of
//                    skipping (exit status 77)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createReadStream, existsSync, mkdirSync, mkdtempSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";

export const TARGET = process.env.COCKPIT_TARGET || "server";
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const REQUIRED = process.env.BROWSER_TEST_REQUIRED === "1";
export const ARTIFACTS = process.env.ARTIFACT_DIR || mkdtempSync(path.join(tmpdir(), "cockpit-test-"));
mkdirSync(ARTIFACTS, { recursive: true });

// Gauge pixels of the CDU's mouse areas (top-left corner, size).
export const CDU = {
  toggle: [10, 325, 70, 50],
  lsk: (line, side) => [side === "L" ? 88 : 370, [51, 80, 108, 136, 164, 191][line - 1], 24, 18],
  keypad: (() => {
    const rows = { 262: "123ABCDEFG", 291: "456HIJKLMN", 320: "789OPQRSTU" };
    const xs = [109, 137, 165, 194, 223, 251, 281, 310, 339, 368];
    const keys = {};
    for (const [y, chars] of Object.entries(rows)) [...chars].forEach((c, i) => { keys[c] = [xs[i], Number(y), 25, 25]; });
    keys["."] = [109, 349, 25, 25];
    keys["0"] = [137, 349, 25, 25];
    keys.SP = [165, 349, 25, 25];
    ["V", "W", "X", "Y", "Z", "CLR"].forEach((c, i) => { keys[c] = [xs[3 + i], 349, 25, 25]; });
    return keys;
  })(),
  function: (name) => [{ BRT: 96, RTE: 133, LEGS: 170, PROG: 207, POS: 244, PREV: 281, NEXT: 318, EXEC: 358 }[name], 233, 35, 25],
};

export const SCREEN_WAIT_MS = 5000;

// The three windows the page must work in; tablet and phone are touch screens.
export const VIEWPORTS = {
  desktop: { viewport: { width: 1280, height: 800 } },
  tablet: { viewport: { width: 768, height: 1024 }, hasTouch: true, isMobile: true },
  phone: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
};

// What the tests share of the run: the page open now and the address.
// `mounts`: more folders the static file server serves, by path prefix
// ("/world/": a folder of databases a test drops on the page).
export const t = { page: null, baseUrl: "", browser: null, skipReason: "", server: null, requests: [], mounts: {} };

// ---------------------------------------------------------------------------
// The cockpit under test.

function startPanelhost() {
  return new Promise((resolve, reject) => {
    assert.ok(process.env.PANELHOST, "PANELHOST names the panelhost program");
    const args = ["serve", "--port", "0", "--run-dir", path.join(ARTIFACTS, "run")];
    if (process.env.PANELHOST_GAUGES) args.push("--gauges", process.env.PANELHOST_GAUGES);
    const server = spawn(process.env.PANELHOST, args, { stdio: ["ignore", "pipe", "pipe"] });
    // It must stop cleanly: a sanitizer's report (the thread stage runs this
    // test on its own build) ends it with another status.
    t.server = { stop: async () => assert.equal(await stopChild(server), 0, "panelhost serve's exit status after SIGTERM") };
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no address from panelhost serve:\n${out}`)), 15000);
    const take = (chunk) => {
      out += chunk;
      const m = /Open (http:\/\/[^ ]+\/)/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    server.stdout.on("data", take);
    server.stderr.on("data", take);
    server.on("exit", (code) => { clearTimeout(timer); reject(new Error(`panelhost serve exited ${code}:\n${out}`)); });
  });
}

// Its exit status, or the signal that ended it.
function stopChild(child) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  const done = new Promise((resolve) => child.once("exit", (code, signal) => resolve(code ?? signal)));
  child.kill("SIGTERM");
  return done;
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json",
                ".wasm": "application/wasm", ".svg": "image/svg+xml", ".webmanifest": "application/manifest+json" };

// A plain static file server, as any web host is: files by path, no special
// headers. It notes every path asked for.
function startStaticServer(root) {
  assert.ok(existsSync(path.join(root, "static-site.json")), `no static site in ${root} (bash scripts/web.sh)`);
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      const url = new URL(req.url, "http://localhost");
      t.requests.push(url.pathname);
      const mount = Object.keys(t.mounts).find((m) => url.pathname.startsWith(m));
      const base = mount ? t.mounts[mount] : root;
      let file = path.join(base, decodeURIComponent(mount ? url.pathname.slice(mount.length) : url.pathname));
      if (!file.startsWith(base)) file = base;
      if (file.endsWith("/")) file += "index.html";
      let size = -1;
      try { size = statSync(file).isFile() ? statSync(file).size : -1; } catch (e) { /* none */ }
      if (size < 0) {
        res.writeHead(404, { "Content-Type": "text/plain" });
        res.end("not found\n");
        return;
      }
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream", "Content-Length": size });
      createReadStream(file).pipe(res);
    });
    server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}/`));
    t.server = { stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }) };
  });
}

// Launches the browser and the cockpit; exits 77 (skipped, for ctest) when
// the browser or playwright-core are missing and not required.
export async function setUp() {
  let playwright;
  try {
    playwright = await import("playwright-core");
  } catch (e) {
    t.skipReason = "playwright-core is not installed (npm ci in tests/browser)";
  }
  if (!existsSync(CHROMIUM)) t.skipReason = `no browser at ${CHROMIUM}`;
  if (t.skipReason) {
    if (REQUIRED) throw new Error(t.skipReason);
    console.log(`skipped: ${t.skipReason}`);
    process.exit(77);
  }
  t.baseUrl = TARGET === "site" ? await startStaticServer(path.resolve(process.env.COCKPIT_SITE || "build-web/site"))
                                : await startPanelhost();
  t.browser = await playwright.chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

export async function tearDown() {
  if (t.browser) await t.browser.close();
  if (t.server) await t.server.stop();
}

// ---------------------------------------------------------------------------
// The page.

// A page in one of the windows (in a new context, or in `context`), loaded,
// with its errors reported.
export async function openPage(name, context = null) {
  context = context || await t.browser.newContext(VIEWPORTS[name]);
  const page = (t.page = await context.newPage());
  page.on("pageerror", (e) => console.error(`page error (${name}): ${e.message}`));
  if (process.env.DEBUG_TEST) page.on("console", (m) => console.log(`console (${name}): ${m.text()}`));
  await page.goto(t.baseUrl);
  await page.waitForSelector("#gauge-0", { timeout: 30000 });
  await page.waitForSelector("#gauge-1");
  return context;
}

// A request of the cockpit's routes through the page's own transport (to
// the server or to the cockpit in the page's Worker): the JSON answer.
export async function api(method, path, params = {}, body = undefined) {
  return t.page.evaluate(([m, p, q, b]) => window.cockpitTransport.requestJson(m, p, q, b), [method, path, params, body]);
}

export const apiState = () => api("GET", "/api/state");

// The CDU's lines as the page shows them (the text copy beside the panel).
export async function screenLines() {
  return t.page.evaluate(() => {
    const pre = document.getElementById("cdu-text");
    return { mode: pre.dataset.mode, rows: pre.textContent.split("\n") };
  });
}

export async function waitForScreen(predicate, what, timeout = SCREEN_WAIT_MS) {
  const start = Date.now();
  for (;;) {
    const s = await screenLines();
    if (s.rows.length > 13 && predicate(s)) return s;
    if (Date.now() - start > timeout) assert.fail(`screen never showed ${what}:\n${s.rows.join("\n")}`);
    await t.page.waitForTimeout(20);
  }
}

// Row of the text copy: 0 title, 1-12 label/data lines, 13 scratchpad.
export const row = (s, r) => s.rows[r].slice(1, 28);
export const scratch = (s) => row(s, 13);

// The centre of a mouse area of the CDU canvas, in page pixels, and the
// size of a gauge pixel there.
export async function areaCentre(area) {
  const box = await t.page.locator("#gauge-0").boundingBox();
  const k = box.width / 397;
  return { x: box.x + (area[0] + area[2] / 2) * k, y: box.y + (area[1] + area[3] / 2) * k, k };
}

export async function clickArea(area) {
  const { x, y } = await areaCentre(area);
  await t.page.mouse.click(x, y);
}

export async function tapArea(area) {
  const { x, y } = await areaCentre(area);
  await t.page.touchscreen.tap(x, y);
}

// Keys of the CDU pressed by clicks, in order, each after the screen moved on.
export async function clickKeys(keys) {
  for (const k of keys) await clickArea(CDU.keypad[k] || CDU.function(k));
}

// The map's view and the points it holds, from the page's state.
export async function mapView() {
  return t.page.evaluate(() => {
    const m = window.cockpitState.map;
    return { centre: m.centre, follow: m.follow, rangeNm: m.rangeNm, idents: m.navaids.map((p) => `${p[0]} ${p[1]}`),
             shown: Number(document.getElementById("map").dataset.shown || 0) };
  });
}

export async function waitForMapPoints(what) {
  await t.page.waitForFunction(() => window.cockpitState.map.navaids.length > 0 &&
                                      Number(document.getElementById("map").dataset.shown) > 0,
                               null, { timeout: SCREEN_WAIT_MS }).catch(() => assert.fail(`no map points on the ${what}`));
  return mapView();
}

// No horizontal scrolling: the page is no wider than the window.
export async function assertFitsWidth(name) {
  const { scroll, inner } = await t.page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: window.innerWidth }));
  assert.ok(scroll <= inner, `${name}: the page is ${scroll} px wide in a window of ${inner} px`);
}

export async function screenshot(name) {
  const file = path.join(ARTIFACTS, `cockpit-${TARGET}-${name}.png`);
  await t.page.screenshot({ path: file, fullPage: true });
  console.log(`screenshot: ${file}`);
}

// The route KSEA-KPDX entered on the ROUTE page of the full CDU, typed.
// EXEC (Enter) lights the route entered: the EXEC light shows its bright
// picture (resource 8192). Then the aircraft is put in the air above the
// departure at 64x, and the page shows it flying.
export async function executeAndFlyAt64() {
  const { page } = t;
  await page.keyboard.press("Enter");
  await page.waitForFunction(async () => {
    const s = await window.cockpitTransport.requestJson("GET", "/api/state");
    return s.gauges[0].elements.find((e) => e.name === "exec").res === 8192;
  }, null, { polling: 50, timeout: SCREEN_WAIT_MS });
  await page.selectOption("#acceleration", "64");
  await page.click("#btn-airborne");
  await page.waitForFunction(() => !/^parked$/i.test(document.getElementById("ac-phase").textContent),
                             null, { timeout: SCREEN_WAIT_MS });
}

export async function enterRoute(departure = "KSEA", destination = "KPDX") {
  const s = await screenLines();
  if (s.mode !== "full") {
    await clickArea(CDU.toggle);
    await waitForScreen((x) => x.mode === "full", "the full CDU");
  }
  await t.page.keyboard.press("F7");
  await waitForScreen((x) => row(x, 0).trim() === "ROUTE", "the ROUTE title");
  await t.page.keyboard.type(departure.toLowerCase());
  await t.page.keyboard.press("F1");
  await waitForScreen((x) => row(x, 2).startsWith(departure), `${departure} at 1L`);
  await t.page.keyboard.type(destination.toLowerCase());
  await t.page.keyboard.press("Shift+F1");
  await waitForScreen((x) => row(x, 2).endsWith(destination), `${destination} at 1R`);
}
