// The databases card of the cockpit page: the gauge's four databases as the
// cockpit uses them (the samples, or files the pilot gave), files chosen or
// dropped on the page put in their place, and the samples put back. The
// cockpit's side is /api/databases (databases_api.h), reached through
// transport.js. Where the cockpit runs in this browser, its Worker keeps the
// pilot's databases in the browser's storage and says whether it could.
import { onNotice, request, requestJson } from "./transport.js";

export const DATABASE_FILES = ["navdata.fmc", "airdata.fmc", "siddata.fmc", "stardata.fmc", "airways.txt"];

// Whether a file is one of the gauge's databases (by its name).
export function isDatabaseFile(file) {
  return DATABASE_FILES.includes(file.name);
}

const body = document.querySelector("#databases tbody");
const message = document.getElementById("database-message");

function say(text, bad) {
  message.textContent = text;
  message.classList.toggle("bad", !!bad);
}

async function refresh() {
  let list;
  try {
    list = await requestJson("GET", "/api/databases");
  } catch (e) {
    return;   // the cockpit's own status shows a lost connection
  }
  if (!list.ok) return;
  body.replaceChildren(...list.databases.map((d) => {
    const tr = document.createElement("tr");
    const origin = d.bytes === 0 ? "none" : d.sample ? "sample" : "yours";
    for (const text of [d.name, d.bytes ? d.records.toLocaleString("en-US") : "–", origin])
      tr.appendChild(document.createElement("td")).textContent = text;
    return tr;
  }));
}

async function load(file) {
  say(`loading ${file.name} …`);
  try {
    const r = await request("POST", `/api/databases/${file.name}`, {}, await file.arrayBuffer());
    const answer = JSON.parse(new TextDecoder().decode(r.body));
    if (!answer.ok) {
      say(answer.error, true);
    } else {
      const kept = r.headers["x-corvane-storage"];
      say(`${file.name}: ${answer.records.toLocaleString("en-US")} records, in use` + (kept ? `; ${kept}` : ""),
          kept && !kept.startsWith("kept"));
    }
  } catch (e) {
    say(`${file.name}: ${e.message}`, true);
  }
  await refresh();
}

async function restoreSamples() {
  if (!window.confirm("Put the sample databases back? The databases you loaded are forgotten.")) return;
  const answer = await requestJson("POST", "/api/databases/samples").catch((e) => ({ ok: false, error: e.message }));
  say(answer.ok ? "the sample databases are back in use" : answer.error, !answer.ok);
  await refresh();
}

document.getElementById("database-file").addEventListener("change", async (ev) => {
  for (const f of [...ev.target.files]) await load(f);
  ev.target.value = "";
});
// Files dropped on the page: the databases among them (plans.js takes the rest).
document.addEventListener("drop", async (ev) => {
  if (!ev.dataTransfer) return;
  for (const f of [...ev.dataTransfer.files].filter(isDatabaseFile)) await load(f);
});
const samples = document.getElementById("databases-samples");
samples.addEventListener("click", () => { samples.blur(); restoreSamples(); });
onNotice((n) => { if (n.kind === "storage") say(n.text, !n.ok); });

refresh();
