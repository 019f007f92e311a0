// What a clean of one target would delete, opened from a row of the Cleaner's result: its
// files in pages of the service's stored list, shown in a list that holds only the rows in
// view; by size, name or date; folded to the first level of folders; with the keep rules
// added and removed from the rows. The Recycle Bin shows its items as the shell lists them.
import { $, api, count, fmtB, fmtDate, fmtN, fmtTime, regainFocus, toast } from "./core.js";
import { html, render } from "./html.js";

const ROW = 52;              // px: every row is this high, so a row's place is its index times it
const PAGE = 200;            // rows asked for at once (the service takes up to 1000)
const MARGIN = 8;            // rows drawn beyond each edge of the view
const MAX_SPAN = 8_000_000;  // px: no taller box than this; past it a pixel of scroll is several rows
const KEPT_PAGES = 30;       // pages held; the farthest from the view go first
const IN_FLIGHT = 3;         // page requests at once: the rest wait for the view they are wanted in

const SORTS = [
  ["size", "Size", "Largest first", "Smallest first"],
  ["name", "Name", "A to Z", "Z to A"],
  ["date", "Date", "Newest first", "Oldest first"],
];
const CLOSE = html`<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M6 6l12 12M18 6 6 18"/></svg>`;
const CHEVRON = html`<svg class="chev" viewBox="0 0 24 24" aria-hidden="true"><path d="m9 6 6 6-6 6"/></svg>`;

const state = {
  item: null,        // the result's item shown: { id, name }
  bin: false,        // the Recycle Bin, listed by the shell
  sort: "size",
  reverse: false,
  folded: false,     // the first level of folders instead of the files
  target: null,      // GET /api/preview/target (for the Bin: the totals of its first page)
  rules: [],         // the keep rules, for the folders that one keeps whole
  main: null,        // the files, the folders when folded, or the Bin's items
  open: null,        // the folder opened when folded: { at: its index in main, src: its files, name }
  cursor: 0,         // index of the row that keys act on
  gen: 0,            // what is listed; answers for an earlier one are dropped
  inFlight: 0,
  changed: false,    // a rule was added or removed since the preview was opened
  opener: null,      // the result's row that opened it
  onClose: null,
};

// ---------------------------------------------------------------------------------------
// Sources: a list the service gives in pages, of which the pages near the view are held.

function source(url) {
  return { url, total: 0, pages: new Map(), stale: new Map(), loading: new Set(), failed: new Set(), version: 0 };
}

function filesURL(group) {
  const q = new URLSearchParams({ target: state.item.id, sort: state.sort });
  if (state.reverse) q.set("reverse", "1");
  if (group !== undefined) q.set("group", group);
  const base = state.bin ? "/api/preview/bin" : state.folded && group === undefined ? "/api/preview/folders" : "/api/preview/files";
  if (state.bin) q.delete("target");
  return (offset, limit) => `${base}?${q}&offset=${offset}&limit=${limit}`;
}

async function fetchPage(src, page) {
  const r = await api(src.url(page * PAGE, PAGE));
  return { total: Number(r.total) || 0, rows: Array.isArray(r.rows) ? r.rows : [], answer: r };
}

// The row at `j` of `src`: the one loaded, one loaded before the rules changed, or undefined.
function rowOf(src, j) {
  const p = Math.floor(j / PAGE);
  return (src.pages.get(p) || src.stale.get(p))?.[j % PAGE];
}

// The list as shown: the main source, with the opened folder's files after its row.
function length() {
  return state.main.total + (state.open ? state.open.src.total : 0);
}

function entry(i) {
  const o = state.open;
  if (!o || i <= o.at) return { src: state.main, j: i, inner: false };
  if (i <= o.at + o.src.total) return { src: o.src, j: i - o.at - 1, inner: true };
  return { src: state.main, j: i - o.src.total, inner: false };
}

// Asks for the pages of the rows drawn that are not loaded yet, a few at a time; a page
// that is no longer wanted when a turn comes is not asked for. A page that failed is asked
// for again once the rules change or the list is sorted anew.
function pump(wanted) {
  for (const [src, p] of wanted) {
    if (state.inFlight >= IN_FLIGHT) return;
    if (src.pages.has(p) || src.loading.has(p) || src.failed.has(p)) continue;
    const gen = state.gen, version = src.version;
    src.loading.add(p);
    state.inFlight++;
    fetchPage(src, p).then((r) => {
      if (gen !== state.gen || version !== src.version) return;
      src.pages.set(p, r.rows);
      src.stale.delete(p);
      src.total = r.total;
      forget(src, p);
    }, (e) => {
      if (gen !== state.gen || version !== src.version) return;
      src.failed.add(p);
      toast(e.message, "err");
    }).finally(() => {
      src.loading.delete(p);
      state.inFlight--;
      if (gen === state.gen) draw();
    });
  }
}

// Holds no more than KEPT_PAGES pages of a source: those farthest from `near` go.
function forget(src, near) {
  if (src.pages.size <= KEPT_PAGES) return;
  const far = [...src.pages.keys()].sort((a, b) => Math.abs(b - near) - Math.abs(a - near));
  for (const p of far.slice(0, src.pages.size - KEPT_PAGES)) src.pages.delete(p);
}

// ---------------------------------------------------------------------------------------
// The view: which rows the scroll position shows, and where they are drawn.

function geometry() {
  const list = $("pvList");
  const n = length();
  const span = Math.min(n * ROW, MAX_SPAN);
  const view = list.clientHeight;
  const range = Math.max(0, span - view);
  const rowsInView = view / ROW;
  const s = Math.min(list.scrollTop, range);
  const first = range > 0 ? s / range * Math.max(0, n - rowsInView) : 0;
  return { list, n, span, view, range, rowsInView, s, first };
}

// The scroll position that shows row `first` at the top of the view.
function scrollFor(g, first) {
  const rows = Math.max(0, g.n - g.rowsInView);
  return rows > 0 ? Math.max(0, Math.min(first, rows)) / rows * g.range : 0;
}

function bringIntoView(i) {
  const g = geometry();
  let first = g.first;
  if (i < first) first = i;
  else if (i + 1 > first + g.rowsInView) first = i + 1 - g.rowsInView;
  else return;
  g.list.scrollTop = scrollFor(g, first);
}

let drawn = "";  // what the window shows: rows and data, so that a scroll within them draws nothing
let frame = 0;

function schedule() {
  if (!frame) frame = requestAnimationFrame(() => { frame = 0; draw(); });
}

function draw() {
  if (!state.main || $("preview").hidden) return;
  const g = geometry();
  $("pvSpan").style.height = g.span + "px";
  // The rows drawn stay inside the box, so that they add no height to scroll through.
  const start = Math.max(0, Math.floor(g.first) - MARGIN, Math.ceil(g.first - g.s / ROW));
  const end = Math.min(g.n, Math.ceil(g.first + g.rowsInView) + MARGIN, Math.floor(g.first + (g.span - g.s) / ROW));
  const win = $("pvWin");
  win.style.top = g.s + (start - g.first) * ROW + "px";
  const wanted = new Map();
  const rows = [];
  // Per row drawn whether it is loaded (2), shown from before the rules changed (1) or not yet there (0).
  const loaded = [];
  for (let i = start; i < end; i++) {
    const e = entry(i);
    const row = rowOf(e.src, e.j);
    const p = Math.floor(e.j / PAGE);
    const fresh = e.src.pages.has(p);
    if (!fresh) wanted.set(`${e.src === state.main}:${p}`, [e.src, p]);
    rows.push([i, e, row]);
    loaded.push(fresh ? 2 : row ? 1 : 0);
  }
  pump(wanted.values());
  const key = [state.gen, start, end, state.cursor, state.open?.at, state.main.version, state.open?.src.version,
    loaded.join("")].join();
  if (key === drawn) return;
  drawn = key;
  const had = focusWithin(win);
  render(win, g.n ? html`${rows.map(([i, e, row]) => listRow(i, e, row))}`
    : html`<p class="muted none">${emptyText()}</p>`);
  if (had) refocus(had);
}

function emptyText() {
  if (state.bin) return "The Recycle Bin is empty.";
  const t = state.target || {};
  if (t.cookies) return `Only cookies go: ${count(t.cookies, "cookie")} of the sites you do not keep, from the browser's databases.`;
  return "Nothing to delete here.";
}

// ---------------------------------------------------------------------------------------
// Rows

function folderPath(f) {
  return ((state.target && state.target.folders) || [])[f]?.path || "";
}

function join(dir, name) {
  return dir.endsWith("\\") ? dir + name : dir + "\\" + name;
}

const parentOf = (full) => full.slice(0, Math.max(0, full.lastIndexOf("\\")));
const sameRule = (a, b) => a.target === b.target && (a.path || "").toLowerCase() === (b.path || "").toLowerCase()
  && (a.site || "") === (b.site || "");

// The rule that keeps `path` itself, whole: for a folder kept from its row.
function ruleFor(path) {
  const p = path.toLowerCase();
  return state.rules.find((r) => r.path && r.path.toLowerCase() === p && (r.target === state.item.id || r.target === "*"));
}

function ruleText(rule, full) {
  if (!rule) return "Kept";
  const every = rule.target === "*" ? " (for every item)" : "";
  return rule.path && rule.path.toLowerCase() === full.toLowerCase() ? "Kept" + every : `Kept by ${rule.path}${every}`;
}

function actButton(act, label, text, tip, tab) {
  return html`<button type="button" class="btn sm ghost" data-act="${act}" aria-label="${label}" title="${tip}"
    tabindex="${tab}">${text}</button>`;
}

function listRow(i, e, row) {
  const cur = i === state.cursor;
  const tab = cur ? 0 : -1;
  if (!row) {
    return html`<div class="pv-row wait" data-i="${i}" tabindex="${tab}" role="listitem" aria-label="Loading">
      <span class="muted">…</span></div>`;
  }
  if (state.bin) return binRow(i, row, tab);
  if (state.folded && !e.inner) return groupRow(i, row, tab);
  return fileRow(i, row, tab, e.inner);
}

function binRow(i, r, tab) {
  return html`<div class="pv-row bin" data-i="${i}" tabindex="${tab}" role="listitem">
    <div class="pv-n">
      <span class="cut nm" title="${r.name}">${r.name}</span>
      <span class="muted small cut" title="${r.from}"><span class="pv-d2">${fmtDate(r.deleted)} · </span>${r.from}</span>
    </div>
    <span class="pv-sz">${fmtB(r.size)}</span>
    <span class="pv-d muted small" title="Deleted ${fmtTime(r.deleted)}">${fmtDate(r.deleted)}</span>
  </div>`;
}

// A file of an opened folder shows its path below that folder.
function fileRow(i, r, tab, inner) {
  const folder = folderPath(r.folder);
  const under = inner && state.open.name ? state.open.name + "\\" : "";
  const path = under && (r.path || "").toLowerCase().startsWith(under.toLowerCase()) ? r.path.slice(under.length) : r.path;
  const parent = parentOf(r.full || "");
  const many = ((state.target && state.target.folders) || []).length > 1;
  const where = r.kept ? ruleText(r.keptBy, r.full || "") : many && !inner ? folder : "";
  const acts = r.kept
    ? !!r.keptBy && actButton("unkeep", "Stop keeping this file", "Unkeep", "Remove the rule: " + (r.keptBy.path || ""), tab)
    : html`${actButton("keep-file", "Keep this file", "Keep file", "Keep " + r.full, tab)}
      ${parent.toLowerCase() !== folder.toLowerCase() && !!parent
        && actButton("keep-folder", "Keep this folder", "Keep folder", "Keep " + parent, tab)}`;
  return html`<div class="pv-row file${r.kept ? " kept" : ""}${inner ? " in" : ""}" data-i="${i}" tabindex="${tab}"
    role="listitem">
    <div class="pv-n">
      <span class="cut nm" title="${r.full}">${path}</span>
      <span class="muted small cut" title="${where}"><span class="pv-d2">${fmtDate(r.mod)}${!!where && " · "}</span>${where}</span>
    </div>
    <span class="pv-sz">${fmtB(r.size)}</span>
    <span class="pv-d muted small" title="Modified ${fmtTime(r.mod)}">${fmtDate(r.mod)}</span>
    <span class="pv-act">${acts}</span>
  </div>`;
}

function groupFull(g) {
  return g.name ? join(folderPath(g.folder), g.name) : folderPath(g.folder);
}

function groupRow(i, g, tab) {
  const full = groupFull(g);
  const open = state.open && state.open.at === i;
  const rule = g.name ? ruleFor(full) : null;
  const kept = !g.files && g.keptFiles > 0;
  const folder = folderPath(g.folder);
  const name = g.name || "Files in " + folder.slice(folder.lastIndexOf("\\") + 1);
  let detail = count(g.files, "file");
  if (g.keptFiles) detail += ` · ${fmtN(g.keptFiles)} kept (${fmtB(g.keptBytes)})`;
  if (!g.name || ((state.target && state.target.folders) || []).length > 1) detail += " · " + folder;
  const acts = rule
    ? actButton("unkeep", "Stop keeping this folder", "Unkeep", "Remove the rule: " + rule.path, tab)
    : !!g.name && !kept && actButton("keep-folder", "Keep this folder", "Keep folder", "Keep " + full, tab);
  return html`<div class="pv-row group${kept ? " kept" : ""}${open ? " open" : ""}" data-i="${i}" tabindex="${tab}"
    role="listitem" aria-expanded="${open ? "true" : "false"}">
    <div class="pv-n">
      <span class="cut nm" title="${g.name ? full : `${name}: ${full}`}">${CHEVRON}${name}</span>
      <span class="muted small cut" title="${detail}"><span class="pv-d2">${fmtDate(g.mod)} · </span>${detail}</span>
    </div>
    <span class="pv-sz">${fmtB(kept ? g.keptBytes : g.bytes)}</span>
    <span class="pv-d muted small" title="Newest file modified ${fmtTime(g.mod)}">${fmtDate(g.mod)}</span>
    <span class="pv-act">${acts}</span>
  </div>`;
}

// ---------------------------------------------------------------------------------------
// Focus within the list: the rows are drawn again as the view moves, so the row (or its
// button) that had the focus is found again by its index.

function focusWithin(win) {
  const a = document.activeElement;
  if (!a || !win.contains(a)) return a === $("pvList") ? { list: true } : null;
  const row = a.closest(".pv-row");
  return row ? { i: Number(row.dataset.i), act: a.dataset.act } : { list: true };
}

function refocus({ i, act, list }) {
  const row = list ? null : $("pvWin").querySelector(`.pv-row[data-i="${i}"]`);
  // An action gone with its rule (Keep, once kept) hands the focus to the one in its place.
  const el = row && (act ? row.querySelector(`[data-act="${act}"]`) || row.querySelector("[data-act]") || row : row);
  (el || $("pvList")).focus({ preventScroll: true });
}

function moveTo(i, focus = true) {
  const n = length();
  if (!n) return;
  state.cursor = Math.max(0, Math.min(n - 1, i));
  bringIntoView(state.cursor);
  draw();
  if (focus) refocus({ i: state.cursor });
}

// ---------------------------------------------------------------------------------------
// The parts above the list

function renderHead() {
  const t = state.target || {};
  const name = state.item.name;
  let sum;
  if (state.bin) {
    sum = `${count(t.files, "item")} · ${fmtB(t.bytes)}. The Recycle Bin is emptied whole; nothing in it can be kept.`;
  } else {
    sum = `${count(t.files, "file")} · ${fmtB(t.bytes)} to delete`;
    if (t.keptFiles) sum += ` · ${count(t.keptFiles, "file")} kept (${fmtB(t.keptBytes)})`;
    if (t.cookies) sum += ` · ${count(t.cookies, "cookie")} (${fmtB(t.cookieBytes)}) to remove from the databases`;
  }
  const folders = (t.folders || []).map((f) => f.path);
  const where = folders.length === 1 ? "In " + folders[0] : folders.length > 1 ? `In ${folders.length} folders` : "";
  render($("pvHead"), html`<div class="pv-t">
      <h3 id="pvTitle" class="cut" title="${name}">${name}</h3>
      <p id="pvSum" class="muted small">${sum}</p>
      ${!!where && html`<p class="muted small cut" title="${folders.length === 1 ? where : folders.join("\n")}">${where}</p>`}
    </div>
    <button id="pvClose" type="button" class="iconbtn" title="Close" aria-label="Close">${CLOSE}</button>`);
}

function renderBar() {
  const [, , ahead, back] = SORTS.find(([k]) => k === state.sort);
  render($("pvBar"), html`<span class="k">Sort</span>
    <span class="seg" role="group" aria-label="Sort">
      ${SORTS.map(([key, label, a, b]) => html`<button type="button" data-sort="${key}"
        aria-pressed="${key === state.sort ? "true" : "false"}"
        title="${key === state.sort ? `${state.reverse ? a : b} instead` : a}">${label}</button>`)}
    </span>
    <span id="pvOrder" class="muted small">${state.reverse ? back : ahead}</span>
    ${!state.bin && html`<button type="button" id="pvFold" class="btn sm ghost" aria-pressed="${state.folded ? "true" : "false"}"
      title="${state.folded ? "List every file" : "Fold the files into their folders"}">${state.folded ? "Show files" : "Group by folder"}</button>`}`);
}

// ---------------------------------------------------------------------------------------
// Loading

// Lists what the settings ask for from the top: a new sort, folding or opening.
async function relist() {
  state.gen++;
  state.main = source(filesURL());
  state.open = null;
  state.cursor = 0;
  drawn = "";
  const gen = state.gen;
  const first = await fetchPage(state.main, 0);
  if (gen !== state.gen) return;
  state.main.pages.set(0, first.rows);
  state.main.total = first.total;
  if (state.bin) { state.target = { files: first.answer.files, bytes: first.answer.bytes }; renderHead(); }
  $("pvList").scrollTop = 0;
  draw();
}

// After a rule is added or removed: the totals, the rules, and the rows in view again; the
// rows loaded so far show until theirs come.
async function refresh(rules) {
  state.changed = true;
  state.rules = rules;
  for (const src of [state.main, state.open?.src]) {
    if (!src) continue;
    src.version++;
    for (const [p, rows] of src.pages) src.stale.set(p, rows);
    src.pages.clear();
    src.failed.clear();
  }
  drawn = "";
  draw();
  state.target = await api("/api/preview/target?target=" + encodeURIComponent(state.item.id));
  renderHead();
}

async function toggleGroup(i) {
  const o = state.open;
  if (o && o.at === i) {
    state.open = null;
  } else {
    const e = entry(i);
    const g = rowOf(e.src, e.j);
    if (!g || e.inner) return;
    const src = source(filesURL(g.group));
    const gen = state.gen;
    const first = await fetchPage(src, 0);
    if (gen !== state.gen) return;
    src.pages.set(0, first.rows);
    src.total = first.total;
    // The group's row stays where it is on the screen when one above it closes.
    const at = o && o.at < i ? i - o.src.total : i;
    state.open = { at, src, name: g.name };
    state.cursor = at;
  }
  drawn = "";
  bringIntoView(state.cursor);
  draw();
  refocus({ i: state.cursor });
}

async function keep(body) {
  let r;
  try {
    r = await api(body.rule ? "/api/keep/remove" : "/api/keep", body);
  } catch (e) {
    toast(e.message, "err");
    return;
  }
  await refresh(r.rules || []).catch((e) => toast(e.message, "err"));
}

function act(btn) {
  const i = Number(btn.closest(".pv-row").dataset.i);
  const e = entry(i);
  const row = rowOf(e.src, e.j);
  if (!row) return;
  state.cursor = i;
  const target = state.item.id;
  const grp = state.folded && !e.inner;
  const full = grp ? groupFull(row) : row.full;
  if (btn.dataset.act === "keep-file") keep({ target, path: full });
  else if (btn.dataset.act === "keep-folder") keep({ target, path: grp ? full : parentOf(full) });
  else keep({ rule: grp ? ruleFor(full) : row.keptBy });
}

// ---------------------------------------------------------------------------------------
// Opening and closing

const outside = () => [...document.body.children].filter((el) => el.matches("aside, main"));

// Shows what a clean of the result's item `item` ({id, name}) would delete. `onClose(changed)`
// runs when it is closed, told whether a rule was added or removed meanwhile.
export async function openPreview(item, opener, onClose) {
  const bin = item.id === "recycle";
  const [target, keepRules] = bin ? [null, { rules: [] }]
    : await Promise.all([api("/api/preview/target?target=" + encodeURIComponent(item.id)), api("/api/keep")]);
  Object.assign(state, { item, bin, target, rules: keepRules.rules || [], sort: "size", reverse: false, folded: false,
    changed: false, opener, onClose });
  renderHead();
  renderBar();
  await relist();
  const box = $("preview");
  box.hidden = false;
  for (const el of outside()) el.inert = true;
  drawn = "";
  draw();
  moveTo(0);
  if (!length()) $("pvClose").focus();
}

export function closePreview() {
  const box = $("preview");
  if (box.hidden) return;
  box.hidden = true;
  state.gen++;
  // With the service gone the page stays out of use.
  if (!document.body.classList.contains("gone")) for (const el of outside()) el.inert = false;
  render($("pvWin"), html``);
  const { opener, onClose, changed } = state;
  state.main = state.open = null;
  if (onClose) onClose(changed);
  if (opener && opener.isConnected) opener.focus(); else regainFocus($("resultPanel"));
}

function onKey(e) {
  if ($("preview").hidden || !$("modal").hidden) return;
  if (e.key === "Escape") {
    e.preventDefault();
    closePreview();
    return;
  }
  const row = e.target.closest?.(".pv-row");
  const inList = e.target === $("pvList") || !!row;
  if (!inList) return;
  const g = geometry();
  const page = Math.max(1, Math.floor(g.rowsInView) - 1);
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
  if (e.key in moves) moveTo(state.cursor + moves[e.key]);
  else if (e.key === "Home") moveTo(0);
  else if (e.key === "End") moveTo(length() - 1);
  else if ((e.key === "Enter" || e.key === " ") && row && e.target === row) {
    if (row.classList.contains("group")) toggleGroup(Number(row.dataset.i)).catch((err) => toast(err.message, "err"));
  } else return;
  e.preventDefault();
}

function onClick(e) {
  if (e.target.closest("#pvClose")) { closePreview(); return; }
  const sort = e.target.closest("button[data-sort]");
  if (sort) {
    if (sort.dataset.sort === state.sort) state.reverse = !state.reverse;
    else { state.sort = sort.dataset.sort; state.reverse = false; }
    renderBar();
    $("pvBar").querySelector(`[data-sort="${state.sort}"]`).focus();
    relist().catch((err) => toast(err.message, "err"));
    return;
  }
  if (e.target.closest("#pvFold")) {
    state.folded = !state.folded;
    renderBar();
    $("pvFold").focus();
    relist().catch((err) => toast(err.message, "err"));
    return;
  }
  const btn = e.target.closest("button[data-act]");
  if (btn) { act(btn); return; }
  const row = e.target.closest(".pv-row");
  if (!row) return;
  state.cursor = Number(row.dataset.i);
  if (row.classList.contains("group")) toggleGroup(state.cursor).catch((err) => toast(err.message, "err"));
  else { drawn = ""; draw(); refocus({ i: state.cursor }); }
}

export function wire() {
  const box = $("preview");
  render(box, html`<div class="pv-box card" role="dialog" aria-modal="true" aria-labelledby="pvTitle" aria-describedby="pvSum">
    <div id="pvHead" class="pv-head"></div>
    <div id="pvBar" class="pv-bar"></div>
    <div id="pvList" class="pv-list" tabindex="-1" role="list" aria-label="What a clean would delete">
      <div id="pvSpan" class="pv-span"><div id="pvWin" class="pv-win"></div></div>
    </div>
  </div>`);
  box.addEventListener("click", onClick);
  document.addEventListener("keydown", onKey);
  $("pvList").addEventListener("scroll", schedule, { passive: true });
  addEventListener("resize", schedule);
  // Leaving the view (the browser's Back) closes it.
  addEventListener("hashchange", closePreview);
}
