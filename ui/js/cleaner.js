// The Cleaner: the catalogue of GET /api/targets by group, scan and clean jobs followed
// live, and the per-category result, whose rows open what each would delete. Also the
// dashboard's orb, which scans from here.
import { $, ago, api, confirmBox, count, countUp, fmtB, fmtN, lastInfo, poll, regainFocus, toast } from "./core.js";
import { html, render, style } from "./html.js";
import * as preview from "./preview.js";
import { isCookies, showSites } from "./settings.js";

const GROUPS = [["windows", "Windows"], ["browsers", "Browsers"], ["apps", "Apps & games"]];
const BRUSH = html`<path d="m20.5 3.5-7.8 7.8"/>
  <path d="M12.7 11.3c1.3 1.3 1.3 3.3 0 4.6l-1 1c-2 2-4.8 3-7.9 3.1.1-3.1 1.1-5.9 3.1-7.9l1-1c1.3-1.3 3.3-1.3 4.6 0z"/>
  <path d="m7.2 15.6 1.6 1.6"/>`;
const TICK = html`<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.4 6.3 4.9 8.7 9.6 3.4"/></svg>`;

const state = {
  targets: [],     // the last list of GET /api/targets
  sites: {},       // the sites each browser's cookies keep, by target id
  lastScan: null,  // the last scan, until a clean: { result, ids } (the ids it covered)
  shown: false,    // the panel shows the result of a scan or a clean
  busy: false,     // a scan or clean followed here is running
};

function targetRow(t) {
  const info = lastInfo();
  const admin = t.admin && !(info && info.admin);
  return html`<label class="item" title="${t.warn || t.desc}">
    <input type="checkbox" value="${t.id}" data-grp="${t.group}" ${!!t.selected && html`checked`}>
    <span class="chk">${TICK}</span>
    <span class="t">
      <span class="nm">
        <b class="cut" title="${t.name}">${t.name}</b>
        ${admin && html`<span class="tag admin">Admin</span>`}
        ${t.warn && html`<span class="tag warn" title="${t.warn}">Careful</span>`}
      </span>
      <span class="d muted small">${t.desc}</span>
      ${isCookies(t.id) && sitesLine(t)}
    </span>
  </label>`;
}

function sitesLine(t) {
  const sites = state.sites[t.id] || [];
  const edit = html`<button type="button" class="link" data-sites="${t.id}"
    aria-label="${`Sites to keep for ${t.name}`}">${sites.length ? "Edit" : "Pick"}</button>`;
  return html`<span class="d sites small">
    <span class="muted">Sites to keep:</span> ${sites.length ? sites.join(", ") : html`<span class="muted">none</span>`} ${edit}
  </span>`;
}

async function loadTargets() {
  if (state.busy) return;
  // Without the rules the list still shows, without the sites kept.
  const rules = api("/api/keep").catch((e) => { toast(e.message, "err"); return {}; });
  const [list, keep] = await Promise.all([api("/api/targets"), rules]);
  if (state.busy) return;
  state.targets = Array.isArray(list) ? list : [];
  state.sites = {};
  for (const r of keep.rules || []) if (r.site) (state.sites[r.target] ||= []).push(r.site);
  render($("targetList"), html`${GROUPS.map(([key, label]) => {
    const group = state.targets.filter((t) => t.group === key);
    return group.length > 0 && html`<div class="grp">
        <span>${label}</span><button type="button" data-grp="${key}">Toggle all</button>
      </div>
      ${group.map(targetRow)}`;
  })}`);
  if (!state.shown) await resume();
}

// A page that has shown no result yet (a new page, or one reloaded) shows what the
// service last did, as the dashboard tells of it: a scan or clean that runs is followed;
// else the later of this run of the program's last scan and last clean is shown.
async function resume() {
  const [scan, clean] = await Promise.all([api("/api/job/scan"), api("/api/job/clean")]);
  if (state.busy || state.shown) return;
  if (scan.running || clean.running) {
    const name = scan.running ? "scan" : "clean";
    runJob(name, null).then((r) => finish(name, r, null));
    return;
  }
  const st = (lastInfo() || {}).state || {};
  const scanned = !scan.error && scan.result, cleaned = !clean.error && clean.result;
  if (cleaned && (!scanned || st.lastClean > st.lastScan)) {
    showResult(cleaned, true);
  } else if (scanned) {
    state.lastScan = { result: scanned, ids: (scanned.items || []).map((i) => i.id) };
    showResult(scanned, false);
  } else if (st.lastJunk > 0 && st.lastScan > st.lastClean) {
    // Scanned before the program was last started: the total is saved, its parts are not.
    lastScanPanel(st);
  } else {
    idlePanel();
  }
  setBusy(false);
}

function selectedIds() {
  return [...$("targetList").querySelectorAll("input:checked")].map((i) => i.value);
}

function toggleGroup(key) {
  const boxes = [...$("targetList").querySelectorAll("input")].filter((i) => i.dataset.grp === key);
  const all = boxes.every((b) => b.checked);
  for (const b of boxes) b.checked = !all;
}

function idlePanel() {
  state.shown = false;
  render($("resultPanel"), html`<div class="empty">
    <svg viewBox="0 0 24 24" aria-hidden="true">
      <defs>
        <linearGradient id="ogc" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stop-color="#22e5ff"/><stop offset="1" stop-color="#ff2bd6"/>
        </linearGradient>
      </defs>
      ${BRUSH}
    </svg>
    <h3>Nothing scanned yet</h3>
    <p class="muted">Tick the things you want gone on the left, then hit <b>Scan</b>.<br>
      Nothing is deleted until you press Clean.</p>
  </div>`);
}

function lastScanPanel(st) {
  state.shown = false;
  render($("resultPanel"), html`<div class="empty">
    <h3><span class="cyan">${fmtB(st.lastJunk)}</span> of junk waiting</h3>
    <p class="muted">Found in your last scan, ${ago(st.lastScan)}.<br>
      Hit <b>Scan</b> to see where it is, then clean it out.</p>
  </div>`);
}

function busyPanel(verb) {
  const panel = $("resultPanel");
  render(panel, html`<div class="empty">
    <div class="spinner"><b id="liveB">0 B</b></div>
    <h3>${verb}…</h3>
    <p id="livePhase" class="muted phase">Starting</p>
    <p id="liveF" class="muted small"></p>
  </div>`);
  // Under the list (a narrow window) the panel may lie out of sight.
  const main = panel.closest("main");
  if (panel.checkVisibility() && panel.getBoundingClientRect().top > main.getBoundingClientRect().bottom - 120) {
    panel.scrollIntoView({ block: "start" });
  }
}

function tickPanel(snap) {
  if (!$("liveB")) return;
  $("liveB").textContent = fmtB(snap.bytes);
  $("liveF").textContent = count(snap.files, "file");
  if (snap.phase && snap.phase !== "done") $("livePhase").textContent = snap.phase;
}

// A row of a scan opens what a clean of it would delete.
function resultRow(it, max, clean) {
  let detail = count(it.files, "file");
  if (it.kept) detail += " · " + fmtN(it.kept) + " kept";
  if (it.skipped) detail += " · " + fmtN(it.skipped) + " in use, skipped";
  if (it.denied) detail += " · needs admin for the rest";
  return html`<div class="row${clean ? "" : " kb opens"}" data-id="${it.id}"
    ${!clean && html`tabindex="0" role="button" aria-haspopup="dialog" title="See what a clean of it would delete"`}>
    <div class="rn"><b class="cut" title="${it.name}">${it.name}</b><span class="muted small">${detail}</span>
      ${!!it.note && html`<span class="note-line small">${it.note}</span>`}</div>
    <div class="bar"><i ${style({ width: (it.bytes || 0) / max * 100 + "%" })}></i></div>
    <div class="sz">${fmtB(it.bytes)}</div>
  </div>`;
}

function showResult(r, clean) {
  state.shown = true;
  const items = r.items || [];
  const max = Math.max(1, ...items.map((i) => i.bytes || 0));
  render($("resultPanel"), html`<div class="total">
      <div>
        <span class="k">${clean ? "Freed up" : "Junk found"}</span>
        <div id="bigNum" class="num ${clean ? "lime" : "cyan"}">0 B</div>
      </div>
      <div class="tr muted">
        <div>${count(r.files, "file")}</div>
        ${!!r.skipped && html`<div>${fmtN(r.skipped)} ${r.skipped === 1 ? "was" : "were"} in use and skipped</div>`}
        ${clean ? html`<div>Nice and tidy ✨</div>` : html`<div>Press <b>Clean</b> to remove it</div>`}
      </div>
    </div>
    ${items.length
      ? html`<div class="rows">${items.map((it) => resultRow(it, max, clean))}</div>`
      : html`<p class="muted none">Nothing to clean here. Your PC is spotless.</p>`}`);
  countUp($("bigNum"), r.bytes || 0, fmtB, 1100);
}

function setBusy(on) {
  state.busy = on;
  $("scanBtn").disabled = on;
  $("cleanBtn").disabled = on || !state.lastScan || !state.lastScan.result.bytes;
  for (const i of $("targetList").querySelectorAll("input")) i.disabled = on;
}

// Runs one scan or clean job of `ids`, or follows the one running when `ids` is null, and
// gives its result (null on failure); the panel follows it live. finish() clears busy.
async function runJob(name, ids) {
  setBusy(true);
  busyPanel(name === "scan" ? "Scanning" : "Cleaning");
  try {
    if (ids) await api("/api/" + name, { ids });
    const snap = await poll(name, tickPanel);
    if (snap.error) throw new Error(snap.error);
    return snap.result || {};
  } catch (e) {
    toast(e.message, "err");
    idlePanel();
    return null;
  }
}

// Keeps and shows the result `r` of the job `name` (null: it failed) that ran for `ids`
// (null: the ids its items name), then clears busy; the control that started it has the
// focus again, or else the view's first.
function finish(name, r, ids, used) {
  if (r && name === "scan") {
    state.lastScan = { result: r, ids: ids || (r.items || []).map((i) => i.id) };
    showResult(r, false);
  } else if (r) {
    state.lastScan = null;
    showResult(r, true);
    toast("Freed " + fmtB(r.bytes), "ok");
  }
  setBusy(false);
  regainFocus(used, $("resultPanel").closest("section"));
  return r;
}

async function scan(ids) {
  const used = document.activeElement;
  return finish("scan", await runJob("scan", ids), ids, used);
}

async function doScan() {
  if (state.busy) return;
  if (!state.targets.length) {
    try { await loadTargets(); } catch (e) { toast(e.message, "err"); return; }
    if (state.busy) return;
  }
  const ids = selectedIds();
  if (!ids.length) { toast("Pick at least one thing to scan.", "err"); return; }
  await scan(ids);
}

const sameIds = (a, b) => a.length === b.length && b.every((id) => a.includes(id));

// Cleans only what the user has seen scanned: ticks that differ from the last scan's are
// scanned first, and Clean is pressed again on that result.
async function doClean() {
  if (state.busy) return;
  const ids = selectedIds();
  if (!ids.length) { toast("Pick at least one thing to clean.", "err"); return; }
  if (!state.lastScan || !sameIds(ids, state.lastScan.ids)) {
    if (await scan(ids)) toast("Your picks changed, so they were scanned first. Press Clean to remove what was found.");
    return;
  }
  const picked = new Set(ids);
  const warnings = state.targets.filter((t) => picked.has(t.id) && t.warn).map((t) => "• " + t.warn);
  if (warnings.length && !(await confirmBox("Heads up", warnings.join("\n"), "Clean anyway"))) return;
  if (state.busy) return;
  const used = document.activeElement;
  finish("clean", await runJob("clean", ids), ids, used);
}

export function wire() {
  $("orbBtn").addEventListener("click", () => {
    location.hash = "#clean";
    setTimeout(doScan, 60);
  });
  $("scanBtn").addEventListener("click", doScan);
  $("cleanBtn").addEventListener("click", doClean);
  $("targetList").addEventListener("click", (e) => {
    const btn = e.target.closest("button[data-grp]");
    if (btn) toggleGroup(btn.dataset.grp);
    const sites = e.target.closest("button[data-sites]");
    if (sites) showSites(sites.dataset.sites);
  });
  preview.wire();
  $("resultPanel").addEventListener("click", (e) => {
    const row = e.target.closest(".row.opens");
    if (row && !state.busy) openRow(row);
  });
}

async function openRow(row) {
  const it = ((state.lastScan && state.lastScan.result.items) || []).find((i) => i.id === row.dataset.id);
  if (!it) return;
  try {
    await preview.openPreview({ id: it.id, name: it.name }, row, (changed) => { if (changed) keptChanged(); });
  } catch (e) {
    toast(e.message, "err");
  }
}

// The rules changed in the preview: each target's figures become what a Clean would now
// delete, as the service counts them.
async function keptChanged() {
  let now;
  try { now = await api("/api/preview"); } catch (e) { toast(e.message, "err"); return; }
  if (!state.lastScan || state.busy) return;
  const r = state.lastScan.result;
  for (const t of now.targets || []) {
    const it = (r.items || []).find((i) => i.id === t.target);
    if (!it) continue;
    r.bytes += t.bytes - it.bytes;
    r.files += t.files - it.files;
    Object.assign(it, { bytes: t.bytes, files: t.files, kept: t.keptFiles });
  }
  const focused = document.activeElement?.closest?.("#resultPanel .row")?.dataset.id;
  showResult(r, false);
  const again = focused && [...$("resultPanel").querySelectorAll(".row")].find((e) => e.dataset.id === focused);
  if (again) again.focus();
}

export const load = loadTargets;
