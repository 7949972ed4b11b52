// What only the static site does, in Debian's headless Chromium: the cockpit
// runs in the page's Worker with nothing but a plain static file server
// behind it (cockpit.test.mjs runs the same flows as against `panelhost
// serve`). A stored plan (STORE on the CDU) and an imported one are still
// listed after a reload; dropped world databases are used after a reload;
// with the browser offline a reload starts the cockpit and a route is built
// and executed; and the static server never sees a request for /api/.
// Prints the time from navigation to the first CDU screen (the first visit
// and a reload), and how the Worker keeps up at 64x with the map following
// (snapshots a second, the page's long tasks).
//
// COCKPIT_TARGET must be "site"; see support.mjs. WORLD_DATABASES names a
// folder of world databases (`panelhost navdata import --flightgear --out
// DIR`); PANELHOST makes them when it is not given.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";

import {
  ARTIFACTS, CDU, SCREEN_WAIT_MS, TARGET, api, apiState, clickArea, enterRoute, openPage, row, screenshot, setUp,
  t, tearDown, waitForScreen,
} from "./support.mjs";

const WORLD_FILES = ["navdata.fmc", "airdata.fmc", "airways.txt"];
// An airport only the world's databases hold (the samples cover the Pacific
// Northwest).
const WORLD_AIRPORT = "EGLL";

before(async () => {
  assert.equal(TARGET, "site", "static_site.test.mjs tests the static site (COCKPIT_TARGET=site)");
  await setUp();
});
after(async () => {
  // Every request the page and its workers made was for a file.
  const routes = t.requests.filter((p) => p.includes("/api/"));
  assert.deepEqual(routes, [], "the static server saw requests for the cockpit's routes");
  console.log(`the static server saw ${t.requests.length} requests, none for /api/`);
  await tearDown();
});

// Milliseconds from the page's navigation to the first CDU screen drawn
// into the text copy (the strip's lines, from the cockpit's first snapshot).
async function firstScreenMs() {
  await t.page.waitForFunction(() => /strip: \d\d:\d\d:\d\d/.test(document.getElementById("cdu-text").textContent),
                               null, { polling: "raf", timeout: 30000 });
  return t.page.evaluate(() => performance.now());
}

async function planNames() {
  return (await api("GET", "/api/plans")).plans.map((p) => p.name);
}

// Presses CDU keys through the page's transport, as a click would.
async function keys(...names) {
  for (const k of names) {
    const r = await api("POST", "/api/key", {}, JSON.stringify({ key: k }));
    assert.equal(r.ok, true, `key ${k}: ${r.error}`);
  }
}

test("the cockpit starts in the browser, quickly, and keeps up at 64x", async () => {
  const context = await openPage("desktop");
  const first = await firstScreenMs();
  await t.page.reload();
  const again = await firstScreenMs();
  console.log(`first CDU screen: ${first.toFixed(0)} ms after navigation on the first visit, ` +
              `${again.toFixed(0)} ms on a reload (target: under 1000 ms)`);
  assert.equal(await t.page.isVisible("#site-note"), true, "the page says what the static site leaves out");
  assert.equal(await t.page.isHidden("#drawing-choice"), true, "no host renderer to choose");

  // In the air at 64x, the map following: snapshots (one a tick when the
  // aircraft moves) and the page's long tasks over five seconds.
  await api("POST", "/api/control", {}, JSON.stringify({ action: "acceleration", value: 64 }));
  await api("POST", "/api/control", {}, JSON.stringify({ action: "airborne" }));
  await t.page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((l) => window.longTasks.push(...l.getEntries().map((e) => e.duration)))
      .observe({ type: "longtask", buffered: false });
  });
  const v0 = await t.page.evaluate(() => window.cockpitState.version);
  const s0 = await apiState();
  await t.page.waitForTimeout(5000);
  const v1 = await t.page.evaluate(() => window.cockpitState.version);
  const s1 = await apiState();
  const long = await t.page.evaluate(() => window.longTasks);
  const clock = (s) => s.aircraft.clock.split(":").reduce((a, b) => a * 60 + Number(b), 0);
  const perSecond = (v1 - v0) / 5;
  console.log(`64x: ${perSecond.toFixed(1)} snapshots a second on the page (the Worker ticks 20 a second), ` +
              `${((clock(s1) - clock(s0)) / 5).toFixed(1)} simulated seconds a second; ` +
              `${long.length} long tasks on the page (longest ${Math.max(0, ...long).toFixed(0)} ms)`);
  assert.ok(perSecond >= 10, `the Worker fell behind: ${perSecond} snapshots a second`);
  assert.ok(s1.aircraft.lat < s0.aircraft.lat, "the aircraft flew south towards KPDX");
  await context.close();
});

test("a stored and an imported plan are still there after a reload", async () => {
  const context = await openPage("desktop");
  await waitForScreen((x) => x.mode === "mini", "the strip");
  await enterRoute("KSEA", "KPDX");
  // FLIGHT PLANS (6L on ROUTE), STORE - CURRENT to FILE (2L).
  await keys("6L", "2L");
  await t.page.waitForFunction(() => document.querySelectorAll("#plans tbody tr").length === 1, null,
                               { timeout: SCREEN_WAIT_MS });
  const gpx = readFileSync(new URL("../flightplan/fixtures/ksea_kpdx.gpx", import.meta.url), "utf8");
  await t.page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], "dropped.gpx"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, gpx);
  await t.page.waitForFunction(() => document.querySelectorAll("#plans tbody tr").length === 2, null,
                               { timeout: SCREEN_WAIT_MS });
  // The library is written to the browser's storage after the answer.
  await t.page.waitForTimeout(300);

  await t.page.reload();
  await t.page.waitForSelector("#gauge-0");
  await t.page.waitForFunction(() => document.querySelectorAll("#plans tbody tr").length === 2, null,
                               { timeout: 10000 }).catch(() => {});
  assert.deepEqual(await planNames(), ["KSEA*KPDX", "KSEA*KPDX"], "both plans after the reload");
  // RECALL on the CDU finds them: the route comes back.
  await clickArea(CDU.toggle);
  await waitForScreen((x) => x.mode === "full", "the full CDU");
  await keys("RTE", "6L", "3L", "1L");
  await waitForScreen((x) => row(x, 2) === "KSEA                   KPDX", "the recalled plan's airports");
  await context.close();
});

test("dropped world databases are used, also after a reload", async () => {
  let world = process.env.WORLD_DATABASES;
  if (!world) {
    world = path.join(ARTIFACTS, "world");
    assert.ok(process.env.PANELHOST, "WORLD_DATABASES or PANELHOST (to import them) is needed");
    execFileSync(process.env.PANELHOST, ["navdata", "import", "--flightgear", "--out", world], { stdio: "ignore" });
  }
  for (const f of WORLD_FILES) assert.ok(existsSync(path.join(world, f)), `no ${f} in ${world}`);
  t.mounts["/world/"] = world;

  const context = await openPage("desktop");
  await waitForScreen((x) => x.mode === "mini", "the strip");
  const generation = (await apiState()).nav_generation;
  // Dropped on the page, as a pilot would from a file manager.
  await t.page.evaluate(async (names) => {
    const data = new DataTransfer();
    for (const n of names) data.items.add(new File([await (await fetch(`world/${n}`)).blob()], n));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, WORLD_FILES);
  await t.page.waitForFunction(() => /^airways\.txt: [\d,]+ records, in use; kept in this browser/
    .test(document.getElementById("database-message").textContent), null, { timeout: 60000 });
  const listed = (await api("GET", "/api/databases")).databases;
  for (const f of WORLD_FILES) assert.equal(listed.find((d) => d.name === f).sample, false, `${f} is the pilot's`);
  assert.ok((await apiState()).nav_generation > generation, "the map's index was built again");

  // After a reload the world's airport is found on the ROUTE page.
  await t.page.reload();
  await t.page.waitForSelector("#gauge-0");
  await waitForScreen((x) => x.mode === "mini", "the strip after the reload", 30000);
  await t.page.waitForFunction(async () => (await window.cockpitTransport.requestJson("GET", "/api/databases"))
    .databases.every((d) => d.name === "siddata.fmc" || d.name === "stardata.fmc" || !d.sample), null, { timeout: 30000 });
  await enterRoute(WORLD_AIRPORT, "KSEA");
  await screenshot("world");

  // Put back, after asking: the samples again, and forgotten by the browser.
  t.page.once("dialog", (d) => d.accept());
  await t.page.click("#databases-samples");
  await t.page.waitForFunction(() => /sample databases are back/.test(document.getElementById("database-message").textContent));
  await t.page.reload();
  await t.page.waitForSelector("#gauge-0");
  await waitForScreen((x) => x.mode === "mini", "the strip after the samples came back");
  for (const d of (await api("GET", "/api/databases")).databases) assert.equal(d.sample, true, `${d.name} is the sample`);
  await context.close();
});

test("offline, a reload starts the cockpit and a route is built and executed", async () => {
  const context = await openPage("desktop");
  // The service worker has taken the site's files.
  await t.page.waitForFunction(async () => {
    const r = await navigator.serviceWorker.ready;
    return r.active && navigator.serviceWorker.controller;
  }, null, { timeout: 30000 }).catch(async () => {
    await t.page.reload();   // the first visit's page is not yet under it
    await t.page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 30000 });
  });
  await context.setOffline(true);
  await t.page.reload();
  await t.page.waitForSelector("#gauge-0", { timeout: 30000 });
  await waitForScreen((x) => x.mode === "mini", "the strip, offline", 30000);
  await enterRoute("KSEA", "KPDX");
  await t.page.keyboard.press("Enter");
  await t.page.waitForFunction(async () => {
    const s = await window.cockpitTransport.requestJson("GET", "/api/state");
    return s.gauges[0].elements.find((e) => e.name === "exec").res === 8192;
  }, null, { polling: 50, timeout: SCREEN_WAIT_MS });
  await screenshot("offline");
  await context.setOffline(false);
  await context.close();
});
