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
// The same flows run against `panelhost serve` (COCKPIT_TARGET=server) and
// against the static site, where the cockpit runs in the page's Worker
// (COCKPIT_TARGET=site; static_site.test.mjs adds what only the site does).
// See support.mjs for the environment.
// Run: node cockpit.test.mjs (or node --test cockpit.test.mjs).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import {
  ARTIFACTS, CDU, SCREEN_WAIT_MS, TARGET, api, apiState, areaCentre, assertFitsWidth, clickArea, executeAndFlyAt64, mapView,
  openPage, row, scratch,
  screenshot, setUp, t, tapArea, tearDown, waitForMapPoints, waitForScreen,
} from "./support.mjs";

const LATENCY_KEYS = 30;
// Smallest size of a CDU key on the page, CSS pixels (a finger's tap also
// takes the nearest key within a few pixels).
const MIN_KEY_PX = 22;

before(setUp);
after(tearDown);

test("desktop: a route is built by typing and clicking, executed and flown on the map", async () => {
  const context = await openPage("desktop");
  const { page } = t;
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

  // The cockpit's copy of the screen says the same.
  const screen = await api("GET", "/api/screen");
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
  // Targets on an idle machine: over HTTP, and in the page's own Worker.
  const target = TARGET === "site" ? "median <= 5 ms, worst <= 15 ms" : "median <= 20 ms, worst <= 40 ms";
  console.log(`key-to-screen latency (${TARGET}): median ${median.toFixed(1)} ms, ` +
              `worst ${samples[samples.length - 1].toFixed(1)} ms over ${samples.length} keys (target: ${target})`);
  await waitForScreen((x) => scratch(x).trim() === "", "an empty scratchpad");

  // The route executed, the aircraft in the air above KSEA at 64x.
  await executeAndFlyAt64();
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

  // A command the host refuses, or one that never reaches it, is shown
  // (faked on the way to the server: on the static site no request leaves
  // the browser).
  if (TARGET === "server") await refusedAndLostCommands(page);

  await screenshot("desktop");
  await context.close();
});

async function refusedAndLostCommands(page) {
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
}

// The flight-plans card: a route file chosen in the file field and another
// dropped on the page are stored in the run folder's library (which the
// CDU's RECALL reads), listed, and a plan downloads in another format; a
// route string typed into its field is stored, a bad one refused.
test("route files are imported by choosing and dropping, and a plan downloads", async () => {
  const fixtures = new URL("../flightplan/fixtures/", import.meta.url);
  const context = await openPage("desktop");
  const { page } = t;
  // The run folder may be left from an earlier run: start from no library,
  // before the page lists it (an earlier run's two plans on the page would
  // satisfy the wait for two rows below before the imports were listed).
  await clearLibrary();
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
  test(`${name}: the CDU's keys are tapped, the map is shown, nothing scrolls sideways`, async () => {
      const context = await openPage(name);
    const { page } = t;
    // Started afresh: the route the desktop executed takes no more typing.
    await api("POST", "/api/control", {}, JSON.stringify({ action: "reset" }));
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

// No plans in the cockpit's library: on the server the run folder may be left
// from an earlier run; in the browser a new context starts with an empty
// storage.
async function clearLibrary() {
  if (TARGET === "server") rmSync(path.join(ARTIFACTS, "run", "FMSplans.fmc"), { force: true });
  assert.equal((await api("GET", "/api/plans")).plans.length, 0);
}
