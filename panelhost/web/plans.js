// The flight-plans card of the cockpit page: the plans in the run folder's
// library (the ones the CDU's FLIGHT PLANS pages list), a route file imported
// by choosing it or dropping it anywhere on the page, a route string typed
// into its field, and each plan offered for download in every format. The
// formats (names, extensions) come with the list from /api/plans, the
// cockpit's one table of them. The cockpit's side is /api/plans
// (plans_api.h), reached through transport.js; a download is fetched and
// saved from memory, so it works where there is no server.
import { isDatabaseFile } from "./databases.js";
import { isSessionFile } from "./session.js";
import { download, requestJson } from "./transport.js";

{
  let formats = [];          // [{name, title, extensions}], from /api/plans
  const REFRESH_MS = 3000;   // the gauge's STORE and REMOVE change the library too

  const body = document.querySelector("#plans tbody");
  const message = document.getElementById("plan-message");
  let shown = "";
  // The periodic refresh and the one after an import may overlap; only the
  // answer to the latest request is shown, or an older list (without the plan
  // just imported) could arrive last and replace the newer one.
  let asked = 0;

  function say(text, bad) {
    message.textContent = text;
    message.classList.toggle("bad", !!bad);
  }

  async function refresh() {
    const request = ++asked;
    let list;
    try {
      list = await requestJson("GET", "/api/plans");
    } catch (e) {
      return;   // the cockpit's own status shows a lost connection
    }
    if (!list.ok) return;
    if (request !== asked) return;
    if (list.formats && JSON.stringify(list.formats) !== JSON.stringify(formats)) {
      formats = list.formats;
      document.getElementById("plan-file").accept = formats.flatMap((f) => f.extensions).join(",");
      document.getElementById("plan-formats").textContent = formats.map((f) => f.title).join(", ");
      shown = "";   // the download links change with the formats
    }
    const key = JSON.stringify(list.plans);
    if (key === shown) return;
    shown = key;
    body.replaceChildren(...list.plans.map((p) => {
      const tr = document.createElement("tr");
      if (!p.listed) tr.title = "beyond the 60 plans the FLIGHT PLANS pages list";
      const cells = [String(p.index), p.name, p.entries ? String(p.entries) : "damaged"];
      for (const text of cells) tr.appendChild(document.createElement("td")).textContent = text;
      const links = tr.appendChild(document.createElement("td"));
      if (p.entries) {
        for (const { name: f, title } of formats) {
          const a = links.appendChild(document.createElement("a"));
          a.href = "#";
          a.dataset.format = f;
          a.download = `${p.name.replace("*", "-")}.${f}`;
          a.textContent = f;
          a.title = title;
          a.addEventListener("click", (ev) => {
            ev.preventDefault();
            save(`/api/plans/${p.index}.${f}`, a.download);
          });
        }
      }
      return tr;
    }));
  }

  // The file a link names, saved through the browser as if downloaded.
  async function save(path, name) {
    try {
      await download(path, name);
    } catch (e) {
      say(`${name}: ${e.message}`, true);
    }
  }

  // The answer to an import: the plan stored, with the points renamed, or why not.
  function answered(what, r) {
    if (r.ok) {
      const renamed = (r.notes || []).map((n) => `\n${n}`).join("");
      say(`${what}: stored as ${r.name}; RECALL it on the CDU (RTE, 6L, 3L)${renamed}`);
    } else {
      say(r.error, true);
    }
  }

  async function importing(what, params, body) {
    try {
      answered(what, await requestJson("POST", "/api/plans/import", params, body));
    } catch (e) {
      say(`${what}: ${e.message}`, true);
    }
    await refresh();
  }

  async function importFile(file) {
    say(`importing ${file.name} …`);
    await importing(file.name, { file: file.name }, await file.arrayBuffer());
  }

  // A route string, with the airports given apart when it holds neither.
  document.getElementById("plan-route-form").addEventListener("submit", async (ev) => {
    ev.preventDefault();
    const params = { route: document.getElementById("plan-route").value };
    for (const side of ["from", "to"]) {
      const v = document.getElementById(`plan-route-${side}`).value.trim();
      if (v) params[side] = v;
    }
    say("importing the route …");
    // An empty body: the server's HTTP library takes a POST only with one.
    await importing("route", params, "");
  });

  document.getElementById("plan-file").addEventListener("change", (ev) => {
    for (const f of ev.target.files) importFile(f);
    ev.target.value = "";
  });
  // A file dropped anywhere on the page is imported, not opened by the browser
  // (the gauge's databases among them go to the databases card, a saved
  // session to the session card).
  document.addEventListener("dragover", (ev) => {
    if (ev.dataTransfer && [...ev.dataTransfer.types].includes("Files")) ev.preventDefault();
  });
  document.addEventListener("drop", (ev) => {
    if (!ev.dataTransfer || !ev.dataTransfer.files.length) return;
    ev.preventDefault();
    for (const f of ev.dataTransfer.files) if (!isDatabaseFile(f) && !isSessionFile(f)) importFile(f);
  });

  refresh();
  setInterval(refresh, REFRESH_MS);
}
