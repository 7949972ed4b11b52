// A session flown in the browser cockpit becomes a file, a test and a track,
// in Debian's headless Chromium: KSEA to KPDX is entered and executed with
// a word typed into the scratchpad, the aircraft placed in the air and flown
// at 64x, a few page keys pressed on the way, the simulation paused; the session is saved from the page and played by
// `panelhost run` (it passes), a copy with one key changed fails at the
// expectation of the line that key typed; the track downloaded as GPX reads
// back in time order from KSEA at the altitudes flown, and is the very file
// `panelhost run --track` writes from the saved session; KML too. The saved
// session then replays in the page (paused and resumed on the way) with no
// expectation failing, the changed copy replays and the page names the line
// that failed, a file that is no session is refused with its line while the
// replay stays as it was, and stopping the replay starts a new session.
//
// Runs against `panelhost serve` (COCKPIT_TARGET=server) and the static
// site (COCKPIT_TARGET=site); PANELHOST names the panelhost program either
// way (it plays the saved session). See support.mjs for the environment.
// Run: node session.test.mjs (or node --test session.test.mjs).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

import {
  ARTIFACTS, SCREEN_WAIT_MS, TARGET, VIEWPORTS, api, apiState, enterRoute, executeAndFlyAt64, openPage, scratch, setUp,
  t, tearDown,
  waitForScreen,
} from "./support.mjs";

const KSEA = { lat: 47.4475, lon: -122.3129 };
const FLIGHT_MS = 3000;
const FEET_PER_METRE = 1 / 0.3048;

before(async () => {
  assert.ok(process.env.PANELHOST, "PANELHOST names the panelhost program, which plays the saved session");
  await setUp();
});
after(tearDown);

// `panelhost run` on a script: its exit status and what it printed.
function panelhostRun(script, ...more) {
  const args = ["run", script, ...more];
  if (process.env.PANELHOST_GAUGES) args.push("--gauges", process.env.PANELHOST_GAUGES);
  try {
    return { code: 0, out: execFileSync(process.env.PANELHOST, args, { encoding: "utf8" }) };
  } catch (e) {
    return { code: e.status, out: `${e.stdout}${e.stderr}` };
  }
}

// A download the page makes when `selector` is clicked, saved as `name`.
async function downloadBy(selector, name) {
  const [download] = await Promise.all([t.page.waitForEvent("download"), t.page.click(selector)]);
  const file = path.join(ARTIFACTS, name);
  await download.saveAs(file);
  return { file, suggested: download.suggestedFilename() };
}

// The track points of a GPX file, segment by segment: [time, lat, lon, alt ft].
function gpxSegments(text) {
  const segments = [];
  for (const seg of text.split("<trkseg>").slice(1)) {
    const points = [];
    for (const m of seg.matchAll(/<trkpt lat="([-\d.]+)" lon="([-\d.]+)">\s*<ele>([-\d.]+)<\/ele>\s*<time>([^<]+)<\/time>/g))
      points.push([Date.parse(m[4]), Number(m[1]), Number(m[2]), Number(m[3]) * FEET_PER_METRE]);
    segments.push(points);
  }
  return segments;
}

function distanceNm(lat1, lon1, lat2, lon2) {
  const dlat = (lat2 - lat1) * 60, dlon = (lon2 - lon1) * 60 * Math.cos(((lat1 + lat2) / 2) * Math.PI / 180);
  return Math.hypot(dlat, dlon);
}

async function replayStatus() {
  return (await apiState()).replay;
}

async function waitForReplay(predicate, what, timeout = 20000) {
  const start = Date.now();
  for (;;) {
    const r = await replayStatus();
    if (r && predicate(r)) return r;
    if (Date.now() - start > timeout) {
      const said = await t.page.textContent("#session-message");
      assert.fail(`the replay never ${what}: ${JSON.stringify(r)}; the page said: ${said}`);
    }
    await t.page.waitForTimeout(50);
  }
}

test("a session is saved, played as a test, replayed in the page, and its track comes out", async () => {
  const context = await t.browser.newContext({ ...VIEWPORTS.desktop, acceptDownloads: true });
  await openPage("desktop", context);
  const { page } = t;
  page.on("dialog", (d) => d.accept());

  // KSEA to KPDX executed with a word left in the scratchpad (the gauge
  // takes no typing while the route is active: it stays there), in the air
  // at 64x.
  await enterRoute("KSEA", "KPDX");
  await page.keyboard.type("hello");
  await waitForScreen((x) => scratch(x).startsWith("HELLO"), "HELLO in the scratchpad");
  await executeAndFlyAt64();
  // The altitudes the page shows while it flies.
  const altitudes = [];
  const until = Date.now() + FLIGHT_MS;
  while (Date.now() < until) {
    altitudes.push((await apiState()).aircraft.alt_ft);
    await page.waitForTimeout(200);
  }
  // A few keys in flight: the PROGRESS page, then the LEGS page.
  await page.keyboard.press("F9");
  await waitForScreen((x) => x.rows[0].includes("PROGRESS"), "the PROGRESS page");
  await page.keyboard.press("F8");
  await waitForScreen((x) => x.rows[0].includes("LEGS"), "the LEGS page");
  await page.click("#btn-pause");
  await page.waitForFunction(() => document.getElementById("sim-status").textContent === "paused",
                             null, { timeout: SCREEN_WAIT_MS });
  const last = await apiState();
  altitudes.push(last.aircraft.alt_ft);

  // Saved from the page, and played by panelhost run: it passes.
  const saved = await downloadBy("#session-save", "session.scn");
  assert.match(saved.suggested, /^corvane-session-\d{6}\.scn$/);
  const script = readFileSync(saved.file, "utf8");
  assert.match(script, /^fly frames \d+ 0\.45714285714285/m, "frames of 64x are written as the cockpit ran them");
  const trackFile = path.join(ARTIFACTS, "session-run.gpx");
  const played = panelhostRun(saved.file, "--track", trackFile);
  assert.equal(played.code, 0, played.out);
  assert.match(played.out, /expectations, 0 failed/);

  // One key changed in a copy (the O of HELLO typed as Q): only the
  // scratchpad's expectation fails, at its line.
  const lines = script.split("\n");
  const lastO = lines.lastIndexOf("press O");
  assert.ok(lastO > 0, "the saved session presses O");
  lines[lastO] = "press Q";
  const copy = path.join(ARTIFACTS, "session-copy.scn");
  writeFileSync(copy, lines.join("\n"));
  const scratchLine = lines.indexOf('expect text scratch "HELLO"') + 1;
  assert.ok(scratchLine > 0, "the saved session expects HELLO in the scratchpad");
  const failed = panelhostRun(copy);
  assert.equal(failed.code, 1, failed.out);
  assert.match(failed.out, new RegExp(`session-copy\\.scn:${scratchLine}: expected scratch "HELLO", got "HELLQ"`));
  assert.match(failed.out, /expectations, 1 failed/);

  // The track as GPX: in time order, from KSEA, at the altitudes flown, and
  // the file panelhost run wrote from the saved session.
  const gpx = await downloadBy("#track-gpx", "track.gpx");
  const gpxText = readFileSync(gpx.file, "utf8");
  const segments = gpxSegments(gpxText);
  assert.ok(segments.length >= 2, "parked, then airborne: two segments");
  const points = segments.flat();
  for (let i = 1; i < points.length; ++i) assert.ok(points[i][0] > points[i - 1][0], `point ${i} after point ${i - 1}`);
  assert.ok(distanceNm(points[0][1], points[0][2], KSEA.lat, KSEA.lon) < 1, `first point near KSEA: ${points[0]}`);
  const airborne = segments[segments.length - 1];
  const lowest = Math.min(...altitudes), highest = Math.max(...altitudes);
  for (const p of airborne) assert.ok(p[3] >= 2999 && p[3] <= highest + 1, `altitude ${p[3]} ft within what was flown`);
  assert.ok(distanceNm(airborne[0][1], airborne[0][2], KSEA.lat, KSEA.lon) < 1, "the airborne part starts over KSEA");
  const end = airborne[airborne.length - 1];
  assert.ok(Math.abs(end[3] - last.aircraft.alt_ft) <= 1, `last point at ${end[3]} ft, the page showed ${last.aircraft.alt_ft}`);
  assert.ok(distanceNm(end[1], end[2], last.aircraft.lat, last.aircraft.lon) < 0.01, "last point where the page showed it");
  assert.ok(lowest >= 2999, "flown from 3000 ft up");
  assert.match(gpxText, /<rte>[\s\S]*<name>KSEA<\/name>[\s\S]*<name>KPDX<\/name>[\s\S]*<\/rte>/, "the route flown");
  const runText = readFileSync(trackFile, "utf8");
  if (TARGET === "server") {
    assert.equal(runText, gpxText, "panelhost run --track writes the page's track");
  } else {
    // The WebAssembly build's arithmetic may differ from the native one's in
    // the last digits (and so keep another point here or there): the same
    // parts of the flight, ending at the same place.
    const ran = gpxSegments(runText);
    assert.equal(ran.length, segments.length);
    const ranEnd = ran[ran.length - 1][ran[ran.length - 1].length - 1];
    assert.ok(distanceNm(ranEnd[1], ranEnd[2], end[1], end[2]) < 0.001, "the same end of the flight");
  }
  const kml = readFileSync((await downloadBy("#track-kml", "track.kml")).file, "utf8");
  assert.match(kml, /<altitudeMode>absolute<\/altitudeMode>/);
  assert.match(kml, /<Placemark>\s*<name>KPDX<\/name>/);
  console.log(`session: ${script.length} bytes saved, ${points.length} track points in ${gpxText.length} bytes of GPX, ` +
              `${kml.length} of KML`);

  // Replayed in the page: the aircraft moves as it flew, pause holds it, and
  // no expectation fails.
  await page.setInputFiles("#session-file", saved.file);
  await waitForReplay((r) => r.file === "session.scn", "started");
  await page.selectOption("#acceleration", "8");
  await waitForReplay((r) => r.frame > 100, "ran 100 frames");
  await page.click("#btn-pause");
  const held = await waitForReplay((r) => r.paused, "paused");
  await page.waitForTimeout(300);
  assert.equal((await replayStatus()).frame, held.frame, "a paused replay runs no frame");
  const heldAt = (await apiState()).aircraft;
  await page.click("#btn-pause");
  await page.selectOption("#acceleration", "64");
  const done = await waitForReplay((r) => r.done, "ended");
  assert.equal(done.failed, 0, JSON.stringify(done.failures));
  assert.ok(done.expectations > 30, `${done.expectations} expectations checked`);
  const replayed = (await apiState()).aircraft;
  assert.ok(distanceNm(replayed.lat, replayed.lon, last.aircraft.lat, last.aircraft.lon) < 0.01, "the replay ends where the flight did");
  assert.ok(distanceNm(heldAt.lat, heldAt.lon, replayed.lat, replayed.lon) > 0.1, "the aircraft moved in the replay");
  assert.match(await page.textContent("#replay-status"), /ended: \d+ expectations, 0 failed/);
  assert.ok(await page.evaluate(() => window.cockpitState.track.length > 1), "the map's track grew in the replay");

  // The changed copy replays and the page says which expectation failed.
  await page.setInputFiles("#session-file", copy);
  await waitForReplay((r) => r.file === "session-copy.scn" && r.done, "ended", 30000);
  await page.waitForFunction((l) => document.getElementById("replay-failures").textContent.includes(l),
                             `session-copy.scn:${scratchLine}: expected scratch "HELLO", got "HELLQ"`,
                             { timeout: SCREEN_WAIT_MS });

  // A file that is no session is refused with its line; the replay stays.
  const bad = path.join(ARTIFACTS, "not-a-session.scn");
  writeFileSync(bad, "<?xml version=\"1.0\"?>\n<gpx/>\n");
  const before = await apiState();
  await page.setInputFiles("#session-file", bad);
  await page.waitForFunction(() => /not-a-session\.scn:1: unknown command <\?xml/.test(
    document.getElementById("session-message").textContent), null, { timeout: SCREEN_WAIT_MS });
  const after = await apiState();
  assert.equal(after.replay.file, "session-copy.scn");
  assert.equal(after.version, before.version, "nothing of the cockpit changed");

  // Stopped: a new session, the CDU back to its strip.
  await page.click("#replay-stop");
  await page.waitForFunction(() => document.body.dataset.replay === "", null, { timeout: SCREEN_WAIT_MS });
  await waitForScreen((x) => x.mode === "mini", "the strip of a new session");
  assert.equal((await api("GET", "/api/state")).replay, null);
  await context.close();
});
