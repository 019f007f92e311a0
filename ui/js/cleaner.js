// The Cleaner: the catalogue of GET /api/targets by group, scan and clean jobs followed
// live, and the per-category result. Also the dashboard's orb, which scans from here.
import { $, api, confirmBox, countUp, fmtB, fmtN, lastInfo, poll, toast } from "./core.js";
import { html, render, style } from "./html.js";

const GROUPS = [["windows", "Windows"], ["browsers", "Browsers"], ["apps", "Apps & games"]];
const BRUSH = html`<path d="m20.5 3.5-7.8 7.8"/>
  <path d="M12.7 11.3c1.3 1.3 1.3 3.3 0 4.6l-1 1c-2 2-4.8 3-7.9 3.1.1-3.1 1.1-5.9 3.1-7.9l1-1c1.3-1.3 3.3-1.3 4.6 0z"/>
  <path d="m7.2 15.6 1.6 1.6"/>`;
const TICK = html`<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.4 6.3 4.9 8.7 9.6 3.4"/></svg>`;

const state = {
  targets: [],     // the last list of GET /api/targets
  lastScan: null,  // the result of the last scan, until a clean
  busy: false,     // a scan or clean started here is running
};

function targetRow(t) {
  const info = lastInfo();
  const admin = t.admin && !(info && info.admin);
  return html`<label class="item" title="${t.warn || t.desc}">
    <input type="checkbox" value="${t.id}" data-grp="${t.group}" ${!!t.selected && html`checked`}>
    <span class="chk">${TICK}</span>
    <span class="t">
      <span class="nm">
        <b>${t.name}</b>
        ${admin && html`<span class="tag admin">Admin</span>`}
        ${t.warn && html`<span class="tag warn" title="${t.warn}">Careful</span>`}
      </span>
      <span class="d muted small">${t.desc}</span>
    </span>
  </label>`;
}

async function loadTargets() {
  if (state.busy) return;
  const list = await api("/api/targets");
  if (state.busy) return;
  state.targets = Array.isArray(list) ? list : [];
  render($("targetList"), html`${GROUPS.map(([key, label]) => {
    const group = state.targets.filter((t) => t.group === key);
    return group.length > 0 && html`<div class="grp">
        <span>${label}</span><button type="button" data-grp="${key}">Toggle all</button>
      </div>
      ${group.map(targetRow)}`;
  })}`);
  if (!state.lastScan) idlePanel();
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

function busyPanel(verb) {
  render($("resultPanel"), html`<div class="empty">
    <div class="spinner"><b id="liveB">0 B</b></div>
    <h3>${verb}…</h3>
    <p id="livePhase" class="muted phase">Starting</p>
    <p id="liveF" class="muted small"></p>
  </div>`);
}

function tickPanel(snap) {
  if (!$("liveB")) return;
  $("liveB").textContent = fmtB(snap.bytes);
  $("liveF").textContent = fmtN(snap.files) + " files";
  if (snap.phase && snap.phase !== "done") $("livePhase").textContent = snap.phase;
}

function resultRow(it, max) {
  let detail = fmtN(it.files) + " files";
  if (it.skipped) detail += " · " + fmtN(it.skipped) + " in use, skipped";
  if (it.denied) detail += " · needs admin for the rest";
  return html`<div class="row">
    <div><b>${it.name}</b><span class="muted small">${detail}</span></div>
    <div class="bar"><i ${style({ width: (it.bytes || 0) / max * 100 + "%" })}></i></div>
    <div class="sz">${fmtB(it.bytes)}</div>
  </div>`;
}

function showResult(r, clean) {
  const items = r.items || [];
  const max = Math.max(1, ...items.map((i) => i.bytes || 0));
  render($("resultPanel"), html`<div class="total">
      <div>
        <span class="k">${clean ? "Freed up" : "Junk found"}</span>
        <div id="bigNum" class="num ${clean ? "lime" : "cyan"}">0 B</div>
      </div>
      <div class="tr muted">
        <div>${fmtN(r.files)} files</div>
        ${!!r.skipped && html`<div>${fmtN(r.skipped)} were in use and skipped</div>`}
        ${clean ? html`<div>Nice and tidy ✨</div>` : html`<div>Press <b>Clean</b> to remove it</div>`}
      </div>
    </div>
    ${items.length
      ? html`<div class="rows">${items.map((it) => resultRow(it, max))}</div>`
      : html`<p class="muted none">Nothing to clean here. Your PC is spotless.</p>`}`);
  countUp($("bigNum"), r.bytes || 0, fmtB, 1100);
}

function setBusy(on) {
  state.busy = on;
  $("scanBtn").disabled = on;
  $("cleanBtn").disabled = on || !state.lastScan || !state.lastScan.bytes;
  for (const i of $("targetList").querySelectorAll("input")) i.disabled = on;
}

// Runs one scan or clean job and gives its result (null on failure); the panel follows it
// live. The caller clears busy once it has kept the result, so Clean is enabled rightly.
async function runJob(name, ids, verb) {
  setBusy(true);
  busyPanel(verb);
  try {
    await api("/api/" + name, { ids });
    const snap = await poll(name, tickPanel);
    if (snap.error) throw new Error(snap.error);
    return snap.result || {};
  } catch (e) {
    toast(e.message, "err");
    idlePanel();
    return null;
  }
}

async function doScan() {
  if (state.busy) return;
  if (!state.targets.length) {
    try { await loadTargets(); } catch (e) { toast(e.message, "err"); return; }
    if (state.busy) return;
  }
  const ids = selectedIds();
  if (!ids.length) { toast("Pick at least one thing to scan.", "err"); return; }
  const r = await runJob("scan", ids, "Scanning");
  if (r) {
    state.lastScan = r;
    showResult(r, false);
  }
  setBusy(false);
}

async function doClean() {
  if (state.busy) return;
  const ids = selectedIds();
  if (!ids.length) { toast("Pick at least one thing to clean.", "err"); return; }
  const picked = new Set(ids);
  const warnings = state.targets.filter((t) => picked.has(t.id) && t.warn).map((t) => "• " + t.warn);
  if (warnings.length && !(await confirmBox("Heads up", warnings.join("\n"), "Clean anyway"))) return;
  if (state.busy) return;
  const r = await runJob("clean", ids, "Cleaning");
  if (r) {
    state.lastScan = null;
    showResult(r, true);
    toast("Freed " + fmtB(r.bytes), "ok");
  }
  setBusy(false);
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
  });
}

export const load = loadTargets;
