// The search for duplicate files of the Disk analyser, for the folder analysed: the
// smallest size to compare, the job followed live, then the groups of identical files (the most space wasted first), each
// copy with its path and date and a tick box, a suggested copy to keep, and the ticked
// copies moved to the Recycle Bin. A group always keeps a copy: the page does not let the
// last one be ticked, and the service refuses it anyway.
import { $, api, confirmBox, count, fmtB, fmtN, fmtTime, poll, regainFocus, toast } from "./core.js";
import { html, render } from "./html.js";

const UNITS = [["B", 1], ["KB", 1024], ["MB", 1024 ** 2], ["GB", 1024 ** 3]];
const PAGE = 100;               // groups shown at a time
const BATCH_CHARS = 512 * 1024;  // of paths in one request, well under what the service reads
const TICK = html`<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.4 6.3 4.9 8.7 9.6 3.4"/></svg>`;

const state = {
  root: "",              // the folder searched, or being searched
  busy: false,           // a search started here is running
  result: null,          // the last result shown
  shown: 0,              // how many of its groups are on the page
  system: new Set(),     // its copies that may not be recycled
  ticked: new Set(),
  recycled: new Set(),
};

// The "Find duplicates" button of the analysed folder `root`, for the disk view's trail.
export function dupButton(root) {
  return html`<button type="button" class="btn sm ghost" data-dup="${root}">Find duplicates</button>`;
}

const groups = () => (state.result && state.result.groups) || [];
const wasted = (g) => g.size * (g.files.length - 1);
const cutAt = (p) => Math.max(p.lastIndexOf("\\"), p.lastIndexOf("/"));
const baseName = (p) => p.slice(cutAt(p) + 1);
// A drive's root keeps its separator (D:\).
const dirName = (p) => p.slice(0, cutAt(p)).replace(/:$/, ":\\");

function minBytes() {
  const factor = new Map(UNITS).get($("dupUnit").value) || 1;
  const bytes = Math.floor(Number($("dupMin").value) * factor);
  return Number.isFinite(bytes) ? bytes : 0;  // the service refuses what is under 1 byte
}

// The panel's frame, made once: the minimum size keeps its value from one search to the next.
function frame() {
  render($("dupBody"), html`<div class="dup-head">
      <div class="dup-title"><h3>Duplicate files</h3><p id="dupRoot" class="muted small cut"></p></div>
      <div class="dup-ctl">
        <span class="dup-min">
          <span class="muted small">Smallest file</span>
          <input id="dupMin" type="number" min="0" step="any" value="1" aria-label="Smallest file to compare">
          <select id="dupUnit" aria-label="Unit of the smallest file">
            ${UNITS.map(([u]) => html`<option value="${u}" ${u === "MB" && html`selected`}>${u}</option>`)}
          </select>
        </span>
        <button type="button" id="dupGo" class="btn sm primary">Search</button>
      </div>
    </div>
    <div id="dupMain"></div>`);
}

function intro() {
  render($("dupMain"), html`<p class="muted dup-intro">Vantle compares the files below this folder and lists those
    with identical content, the ones wasting the most space first. Set the smallest file to compare, then press
    Search. A whole drive can take a few minutes.</p>`);
}

// Shows the panel for the analysed folder `root`, its last result kept when it was of that
// folder; the focus goes to Search.
function open(root) {
  const panel = $("dupBody");
  if (!$("dupMain")) frame();
  panel.hidden = false;
  if (!state.busy && root !== state.root) {
    state.root = root;
    state.result = null;
    $("dupRoot").textContent = $("dupRoot").title = root;
    intro();
  }
  panel.scrollIntoView({ block: "start" });
  if (!state.busy) $("dupGo").focus();
}

function busyBlock() {
  render($("dupMain"), html`<div class="empty dup-busy">
    <div class="spinner"><b id="dupB">0 B</b></div>
    <h3>Finding duplicates…</h3>
    <p id="dupP" class="muted phase"></p>
    <p id="dupF" class="muted small"></p>
  </div>`);
}

function tick(snap) {
  if (!$("dupB")) return;
  $("dupB").textContent = fmtB(snap.bytes);
  $("dupF").textContent = count(snap.files, "file") + (snap.phase === "Comparing contents" ? " read" : " found");
  if (snap.phase && snap.phase !== "done") $("dupP").textContent = snap.phase;
}

async function search() {
  if (state.busy) return;
  const used = document.activeElement;
  state.busy = true;
  $("dupGo").disabled = true;
  busyBlock();
  try {
    await api("/api/disk/duplicates", { path: state.root, min: minBytes() });
    const snap = await poll("duplicates", tick);
    if (snap.error) throw new Error(snap.error);
    const held = await api("/api/disk/duplicates");
    state.result = snap.result || {};
    state.system = new Set(held.protected || []);
    state.ticked.clear();
    state.recycled.clear();
    state.shown = Math.min(PAGE, groups().length);
    renderResult();
    // The groups below the window's edge come up, unless the user has scrolled elsewhere.
    const panel = $("dupBody"), main = panel.closest("main").getBoundingClientRect();
    const top = panel.getBoundingClientRect().top;
    if (top > main.top && top < main.bottom && top > main.top + main.height / 3) panel.scrollIntoView({ block: "start" });
  } catch (e) {
    toast(e.message, "err");
    state.result = null;
    render($("dupMain"), html``);
  } finally {
    state.busy = false;
    $("dupGo").disabled = false;
    regainFocus(used, $("dupMain"), $("dupBody"));
  }
}

// The copy suggested to keep: one that may not be recycled, or else the one in the
// shortest path, of those the newest; never one recycled already.
function keeperOf(g) {
  const left = g.files.filter((f) => !state.recycled.has(f.path));
  return left.find((f) => state.system.has(f.path)) || left.reduce((best, f) =>
    f.path.length < best.path.length || (f.path.length === best.path.length && f.mod > best.mod) ? f : best, left[0]);
}

// A group's copies that stay, as ticked now.
const staying = (g) => g.files.filter((f) => !state.recycled.has(f.path) && !state.ticked.has(f.path));

function copyRow(f, gi, keep, last) {
  const system = state.system.has(f.path), gone = state.recycled.has(f.path);
  // The name, then its folder cut at its start: copies differ most near their names.
  const name = html`<span class="cp" title="${f.path}"><span class="cn">${baseName(f.path)}</span>
    <span class="cd muted"><bdi>${dirName(f.path)}</bdi></span></span>`;
  const pick = system
    ? html`<span class="item"><span class="tag admin" title="System file. Vantle won't touch it">System</span>${name}</span>`
    : html`<label class="item" ${last && html`title="One copy stays"`}>
        <input type="checkbox" value="${f.path}" data-g="${gi}" aria-label="Recycle ${f.path}"
          ${state.ticked.has(f.path) && html`checked`} ${(gone || last) && html`disabled`}>
        <span class="chk">${TICK}</span>${name}
      </label>`;
  return html`<div class="copy${gone ? " gone" : ""}">
    ${pick}
    <span class="when muted small">${fmtTime(f.mod)}</span>
    <span class="tags">
      ${keep && html`<span class="tag keep" title="Suggested to keep">Keep</span>`}
      ${gone && html`<span class="tag loc">Recycled</span>`}
    </span>
    <button type="button" class="btn sm ghost" data-show="${f.path}">Show</button>
  </div>`;
}

function groupBlock(g, gi) {
  const keep = keeperOf(g), left = staying(g);
  const last = left.length === 1 && !state.system.has(left[0].path) ? left[0] : null;
  return html`<div class="dgroup" data-g="${gi}">
    <div class="dg-head"><b>${fmtB(g.size)}</b>
      <span class="muted small">each · ${count(g.files.length, "copy", "copies")} · ${fmtB(wasted(g))} wasted</span></div>
    ${g.files.map((f) => copyRow(f, gi, f === keep, f === last))}
  </div>`;
}

// How many copies are ticked, and their bytes.
function selection() {
  let bytes = 0;
  for (const g of groups().slice(0, state.shown)) bytes += g.size * g.files.filter((f) => state.ticked.has(f.path)).length;
  return { n: state.ticked.size, bytes };
}

function renderResult() {
  const r = state.result, all = groups();
  if (!all.length) {
    render($("dupMain"), html`<div class="empty dup-none">
      <h3>No duplicates</h3>
      <p class="muted">${count(r.files || 0, "file")} of the smallest size or more compared${
        !!r.unreadable && html`, ${fmtN(r.unreadable)} couldn't be read`}.</p>
    </div>`);
    return;
  }
  const { n, bytes } = selection();
  const more = Math.min(PAGE, all.length - state.shown);
  render($("dupMain"), html`<div class="dup-sum">
      <p><b class="cyan">${fmtB(r.wasted)}</b> wasted in ${count(all.length, "group")} of identical files${
        " · " + count(r.files, "file")} compared${!!r.unreadable && html` · ${fmtN(r.unreadable)} couldn't be read`}</p>
      <div class="actions">
        <button type="button" class="btn sm ghost" data-dact="select">Select duplicates</button>
        <button type="button" class="btn sm ghost" data-dact="clear" ${!n && html`disabled`}>Clear</button>
        <button type="button" class="btn sm ghost danger" data-dact="recycle" ${!n && html`disabled`}>Recycle selected</button>
      </div>
    </div>
    <p class="muted small dup-note">
      <span id="dupSel">${n ? `${count(n, "copy", "copies")} selected, ${fmtB(bytes)}` : "Nothing selected"}</span> ·
      Keep marks the copy suggested to keep: the one in the shortest path, or of those the newest.</p>
    <div class="dgroups">${all.slice(0, state.shown).map(groupBlock)}</div>
    ${more > 0 && html`<button type="button" class="btn sm ghost dup-more" data-dact="more">Show ${count(more, "more group")}</button>`}`);
}

// What finds the control of the list that has the focus again once the list is made anew.
function focusKey() {
  const el = document.activeElement;
  if (!el || !$("dupMain").contains(el)) return null;
  if (el.matches("input[type=checkbox]")) return `input[value="${CSS.escape(el.value)}"]`;
  if (el.dataset.dact) return `[data-dact="${el.dataset.dact}"]`;
  if (el.dataset.show) return `[data-show="${CSS.escape(el.dataset.show)}"]`;
  return null;
}

// Renders the list again, the focus back on the control that had it, or when that cannot
// take it, on what `then()` gives, or else on the list's first control.
function rerender(then) {
  const key = focusKey();
  renderResult();
  regainFocus(key && $("dupMain").querySelector(key), then && then(), $("dupMain"));
}

function onTick(box) {
  if (box.checked) state.ticked.add(box.value); else state.ticked.delete(box.value);
  rerender();
}

function selectDuplicates() {
  for (const g of groups().slice(0, state.shown)) {
    const keep = keeperOf(g);
    for (const f of g.files) {
      if (f !== keep && !state.system.has(f.path) && !state.recycled.has(f.path)) state.ticked.add(f.path);
    }
  }
  rerender();
}

// The paths in requests of at most BATCH_CHARS.
function batches(paths) {
  const out = [[]];
  let size = 0;
  for (const p of paths) {
    if (size + p.length > BATCH_CHARS && out.at(-1).length) { out.push([]); size = 0; }
    out.at(-1).push(p);
    size += p.length + 4;
  }
  return out;
}

function tellRefused(refused) {
  const byReason = new Map();
  for (const r of refused) byReason.set(r.error, [...(byReason.get(r.error) || []), r.path]);
  for (const [reason, paths] of byReason) {
    toast((paths.length === 1 ? baseName(paths[0]) : count(paths.length, "file")) + ": " + reason, "err");
  }
}

async function recycleSelected() {
  const paths = [...state.ticked];
  const { bytes } = selection();
  const listed = paths.slice(0, 5).join("\n") + (paths.length > 5 ? `\n…and ${fmtN(paths.length - 5)} more` : "");
  const yes = await confirmBox("Move to Recycle Bin?", `${count(paths.length, "copy", "copies")}, ${fmtB(bytes)}:\n${listed}` +
    "\n\nYou can restore them from the Recycle Bin if you change your mind.", "Recycle");
  if (!yes || state.busy) return;
  const recycled = [], refused = [];
  try {
    for (const batch of batches(paths)) {
      const answer = await api("/api/disk/duplicates/recycle", { paths: batch });
      recycled.push(...(answer.recycled || []));
      refused.push(...(answer.refused || []));
    }
  } catch (e) {
    toast(e.message, "err");
  }
  const before = selection().bytes;
  for (const p of recycled) {
    state.recycled.add(p);
    state.ticked.delete(p);
  }
  const freed = before - selection().bytes;
  rerender();
  if (recycled.length) toast(`Moved ${count(recycled.length, "file")} (${fmtB(freed)}) to the Recycle Bin`, "ok");
  tellRefused(refused);
}

async function reveal(path) {
  try { await api("/api/disk/reveal", { path }); } catch (e) { toast(e.message, "err"); }
}

function showMore() {
  const first = state.shown;
  state.shown = Math.min(groups().length, state.shown + PAGE);
  rerender(() => $("dupMain").querySelector(`.dgroup[data-g="${first}"]`));
}

export function wireDuplicates() {
  $("diskBody").addEventListener("click", (e) => {
    const btn = e.target.closest("button[data-dup]");
    if (btn) open(btn.dataset.dup);
  });
  $("dupBody").addEventListener("click", (e) => {
    const t = e.target;
    if (t.closest("#dupGo")) return search();
    const show = t.closest("button[data-show]");
    if (show) return reveal(show.dataset.show);
    const act = t.closest("button[data-dact]");
    if (!act || state.busy) return;
    if (act.dataset.dact === "select") selectDuplicates();
    else if (act.dataset.dact === "clear") { state.ticked.clear(); rerender(); }
    else if (act.dataset.dact === "recycle") recycleSelected();
    else if (act.dataset.dact === "more") showMore();
  });
  // Enter in the smallest size searches, as Search does.
  $("dupBody").addEventListener("keydown", (e) => {
    if (e.key === "Enter" && e.target.matches("#dupMin, #dupUnit")) {
      e.preventDefault();
      search();
    }
  });
  $("dupBody").addEventListener("change", (e) => {
    if (e.target.matches("input[type=checkbox]")) onTick(e.target);
  });
}
