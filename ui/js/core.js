// The client core every view builds on: API calls and job polling, the formatting rules,
// the count-up, toasts, the confirmation box, the information of GET /api/info, routing
// and the heartbeat. Every value shown comes from the local API; nothing is stored in the
// page between loads.

export const $ = (id) => document.getElementById(id);
const TOKEN = new URLSearchParams(location.search).get("t") || "";
const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function api(path, body) {
  const init = { headers: { "X-Token": TOKEN } };
  if (body !== undefined) {
    init.method = "POST";
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch {
    // Nothing answers on the service's address: the program has ended.
    throw new Error(serviceGone("stopped"));
  }
  let data;
  try { data = await res.json(); } catch { data = {}; }
  // The token of another run of the program, or none.
  if (res.status === 403 && data && data.error === "forbidden") throw new Error(serviceGone("expired"));
  if (!res.ok) throw new Error((data && data.error) || res.statusText || "HTTP " + res.status);
  return data;
}

// ---------------------------------------------------------------------------------------
// The service gone: once the program has ended, or the page holds a token it does not
// know, nothing on the page can work again. A banner says so, the rest of the page stops
// taking clicks and keys, and failures are no longer told one by one.

const GONE = {
  stopped: "Vantle has stopped. Close this window and start it again.",
  expired: "This page has expired. Start Vantle again.",
};
let gone = "";

// Shows the banner for `why` (a key of GONE), unless one is up already; gives its text.
function serviceGone(why) {
  if (!gone) {
    gone = why;
    const banner = $("banner");
    banner.textContent = GONE[why];
    banner.hidden = false;
    for (const el of document.body.children) if (el !== banner) el.inert = true;
    document.body.classList.add("gone");
    banner.focus();
  }
  return GONE[gone];
}

export async function poll(name, tick) {
  for (;;) {
    const snap = await api("/api/job/" + name);
    if (tick) tick(snap);
    if (!snap.running) return snap;
    await sleep(180);
  }
}

// ---------------------------------------------------------------------------------------
// Formatting

export function fmtB(b) {
  let v = Number(b);
  if (!Number.isFinite(v)) v = 0;
  const units = ["B", "KB", "MB", "GB", "TB"];
  let u = 0;
  while (v >= 1024 && u < units.length - 1) { v /= 1024; u++; }
  if (u === 0) return Math.floor(v) + " B";
  return v.toFixed(v >= 100 ? 0 : v >= 10 ? 1 : 2) + " " + units[u];
}

// Made once: a format made for each call would cost more than the rest of a list's row.
const DATE = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric" });
const TIME = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });
export const fmtDate = (ms) => (ms ? DATE.format(ms) : "");
export const fmtTime = (ms) => (ms ? TIME.format(ms) : "");

export function fmtN(n) {
  return (Number(n) || 0).toLocaleString();
}

// A count with its noun: "1 file", "2 files", "1,234 files".
export function count(n, one, many = one + "s") {
  return fmtN(n) + " " + (Number(n) === 1 ? one : many);
}

export function ago(ms) {
  if (!ms) return "never";
  const s = (Date.now() - ms) / 1000;
  if (s < 60) return "just now";
  if (s < 3600) return Math.floor(s / 60) + " min ago";
  if (s < 86400) return Math.floor(s / 3600) + " h ago";
  return Math.floor(s / 86400) + " d ago";
}

export function uptime(sec) {
  const d = Math.floor(sec / 86400), h = Math.floor(sec % 86400 / 3600), m = Math.floor(sec % 3600 / 60);
  if (d) return d + "d " + h + "h";
  if (h) return h + "h " + m + "m";
  return m + "m";
}

// ---------------------------------------------------------------------------------------
// What the views share on screen

// The last target each element was counted to, so a new count starts from there.
const countTargets = new WeakMap();
export function countUp(el, to, fmt = fmtB, ms = 900) {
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

export function setMeter(el, pct, warn) {
  el.style.width = pct + "%";
  if (warn !== undefined) el.classList.toggle("warn", warn);
}

export function toast(msg, kind = "") {
  if (gone) return;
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

// A view's loader, or an action, that shows its own failure.
export function showingFailure(fn) {
  return (...args) => fn(...args).catch((e) => toast(e.message, "err"));
}

export function confirmBox(title, text, yes = "Continue") {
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

// ---------------------------------------------------------------------------------------
// Focus. When the page disables or rebuilds the control that had the focus, the focus
// goes back to a control of the user's, rather than to the page's body.

const CONTROLS = "button, input, select, textarea, a[href], [tabindex]:not([tabindex='-1'])";

// Whether `el` can take the focus now.
function focusable(el) {
  return !!el && el.isConnected && !el.disabled && !el.closest("[inert]") && el.checkVisibility();
}

// The first control inside `within` that can take the focus, or null.
function firstControl(within) {
  return within ? [...within.querySelectorAll(CONTROLS)].find(focusable) || null : null;
}

// Whether the focus was taken away: it is nowhere, or on a control that can hold it no more.
function focusLost() {
  const now = document.activeElement;
  return !now || now === document.body || !focusable(now);
}

// Moves a lost focus to the first of `candidates` (elements, or containers whose first
// control is meant) that can take it; focus the user has put elsewhere stays.
export function regainFocus(...candidates) {
  if (!focusLost()) return;
  for (const c of candidates) {
    const el = focusable(c) && c.matches(CONTROLS) ? c : firstControl(c);
    if (el) { el.focus(); return; }
  }
}

// ---------------------------------------------------------------------------------------
// The information of GET /api/info, which the shell, the dashboard and settings show

let info = null;
const infoShown = [];

// The last information loaded, or null before the first.
export const lastInfo = () => info;

// `show(info)` runs at every load of the information, in the order registered.
export function onInfo(show) {
  infoShown.push(show);
}

export async function loadInfo() {
  info = await api("/api/info");
  for (const show of infoShown) show(info);
}

// ---------------------------------------------------------------------------------------
// Routing, keys and the heartbeat

// `loaders` maps a view's name (a section's data-page) to its loader.
export function startRouting(loaders) {
  const route = () => {
    const view = location.hash.slice(1) || "home";
    const from = document.activeElement;
    // A view entered starts at its top, not where the one left was scrolled to.
    if (!document.querySelector(`section.on[data-page="${CSS.escape(view)}"]`)) document.querySelector("main").scrollTop = 0;
    let shown = null;
    for (const s of document.querySelectorAll("section")) {
      s.classList.toggle("on", s.dataset.page === view);
      if (s.dataset.page === view) shown = s;
    }
    // A control of the view left (the dashboard's orb, its startup card) hands the focus
    // to the view entered.
    if (from && from.closest("section") && !focusable(from)) regainFocus(shown);
    for (const a of document.querySelectorAll("nav a")) {
      const on = a.dataset.nav === view;
      a.classList.toggle("on", on);
      if (on) a.setAttribute("aria-current", "page"); else a.removeAttribute("aria-current");
    }
    const load = loaders[view];
    if (load) load();
  };
  // With the service gone the view stays (the browser's Back still changes the address).
  addEventListener("hashchange", () => { if (!gone) route(); });
  return route;
}

// Escape answers a shown confirmation box no, and Tab stays within its two buttons; an
// event handled here is marked so (defaultPrevented). Enter and Space press elements
// that act as buttons without being ones (class kb); Enter also flips a checkbox
// (cleaner rows, switches), as Space does by itself.
function onKey(e) {
  const t = e.target;
  const boxShown = !$("modal").hidden;
  if (e.key === "Escape" && boxShown) {
    e.preventDefault();
    $("mNo").click();
  } else if (e.key === "Tab" && boxShown) {
    e.preventDefault();
    (document.activeElement === $("mNo") ? $("mYes") : $("mNo")).focus();
  } else if (((e.key === "Enter" || e.key === " ") && t.matches(".kb")) ||
      (e.key === "Enter" && t.matches("input[type=checkbox]"))) {
    e.preventDefault();
    t.click();
  }
}

export function wireShell() {
  // With the service gone no key of the page's acts (the views' neither).
  addEventListener("keydown", (e) => { if (gone) e.stopImmediatePropagation(); }, true);
  document.addEventListener("keydown", onKey);
  // A click on the backdrop does nothing, not even take the focus out of the box.
  $("modal").addEventListener("mousedown", (e) => { if (e.target === $("modal")) e.preventDefault(); });
  document.addEventListener("contextmenu", (e) => {
    if (!(e.target instanceof HTMLInputElement)) e.preventDefault();
  });
}

// The heartbeat's failures are not told, except that the service has gone.
export function startHeartbeat() {
  const beat = () => api("/api/ping").catch(() => { if (gone) clearInterval(timer); });
  const timer = setInterval(beat, 5000);
  beat();
}
