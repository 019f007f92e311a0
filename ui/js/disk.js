// The Disk analyser: drive cards, the folder analysis job followed live, the trail of
// folders walked into, the biggest folders, the ring chart of file types, the largest
// files with Show and Recycle, the map (map.js), the export of the analysis shown, and
// the search for its duplicate files.
import { $, api, confirmBox, count, fmtB, fmtDate, fmtTime, poll, regainFocus, setMeter, toast } from "./core.js";
import { dupButton, wireDuplicates } from "./duplicates.js";
import { exportAnalysis } from "./export.js";
import { html, render, style } from "./html.js";
import { mapCard, showMap } from "./map.js";

const TYPE_COLORS = {
  "Videos": "#22e5ff", "Game data": "#ff2bd6", "Images": "#7dff6a", "Installers": "#ffc23d",
  "Archives": "#a66bff", "Music": "#ff7a45", "Documents": "#4d8dff", "Code & apps": "#3de0b0",
  "Disk images": "#ff4d6d", "Other": "#5b6185",
};
export const typeColor = (type) => TYPE_COLORS[type] || "#5b6185";

const state = {
  drives: [],    // the last list of GET /api/disk/drives
  stack: [],     // the trail: the drive's root, then each folder walked into
  root: "",      // the folder of the last analysis that succeeded
  busy: false,   // an analysis started here is running
  result: null,  // the analysis shown, for Export
};

function driveCard(d) {
  const used = d.total ? (d.total - d.free) / d.total * 100 : 0;
  return html`<div class="card drive kb${d.root === state.stack[0] ? " on" : ""}" tabindex="0" role="button"
      data-root="${d.root}">
    <div class="dh"><b class="cut" title="${d.label || d.root}">${d.label || d.root}</b><span class="muted small">${d.removable ? "Removable" : d.root}</span></div>
    <div class="meter"><i ${used > 90 && html`class="warn"`} data-w="${used}"></i></div>
    <p class="muted small">${fmtB(d.free)} free of ${fmtB(d.total)}</p>
  </div>`;
}

async function loadDrives() {
  const list = await api("/api/disk/drives");
  state.drives = Array.isArray(list) ? list : [];
  render($("drives"), html`${state.drives.map(driveCard)}`);
  // Set after the first layout, so the fills grow like the dashboard's.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    for (const i of $("drives").querySelectorAll(".meter > i")) setMeter(i, i.dataset.w);
  }));
  if (!state.root && !state.busy && !state.stack.length) {
    render($("diskBody"), html`<div class="card empty pick">
      <h3>Pick a drive</h3>
      <p class="muted">Vantle will map every folder and find your biggest files. Scanning a whole drive can take a minute.</p>
    </div>`);
  }
}

function pickDrive(card) {
  if (state.busy) return;
  state.stack = [card.dataset.root];
  for (const c of $("drives").querySelectorAll(".drive")) c.classList.toggle("on", c === card);
  analyse(card.dataset.root);
}

function diskTick(snap) {
  if (!$("dB")) return;
  $("dB").textContent = fmtB(snap.bytes);
  $("dF").textContent = count(snap.files, "file");
  if (snap.phase !== "done") $("dP").textContent = snap.phase;
}

// Analyses `path`. The focus, when the analysis took it (the row or crumb used is gone), goes
// to the row of `from` (the folder come back from), else to the first folder to open.
async function analyse(path, from) {
  if (state.busy) return;
  state.busy = true;
  render($("diskBody"), html`<div class="card empty mapping">
    <div class="spinner"><b id="dB">0 B</b></div>
    <h3>Mapping your disk…</h3>
    <p id="dP" class="muted phase"></p>
    <p id="dF" class="muted small"></p>
  </div>`);
  try {
    await api("/api/disk/scan", { path });
    const snap = await poll("disk", diskTick);
    if (snap.error) throw new Error(snap.error);
    state.root = path;
    renderDisk(snap.result || {});
    const rows = [...$("diskBody").querySelectorAll(".fold.dir")];
    regainFocus(rows.find((r) => r.dataset.path === from), rows[0], $("diskBody"));
  } catch (e) {
    toast(e.message, "err");
    render($("diskBody"), html``);
    regainFocus($("drives").querySelector(".drive.on"), $("drives"));
  } finally {
    state.busy = false;
  }
}

// Export of the analysis shown.
const EXPORT_MENU = html`<span class="export">
  <button type="button" class="btn sm ghost" id="expBtn" aria-haspopup="menu" aria-expanded="false">Export</button>
  <span class="menu" id="expMenu" role="menu" hidden>
    <button type="button" class="btn sm ghost" role="menuitem" tabindex="-1" data-export="csv">CSV for spreadsheets</button>
    <button type="button" class="btn sm ghost" role="menuitem" tabindex="-1" data-export="json">JSON</button>
  </span>
</span>`;

// The trail wraps, each link with its separator; a long name is cut, with its path as the
// tooltip, and the crumbs between the root and the last two are cut shorter (class mid).
function crumbs(r) {
  const last = state.stack.length - 1;
  const parts = state.stack.map((p, i) => {
    const name = i === 0 ? p : p.slice(Math.max(p.lastIndexOf("\\"), p.lastIndexOf("/")) + 1);
    const mid = i > 0 && i < last - 1 ? " mid" : "";
    return i < last
      ? html`<span class="crumb${mid}"><a class="kb cut" tabindex="0" role="link" title="${p}" data-i="${i}">${name}</a><span class="sep">›</span></span>`
      : html`<span class="cur cut" title="${p}">${name}</span>`;
  });
  let stats = count(r.files, "file") + " · " + ((r.elapsedMs || 0) / 1000).toFixed(1) + "s";
  if (r.denied) stats += " · " + count(r.denied, "locked folder") + " skipped";
  return html`<div class="crumbs">${parts}<span class="tail"><span class="st small">${stats}</span>${dupButton(r.root)}${EXPORT_MENU}</span></div>`;
}

function folderRow(c, i, max) {
  const fill = `linear-gradient(90deg,hsl(${190 + 6 * i},95%,60%),hsl(${290 + 3 * i},90%,60%))`;
  const open = c.isDir && html`tabindex="0" role="button" title="Open ${c.name}" data-path="${c.path}"`;
  return html`<div class="fold${c.isDir ? " dir kb" : ""}" ${open}>
    <span class="n"><span aria-hidden="true">${c.isDir ? "📁 " : "📄 "}</span>${c.name} <span class="muted small">${count(c.files, "file")}</span></span>
    <b>${fmtB(c.size)}</b>
    <div class="bar"><i ${style({ width: (c.size || 0) / max * 100 + "%", background: fill })}></i></div>
  </div>`;
}

function donut(types, total) {
  const whole = total || 1;
  const pt = (r, a) => (85 + r * Math.cos(a)).toFixed(2) + " " + (85 + r * Math.sin(a)).toFixed(2);
  let a = -Math.PI / 2;
  const segs = [];
  for (const t of types) {
    const f = (t.size || 0) / whole;
    if (f > 0.004) {
      const a2 = a + f * 2 * Math.PI - 0.012;
      const large = a2 - a > Math.PI ? 1 : 0;
      const d = "M" + pt(70, a) + " A70 70 0 " + large + " 1 " + pt(70, a2) +
        " L" + pt(46, a2) + " A46 46 0 " + large + " 0 " + pt(46, a) + " Z";
      segs.push(html`<path fill="${typeColor(t.type)}" d="${d}"><title>${t.type}: ${fmtB(t.size)}</title></path>`);
    }
    a += f * 2 * Math.PI;
  }
  return html`<svg class="donut" viewBox="0 0 170 170" role="img" aria-label="Space by file type">
    ${segs}
    <text x="85" y="82" text-anchor="middle" fill="#e9ecff" font-family="Bahnschrift, Segoe UI, sans-serif"
      font-weight="700" font-size="17">${fmtB(total)}</text>
    <text x="85" y="100" text-anchor="middle" fill="#8b91b8" font-size="10" letter-spacing="2">TOTAL</text>
  </svg>`;
}

function legendRow(t) {
  return html`<div><i ${style({ background: typeColor(t.type) })}></i><span>${t.type}</span><b>${fmtB(t.size)}</b></div>`;
}

export function fileRow(f) {
  const act = f.protected ? html`<span class="tag admin" title="System file. Vantle won't touch it">System</span>`
    : html`<button type="button" class="btn sm ghost danger" data-act="recycle">Recycle</button>`;
  return html`<tr data-path="${f.path}">
    <td class="file"><div class="fn" title="${f.path}">${f.name}</div><div class="fd" title="${f.dir}">${f.dir}</div></td>
    <td><span class="tag loc">${f.type}</span></td>
    <td class="date muted small" title="Modified ${fmtTime(f.mod)}">${fmtDate(f.mod)}</td>
    <td class="size">${fmtB(f.size)}</td>
    <td class="act"><button type="button" class="btn sm ghost" data-act="show">Show</button> ${act}</td>
  </tr>`;
}

function renderDisk(r) {
  state.result = r;
  const kids = r.children || [], types = r.types || [], big = r.biggest || [];
  const max = Math.max(1, ...kids.map((c) => c.size || 0));
  render($("diskBody"), html`${crumbs(r)}
    <div class="disk-grid">
      <div class="card">
        <h3>Biggest folders</h3>
        ${kids.length ? html`<div class="scroll">${kids.slice(0, 25).map((c, i) => folderRow(c, i, max))}</div>`
          : html`<p class="muted">Empty folder.</p>`}
      </div>
      <div class="card">
        <h3>By file type</h3>
        <div class="donut-wrap">${donut(types, r.total || 0)}<div class="legend">${types.slice(0, 8).map(legendRow)}</div></div>
      </div>
    </div>
    ${mapCard}
    <div class="card files">
      <h3>Largest files</h3>
      <table>
        <thead><tr><th>File</th><th>Type</th><th>Modified</th><th>Size</th><th aria-label="Actions"></th></tr></thead>
        <tbody>${big.slice(0, 40).map(fileRow)}</tbody>
      </table>
    </div>`);
  showMap(r);
}

// Into the folder of the last path, through the others (the map opens folders deep down).
export function walkInto(...paths) {
  if (state.busy) return;
  state.stack.push(...paths);
  analyse(paths.at(-1));
}

function walkBack(i) {
  if (state.busy) return;
  const from = state.stack[i + 1];
  state.stack = state.stack.slice(0, i + 1);
  analyse(state.stack[i], from);
}

// The export menu, a menu as any: opened, it has the focus on an item ("first" or "last");
// the arrow keys, Home and End move between its items; Escape or a choice closes it and
// gives the focus back to its button; Tab or a click elsewhere closes it.
const menuItems = () => [...$("expMenu").querySelectorAll("[role=menuitem]")];

function showExportMenu(on, focus) {
  if (!$("expMenu") || $("expMenu").hidden === !on) return;
  $("expMenu").hidden = !on;
  $("expBtn").setAttribute("aria-expanded", String(on));
  if (on) menuItems().at(focus === "last" ? -1 : 0).focus();
  else if (focus) $("expBtn").focus();
}

function menuKey(e) {
  const menu = $("expMenu");
  if (!menu || e.defaultPrevented) return false;
  const onButton = e.target === $("expBtn");
  if (onButton && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
    showExportMenu(true, e.key === "ArrowUp" ? "last" : "first");
    return true;
  }
  if (menu.hidden || !(onButton || menu.contains(e.target))) return false;
  const items = menuItems();
  const i = items.indexOf(document.activeElement);
  const to = { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: items.length - 1 }[e.key];
  if (to !== undefined) items.at(to % items.length).focus();
  else if (e.key === "Escape") showExportMenu(false, true);
  else if (e.key === "Tab") { showExportMenu(false); return false; }
  else return false;
  return true;
}

// Backspace and Alt+Left go up one folder, as the trail's previous crumb does.
function upKey(e) {
  const up = (e.key === "Backspace" && !e.altKey && !e.ctrlKey && !e.metaKey) || (e.key === "ArrowLeft" && e.altKey);
  if (!up || e.defaultPrevented || !$("modal").hidden || state.stack.length < 2) return false;
  if (!$("diskBody").closest("section").classList.contains("on") || e.target.closest("input, textarea")) return false;
  walkBack(state.stack.length - 2);
  return true;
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
    regainFocus(row.querySelector("[data-act=show]"));
    toast("Moved to Recycle Bin", "ok");
  } catch (e) {
    toast(e.message, "err");
  }
}

export function wire() {
  wireDuplicates();
  $("drives").addEventListener("click", (e) => {
    const card = e.target.closest(".drive");
    if (card) pickDrive(card);
  });
  $("diskBody").addEventListener("click", (e) => {
    const t = e.target;
    const exp = t.closest("button[data-export]");
    if (exp) {
      showExportMenu(false, true);
      return exportAnalysis(state.result, exp.dataset.export);
    }
    if (t.closest("#expBtn")) return $("expMenu").hidden ? showExportMenu(true, "first") : showExportMenu(false, true);
    const btn = t.closest("button[data-act]");
    if (btn) return fileAction(btn);
    const dir = t.closest(".dir");
    if (dir) return walkInto(dir.dataset.path);
    const crumb = t.closest(".crumbs a");
    if (crumb) walkBack(Number(crumb.dataset.i));
  });
  // A click anywhere but on the menu closes it.
  document.addEventListener("click", (e) => { if (!e.target.closest(".export")) showExportMenu(false); });
  // After the core's keys, which mark an Escape that answered the confirmation box.
  document.addEventListener("keydown", (e) => {
    if (menuKey(e) || upKey(e)) e.preventDefault();
  });
}

export const load = loadDrives;
