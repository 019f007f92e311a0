// Startup apps: the list of GET /api/startup, searched and sorted here, switched on and
// off and revealed in Explorer.
import { $, api, toast } from "./core.js";
import { html, render, style } from "./html.js";

const FOLDER = html`<svg viewBox="0 0 24 24" aria-hidden="true">
  <path d="M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2.5h7.5A2.5 2.5 0 0 1 21 10v7.5a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 17.5z"/>
</svg>`;

const state = {
  items: [],     // the items of the last list, in the order received
  admin: false,  // whether the service runs as administrator
};

function badge(name) {
  let hue = 0;
  for (const ch of name || "") hue = (hue * 31 + ch.charCodeAt(0)) % 360;
  const m = /[A-Za-z0-9]/.exec(name || "");
  const fill = `linear-gradient(135deg,hsl(${hue},90%,55%),hsl(${(hue + 60) % 360},90%,45%))`;
  return html`<span class="ico" aria-hidden="true" ${style({ background: fill })}>${m ? m[0].toUpperCase() : "?"}</span>`;
}

function startupRow(it) {
  const locked = it.needsAdmin && !state.admin;
  return html`<div class="su${it.enabled ? "" : " off"}" data-id="${it.id}">
    ${badge(it.name)}
    <div class="su-t">
      <div class="nm">
        <b>${it.name}</b><span class="tag loc">${it.location}</span>
        ${it.missing && html`<span class="tag miss" title="The program file wasn't found">Missing</span>`}
        ${locked && html`<span class="tag admin">Admin</span>`}
      </div>
      <div class="cmd muted" title="${it.command}">${it.command}</div>
    </div>
    <button type="button" class="iconbtn" title="Show in Explorer" aria-label="Show in Explorer"
      ${!!it.missing && html`disabled`}>${FOLDER}</button>
    <input type="checkbox" class="switch" aria-label="Start ${it.name} with Windows" ${!!it.enabled && html`checked`}
      ${!!locked && html`disabled title="Restart as administrator to change this one"`}>
  </div>`;
}

function renderStartup() {
  const enabled = state.items.filter((i) => i.enabled).length;
  render($("suSummary"), html`<b class="cyan">${enabled}</b> of ${state.items.length} apps launch when Windows starts. Fewer = faster boot.`);
  const q = $("suSearch").value.toLowerCase();
  const shown = state.items.filter((i) => !q || ((i.name || "") + (i.command || "")).toLowerCase().includes(q))
    .sort((a, b) => (b.enabled ? 1 : 0) - (a.enabled ? 1 : 0) || (a.name || "").localeCompare(b.name || ""));
  render($("suList"), shown.length ? html`${shown.map(startupRow)}` : html`<p class="muted none">No startup apps found.</p>`);
}

async function loadStartup() {
  const r = await api("/api/startup");
  state.items = r.items || [];
  state.admin = !!r.admin;
  renderStartup();
}

async function switchStartup(input) {
  const id = input.closest(".su").dataset.id;
  const enabled = input.checked;
  try {
    await api("/api/startup/toggle", { id, enabled });
  } catch (e) {
    input.checked = !enabled;
    toast(e.message, "err");
    return;
  }
  const it = state.items.find((i) => i.id === id);
  if (it) it.enabled = enabled;
  renderStartup();
  toast((it ? it.name : id) + " " + (enabled ? "will start with Windows" : "won't start with Windows"), "ok");
}

async function revealStartup(btn) {
  try {
    await api("/api/startup/reveal", { id: btn.closest(".su").dataset.id });
  } catch (e) {
    toast(e.message, "err");
  }
}

export function wire() {
  $("suSearch").addEventListener("input", renderStartup);
  $("suRefresh").addEventListener("click", () => loadStartup().then(() => toast("Refreshed"), (e) => toast(e.message, "err")));
  $("suList").addEventListener("change", (e) => { if (e.target.matches(".switch")) switchStartup(e.target); });
  $("suList").addEventListener("click", (e) => {
    const btn = e.target.closest(".iconbtn");
    if (btn) revealStartup(btn);
  });
}

export const load = loadStartup;
