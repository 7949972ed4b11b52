// The browser cockpit driven as a person would, in Debian's headless Chromium:
// open the page, switch the CDU from its strip to the full unit, enter KSEA
// and KPDX on the ROUTE page by typing and clicking, read the screen back,
// execute the route, put the aircraft in the air and watch it fly.
// Prints the click-to-updated-screen latency and saves a screenshot. Then
// route files go into the flight-plans card and a plan comes back out.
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
const LATENCY_SAMPLES = 12;

let server, browserContext, page, baseUrl, playwright, skipReason;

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
  const profile = mkdtempSync(path.join(tmpdir(), "cockpit-chromium-"));
  browserContext = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1600, height: 1000 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  page = browserContext.pages()[0] || await browserContext.newPage();
  page.on("pageerror", (e) => console.error(`page error: ${e.message}`));
});

after(async () => {
  if (browserContext) await browserContext.close();
  if (server && server.exitCode === null) {
    const done = new Promise((resolve) => server.once("exit", resolve));
    server.kill("SIGTERM");
    await done;
  }
});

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

// Clicks the centre of a mouse area of the CDU canvas, in page pixels.
async function clickArea(area) {
  const box = await page.locator("#gauge-0").boundingBox();
  const k = box.width / 397;
  await page.mouse.click(box.x + (area[0] + area[2] / 2) * k, box.y + (area[1] + area[3] / 2) * k);
}

async function apiState() {
  return (await fetch(`${baseUrl}api/state`)).json();
}

test("a route is built by typing and clicking, executed and flown", async (t) => {
  if (skipReason) return t.skip(skipReason);
  await page.goto(baseUrl);
  await page.waitForSelector("#gauge-0");
  await page.waitForSelector("#gauge-1");
  let s = await waitForScreen((x) => x.mode === "mini", "the strip after load");

  // The strip's toggle shows the full CDU; RTE (keyboard F7) opens the ROUTE page.
  await clickArea(CDU.toggle);
  await waitForScreen((x) => x.mode === "full", "the full CDU");
  await page.keyboard.press("F7");
  await waitForScreen((x) => row(x, 0).trim() === "ROUTE", "the ROUTE title");

  // Departure typed on the keyboard, entered with a click on 1L.
  await page.keyboard.type("ksea");
  await waitForScreen((x) => scratch(x).startsWith("KSEA"), "KSEA in the scratchpad");
  await clickArea(CDU.lsk(1, "L"));
  s = await waitForScreen((x) => row(x, 2).startsWith("KSEA"), "KSEA at 1L");

  // Destination clicked on the keypad, entered with Shift+F1 (1R).
  for (const c of "KPDX") await clickArea(CDU.keypad[c]);
  await waitForScreen((x) => scratch(x).startsWith("KPDX"), "KPDX in the scratchpad");
  await page.keyboard.press("Shift+F1");
  s = await waitForScreen((x) => row(x, 2).endsWith("KPDX"), "KPDX at 1R");
  assert.equal(row(s, 1), "DEPT                   DEST");
  assert.equal(row(s, 2), "KSEA                   KPDX");
  assert.equal(scratch(s).trim(), "");

  // The server's copy of the screen says the same.
  const screen = await (await fetch(`${baseUrl}api/screen`)).json();
  assert.equal(screen.lines.d1, "KSEA                   KPDX");
  assert.equal(screen.mode, "full");

  // Click-to-updated-screen latency, timed by the page itself: from the
  // mouse press on the CDU to the first animation frame after the new
  // scratchpad is on the page (canvas and text are drawn together). Each
  // sample adds one letter; CLR takes them back after.
  await page.evaluate(() => {
    const probe = (window.latencyProbe = { down: 0, shown: 0, want: null });
    document.getElementById("gauge-0").addEventListener("mousedown", () => {
      probe.down = performance.now();
      probe.shown = 0;
    }, true);
    new MutationObserver(() => {
      const rows = document.getElementById("cdu-text").textContent.split("\n");
      if (probe.want !== null && !probe.shown && rows[13].slice(1, 28).trimEnd() === probe.want)
        requestAnimationFrame(() => { probe.shown = performance.now(); });
    }).observe(document.getElementById("cdu-text"), { childList: true, characterData: true, subtree: true });
  });
  const letters = "ABCDEFGHIJKL";
  const samples = [];
  for (let i = 0; i < LATENCY_SAMPLES; ++i) {
    const want = letters.slice(0, i + 1);
    await page.evaluate((w) => { window.latencyProbe.want = w; }, want);
    await clickArea(CDU.keypad[letters[i]]);
    await page.waitForFunction(() => window.latencyProbe.shown > 0, null, { polling: 10, timeout: SCREEN_WAIT_MS });
    samples.push(await page.evaluate(() => window.latencyProbe.shown - window.latencyProbe.down));
  }
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  console.log(`click-to-updated-screen latency: median ${median.toFixed(1)} ms, ` +
              `max ${samples[samples.length - 1].toFixed(1)} ms over ${samples.length} clicks (target <= 100 ms)`);
  // Backspace is CLR: each press takes one character back, the last one
  // empties the line.
  for (let i = 0; i <= LATENCY_SAMPLES + 1 && scratch(await screenLines()).trim() !== ""; ++i) {
    const was = scratch(await screenLines());
    await page.keyboard.press("Backspace");
    await waitForScreen((x) => scratch(x) !== was, "a character taken back by CLR");
  }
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
  await page.waitForFunction(() => document.getElementById("ac-phase").textContent !== "Parked" &&
                                    document.getElementById("ac-phase").textContent !== "parked",
                             null, { timeout: SCREEN_WAIT_MS });
  const start = await apiState();
  assert.equal(start.aircraft.on_ground, false);
  assert.equal(start.sim.acceleration, 64);

  // A few seconds of flight: the aircraft moves south towards KPDX and the
  // gauge steers it (heading events in the log), the track grows.
  await page.waitForTimeout(4000);
  const later = await apiState();
  assert.ok(later.aircraft.lat < start.aircraft.lat - 0.02, `flew south: ${start.aircraft.lat} -> ${later.aircraft.lat}`);
  assert.ok(later.track_total > start.track_total, "track points were added");
  const headingRows = await page.locator("#events tbody tr", { hasText: "HEADING" }).count();
  assert.ok(headingRows > 0, "the event log shows heading commands");
  assert.match(later.screen.lines.mini2, /^KPDX/, "the active waypoint is the destination");

  await page.click("#btn-pause");
  await page.waitForFunction(() => document.getElementById("sim-status").textContent === "paused");
  const file = path.join(ARTIFACTS, "cockpit.png");
  await page.screenshot({ path: file, fullPage: true });
  console.log(`screenshot: ${file}`);
});

// The flight-plans card: a route file chosen in the file field and another
// dropped on the page are stored in the run folder's library (which the
// CDU's RECALL reads), listed, and a plan downloads in another format.
test("route files are imported by choosing and dropping, and a plan downloads", async (t) => {
  if (skipReason) return t.skip(skipReason);
  const fixtures = new URL("../flightplan/fixtures/", import.meta.url);
  await page.goto(baseUrl);
  await page.waitForSelector("#plan-file");
  // The run folder may be left from an earlier run: start from no library.
  rmSync(path.join(ARTIFACTS, "run", "FMSplans.fmc"), { force: true });

  await page.setInputFiles("#plan-file", fileURLToPath(new URL("ksea_kpdx.fms", fixtures)));
  await page.waitForFunction(() => /stored as KSEA\*KPDX/.test(document.getElementById("plan-message").textContent));

  const gpx = readFileSync(new URL("ksea_kpdx.gpx", fixtures), "utf8");
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], "dropped.gpx"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, gpx);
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
});
