// Vantle's interface: the client core (API calls, job polling, formatting, toasts, the
// confirmation box, routing, heartbeat) and the five views. Every value shown comes from
// the local API; nothing is stored in the page between loads.
"use strict";

const $ = (id) => document.getElementById(id);
const TOKEN = new URLSearchParams(location.search).get("t") || "";
let INFO = null;
const loaders = {};
const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------------------------------
// Client core

async function api(path, body) {
  const init = { headers: { "X-Token": TOKEN } };
  if (body !== undefined) {
    init.method = "POST";
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  let data;
  try { data = await res.json(); } catch { data = {}; }
  if (!res.ok) throw new Error((data && data.error) || res.statusText || "HTTP " + res.status);
  return data;
}

async function poll(name, tick) {
  for (;;) {
    const snap = await api("/api/job/" + name);
    if (tick) tick(snap);
    if (!snap.running) return snap;
    await sleep(180);
  }
}

function fmtB(b) {
  let v = Number(b);
  if (!Number.isFinite(v)) v = 0;
  const units = ["B", "KB", "MB", "GB", "TB"];
  let u = 0;
  while (v >= 1024 && u < units.length - 1) { v /= 1024; u++; }
  if (u === 0) return Math.floor(v) + " B";
  return v.toFixed(v >= 100 ? 0 : v >= 10 ? 1 : 2) + " " + units[u];
}

function fmtN(n) {
  return (Number(n) || 0).toLocaleString();
}

function ago(ms) {
  if (!ms) return "never";
  const s = (Date.now() - ms) / 1000;
  if (s < 60) return "just now";
  if (s < 3600) return Math.floor(s / 60) + " min ago";
  if (s < 86400) return Math.floor(s / 3600) + " h ago";
  return Math.floor(s / 86400) + " d ago";
}

function uptime(sec) {
  const d = Math.floor(sec / 86400), h = Math.floor(sec % 86400 / 3600), m = Math.floor(sec % 3600 / 60);
  if (d) return d + "d " + h + "h";
  if (h) return h + "h " + m + "m";
  return m + "m";
}

const ESC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
function esc(s) {
  return s == null ? "" : String(s).replace(/[&<>"']/g, (c) => ESC[c]);
}

// The last target each element was counted to, so a new count starts from there.
const countTargets = new WeakMap();
function countUp(el, to, fmt = fmtB, ms = 900) {
  const from = countTargets.get(el) || 0;
  countTargets.set(el, to);
  if (reducedMotion.matches) { el.textContent = fmt(to); return; }
  const start = performance.now();
  const frame = (now) => {
    const k = Math.min(1, Math.max(0, (now - start) / ms));
    el.textContent = fmt(k < 1 ? from + (to - from) * (1 - (1 - k) ** 3) : to);
    if (k < 1) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

function toast(msg, kind = "") {
  const el = document.createElement("div");
  el.className = kind ? "toast " + kind : "toast";
  el.setAttribute("role", kind === "err" ? "alert" : "status");
  el.textContent = msg;
  $("toasts").append(el);
  setTimeout(() => {
    el.style.opacity = "0";
    setTimeout(() => el.remove(), 400);
  }, 4200);
}

function confirmBox(title, text, yes = "Continue") {
  const modal = $("modal"), yesBtn = $("mYes"), noBtn = $("mNo");
  if (!modal.hidden) noBtn.click();
  $("mTitle").textContent = title;
  $("mText").textContent = text;
  yesBtn.textContent = yes;
  const back = document.activeElement;
  modal.hidden = false;
  noBtn.focus();
  return new Promise((resolve) => {
    const answer = (value) => {
      modal.hidden = true;
      yesBtn.onclick = noBtn.onclick = null;
      if (back && back.isConnected) back.focus();
      resolve(value);
    };
    yesBtn.onclick = () => answer(true);
    noBtn.onclick = () => answer(false);
  });
}

function route() {
  const view = location.hash.slice(1) || "home";
  for (const s of document.querySelectorAll("section")) s.classList.toggle("on", s.dataset.page === view);
  for (const a of document.querySelectorAll("nav a")) {
    const on = a.dataset.nav === view;
    a.classList.toggle("on", on);
    if (on) a.setAttribute("aria-current", "page"); else a.removeAttribute("aria-current");
  }
  const load = loaders[view];
  if (load) load();
}

// A loader shows its own failure.
function loader(fn) {
  return () => fn().catch((e) => toast(e.message, "err"));
}

// Enter and Space press elements that act as buttons without being ones; Enter also
// flips a checkbox (cleaner rows, switches), as Space does by itself.
function keyPress(e) {
  const t = e.target;
  if (((e.key === "Enter" || e.key === " ") && t.matches(".kb")) ||
      (e.key === "Enter" && t.matches("input[type=checkbox]"))) {
    e.preventDefault();
    t.click();
  }
}

function setMeter(el, pct, warn) {
  el.style.width = pct + "%";
  if (warn !== undefined) el.classList.toggle("warn", warn);
}

// ---------------------------------------------------------------------------------------
// Dashboard and settings

function greeting(hour) {
  return hour < 12 ? "Good morning" : hour < 18 ? "Good afternoon" : "Good evening";
}

function systemDrive(drives) {
  return drives.find((d) => /^c:/i.test(d.root || "")) || drives[0];
}

async function loadInfo() {
  const info = await api("/api/info");
  INFO = info;
  const sys = info.system || {}, st = info.state || {};
  $("ver").textContent = $("aboutVer").textContent = "v" + info.version;
  const pill = $("adminPill");
  pill.textContent = info.admin ? "● Admin mode" : "Standard mode";
  pill.classList.toggle("admin", !!info.admin);
  $("hello").textContent = greeting(new Date().getHours()) + (sys.user ? ", " + sys.user : "");
  $("sysline").textContent = [sys.os, sys.computer].filter(Boolean).join(" · ");

  countUp($("hsFreed"), st.totalFreed || 0);
  $("hsCleans").textContent = fmtN(st.cleans);
  $("hsLast").textContent = ago(st.lastScan);
  if (st.lastJunk > 0) {
    $("heroTitle").innerHTML = '<span class="cyan">' + esc(fmtB(st.lastJunk)) + "</span> of junk waiting";
    $("heroSub").textContent = "Found in your last scan. Hit scan to refresh, then clean it out.";
  } else if (st.lastClean) {
    $("heroTitle").textContent = "Looking clean";
    $("heroSub").textContent = "Last cleaned " + ago(st.lastClean) + ". Scan again any time.";
  }

  const drive = systemDrive(info.drives || []);
  if (drive) {
    const used = drive.total ? (drive.total - drive.free) / drive.total * 100 : 0;
    $("stDiskName").textContent = drive.label || drive.root;
    setMeter($("stDiskBar"), used, used > 90);
    $("stDisk").textContent = fmtB(drive.free) + " free of " + fmtB(drive.total);
  }
  if (sys.memTotal) {
    $("stMemPct").textContent = sys.memLoad + "%";
    setMeter($("stMemBar"), sys.memLoad);
    $("stMem").textContent = fmtB(sys.memTotal - sys.memFree) + " used of " + fmtB(sys.memTotal);
  }
  $("stUp").textContent = uptime(sys.uptimeSec || 0);
  $("stBoot").textContent = fmtN((info.startup || {}).enabled) + " on";
  $("stCpu").textContent = (sys.cpu || "Unknown CPU") + (sys.cores ? " · " + sys.cores + " threads" : "");

  $("permText").textContent = info.admin
    ? "Vantle is running as administrator, so it can clean system folders and manage every startup app."
    : "Running as a standard user. Restart as administrator to clean Windows temp, update leftovers and system crash dumps, and to manage startup apps for all users.";
  $("elevBtn").hidden = !!info.admin;
  $("optOld").checked = !!st.oldTempOnly;
  countUp($("setFreed"), st.totalFreed || 0);
  $("setCleans").textContent = fmtN(st.cleans);
}
loaders.home = loaders.settings = loader(loadInfo);

async function saveOldTemp() {
  try {
    await api("/api/settings", { oldTempOnly: $("optOld").checked });
    toast("Saved", "ok");
  } catch (e) {
    toast(e.message, "err");
  }
}

async function resetStats() {
  const yes = await confirmBox("Reset stats?", "This sets your all-time cleaned counter back to zero.", "Reset");
  if (!yes) return;
  try {
    await api("/api/stats/reset", {});
  } catch (e) {
    toast(e.message, "err");
    return;
  }
  await loaders.settings();
  toast("Stats reset");
}

async function elevate() {
  try {
    await api("/api/admin/restart", {});
    toast("Restarting as administrator…");
  } catch (e) {
    toast(e.message, "err");
  }
}

// ---------------------------------------------------------------------------------------
// Cleaner

const GROUPS = [["windows", "Windows"], ["browsers", "Browsers"], ["apps", "Apps & games"]];
const BRUSH = '<path d="m20.5 3.5-7.8 7.8"/><path d="M12.7 11.3c1.3 1.3 1.3 3.3 0 4.6l-1 1c-2 2-4.8 3-7.9 3.1.1-3.1 1.1-5.9 3.1-7.9l1-1c1.3-1.3 3.3-1.3 4.6 0z"/><path d="m7.2 15.6 1.6 1.6"/>';
const TICK = '<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.4 6.3 4.9 8.7 9.6 3.4"/></svg>';
let TARGETS = [];
let lastScan = null;
let busy = false;

function targetRow(t) {
  const admin = t.admin && !(INFO && INFO.admin) ? '<span class="tag admin">Admin</span>' : "";
  const warn = t.warn ? '<span class="tag warn" title="' + esc(t.warn) + '">Careful</span>' : "";
  return '<label class="item" title="' + esc(t.warn || t.desc) + '">' +
    '<input type="checkbox" value="' + esc(t.id) + '" data-grp="' + esc(t.group) + '"' + (t.selected ? " checked" : "") + ">" +
    '<span class="chk">' + TICK + "</span>" +
    '<span class="t"><span class="nm"><b>' + esc(t.name) + "</b>" + admin + warn + "</span>" +
    '<span class="d muted small">' + esc(t.desc) + "</span></span></label>";
}

async function loadTargets() {
  if (busy) return;
  const list = await api("/api/targets");
  if (busy) return;
  TARGETS = Array.isArray(list) ? list : [];
  let html = "";
  for (const [key, label] of GROUPS) {
    const group = TARGETS.filter((t) => t.group === key);
    if (!group.length) continue;
    html += '<div class="grp"><span>' + label + '</span><button type="button" data-grp="' + key + '">Toggle all</button></div>';
    html += group.map(targetRow).join("");
  }
  $("targetList").innerHTML = html;
  if (!lastScan) idlePanel();
}
loaders.clean = loader(loadTargets);

function selectedIds() {
  return [...$("targetList").querySelectorAll("input:checked")].map((i) => i.value);
}

function toggleGroup(key) {
  const boxes = [...$("targetList").querySelectorAll("input")].filter((i) => i.dataset.grp === key);
  const all = boxes.every((b) => b.checked);
  for (const b of boxes) b.checked = !all;
}

function idlePanel() {
  $("resultPanel").innerHTML = '<div class="empty">' +
    '<svg viewBox="0 0 24 24" aria-hidden="true"><defs><linearGradient id="ogc" x1="0" y1="0" x2="1" y2="1">' +
    '<stop offset="0" stop-color="#22e5ff"/><stop offset="1" stop-color="#ff2bd6"/></linearGradient></defs>' + BRUSH + "</svg>" +
    "<h3>Nothing scanned yet</h3>" +
    '<p class="muted">Tick the things you want gone on the left, then hit <b>Scan</b>.<br>Nothing is deleted until you press Clean.</p></div>';
}

function busyPanel(verb) {
  $("resultPanel").innerHTML = '<div class="empty">' +
    '<div class="spinner"><b id="liveB">0 B</b></div><h3>' + verb + "…</h3>" +
    '<p id="livePhase" class="muted phase">Starting</p><p id="liveF" class="muted small"></p></div>';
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
  return '<div class="row"><div><b>' + esc(it.name) + '</b><span class="muted small">' + detail + "</span></div>" +
    '<div class="bar"><i style="width:' + (it.bytes || 0) / max * 100 + '%"></i></div>' +
    '<div class="sz">' + fmtB(it.bytes) + "</div></div>";
}

function showResult(r, clean) {
  const items = r.items || [];
  const max = Math.max(1, ...items.map((i) => i.bytes || 0));
  const lines = ["<div>" + fmtN(r.files) + " files</div>"];
  if (r.skipped) lines.push("<div>" + fmtN(r.skipped) + " were in use and skipped</div>");
  lines.push(clean ? "<div>Nice and tidy ✨</div>" : "<div>Press <b>Clean</b> to remove it</div>");
  $("resultPanel").innerHTML = '<div class="total"><div><span class="k">' + (clean ? "Freed up" : "Junk found") + "</span>" +
    '<div id="bigNum" class="num ' + (clean ? "lime" : "cyan") + '">0 B</div></div>' +
    '<div class="tr muted">' + lines.join("") + "</div></div>" +
    (items.length ? '<div class="rows">' + items.map((it) => resultRow(it, max)).join("") + "</div>"
      : '<p class="muted none">Nothing to clean here. Your PC is spotless.</p>');
  countUp($("bigNum"), r.bytes || 0, fmtB, 1100);
}

function setBusy(on) {
  busy = on;
  $("scanBtn").disabled = on;
  $("cleanBtn").disabled = on || !lastScan || !lastScan.bytes;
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
  if (busy) return;
  if (!TARGETS.length) {
    try { await loadTargets(); } catch (e) { toast(e.message, "err"); return; }
    if (busy) return;
  }
  const ids = selectedIds();
  if (!ids.length) { toast("Pick at least one thing to scan.", "err"); return; }
  const r = await runJob("scan", ids, "Scanning");
  if (r) {
    lastScan = r;
    showResult(r, false);
  }
  setBusy(false);
}

async function doClean() {
  if (busy) return;
  const ids = selectedIds();
  if (!ids.length) { toast("Pick at least one thing to clean.", "err"); return; }
  const picked = new Set(ids);
  const warnings = TARGETS.filter((t) => picked.has(t.id) && t.warn).map((t) => "• " + t.warn);
  if (warnings.length && !(await confirmBox("Heads up", warnings.join("\n"), "Clean anyway"))) return;
  if (busy) return;
  const r = await runJob("clean", ids, "Cleaning");
  if (r) {
    lastScan = null;
    showResult(r, true);
    toast("Freed " + fmtB(r.bytes), "ok");
  }
  setBusy(false);
}

// ---------------------------------------------------------------------------------------
// Startup apps

const FOLDER = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2.5h7.5A2.5 2.5 0 0 1 21 10v7.5a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 17.5z"/></svg>';
let SU = [];
let SU_ADMIN = false;

function badge(name) {
  let hue = 0;
  for (const ch of name || "") hue = (hue * 31 + ch.charCodeAt(0)) % 360;
  const m = /[A-Za-z0-9]/.exec(name || "");
  return '<span class="ico" aria-hidden="true" style="background:linear-gradient(135deg,hsl(' + hue + ",90%,55%),hsl(" +
    (hue + 60) % 360 + ',90%,45%))">' + (m ? m[0].toUpperCase() : "?") + "</span>";
}

function startupRow(it) {
  const locked = it.needsAdmin && !SU_ADMIN;
  return '<div class="su' + (it.enabled ? "" : " off") + '" data-id="' + esc(it.id) + '">' + badge(it.name) +
    '<div class="su-t"><div class="nm"><b>' + esc(it.name) + '</b><span class="tag loc">' + esc(it.location) + "</span>" +
    (it.missing ? '<span class="tag miss" title="The program file wasn&#39;t found">Missing</span>' : "") +
    (locked ? '<span class="tag admin">Admin</span>' : "") + "</div>" +
    '<div class="cmd muted" title="' + esc(it.command) + '">' + esc(it.command) + "</div></div>" +
    '<button type="button" class="iconbtn" title="Show in Explorer" aria-label="Show in Explorer"' + (it.missing ? " disabled" : "") + ">" + FOLDER + "</button>" +
    '<input type="checkbox" class="switch" aria-label="Start ' + esc(it.name) + ' with Windows"' + (it.enabled ? " checked" : "") +
    (locked ? ' disabled title="Restart as administrator to change this one"' : "") + "></div>";
}

function renderStartup() {
  const enabled = SU.filter((i) => i.enabled).length;
  $("suSummary").innerHTML = '<b class="cyan">' + enabled + "</b> of " + SU.length + " apps launch when Windows starts. Fewer = faster boot.";
  const q = $("suSearch").value.toLowerCase();
  const shown = SU.filter((i) => !q || ((i.name || "") + (i.command || "")).toLowerCase().includes(q))
    .sort((a, b) => (b.enabled ? 1 : 0) - (a.enabled ? 1 : 0) || (a.name || "").localeCompare(b.name || ""));
  $("suList").innerHTML = shown.length ? shown.map(startupRow).join("") : '<p class="muted none">No startup apps found.</p>';
}

async function loadStartup() {
  const r = await api("/api/startup");
  SU = r.items || [];
  SU_ADMIN = !!r.admin;
  renderStartup();
}
loaders.startup = loader(loadStartup);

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
  const it = SU.find((i) => i.id === id);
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

// ---------------------------------------------------------------------------------------
// Disk analyser

const TYPE_COLORS = {
  "Videos": "#22e5ff", "Game data": "#ff2bd6", "Images": "#7dff6a", "Installers": "#ffc23d",
  "Archives": "#a66bff", "Music": "#ff7a45", "Documents": "#4d8dff", "Code & apps": "#3de0b0",
  "Disk images": "#ff4d6d", "Other": "#5b6185",
};
const typeColor = (type) => TYPE_COLORS[type] || "#5b6185";
let DRIVES = [];
let diskStack = [];
let diskRoot = "";
let diskBusy = false;
let diskResult = null;  // the analysis shown, for Export

function driveCard(d) {
  const used = d.total ? (d.total - d.free) / d.total * 100 : 0;
  return '<div class="card drive kb' + (d.root === diskStack[0] ? " on" : "") + '" tabindex="0" role="button" data-root="' + esc(d.root) + '">' +
    '<div class="dh"><b>' + esc(d.label || d.root) + '</b><span class="muted small">' + (d.removable ? "Removable" : esc(d.root)) + "</span></div>" +
    '<div class="meter"><i' + (used > 90 ? ' class="warn"' : "") + ' data-w="' + used + '"></i></div>' +
    '<p class="muted small">' + fmtB(d.free) + " free of " + fmtB(d.total) + "</p></div>";
}

async function loadDrives() {
  const list = await api("/api/disk/drives");
  DRIVES = Array.isArray(list) ? list : [];
  $("drives").innerHTML = DRIVES.map(driveCard).join("");
  // Set after the first layout, so the fills grow like the dashboard's.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    for (const i of $("drives").querySelectorAll(".meter > i")) setMeter(i, i.dataset.w);
  }));
  if (!diskRoot && !diskBusy && !diskStack.length) {
    $("diskBody").innerHTML = '<div class="card empty" style="min-height:260px"><h3>Pick a drive</h3>' +
      '<p class="muted">Vantle will map every folder and find your biggest files. Scanning a whole drive can take a minute.</p></div>';
  }
}
loaders.disk = loader(loadDrives);

function pickDrive(card) {
  if (diskBusy) return;
  diskStack = [card.dataset.root];
  for (const c of $("drives").querySelectorAll(".drive")) c.classList.toggle("on", c === card);
  analyse(card.dataset.root);
}

function diskTick(snap) {
  if (!$("dB")) return;
  $("dB").textContent = fmtB(snap.bytes);
  $("dF").textContent = fmtN(snap.files) + " files";
  if (snap.phase !== "done") $("dP").textContent = snap.phase;
}

async function analyse(path) {
  if (diskBusy) return;
  diskBusy = true;
  $("diskBody").innerHTML = '<div class="card empty" style="min-height:300px"><div class="spinner"><b id="dB">0 B</b></div>' +
    '<h3>Mapping your disk…</h3><p id="dP" class="muted phase"></p><p id="dF" class="muted small"></p></div>';
  try {
    await api("/api/disk/scan", { path });
    const snap = await poll("disk", diskTick);
    if (snap.error) throw new Error(snap.error);
    diskRoot = path;
    renderDisk(snap.result || {});
  } catch (e) {
    toast(e.message, "err");
    $("diskBody").innerHTML = "";
  } finally {
    diskBusy = false;
  }
}

function crumbs(r) {
  const last = diskStack.length - 1;
  const parts = diskStack.map((p, i) => {
    const name = i === 0 ? p : p.slice(Math.max(p.lastIndexOf("\\"), p.lastIndexOf("/")) + 1);
    return i < last ? '<a class="kb" tabindex="0" role="link" data-i="' + i + '">' + esc(name) + '</a><span class="sep">›</span>'
      : '<span class="cur">' + esc(name) + "</span>";
  });
  let stats = fmtN(r.files) + " files · " + ((r.elapsedMs || 0) / 1000).toFixed(1) + "s";
  if (r.denied) stats += " · " + fmtN(r.denied) + " locked folders skipped";
  return '<div class="crumbs">' + parts.join("") + '<span class="st small">' + stats + "</span>" + exportMenu() + "</div>";
}

function folderRow(c, i, max) {
  const open = c.isDir ? ' kb" tabindex="0" role="button" title="Open ' + esc(c.name) + '" data-path="' + esc(c.path) + '"' : '"';
  return '<div class="fold' + (c.isDir ? " dir" : "") + open + ">" +
    '<span class="n">' + (c.isDir ? "📁 " : "📄 ") + esc(c.name) + ' <span class="muted small">' + fmtN(c.files) + " files</span></span>" +
    "<b>" + fmtB(c.size) + "</b>" +
    '<div class="bar"><i style="width:' + (c.size || 0) / max * 100 + "%;background:linear-gradient(90deg,hsl(" + (190 + 6 * i) +
    ",95%,60%),hsl(" + (290 + 3 * i) + ',90%,60%))"></i></div></div>';
}

function donut(types, total) {
  const whole = total || 1;
  const pt = (r, a) => (85 + r * Math.cos(a)).toFixed(2) + " " + (85 + r * Math.sin(a)).toFixed(2);
  let a = -Math.PI / 2;
  let segs = "";
  for (const t of types) {
    const f = (t.size || 0) / whole;
    if (f > 0.004) {
      const a2 = a + f * 2 * Math.PI - 0.012;
      const large = a2 - a > Math.PI ? 1 : 0;
      segs += '<path fill="' + typeColor(t.type) + '" d="M' + pt(70, a) + " A70 70 0 " + large + " 1 " + pt(70, a2) +
        " L" + pt(46, a2) + " A46 46 0 " + large + " 0 " + pt(46, a) + ' Z"><title>' + esc(t.type) + ": " + fmtB(t.size) + "</title></path>";
    }
    a += f * 2 * Math.PI;
  }
  return '<svg class="donut" viewBox="0 0 170 170" role="img" aria-label="Space by file type">' + segs +
    '<text x="85" y="82" text-anchor="middle" fill="#e9ecff" font-family="Bahnschrift, Segoe UI, sans-serif" font-weight="700" font-size="17">' + fmtB(total) + "</text>" +
    '<text x="85" y="100" text-anchor="middle" fill="#8b91b8" font-size="10" letter-spacing="2">TOTAL</text></svg>';
}

function fileRow(f) {
  const act = f.protected ? '<span class="tag admin" title="System file. Vantle won&#39;t touch it">System</span>'
    : '<button type="button" class="btn sm ghost danger" data-act="recycle">Recycle</button>';
  return '<tr data-path="' + esc(f.path) + '"><td><div class="fn" title="' + esc(f.path) + '">' + esc(f.name) + "</div>" +
    '<div class="fd">' + esc(f.dir) + '</div></td><td><span class="tag loc">' + esc(f.type) + "</span></td>" +
    '<td class="muted small">' + new Date(f.mod).toLocaleDateString() + '</td><td class="size">' + fmtB(f.size) + "</td>" +
    '<td class="act"><button type="button" class="btn sm ghost" data-act="show">Show</button> ' + act + "</td></tr>";
}

function renderDisk(r) {
  diskResult = r;
  const kids = r.children || [], types = r.types || [], big = r.biggest || [];
  const max = Math.max(1, ...kids.map((c) => c.size || 0));
  $("diskBody").innerHTML = crumbs(r) +
    '<div class="disk-grid"><div class="card"><h3>Biggest folders</h3>' +
    (kids.length ? '<div class="scroll">' + kids.slice(0, 25).map((c, i) => folderRow(c, i, max)).join("") + "</div>" : '<p class="muted">Empty folder.</p>') +
    '</div><div class="card"><h3>By file type</h3><div class="donut-wrap">' + donut(types, r.total || 0) +
    '<div class="legend">' + types.slice(0, 8).map((t) => '<div><i style="background:' + typeColor(t.type) + '"></i><span>' +
      esc(t.type) + "</span><b>" + fmtB(t.size) + "</b></div>").join("") + "</div></div></div></div>" +
    '<div class="card"><h3>Largest files</h3><table><thead><tr><th>File</th><th>Type</th><th>Modified</th><th>Size</th><th aria-label="Actions"></th></tr></thead><tbody>' +
    big.slice(0, 40).map(fileRow).join("") + "</tbody></table></div>";
}

function walkInto(path) {
  if (diskBusy) return;
  diskStack.push(path);
  analyse(path);
}

function walkBack(i) {
  if (diskBusy) return;
  diskStack = diskStack.slice(0, i + 1);
  analyse(diskStack[i]);
}

// Export of the analysis shown, saved through the browser's own download; nothing is
// asked of the service.
function exportMenu() {
  return '<span class="export"><button type="button" class="btn sm ghost" id="expBtn" aria-haspopup="menu" aria-expanded="false">Export</button>' +
    '<span class="menu" id="expMenu" role="menu" hidden>' +
    '<button type="button" class="btn sm ghost" role="menuitem" data-export="csv">CSV for spreadsheets</button>' +
    '<button type="button" class="btn sm ghost" role="menuitem" data-export="json">JSON</button></span></span>';
}

function showExportMenu(on) {
  if (!$("expMenu")) return;
  $("expMenu").hidden = !on;
  $("expBtn").setAttribute("aria-expanded", String(on));
}

// A cell that spreadsheet programs read back as the same text: quoted when it holds a
// comma, a quote or a line break, and a text that would start a formula kept as text.
function csvCell(v) {
  let s = v === null || v === undefined ? "" : String(v);
  if (typeof v === "string" && /^[=+\-@\t\r]/.test(s)) s = "'" + s;
  return /[",\r\n]/.test(s) ? '"' + s.replaceAll('"', '""') + '"' : s;
}

const isoTime = (ms) => (Number.isFinite(ms) && Math.abs(ms) <= 8.64e15 ? new Date(ms).toISOString() : "");

// One section per list, each with a title line and its own header line; sizes in bytes;
// a byte-order mark so that spreadsheet programs read UTF-8.
function diskCSV(r) {
  const sections = [
    ["Analysis", ["Folder", "Total (bytes)", "Files", "Locked folders skipped", "Elapsed (ms)"],
      [[r.root, r.total, r.files, r.denied, r.elapsedMs]]],
    ["Folders", ["Name", "Path", "Size (bytes)", "Files", "Folder"],
      (r.children || []).map((c) => [c.name, c.path, c.size, c.files, c.isDir ? "yes" : "no"])],
    ["File types", ["Type", "Size (bytes)", "Files"], (r.types || []).map((t) => [t.type, t.size, t.files])],
    ["Biggest files", ["Name", "Folder", "Path", "Type", "Size (bytes)", "Modified (UTC)", "System file"],
      (r.biggest || []).map((b) => [b.name, b.dir, b.path, b.type, b.size, isoTime(b.mod), b.protected ? "yes" : "no"])],
  ];
  const lines = sections.map(([title, head, rows]) => [[title], head, ...rows].map((row) => row.map(csvCell).join(",")).join("\r\n"));
  return "\uFEFF" + lines.join("\r\n\r\n") + "\r\n";
}

// "vantle-C_Users_me-2026-03-04.csv": the folder without the characters a file name
// cannot hold, and today's date.
function exportName(r, ext) {
  const folder = String(r.root || "").replace(/[\\/:*?"<>|\x00-\x1f]+/g, "_").replace(/^[_. ]+|[_. ]+$/g, "").slice(0, 80);
  const d = new Date();
  const date = d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
  return "vantle-" + (folder || "analysis") + "-" + date + "." + ext;
}

function exportDisk(kind) {
  showExportMenu(false);
  const r = diskResult;
  const [text, type] = kind === "csv" ? [diskCSV(r), "text/csv;charset=utf-8"] : [JSON.stringify(r) + "\n", "application/json"];
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([text], { type }));
  a.download = exportName(r, kind);
  document.body.append(a);
  a.click();
  a.remove();
  // The download has read the data long before.
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
}

async function fileAction(btn) {
  const row = btn.closest("tr");
  const path = row.dataset.path;
  if (btn.dataset.act === "show") {
    try { await api("/api/disk/reveal", { path }); } catch (e) { toast(e.message, "err"); }
    return;
  }
  const yes = await confirmBox("Move to Recycle Bin?",
    path + "\n\nYou can restore it from the Recycle Bin if you change your mind.", "Recycle");
  if (!yes) return;
  try {
    await api("/api/disk/recycle", { path });
    row.style.opacity = "0.3";
    btn.disabled = true;
    toast("Moved to Recycle Bin", "ok");
  } catch (e) {
    toast(e.message, "err");
  }
}

// ---------------------------------------------------------------------------------------
// Boot

function wire() {
  addEventListener("hashchange", route);
  $("orbBtn").addEventListener("click", () => {
    location.hash = "#clean";
    setTimeout(doScan, 60);
  });
  $("optOld").addEventListener("change", saveOldTemp);
  $("resetStats").addEventListener("click", resetStats);
  $("elevBtn").addEventListener("click", elevate);

  $("scanBtn").addEventListener("click", doScan);
  $("cleanBtn").addEventListener("click", doClean);
  $("targetList").addEventListener("click", (e) => {
    const btn = e.target.closest("button[data-grp]");
    if (btn) toggleGroup(btn.dataset.grp);
  });

  $("suSearch").addEventListener("input", renderStartup);
  $("suRefresh").addEventListener("click", () => loadStartup().then(() => toast("Refreshed"), (e) => toast(e.message, "err")));
  $("suList").addEventListener("change", (e) => { if (e.target.matches(".switch")) switchStartup(e.target); });
  $("suList").addEventListener("click", (e) => {
    const btn = e.target.closest(".iconbtn");
    if (btn) revealStartup(btn);
  });

  $("drives").addEventListener("click", (e) => {
    const card = e.target.closest(".drive");
    if (card) pickDrive(card);
  });
  $("diskBody").addEventListener("click", (e) => {
    const t = e.target;
    const exp = t.closest("button[data-export]");
    if (exp) return exportDisk(exp.dataset.export);
    if (t.closest("#expBtn")) return showExportMenu($("expMenu").hidden);
    showExportMenu(false);
    const btn = t.closest("button[data-act]");
    if (btn) return fileAction(btn);
    const dir = t.closest(".dir");
    if (dir) return walkInto(dir.dataset.path);
    const crumb = t.closest(".crumbs a");
    if (crumb) walkBack(Number(crumb.dataset.i));
  });

  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && !$("modal").hidden) $("mNo").click();
    else if (e.key === "Escape" && $("expMenu") && !$("expMenu").hidden) showExportMenu(false);
    else if (e.key === "Tab" && !$("modal").hidden) trapFocus(e);
    else keyPress(e);
  });
  // A click on the backdrop does nothing, not even take the focus out of the box.
  $("modal").addEventListener("mousedown", (e) => { if (e.target === $("modal")) e.preventDefault(); });
  document.addEventListener("contextmenu", (e) => {
    if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
  });
}

// Tab moves between the two buttons of a shown confirmation box and nowhere else.
function trapFocus(e) {
  e.preventDefault();
  (document.activeElement === $("mNo") ? $("mYes") : $("mNo")).focus();
}

function heartbeat() {
  api("/api/ping").catch(() => {});
}

wire();
heartbeat();
setInterval(heartbeat, 5000);
loadInfo().then(route, (e) => {
  route();
  toast(e.message, "err");
});
