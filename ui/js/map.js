// The Disk analyser's map: the analysed folder as nested rectangles, each as large as its
// bytes, drawn on a canvas from GET /api/disk/map (asked for once per analysis; zooming
// asks for nothing), with the trail of the folders zoomed into, the type colours as a
// legend, and the biggest files of a type chosen in it. Over the canvas two outlines
// follow the pointer and the keyboard's focus, and a line says what they are on.
import { $, api, count, fmtB, toast } from "./core.js";
import { fileRow, typeColor, walkInto } from "./disk.js";
import { html, render, style } from "./html.js";
import { boxAt, HEAD, layoutTree, nextBox, readTree } from "./treemap.js";

const HINT = "Click a folder to zoom in, double-click to open it. Keys: arrows, Enter zooms in, Shift+Enter opens, Backspace zooms out.";
const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");

const state = {
  result: null,   // the analysis the map is of
  map: null,      // the answer of GET /api/disk/map, its tree read
  zoom: null,     // the folder the map shows
  boxes: [],      // what is drawn of it
  focus: null,    // the node the keyboard is on: a child of zoom
  hover: null,    // the box under the pointer
  type: -1,       // the type whose biggest files are listed
  clicked: null,  // the folder the first click of a double click zoomed into
  keys: false,    // the keyboard was used on the map since the last click
  resize: null,   // the observer of the map's size
};

// Where the map goes in the result; showMap() fills it.
export const mapCard = html`<div class="card map" id="diskMap"></div>`;

const sep = (p) => (p.endsWith("\\") ? p : p + "\\");
function pathOf(n) {
  if (!n.parent) return n.name;
  return sep(pathOf(n.parent)) + n.name;
}
// The folders from the analysed one (left out) down to `n`.
function chain(n) {
  const out = [];
  for (let f = n; f && f.parent; f = f.parent) out.unshift(f);
  return out;
}

function share(bytes) {
  const f = bytes / (state.map.total || 1);
  return f > 0 && f < 0.001 ? "<0.1%" : (f * 100).toFixed(1) + "%";
}

function describe(n) {
  if (n.rest) return `${pathOf(n.parent)}: ${count(n.files, "other file")} · ${fmtB(n.bytes)} · ${share(n.bytes)}`;
  const files = n.kids ? " · " + count(n.files, "file") : "";
  return `${pathOf(n)} · ${fmtB(n.bytes)} · ${share(n.bytes)}${files}`;
}

function say(text) {
  const info = $("mapInfo");
  if (info) info.textContent = info.title = text;
}

function trail() {
  const parts = [state.map.tree, ...chain(state.zoom)].map((n, i, all) => i < all.length - 1
    ? html`<span class="crumb"><a class="kb cut" tabindex="0" role="link" title="${pathOf(n)}" data-z="${i}">${n.name}</a><span class="sep">›</span></span>`
    : html`<span class="cur cut" title="${pathOf(n)}">${n.name}</span>`);
  render($("mapTrail"), html`${parts}`);
}

function legend() {
  const types = (state.result.types || []).filter((t) => t.files > 0);
  render($("mapLegend"), html`${types.map((t) => {
    const i = state.map.types.indexOf(t.type);
    return html`<button type="button" class="chip" data-type="${i}" aria-pressed="${String(i === state.type)}"
      title="The biggest files of this type"><i ${style({ background: typeColor(t.type) })}></i><span>${t.type}</span><b>${fmtB(t.size)}</b></button>`;
  })}`);
}

function typeList() {
  const el = $("mapTypes");
  if (state.type < 0) return render(el, html``);
  const files = state.map.byType[state.type] || [];
  render(el, html`<h3>${state.map.types[state.type]}: largest files</h3>
    <table>
      <thead><tr><th>File</th><th>Type</th><th>Modified</th><th>Size</th><th aria-label="Actions"></th></tr></thead>
      <tbody>${files.map(fileRow)}</tbody>
    </table>`);
}

// The page's colours and fonts, as its style sheet sets them.
function looks() {
  const css = getComputedStyle(document.documentElement);
  const v = (name) => css.getPropertyValue(name).trim();
  return {
    back: "#0b0d1a", folder: "#161a33", line: v("--line2"), text: v("--text"), muted: v("--muted"), ink: v("--bg"),
    head: `600 11px ${v("--head")}`, body: `600 11px ${v("--body")}`,
  };
}

// Text in at most `room` pixels, cut with an ellipsis.
function fit(ctx, text, room) {
  if (ctx.measureText(text).width <= room) return text;
  let lo = 0, hi = text.length;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (ctx.measureText(text.slice(0, mid) + "…").width <= room) lo = mid; else hi = mid - 1;
  }
  return lo ? text.slice(0, lo) + "…" : "";
}

// A colour of the style sheet ("#rrggbb" or "rgba(r,g,b,a)") as [r, g, b, a].
function rgba(colour) {
  if (colour.startsWith("#")) return [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16)).concat(1);
  const [r, g, b, a = 1] = colour.replace(/[^\d.,]/g, "").split(",").map(Number);
  return [r, g, b, a];
}

// `top` laid over `under` (both opaque when drawn), as one pixel of the canvas's memory
// (bytes r, g, b, a, read as one little-endian number).
function over(top, under, alpha = top[3]) {
  const [r, g, b] = [0, 1, 2].map((i) => Math.round(top[i] * alpha + under[i] * (1 - alpha)));
  return ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0;
}

// The rectangles go straight into the canvas's pixels, a row at a time, and the names
// are written over them: as many canvas calls would take many times as long. Colours
// are mixed beforehand as they would lie over a folder, so every pixel is set once.
function paint(ctx, w, h) {
  const c = looks();
  const dpr = ctx.getTransform().a;
  const img = ctx.createImageData(ctx.canvas.width, ctx.canvas.height);
  const px = new Uint32Array(img.data.buffer);
  const W = img.width, H = img.height;
  const back = rgba(c.back), folder = rgba(c.folder), white = [255, 255, 255, 1];
  px.fill(over(back, back));
  const frame = over(rgba(c.line), folder);
  const looksOf = new Map();  // by type (-1: none): the pixels of a folder, a file, a rest, a lit edge
  const look = (type) => {
    let l = looksOf.get(type);
    if (!l) {
      const t = type >= 0 ? rgba(typeColor(state.map.types[type])) : rgba(c.line);
      const file = over(t, folder, 0.82), rest = over(t, folder, 0.4);
      const rgb = (p) => [p & 255, (p >> 8) & 255, (p >> 16) & 255];
      l = { folder: type >= 0 ? over(t, folder, 0.22) : over(folder, folder), file, rest,
        lit: over(white, rgb(file), 0.35), restLit: over(white, rgb(rest), 0.15) };
      looksOf.set(type, l);
    }
    return l;
  };
  const fill = (x0, y0, x1, y1, colour) => {
    if (dpr !== 1) {
      x0 = Math.round(x0 * dpr); x1 = Math.round(x1 * dpr); y0 = Math.round(y0 * dpr); y1 = Math.round(y1 * dpr);
    }
    x0 = Math.max(0, x0); x1 = Math.min(W, x1); y0 = Math.max(0, y0); y1 = Math.min(H, y1);
    // Short rows by hand: a call of fill() costs more than a few stores.
    if (x1 - x0 > 24) for (let r = y0; r < y1; r++) px.fill(colour, r * W + x0, r * W + x1);
    else for (let r = y0 * W; r < y1 * W; r += W) for (let i = r + x0; i < r + x1; i++) px[i] = colour;
  };
  const labels = [];
  for (const b of state.boxes) {
    const x = Math.round(b.x), y = Math.round(b.y);
    const bw = Math.round(b.x + b.w) - x - 1, bh = Math.round(b.y + b.h) - y - 1;
    if (bw < 1 || bh < 1) continue;
    const n = b.node;
    if (n.kids) {
      // What is too small to draw shows as a tint of the folder's main type.
      fill(x, y, x + bw, y + bh, frame);
      if (bw > 2 && bh > 2) fill(x + 1, y + 1, x + bw - 1, y + bh - 1, look(n.main).folder);
      if (b.head) labels.push({ n, x, y, bw });
    } else {
      const l = look(n.type);
      fill(x, y, x + bw, y + bh, n.rest ? l.rest : l.file);
      // A lit top edge, as the page's glowing accents have.
      if (bw >= 8 && bh >= 8) fill(x, y, x + bw, y + 1, n.rest ? l.restLit : l.lit);
      if (bw >= 44 && bh >= 16) labels.push({ n, x, y, bw });
    }
  }
  ctx.putImageData(img, 0, 0);
  ctx.textBaseline = "middle";
  for (const { n, x, y, bw } of labels) {
    if (n.kids) {
      ctx.font = c.head;
      const size = fmtB(n.bytes);
      const sizeW = ctx.measureText(size).width;
      const withSize = bw > sizeW + 80;
      ctx.fillStyle = c.text;
      ctx.fillText(fit(ctx, n.name, bw - 12 - (withSize ? sizeW + 8 : 0)), x + 6, y + HEAD / 2);
      if (withSize) {
        ctx.fillStyle = c.muted;
        ctx.fillText(size, x + bw - 6 - sizeW, y + HEAD / 2);
      }
    } else {
      ctx.font = c.body;
      ctx.fillStyle = n.rest ? c.text : c.ink;
      ctx.fillText(fit(ctx, n.rest ? count(n.files, "other file") : n.name, bw - 10), x + 5, y + 9);
    }
  }
}

function ring(el, box) {
  el.hidden = !box;
  if (box) Object.assign(el.style, { left: box.x + "px", top: box.y + "px", width: box.w - 1 + "px", height: box.h - 1 + "px" });
}

const level = () => state.boxes.filter((b) => b.node.parent === state.zoom);
const boxOf = (n) => state.boxes.find((b) => b.node === n) || null;

// The focus is outlined as the page outlines it (:focus-visible), or once keys are used.
function rings() {
  const canvas = $("mapCanvas");
  if (!canvas) return;  // the map has gone (a new analysis), and the focus with it
  const shown = canvas === document.activeElement && (state.keys || canvas.matches(":focus-visible"));
  ring($("mapHover"), state.hover);
  ring($("mapFocus"), shown ? boxOf(state.focus) : null);
}

// Lays out and draws the folder zoomed into, at the canvas's size.
function draw() {
  const canvas = $("mapCanvas");
  if (!canvas || !state.zoom) return;
  const w = canvas.clientWidth, h = canvas.clientHeight;
  if (!w || !h) return;
  const start = performance.now();
  const dpr = devicePixelRatio || 1;
  canvas.width = Math.round(w * dpr);
  canvas.height = Math.round(h * dpr);
  const ctx = canvas.getContext("2d");
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  state.boxes = layoutTree(state.zoom, w, h);
  paint(ctx, w, h);
  performance.measure("vantle map", { start });
  if (state.focus && !boxOf(state.focus)) state.focus = null;
  state.hover = null;
  rings();
}

// Shows `folder`; the new view grows out of the box it had (zooming in), or shrinks into
// the box the folder left has in it (zooming out), unless motion is reduced.
function zoomTo(folder, focus) {
  const before = boxOf(folder);
  const from = state.zoom;
  state.zoom = folder;
  state.focus = focus;
  trail();
  draw();
  const canvas = $("mapCanvas");
  const after = from && boxOf(from);
  const w = canvas.clientWidth, h = canvas.clientHeight;
  let start = null;
  if (before) start = `translate(${before.x}px,${before.y}px) scale(${before.w / w},${before.h / h})`;
  else if (after) start = `scale(${w / after.w},${h / after.h}) translate(${-after.x}px,${-after.y}px)`;
  if (start && !reducedMotion.matches) {
    canvas.animate([{ transform: start }, { transform: "none" }], { duration: 260, easing: "cubic-bezier(.2,.8,.2,1)" });
  }
  say(state.focus ? describe(state.focus) : HINT);
}

function zoomIn(folder) {
  if (!folder || !folder.kids || folder === state.zoom) return;
  zoomTo(folder, null);
  state.focus = level()[0]?.node || null;
  rings();
  if (state.focus && document.activeElement === $("mapCanvas")) say(describe(state.focus));
}

function zoomOut(to) {
  const target = to || state.zoom.parent;
  if (!target) return;
  // The focus goes to the folder come out of, at the level shown.
  const back = chain(state.zoom).find((f) => f.parent === target) || null;
  zoomTo(target, back);
}

// Opens the folder in the list, as its row would: a new analysis, the trail through
// every folder on the way.
function open(folder) {
  if (folder && folder.kids && folder.parent) walkInto(...chain(folder).map(pathOf));
}

function point(e) {
  const r = $("mapCanvas").getBoundingClientRect();
  return boxAt(state.boxes, e.clientX - r.left, e.clientY - r.top);
}

// The folder a click zooms into: the one under the pointer, or the one that holds the
// file or rest under it.
function folderAt(box) {
  if (!box) return null;
  const n = box.node;
  return n.kids ? n : n.parent !== state.zoom ? n.parent : null;
}

function onKey(e) {
  if (e.altKey || e.ctrlKey || e.metaKey) return;
  state.keys = true;
  const here = boxOf(state.focus);
  if (e.key in { ArrowRight: 1, ArrowLeft: 1, ArrowUp: 1, ArrowDown: 1 }) {
    const next = here ? nextBox(level(), here, e.key) : level()[0];
    if (next) state.focus = next.node;
  } else if (e.key === "Home" || e.key === "End") {
    const all = level();
    if (all.length) state.focus = all.at(e.key === "Home" ? 0 : -1).node;
  } else if (e.key === "Enter") {
    if (e.shiftKey) open(state.focus);
    else zoomIn(state.focus);
  } else if (e.key === "Backspace" || e.key === "Escape") {
    if (state.zoom.parent) zoomOut();
    else if (e.key === "Escape") return;
  } else {
    return;
  }
  e.preventDefault();
  rings();
  if (state.focus) say(describe(state.focus));
}

function wireCard(card) {
  const canvas = $("mapCanvas");
  canvas.addEventListener("keydown", onKey);
  canvas.addEventListener("focus", () => {
    if (!state.focus) state.focus = level()[0]?.node || null;
    rings();
    say(state.focus ? describe(state.focus) : HINT);
  });
  canvas.addEventListener("blur", () => { rings(); if (!state.hover) say(HINT); });
  canvas.addEventListener("mousemove", (e) => {
    const box = point(e);
    if (box === state.hover) return;
    state.hover = box;
    rings();
    say(box ? describe(box.node) : HINT);
  });
  canvas.addEventListener("mouseleave", () => {
    state.hover = null;
    rings();
    say(document.activeElement === canvas && state.focus ? describe(state.focus) : HINT);
  });
  canvas.addEventListener("pointerdown", () => { state.keys = false; });
  canvas.addEventListener("click", (e) => {
    if (e.detail > 1) return;  // the rest of a double click
    state.clicked = folderAt(point(e));
    zoomIn(state.clicked);
  });
  canvas.addEventListener("dblclick", (e) => open(state.clicked || folderAt(point(e))));
  card.addEventListener("click", (e) => {
    const crumb = e.target.closest("#mapTrail a[data-z]");
    if (crumb) {
      const to = [state.map.tree, ...chain(state.zoom)][Number(crumb.dataset.z)];
      zoomOut(to);
      $("mapCanvas").focus();
      return;
    }
    const chip = e.target.closest("button.chip");
    if (chip) {
      const i = Number(chip.dataset.type);
      state.type = state.type === i ? -1 : i;
      legend();
      typeList();
      $("mapLegend").querySelector(`[data-type="${i}"]`)?.focus();
    }
  });
  state.resize?.disconnect();
  let queued = false;
  state.resize = new ResizeObserver(() => {
    if (!card.isConnected) return state.resize.disconnect();
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => { queued = false; draw(); });
  });
  state.resize.observe($("mapBox"));
}

// Fills the map's card for the analysis shown: its map is the service's last.
export async function showMap(result) {
  const card = $("diskMap");
  if (!card) return;
  Object.assign(state, { result, map: null, zoom: null, boxes: [], focus: null, hover: null, type: -1, clicked: null, keys: false });
  render(card, html`<h3>Map</h3><p class="muted small">Drawing the map…</p>`);
  let map;
  try {
    map = await api("/api/disk/map");
  } catch (e) {
    toast(e.message, "err");
    return render(card, html`<h3>Map</h3><p class="muted">The map could not be drawn.</p>`);
  }
  if (!card.isConnected || state.result !== result) return;
  if (map.root !== result.root) return render(card, html`<h3>Map</h3><p class="muted">Analyse again to see the map.</p>`);
  state.map = { ...map, tree: readTree(map.tree) };
  state.zoom = state.map.tree;
  const root = state.map.tree.name;
  render(card, html`<div class="map-head"><h3>Map</h3><div class="map-trail" id="mapTrail"></div></div>
    <div class="map-box" id="mapBox">
      <canvas id="mapCanvas" tabindex="0" role="application" aria-roledescription="map of folders"
        aria-label="Map of ${root}" aria-describedby="mapInfo"></canvas>
      <div class="map-ring hover" id="mapHover" hidden></div>
      <div class="map-ring focus" id="mapFocus" hidden></div>
    </div>
    <p class="map-info muted small cut" id="mapInfo" aria-live="polite" title="${HINT}">${HINT}</p>
    <div class="map-legend" id="mapLegend"></div>
    <div class="map-types" id="mapTypes"></div>`);
  wireCard(card);
  trail();
  legend();
  draw();
}
