// The session card of the cockpit page: the session flown so far saved as a
// scenario script (/api/session.scn, which `panelhost run` plays as a test),
// the flown track downloaded as GPX or KML (/api/track.gpx|kml), and a saved
// session chosen or dropped on the page replayed in the cockpit
// (/api/session/replay, /api/session/stop; session_api.h), with its
// progress and the expectations it found failing, from the snapshot's
// "replay" part. While a session replays, the Pause button and the Time ×
// choice act on the replay. Every request goes through transport.js, so the
// files are made in memory, also where there is no server.
import { download, requestJson } from "./transport.js";

const SESSION_EXTENSION = ".scn";

// Whether a file is a saved session (by its name): the page replays it
// rather than importing it as a route.
export function isSessionFile(file) {
  return file.name.toLowerCase().endsWith(SESSION_EXTENSION);
}

const message = document.getElementById("session-message");
let shownReplay = "";

function say(text, bad) {
  message.textContent = text;
  message.classList.toggle("bad", !!bad);
}

// A file of the cockpit saved through the browser, as if downloaded.
async function save(path, fallback) {
  try {
    say(`${await download(path, fallback)} saved`);
  } catch (e) {
    say(`${fallback}: ${e.message}`, true);
  }
}

async function replay(file) {
  if (!window.confirm(`Replay ${file.name}? The session flown now ends (save it first to keep it).`)) return;
  say(`reading ${file.name} …`);
  try {
    const r = await requestJson("POST", "/api/session/replay", { file: file.name }, await file.arrayBuffer());
    say(r.ok ? `${file.name} replays: Pause and Time × act on it` : r.error, !r.ok);
  } catch (e) {
    say(`${file.name}: ${e.message}`, true);
  }
}

// The replay's part of a snapshot: its progress, and what it found.
export function renderReplay(s) {
  const r = s.replay;
  const box = document.getElementById("replay-box");
  box.hidden = !r;
  document.body.dataset.replay = r ? (r.done ? "done" : "running") : "";
  if (!r) return;
  const status = document.getElementById("sim-status");
  status.textContent = r.done ? "replay ended" : r.paused ? "replay paused" : `replay ×${r.speed}`;
  status.className = `badge ${r.done || r.paused ? "paused" : "running"}`;
  const key = JSON.stringify(r);
  if (key === shownReplay) return;
  shownReplay = key;
  const where = `line ${r.line} of ${r.lines}, frame ${r.frame} of ${r.frames}`;
  document.getElementById("replay-status").textContent = r.error
    ? `The replay of ${r.file} stopped: ${r.error}`
    : r.done
      ? `The replay of ${r.file} ended: ${r.expectations} expectations, ${r.failed} failed.`
      : `Replaying ${r.file}: ${where}${r.paused ? " (paused)" : ""}.`;
  const list = document.getElementById("replay-failures");
  list.replaceChildren(...r.failures.map((f) => {
    const li = document.createElement("li");
    li.textContent = f;
    return li;
  }));
  if (r.failed > r.failures.length) {
    const li = document.createElement("li");
    li.textContent = `… and ${r.failed - r.failures.length} more`;
    list.append(li);
  }
}

function button(id, act) {
  const b = document.getElementById(id);
  // Buttons give the focus back at once, so keys keep going to the CDU.
  b.addEventListener("click", (ev) => { ev.preventDefault(); b.blur(); act(); });
}

button("session-save", () => save("/api/session.scn", "corvane-session.scn"));
button("track-gpx", () => save("/api/track.gpx", "corvane-track.gpx"));
button("track-kml", () => save("/api/track.kml", "corvane-track.kml"));
button("replay-stop", async () => {
  const r = await requestJson("POST", "/api/session/stop", {}, "").catch((e) => ({ ok: false, error: e.message }));
  say(r.ok ? "the replay ended: a new session starts" : r.error, !r.ok);
});
document.getElementById("session-file").addEventListener("change", (ev) => {
  const [file] = ev.target.files;
  ev.target.value = "";
  if (file) replay(file);
});
// A saved session dropped anywhere on the page (plans.js and databases.js
// take the other files).
document.addEventListener("drop", (ev) => {
  if (!ev.dataTransfer) return;
  const file = [...ev.dataTransfer.files].find(isSessionFile);
  if (file) replay(file);
});
