// The flight-plans card of the cockpit page: the plans in the run folder's
// library (the ones the CDU's FLIGHT PLANS pages list), a route file imported
// by choosing it or dropping it anywhere on the page, and each plan offered
// for download in every format. The cockpit's side is /api/plans
// (plans_api.h), reached through transport.js; a download is fetched and
// saved from memory, so it works where there is no server.
import { isDatabaseFile } from "./databases.js";
import { request, requestJson } from "./transport.js";

{
  const FORMATS = ["fms", "lnmpln", "gpx", "fgfp"];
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
        for (const f of FORMATS) {
          const a = links.appendChild(document.createElement("a"));
          a.href = "#";
          a.dataset.format = f;
          a.download = `${p.name.replace("*", "-")}.${f}`;
          a.textContent = f;
          a.addEventListener("click", (ev) => {
            ev.preventDefault();
            download(`/api/plans/${p.index}.${f}`, a.download);
          });
        }
      }
      return tr;
    }));
  }

  // The file a link names, saved through the browser as if downloaded.
  async function download(path, name) {
    try {
      const r = await request("GET", path);
      if (r.status !== 200) throw new Error(new TextDecoder().decode(r.body) || `status ${r.status}`);
      const url = URL.createObjectURL(new Blob([r.body], { type: r.contentType }));
      const a = document.createElement("a");
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (e) {
      say(`${name}: ${e.message}`, true);
    }
  }

  async function importFile(file) {
    say(`importing ${file.name} …`);
    let r;
    try {
      r = await requestJson("POST", "/api/plans/import", { file: file.name }, await file.arrayBuffer());
    } catch (e) {
      r = { ok: false, error: `${file.name}: ${e.message}` };
    }
    if (r.ok) say(`${file.name}: stored as ${r.name}; RECALL it on the CDU (RTE, 6L, 3L)`);
    else say(r.error, true);
    await refresh();
  }

  document.getElementById("plan-file").addEventListener("change", (ev) => {
    for (const f of ev.target.files) importFile(f);
    ev.target.value = "";
  });
  // A file dropped anywhere on the page is imported, not opened by the browser.
  document.addEventListener("dragover", (ev) => {
    if (ev.dataTransfer && [...ev.dataTransfer.types].includes("Files")) ev.preventDefault();
  });
  // (The gauge's databases among them go to the databases card.)
  document.addEventListener("drop", (ev) => {
    if (!ev.dataTransfer || !ev.dataTransfer.files.length) return;
    ev.preventDefault();
    for (const f of ev.dataTransfer.files) if (!isDatabaseFile(f)) importFile(f);
  });

  refresh();
  setInterval(refresh, REFRESH_MS);
}
