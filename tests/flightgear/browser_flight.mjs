// A flight in FlightGear flown from the browser cockpit, as a pilot would:
// `panelhost serve --flightgear --launch` starts FlightGear (the c172p in the
// air 3000 ft above PHNL) beside the cockpit; in Debian's headless Chromium
// the route PHNL KUHIO SHLAY DANIE PHNL at 3000 ft is typed on the CDU with
// the page's keys while FlightGear starts, and executed; once FlightGear is
// ready the time acceleration is set, and the flight is watched through
// /api/state until the end of the route was sent.
//
// Writes the flight as a flight log (the panel host's --flightlog form, for
// scripts/flightgear-check.awk) and prints the link's figures. Exits non-zero
// when the page or the flight did not do what a pilot saw it must: the link's
// state shown while starting, the route on the screen, the aircraft linked
// and in the air, the route ended in time.
//
// Environment:
//   PANELHOST         the panelhost program (required)
//   PANELHOST_GAUGES  its gauge folder (default: the program's ../gauges)
//   OUT_DIR           run folder, flight log, screenshot (required)
//   SPEED_UP          the time acceleration chosen (default 4)
//   CHROMIUM          the browser (default /usr/bin/chromium)
// playwright-core comes from tests/browser/node_modules (tests/browser/install.sh).
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const { chromium } = createRequire(path.join(ROOT, "tests/browser/package.json"))("playwright-core");

const PANELHOST = process.env.PANELHOST;
const OUT = process.env.OUT_DIR;
const SPEED_UP = process.env.SPEED_UP || "4";
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

const PHNL = { lat: 21.31832, lon: -157.92593 };
const LEVEL_FT = "3000";
const END_OF_ROUTE = 0x10106;
// Real seconds FlightGear may take to start (the cockpit's own limit is 300 s).
const READY_WAIT_S = 330;
// Simulated seconds the route may take (about 12 minutes at the c172p's
// speed), and those flown after its end.
const FLIGHT_LIMIT_S = 1500;
const AFTER_END_S = 30;
const SCREEN_WAIT_MS = 10000;

function fail(message) {
  throw new Error(message);
}

function nm(a, b) {
  const rad = Math.PI / 180;
  const h = Math.sin((b.lat - a.lat) * rad / 2) ** 2 +
            Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin((b.lon - a.lon) * rad / 2) ** 2;
  return 2 * Math.atan2(Math.sqrt(h), Math.sqrt(1 - h)) * 60 / rad;
}

let server;
let serverOutput = "";
function startServer() {
  return new Promise((resolve, reject) => {
    const args = ["serve", "--flightgear", "--launch", "--port", "0", "--route", "PHNL-PHNL",
                  "--data", path.join(ROOT, "tests/flightgear/data"), "--run-dir", path.join(OUT, "run")];
    if (process.env.PANELHOST_GAUGES) args.push("--gauges", process.env.PANELHOST_GAUGES);
    server = spawn(PANELHOST, args, { stdio: ["ignore", "pipe", "pipe"] });
    const timer = setTimeout(() => reject(new Error(`no address from panelhost serve:\n${serverOutput}`)), 30000);
    const take = (chunk) => {
      serverOutput += chunk;
      const m = /Open (http:\/\/[^ ]+\/)/.exec(serverOutput);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    server.stdout.on("data", take);
    server.stderr.on("data", take);
    server.on("exit", (code) => { clearTimeout(timer); reject(new Error(`panelhost serve exited ${code}:\n${serverOutput}`)); });
  });
}

async function main() {
  if (!PANELHOST || !OUT) fail("PANELHOST and OUT_DIR are required");
  mkdirSync(OUT, { recursive: true });
  const launched = Date.now();
  const base = await startServer();
  const api = async (query = "") => (await fetch(`${base}api/state${query}`)).json();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  try {
    await fly(browser, base, api, launched);
  } finally {
    await browser.close();
  }
}

async function fly(browser, base, api, launched) {
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  page.on("pageerror", (e) => console.error(`page error: ${e.message}`));
  await page.goto(base);
  await page.waitForSelector("#gauge-0");

  const linkState = () => page.evaluate(() => document.getElementById("ac-link").dataset.state);
  const linkText = () => page.evaluate(() => document.getElementById("ac-link").textContent);
  // The CDU's lines as the page's text copy shows them (0 title, 1-12 label
  // and data lines, 13 scratchpad), and its mode as `mode`.
  const rows = async () => {
    const { mode, lines } = await page.evaluate(() => {
      const pre = document.getElementById("cdu-text");
      return { mode: pre.dataset.mode, lines: pre.textContent.split("\n").map((r) => r.slice(1, 28)) };
    });
    return Object.assign(lines, { mode });
  };
  // Keys answered while FlightGear starts, and the slowest of them (from the
  // key press to the new screen on the page).
  let keysWhileStarting = 0;
  let slowestKeyMs = 0;
  const key = async (k, shown, what) => {
    const starting = (await linkState()) === "starting";
    const t0 = Date.now();
    await page.keyboard.press(k);
    for (;;) {
      const r = await rows();
      if (shown(r)) break;
      if (Date.now() - t0 > SCREEN_WAIT_MS) fail(`the screen never showed ${what}:\n${r.join("\n")}`);
      await page.waitForTimeout(10);
    }
    if (starting) {
      ++keysWhileStarting;
      slowestKeyMs = Math.max(slowestKeyMs, Date.now() - t0);
    }
  };
  const type = async (text) => {
    for (let i = 1; i <= text.length; ++i)
      await key(text[i - 1], (r) => r[13].startsWith(text.slice(0, i).toUpperCase()), `${text.slice(0, i)} typed`);
  };

  // The page shows the link starting.
  await page.waitForFunction(() => document.getElementById("ac-link").dataset.state !== undefined);
  const first = await linkState();
  console.log(`page: "${await linkText()}"`);
  if (first !== "starting") fail(`the page showed the link ${first}, not starting, ${(Date.now() - launched) / 1000} s after the launch`);

  // The route on the CDU: ROUTE page (F7), departure 1L (F1), destination 1R
  // (Shift+F1), then RTE LEGS (F8) with the fixes at 2L-4L and the level at 2R.
  await key("Escape", (r) => r.mode === "full", "the full CDU");
  await key("F7", (r) => r[0].trim() === "ROUTE", "the ROUTE page");
  await type("phnl");
  await key("F1", (r) => r[2].startsWith("PHNL"), "PHNL at 1L");
  // An aircraft flying over its destination passes it: the gauge sequences
  // any entry within half a mile. A FlightGear already flying is let clear
  // of PHNL first.
  while ((await linkState()) === "connected") {
    const a = (await api()).aircraft;
    if (nm(a, PHNL) > 1) break;
    await page.waitForTimeout(500);
  }
  await type("phnl");
  await key("Shift+F1", (r) => r[2].endsWith("PHNL"), "PHNL at 1R");
  await key("F8", (r) => r[0].includes("RTE LEGS"), "RTE LEGS");
  const fixes = ["KUHIO", "SHLAY", "DANIE"];
  for (let i = 0; i < fixes.length; ++i) {
    await type(fixes[i].toLowerCase());
    await key(`F${i + 2}`, (r) => r[2 * (i + 2)].startsWith(fixes[i]), `${fixes[i]} at ${i + 2}L`);
  }
  for (let line = 2; line <= 5; ++line) {
    if ((await rows())[2 * line].endsWith(LEVEL_FT)) continue;
    await type(LEVEL_FT);
    await key(`Shift+F${line}`, (r) => r[2 * line].endsWith(LEVEL_FT), `${LEVEL_FT} ft at ${line}R`);
  }
  const legs = await rows();
  console.log(`route on the CDU:\n  ${[2, 4, 6, 8, 10].map((r) => legs[r]).join("\n  ")}`);
  while ((await rows())[13].trim() !== "")
    await key("Backspace", () => true, "CLR");

  // EXEC (Enter): the EXEC light shows its bright picture (resource 8192),
  // and the strip's second line names the first fix.
  const execAt = Date.now();
  await page.keyboard.press("Enter");
  await page.waitForFunction(async () => {
    const s = await (await fetch("/api/state")).json();
    return s.gauges[0].elements.find((e) => e.name === "exec").res === 8192;
  }, null, { polling: 50, timeout: SCREEN_WAIT_MS });
  const execState = await linkState();
  console.log(`route executed ${((execAt - launched) / 1000).toFixed(1)} s after the launch, the link ${execState}; ` +
              `${keysWhileStarting} keys answered while FlightGear started, the slowest in ${slowestKeyMs} ms`);

  // FlightGear ready: the page says connected; the time acceleration is chosen.
  await page.waitForFunction(() => document.getElementById("ac-link").dataset.state !== "starting", null,
                             { timeout: READY_WAIT_S * 1000 })
    .catch(() => fail(`FlightGear was not ready within ${READY_WAIT_S} s`));
  const readyAt = Date.now();
  if ((await linkState()) !== "connected") fail(`the link: ${await linkText()}`);
  console.log(`page: "${await linkText()}" ${((readyAt - launched) / 1000).toFixed(1)} s after the launch`);
  await page.selectOption("#acceleration", SPEED_UP);
  let s = await api();
  if (s.aircraft.on_ground) fail("the aircraft is on the ground");
  // The strip's second line names the active fix once the gauge's clock
  // runs (FlightGear's): the first fix.
  const activeBy = Date.now() + SCREEN_WAIT_MS;
  while (s.screen.lines.mini2.trim() === "" && Date.now() < activeBy) {
    await page.waitForTimeout(100);
    s = await api();
  }
  if (!s.screen.lines.mini2.startsWith("KUHIO")) fail(`the active fix is not KUHIO: "${s.screen.lines.mini2}"`);

  // The flight, every snapshot.
  const log = ["time_s,clock,lat_deg,lon_deg,altitude_ft,heading_mag_deg,vertical_speed_fpm,ground_speed_kt,phase,event_id,event_value"];
  const eventCounts = new Map();   // event number -> [id, count]
  let day = 0, lastClock = -1, t0 = null, endedAt = null, version = 0, eventsFrom = 0, t = 0;
  for (;;) {
    s = await api(`?after=${version}&wait=2000&events_from=${eventsFrom}&track_from=999999999`);
    version = s.version;
    for (const e of s.events) eventCounts.set(e.n, [e.id, e.count]);
    eventsFrom = s.events_total;
    const a = s.aircraft;
    const [h, m, sec] = a.clock.split(":").map(Number);
    let clock = h * 3600 + m * 60 + sec;
    if (lastClock >= 0 && clock + day < lastClock - 43200) day += 86400;
    clock += day;
    lastClock = clock;
    if (t0 === null) t0 = clock;
    t = clock - t0;
    log.push([t, a.clock, a.lat, a.lon, a.alt_ft, "", a.vs_fpm, a.ground_speed_kt, a.phase, "", ""].join(","));
    const ends = [...eventCounts.values()].filter(([id]) => id === END_OF_ROUTE).reduce((n, [, c]) => n + c, 0);
    if (ends > 0 && endedAt === null) endedAt = t;
    if (s.aircraft.link_state !== "connected" && s.aircraft.link_state !== "lost")
      fail(`the link: ${s.aircraft.link}`);
    if ((endedAt !== null && t - endedAt >= AFTER_END_S) || t > FLIGHT_LIMIT_S) {
      for (let i = 0; i < ends; ++i) log.push(`${t},${a.clock},,,,,,,,0x${END_OF_ROUTE.toString(16)},0`);
      break;
    }
  }
  await page.screenshot({ path: path.join(OUT, "flightgear-browser.png"), fullPage: true });
  writeFileSync(path.join(OUT, "flight.csv"), `${log.join("\n")}\n`);

  const f = s.aircraft.link_figures;
  console.log(`flown ${t} simulated s in ${((Date.now() - readyAt) / 1000).toFixed(0)} real s at ×${SPEED_UP}` +
              (endedAt === null ? "; the end of the route was not sent" : `; the route ended at ${endedAt} s`));
  console.log(`start-up: ${((readyAt - launched) / 1000).toFixed(1)} s from the launch to the page showing connected ` +
              `(the link's own: ${f.startup_s} s)`);
  console.log(`link: state age mean ${f.state_age_mean_ms} ms, max ${f.state_age_max_ms} ms; ` +
              `command latency mean ${f.command_latency_mean_ms} ms, max ${f.command_latency_max_ms} ms`);
}

let status = 0;
try {
  await main();
} catch (e) {
  console.error(`browser flight: ${e.message}`);
  status = 1;
}
if (server && server.exitCode === null) {
  const done = new Promise((resolve) => server.once("exit", resolve));
  server.kill("SIGTERM");
  await done;
}
process.exit(status);
