// The browser cockpit driven as a person would, in Debian's headless Chromium:
// on a desktop window, open the page, switch the CDU from its strip to the
// full unit, enter KSEA and KPDX on the ROUTE page by typing and clicking,
// read the screen back, execute the route, put the aircraft in the air and
// watch it fly on the moving map; then on a tablet and a phone in portrait,
// tap the CDU's keys and look at the map. Prints the key-to-screen latency
// (30 keys typed, from the key press to the new text in the "CDU screen as
// text" box) and saves a screenshot of each window. Route files go into the
// flight-plans card and a plan comes back out.
//
// Environment:
//   PANELHOST        the panelhost program (required)
//   PANELHOST_GAUGES its gauge folder (default: the program's ../gauges)
//   CHROMIUM         the browser (default /usr/bin/chromium)
//   ARTIFACT_DIR     where the screenshot and the run folder go (default: a temporary folder)
//   BROWSER_TEST_REQUIRED=1  a missing browser or playwright-core fails instead of
//                    skipping (exit status 77)
// Run: node cockpit.test.mjs (or node --test cockpit.test.mjs).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { tmpdir } from "node:os";
import path from "node:path";

const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const PANELHOST = process.env.PANELHOST;
const REQUIRED = process.env.BROWSER_TEST_REQUIRED === "1";
const ARTIFACTS = process.env.ARTIFACT_DIR || mkdtempSync(path.join(tmpdir(), "cockpit-test-"));
mkdirSync(ARTIFACTS, { recursive: true });

// Gauge pixels of the CDU's mouse areas (top-left corner, size).
const CDU = {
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

const SCREEN_WAIT_MS = 5000;
const LATENCY_KEYS = 30;

// The three windows the page must work in; tablet and phone are touch screens.
const VIEWPORTS = {
  desktop: { viewport: { width: 1280, height: 800 } },
  tablet: { viewport: { width: 768, height: 1024 }, hasTouch: true, isMobile: true },
  phone: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
};
// Smallest size of a CDU key on the page, CSS pixels (a finger's tap also
// takes the nearest key within a few pixels).
const MIN_KEY_PX = 22;

let server, browser, page, baseUrl, playwright, skipReason;

function startServer() {
  return new Promise((resolve, reject) => {
    const args = ["serve", "--port", "0", "--run-dir", path.join(ARTIFACTS, "run")];
    if (process.env.PANELHOST_GAUGES) args.push("--gauges", process.env.PANELHOST_GAUGES);
    server = spawn(PANELHOST, args, { stdio: ["ignore", "pipe", "pipe"] });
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

before(async () => {
  assert.ok(PANELHOST, "PANELHOST names the panelhost program");
  try {
    playwright = await import("playwright-core");
  } catch (e) {
    skipReason = "playwright-core is not installed (npm ci in tests/browser)";
  }
  if (!existsSync(CHROMIUM)) skipReason = `no browser at ${CHROMIUM}`;
  if (skipReason) {
    if (REQUIRED) throw new Error(skipReason);
    // 77: skipped, for ctest.
    console.log(`skipped: ${skipReason}`);
    process.exit(77);
  }
  baseUrl = await startServer();
  browser = await playwright.chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server && server.exitCode === null) {
    const done = new Promise((resolve) => server.once("exit", (code, signal) => resolve(code ?? signal)));
    server.kill("SIGTERM");
    // It stops cleanly: a sanitizer's report (the thread stage runs this
    // test on its own build) ends it with another status.
    assert.equal(await done, 0, "panelhost serve's exit status after SIGTERM");
  }
});

// A fresh page in one of the windows, loaded, with its errors reported.
async function openPage(name) {
  const context = await browser.newContext(VIEWPORTS[name]);
  page = await context.newPage();
  page.on("pageerror", (e) => console.error(`page error (${name}): ${e.message}`));
  if (process.env.DEBUG_TEST) {
    page.on("console", (m) => console.log(`console (${name}): ${m.text()}`));
    page.on("response", async (r) => { if (r.request().method() === "POST") console.log(`response (${name}): ${r.url()} ${r.request().postData()} ${await r.text()}`); });
  }
  await page.goto(baseUrl);
  await page.waitForSelector("#gauge-0");
  await page.waitForSelector("#gauge-1");
  return context;
}

// The CDU's lines as the page shows them (the text copy beside the panel).
async function screenLines() {
  return page.evaluate(() => {
    const pre = document.getElementById("cdu-text");
    return { mode: pre.dataset.mode, rows: pre.textContent.split("\n") };
  });
}

async function waitForScreen(predicate, what) {
  const start = Date.now();
  for (;;) {
    const s = await screenLines();
    if (predicate(s)) return s;
    if (Date.now() - start > SCREEN_WAIT_MS) assert.fail(`screen never showed ${what}:\n${s.rows.join("\n")}`);
    await page.waitForTimeout(20);
  }
}

// Row of the text copy: 0 title, 1-12 label/data lines, 13 scratchpad.
const row = (s, r) => s.rows[r].slice(1, 28);
const scratch = (s) => row(s, 13);

// The centre of a mouse area of the CDU canvas, in page pixels, and the
// size of a gauge pixel there.
async function areaCentre(area) {
  const box = await page.locator("#gauge-0").boundingBox();
  const k = box.width / 397;
  return { x: box.x + (area[0] + area[2] / 2) * k, y: box.y + (area[1] + area[3] / 2) * k, k };
}

async function clickArea(area) {
  const { x, y } = await areaCentre(area);
  await page.mouse.click(x, y);
}

async function tapArea(area) {
  const { x, y } = await areaCentre(area);
  await page.touchscreen.tap(x, y);
}

async function apiState() {
  return (await fetch(`${baseUrl}api/state`)).json();
}

// The map's view and the points it holds, from the page's state.
async function mapView() {
  return page.evaluate(() => {
    const m = window.cockpitState.map;
    return { centre: m.centre, follow: m.follow, rangeNm: m.rangeNm, idents: m.navaids.map((p) => `${p[0]} ${p[1]}`),
             shown: Number(document.getElementById("map").dataset.shown || 0) };
  });
}

async function waitForMapPoints(what) {
  await page.waitForFunction(() => window.cockpitState.map.navaids.length > 0 &&
                                    Number(document.getElementById("map").dataset.shown) > 0,
                             null, { timeout: SCREEN_WAIT_MS }).catch(() => assert.fail(`no map points on the ${what}`));
  return mapView();
}

// No horizontal scrolling: the page is no wider than the window.
async function assertFitsWidth(name) {
  const { scroll, inner } = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: window.innerWidth }));
  assert.ok(scroll <= inner, `${name}: the page is ${scroll} px wide in a window of ${inner} px`);
}

async function screenshot(name) {
  const file = path.join(ARTIFACTS, `cockpit-${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`screenshot: ${file}`);
}

test("desktop: a route is built by typing and clicking, executed and flown on the map", async (t) => {
  if (skipReason) return t.skip(skipReason);
  const context = await openPage("desktop");
  await waitForScreen((x) => x.mode === "mini", "the strip after load");
  await assertFitsWidth("desktop");

  // The map shows the sample databases around KSEA, following the aircraft.
  let map = await waitForMapPoints("desktop");
  assert.ok(map.idents.includes("airport KSEA"), "KSEA on the map");
  assert.ok(map.idents.includes("vor SEA"), "the SEA VOR on the map");
  assert.ok(map.idents.includes("airport KBFI"), "KBFI on the map");
  assert.equal(map.follow, true);

  // The wheel zooms; a drag moves the map off the aircraft; "Follow" brings it back.
  const mapBox = await page.locator("#map").boundingBox();
  await page.mouse.move(mapBox.x + mapBox.width / 2, mapBox.y + mapBox.height / 2);
  await page.mouse.wheel(0, 300);
  await page.waitForFunction((r) => window.cockpitState.map.rangeNm > r, map.rangeNm, { timeout: SCREEN_WAIT_MS });
  await page.mouse.down();
  await page.mouse.move(mapBox.x + mapBox.width / 2 + 80, mapBox.y + mapBox.height / 2 + 40, { steps: 4 });
  await page.mouse.up();
  const moved = await mapView();
  assert.equal(moved.follow, false);
  assert.ok(moved.centre.lon < map.centre.lon, "dragged east: the view looks further west");
  await page.check("#map-follow");
  await page.waitForFunction(() => window.cockpitState.map.follow, null, { timeout: SCREEN_WAIT_MS });

  // The strip's toggle shows the full CDU; RTE (keyboard F7) opens the ROUTE page.
  await clickArea(CDU.toggle);
  await waitForScreen((x) => x.mode === "full", "the full CDU");
  await page.keyboard.press("F7");
  await waitForScreen((x) => row(x, 0).trim() === "ROUTE", "the ROUTE title");

  // Departure typed on the keyboard, entered with a click on 1L.
  await page.keyboard.type("ksea");
  await waitForScreen((x) => scratch(x).startsWith("KSEA"), "KSEA in the scratchpad");
  await clickArea(CDU.lsk(1, "L"));
  await waitForScreen((x) => row(x, 2).startsWith("KSEA"), "KSEA at 1L");

  // Destination clicked on the keypad, entered with Shift+F1 (1R). The four
  // clicks go in one burst, faster than the server answers: they must still
  // reach the gauge in the order made.
  const burst = [];
  for (const c of "KPDX") burst.push(await areaCentre(CDU.keypad[c]));
  await page.evaluate((points) => {
    const canvas = document.getElementById("gauge-0");
    for (const { x, y } of points)
      canvas.dispatchEvent(new MouseEvent("click", { clientX: x, clientY: y, bubbles: true }));
  }, burst);
  await waitForScreen((x) => scratch(x).startsWith("KPDX"), "KPDX in the scratchpad");
  await page.keyboard.press("Shift+F1");
  const s = await waitForScreen((x) => row(x, 2).endsWith("KPDX"), "KPDX at 1R");
  assert.equal(row(s, 1), "DEPT                   DEST");
  assert.equal(row(s, 2), "KSEA                   KPDX");
  assert.equal(scratch(s).trim(), "");

  // The server's copy of the screen says the same.
  const screen = await (await fetch(`${baseUrl}api/screen`)).json();
  assert.equal(screen.lines.d1, "KSEA                   KPDX");
  assert.equal(screen.mode, "full");

  // Key-to-screen latency, timed by the page itself: from the key press to
  // the new scratchpad in the "CDU screen as text" box. Letters and CLR
  // (Backspace) by turns, so every key changes the line.
  await page.evaluate(() => {
    const probe = (window.latencyProbe = { down: 0, shown: 0, want: null });
    document.addEventListener("keydown", () => { probe.down = performance.now(); probe.shown = 0; }, true);
    new MutationObserver(() => {
      const rows = document.getElementById("cdu-text").textContent.split("\n");
      if (probe.want !== null && !probe.shown && rows[13].slice(1, 28).trimEnd() === probe.want) probe.shown = performance.now();
    }).observe(document.getElementById("cdu-text"), { childList: true, characterData: true, subtree: true });
  });
  const samples = [];
  for (let i = 0; i < LATENCY_KEYS; ++i) {
    const letter = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[(i / 2) % 26];
    await page.evaluate((w) => { window.latencyProbe.want = w; }, i % 2 ? "" : letter);
    await page.keyboard.press(i % 2 ? "Backspace" : letter);
    await page.waitForFunction(() => window.latencyProbe.shown > 0, null, { polling: 5, timeout: SCREEN_WAIT_MS });
    samples.push(await page.evaluate(() => window.latencyProbe.shown - window.latencyProbe.down));
  }
  samples.sort((a, b) => a - b);
  const median = (samples[LATENCY_KEYS / 2 - 1] + samples[LATENCY_KEYS / 2]) / 2;
  console.log(`key-to-screen latency: median ${median.toFixed(1)} ms, worst ${samples[samples.length - 1].toFixed(1)} ms ` +
              `over ${samples.length} keys (target: median <= 20 ms, worst <= 40 ms)`);
  await waitForScreen((x) => scratch(x).trim() === "", "an empty scratchpad");

  // EXEC (Enter) lights the route: the EXEC light shows its bright picture
  // (resource 8192). The aircraft is put in the air above KSEA at 64x.
  await page.keyboard.press("Enter");
  await page.waitForFunction(async () => {
    const s = await (await fetch("/api/state")).json();
    return s.gauges[0].elements.find((e) => e.name === "exec").res === 8192;
  }, null, { polling: 50, timeout: SCREEN_WAIT_MS });
  await page.selectOption("#acceleration", "64");
  await page.click("#btn-airborne");
  await page.waitForFunction(() => !/^parked$/i.test(document.getElementById("ac-phase").textContent),
                             null, { timeout: SCREEN_WAIT_MS });
  const start = await apiState();
  assert.equal(start.aircraft.on_ground, false);
  assert.equal(start.sim.acceleration, 64);

  // A few seconds of flight: the aircraft moves south towards KPDX and the
  // gauge steers it (heading events in the log), the track grows, and the
  // map keeps the aircraft in its centre.
  await page.waitForTimeout(4000);
  const later = await apiState();
  assert.ok(later.aircraft.lat < start.aircraft.lat - 0.02, `flew south: ${start.aircraft.lat} -> ${later.aircraft.lat}`);
  assert.ok(later.track_total > start.track_total, "track points were added");
  const headingRows = await page.locator("#events tbody tr", { hasText: "HEADING" }).count();
  assert.ok(headingRows > 0, "the event log shows heading commands");
  assert.match(later.screen.lines.mini2, /^KPDX/, "the active waypoint is the destination");
  assert.equal(later.route.active, "KPDX");

  await page.click("#btn-pause");
  await page.waitForFunction(() => document.getElementById("sim-status").textContent === "paused");
  const paused = await apiState();
  await page.waitForTimeout(300);   // the last snapshot drawn
  map = await mapView();
  assert.ok(Math.abs(map.centre.lat - paused.aircraft.lat) < 0.01 && Math.abs(map.centre.lon - paused.aircraft.lon) < 0.01,
            `the map follows the aircraft: centre ${JSON.stringify(map.centre)}, aircraft ${paused.aircraft.lat}, ${paused.aircraft.lon}`);

  // A command the host refuses, or one that never reaches it, is shown.
  await page.route("**/api/control", (route) => route.fulfill({ status: 400, contentType: "application/json",
                                                               body: JSON.stringify({ ok: false, error: "refused here" }) }));
  await page.click("#btn-ground");
  await page.waitForSelector("#command-error:not([hidden])", { timeout: SCREEN_WAIT_MS });
  assert.match(await page.textContent("#command-error"), /on the ground: refused here/);
  await page.unroute("**/api/control");
  await page.route("**/api/key", (route) => route.abort());
  await page.keyboard.press("Z");
  await page.waitForFunction(() => /^key Z: /.test(document.getElementById("command-error").textContent),
                             null, { timeout: SCREEN_WAIT_MS });
  await page.unroute("**/api/key");

  await screenshot("desktop");
  await context.close();
});

// The flight-plans card: a route file chosen in the file field and another
// dropped on the page are stored in the run folder's library (which the
// CDU's RECALL reads), listed, and a plan downloads in another format; a
// route string typed into its field is stored, a bad one refused.
test("route files are imported by choosing and dropping, and a plan downloads", async (t) => {
  if (skipReason) return t.skip(skipReason);
  const fixtures = new URL("../flightplan/fixtures/", import.meta.url);
  // The run folder may be left from an earlier run: start from no library,
  // before the page lists it (an earlier run's two plans on the page would
  // satisfy the wait for two rows below before the imports were listed).
  rmSync(path.join(ARTIFACTS, "run", "FMSplans.fmc"), { force: true });
  const context = await openPage("desktop");
  await page.waitForSelector("#plan-file");

  await page.setInputFiles("#plan-file", fileURLToPath(new URL("ksea_kpdx.fms", fixtures)));
  await page.waitForFunction(() => /stored as KSEA\*KPDX/.test(document.getElementById("plan-message").textContent));

  const gpx = readFileSync(new URL("ksea_kpdx.gpx", fixtures), "utf8");
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], "dropped.gpx"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, gpx);
  await page.waitForFunction(() => /^dropped\.gpx: stored as/.test(document.getElementById("plan-message").textContent));
  await page.waitForFunction(() => document.querySelectorAll("#plans tbody tr").length === 2);
  const names = await page.locator("#plans tbody td:nth-child(2)").allTextContents();
  assert.deepEqual(names, ["KSEA*KPDX", "KSEA*KPDX"]);

  // A bad file is refused with the reason; the list stays.
  await page.setInputFiles("#plan-file", { name: "bad.fms", mimeType: "text/plain", buffer: Buffer.from("I\n1200 Version\n") });
  await page.waitForFunction(() => document.getElementById("plan-message").textContent.startsWith("bad.fms:2: unknown version"));
  assert.equal(await page.locator("#plans tbody tr").count(), 2);

  // The dropped GPX plan, stored last, stands first: download it as X-Plane.
  const [download] = await Promise.all([page.waitForEvent("download"),
                                        page.click("#plans tbody tr:first-child a:text-is('fms')")]);
  assert.equal(download.suggestedFilename(), "KSEA-KPDX.fms");
  const text = readFileSync(await download.path(), "utf8");
  assert.match(text, /^I\n1100 Version\n/);
  assert.match(text, /\nNUMENR 6\n/);
  assert.match(text, /\n28 N46W122 DRCT 9000\.000000 46\.500000 -122\.800000\n/);

  // The file field takes every format of the server's table; the card
  // offers each for download.
  assert.equal(await page.locator("#plan-file").getAttribute("accept"), ".fms,.lnmpln,.gpx,.fgfp,.xml,.pln,.fpl");
  assert.deepEqual(await page.locator("#plans tbody tr:first-child a").allTextContents(),
                   ["fms", "lnmpln", "gpx", "fgfp", "pln", "fpl"]);

  // A route string, the route field of a filed plan with the airports apart:
  // V23 from SEA to BTG through its fixes.
  await page.fill("#plan-route", "SEA V23 BTG");
  await page.fill("#plan-route-from", "KSEA");
  await page.fill("#plan-route-to", "KPDX");
  await page.click("#plan-route-form button");
  await page.waitForFunction(() => /^route: stored as KSEA\*KPDX/.test(document.getElementById("plan-message").textContent));
  await page.waitForFunction(() => document.querySelectorAll("#plans tbody tr").length === 3);
  await page.fill("#plan-route", "KSEA SEA V23 OLM KPDX");
  await page.fill("#plan-route-from", "");
  await page.fill("#plan-route-to", "");
  await page.click("#plan-route-form button");
  await page.waitForFunction(() => document.getElementById("plan-message").textContent
    .startsWith("route: word 3 (V23): the airway does not hold OLM"));
  await context.close();
});

for (const name of ["tablet", "phone"]) {
  test(`${name}: the CDU's keys are tapped, the map is shown, nothing scrolls sideways`, async (t) => {
    if (skipReason) return t.skip(skipReason);
    // Started afresh: the route the desktop executed takes no more typing.
    await fetch(`${baseUrl}api/control`, { method: "POST", body: JSON.stringify({ action: "reset" }) });
    const context = await openPage(name);
    await waitForScreen((x) => x.mode === "mini", "the strip after a reset");
    await assertFitsWidth(name);
    const key = await areaCentre(CDU.keypad.A);
    assert.ok(25 * key.k >= MIN_KEY_PX, `${name}: a CDU key is ${(25 * key.k).toFixed(1)} px wide`);

    // Taps: the strip's end, RTE, the keypad, and CLR taking it back.
    await tapArea(CDU.toggle);
    await waitForScreen((x) => x.mode === "full", "the full CDU");
    await tapArea(CDU.function("RTE"));
    await waitForScreen((x) => row(x, 0).trim() === "ROUTE", "the ROUTE title");
    for (const c of "KSEA") await tapArea(CDU.keypad[c]);
    await waitForScreen((x) => scratch(x).startsWith("KSEA"), "KSEA typed by taps");
    await tapArea(CDU.lsk(1, "L"));
    await waitForScreen((x) => row(x, 2).startsWith("KSEA"), "KSEA at 1L");
    for (const c of "OLM") await tapArea(CDU.keypad[c]);
    await waitForScreen((x) => scratch(x).startsWith("OLM"), "OLM typed by taps");
    for (let i = 0; i < 3; ++i) await tapArea(CDU.keypad.CLR);
    await waitForScreen((x) => scratch(x).trim() === "", "the scratchpad emptied by taps");

    // The map, below the panel, asked the host for the points around the aircraft.
    await page.locator("#map").scrollIntoViewIfNeeded();
    const map = await waitForMapPoints(name);
    assert.ok(map.idents.some((i) => i.startsWith("airport ")), `${name}: airports on the map`);
    const panel = await page.locator("#panel").boundingBox(), card = await page.locator("#map-card").boundingBox();
    assert.ok(card.y >= panel.y + panel.height, `${name}: the map card folds under the panel`);
    await assertFitsWidth(name);
    await screenshot(name);
    await context.close();
  });
}
