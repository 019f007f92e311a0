// Startup apps: the list of GET /api/startup, searched and sorted here, switched on and
// off and revealed in Explorer.
import { $, api, count, toast } from "./core.js";
import { html, render, style } from "./html.js";

const FOLDER = html`<svg viewBox="0 0 24 24" aria-hidden="true">
  <path d="M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2.5h7.5A2.5 2.5 0 0 1 21 10v7.5a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 17.5z"/>
</svg>`;

const state = {
  items: [],     // the items of the last list, in the order shown: sorted when it came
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
        <b class="cut" title="${it.name}">${it.name}</b><span class="tag loc">${it.location}</span>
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

function renderSummary() {
  const enabled = state.items.filter((i) => i.enabled).length, all = state.items.length;
  const verb = enabled === 1 ? "launches" : "launch";
  render($("suSummary"), html`<b class="cyan">${enabled}</b> of ${count(all, "app")} ${verb} when Windows starts. Fewer = faster boot.`);
}

function renderStartup() {
  renderSummary();
  const typed = $("suSearch").value, q = typed.toLowerCase();
  const shown = state.items.filter((i) => !q || ((i.name || "") + (i.command || "")).toLowerCase().includes(q));
  render($("suList"), shown.length ? html`${shown.map(startupRow)}`
    : html`<p class="muted none">${state.items.length && q ? `No startup apps match "${typed}".` : "No startup apps found."}</p>`);
}

// Enabled items first, then by name; an item switched keeps its place until the next load,
// so that it stays where the user found it.
async function loadStartup() {
  const r = await api("/api/startup");
  state.items = (r.items || []).slice()
    .sort((a, b) => (b.enabled ? 1 : 0) - (a.enabled ? 1 : 0) || (a.name || "").localeCompare(b.name || ""));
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
  // The row is changed where it is (the list may have been drawn again meanwhile), and
  // its switch keeps the focus.
  const row = [...$("suList").querySelectorAll(".su")].find((r) => r.dataset.id === id);
  if (row) {
    row.classList.toggle("off", !enabled);
    row.querySelector(".switch").checked = enabled;
  }
  renderSummary();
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
