// Settings: the permission card with the admin restart, the temp-age switch, the
// statistics with their reset, and the keep rules: the files and folders kept, the rules
// that are ignored, and the sites each browser's cookies keep.
import { $, api, confirmBox, count, countUp, fmtN, loadInfo, onInfo, regainFocus, toast } from "./core.js";
import { html, render } from "./html.js";

const FOUND_SHOWN = 12;  // sites found offered at once; typing narrows the rest

const state = {
  names: {},     // target id to name
  browsers: [],  // the catalogue's cookie targets: { id, name }
  rules: [],     // GET /api/keep
  problems: [],
  found: {},     // by target id: the sites found in its cookie databases, and how many could not be read
  pending: "",   // a browser whose sites the Cleaner asked to edit
};

// Whether the target is a browser's cookies, which alone keep sites.
export const isCookies = (id) => typeof id === "string" && id.endsWith("-cookies");

function show(info) {
  const st = info.state || {};
  $("permText").textContent = info.admin
    ? "Vantle is running as administrator, so it can clean system folders and manage every startup app."
    : "Running as a standard user. Restart as administrator to clean Windows temp, update leftovers and system crash dumps, and to manage startup apps for all users.";
  $("elevBtn").hidden = !!info.admin;
  $("optOld").checked = !!st.oldTempOnly;
  countUp($("setFreed"), st.totalFreed || 0);
  $("setCleans").textContent = fmtN(st.cleans);
  $("setCleansWord").textContent = st.cleans === 1 ? "clean" : "cleans";
}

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
  await loadInfo().catch((e) => toast(e.message, "err"));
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
// Keep rules

const targetName = (id) => (id === "*" ? "Every item" : state.names[id] || id);

function ruleRow(rule, i) {
  return html`<div class="rule" data-rule="${i}">
    <span class="tag loc cut" title="${targetName(rule.target)}">${targetName(rule.target)}</span>
    <span class="cut rpath" title="${rule.path}">${rule.path}</span>
    <button type="button" class="btn sm ghost" data-remove="${i}" aria-label="${`Stop keeping ${rule.path}`}">Remove</button>
  </div>`;
}

function problemRow(p, i) {
  const text = JSON.stringify(p.rule);
  return html`<div class="rule bad" data-problem="${i}">
    <span class="rp">
      <span class="cut" title="${text}">${text}</span>
      <span class="muted small">${p.problem}</span>
    </span>
    <button type="button" class="btn sm ghost" data-unproblem="${i}" aria-label="${`Remove the rule ${text}`}">Remove</button>
  </div>`;
}

function renderRules() {
  const paths = state.rules.map((r, i) => [r, i]).filter(([r]) => r.path);
  render($("keepList"), html`${paths.length
    ? html`${paths.map(([r, i]) => ruleRow(r, i))}`
    : html`<p class="muted">Nothing kept yet. In the Cleaner, open a row of a scan to keep a file or a folder.</p>`}
    ${state.problems.length > 0 && html`<h4>Not in use</h4>
      <p class="muted small">These rules could not be read, so they keep nothing.</p>
      ${state.problems.map(problemRow)}`}`);
}

function keptSites(id) {
  return state.rules.map((r, i) => [r, i]).filter(([r]) => r.target === id && r.site);
}

function foundList(b, typed) {
  const f = state.found[b.id];
  if (!f) return html``;
  const q = typed.trim().toLowerCase();
  const offered = f.sites.filter((s) => !s.kept && (!q || s.site.includes(q)));
  const more = offered.length - FOUND_SHOWN;
  return html`${offered.length > 0 && html`<span class="muted small">Found in its cookies:</span>`}
    ${offered.slice(0, FOUND_SHOWN).map((s) => {
      const label = `Keep ${s.site}: ${count(s.cookies, "cookie")}`;
      return html`<button type="button" class="chip pick" data-pick="${s.site}" title="${label}" aria-label="${label}">
        <span class="cut">${s.site}</span><span class="muted">${fmtN(s.cookies)}</span></button>`;
    })}
    ${more > 0 && html`<span class="muted small">and ${fmtN(more)} more: type to narrow them</span>`}
    ${!!f.unread && html`<span class="muted small">${count(f.unread, "cookie database")} could not be read.</span>`}`;
}

function browserBlock(b) {
  const kept = keptSites(b.id);
  return html`<div class="site-set" data-target="${b.id}">
    <b class="cut" title="${b.name}">${b.name}</b>
    <div class="chips">
      ${kept.length ? kept.map(([r, i]) => html`<span class="chip"><span class="cut" title="${r.site}">${r.site}</span>
        <button type="button" class="x" data-remove="${i}" aria-label="${`Stop keeping ${r.site}`}" title="Stop keeping it">×</button></span>`)
        : html`<span class="muted small">None: a clean deletes every cookie.</span>`}
    </div>
    <form class="add">
      <input class="search" type="text" placeholder="example.com" spellcheck="false" aria-label="${`Site to keep for ${b.name}`}">
      <button type="submit" class="btn sm ghost">Keep</button>
    </form>
    <div class="chips found">${foundList(b, "")}</div>
  </div>`;
}

function renderSites() {
  render($("siteList"), state.browsers.length ? html`${state.browsers.map(browserBlock)}`
    : html`<p class="muted">No browser's cookies to keep.</p>`);
}

async function loadKeep() {
  const [list, keep] = await Promise.all([api("/api/targets"), api("/api/keep")]);
  const targets = Array.isArray(list) ? list : [];
  state.names = Object.fromEntries(targets.map((t) => [t.id, t.name]));
  state.browsers = targets.filter((t) => isCookies(t.id));
  state.rules = keep.rules || [];
  state.problems = keep.problems || [];
  state.found = {};
  renderRules();
  renderSites();
  focusPending();
  await Promise.all(state.browsers.map(async (b) => {
    try {
      const r = await api("/api/keep/sites?target=" + encodeURIComponent(b.id));
      state.found[b.id] = { sites: r.sites || [], unread: r.unread || 0 };
    } catch (e) {
      toast(e.message, "err");
      return;
    }
    const block = siteBlock(b.id);
    if (block) render(block.querySelector(".found"), foundList(b, block.querySelector("input").value));
  }));
}

const siteBlock = (id) => [...$("siteList").querySelectorAll(".site-set")].find((e) => e.dataset.target === id);

function focusPending() {
  const block = state.pending && siteBlock(state.pending);
  state.pending = "";
  if (!block) return;
  block.scrollIntoView({ block: "nearest" });
  block.querySelector("input").focus();
}

// The Cleaner's "Sites to keep" of a browser: its field here.
export function showSites(id) {
  state.pending = id;
  if (location.hash === "#settings") loadKeep().catch((e) => toast(e.message, "err"));
  else location.hash = "#settings";
}

// Sends a change of the rules and shows them as they then stand; `focusAfter()` then
// places a focus lost with a removed control.
async function change(path, body, focusAfter) {
  let r;
  try {
    r = await api(path, body);
  } catch (e) {
    toast(e.message, "err");
    return false;
  }
  state.rules = r.rules || [];
  state.problems = r.problems || [];
  const picked = body.site && state.found[body.target];
  for (const s of (picked && picked.sites) || []) if (s.site === body.site) s.kept = true;
  if (body.rule && body.rule.site) {
    for (const s of (state.found[body.rule.target] || {}).sites || []) if (s.site === body.rule.site) s.kept = false;
  }
  renderRules();
  renderSites();
  focusAfter();
  return true;
}

function onKeepClick(e) {
  const btn = e.target.closest("button");
  if (!btn) return;
  const block = btn.closest(".site-set");
  const again = (selector) => () => {
    const now = block ? siteBlock(block.dataset.target) : null;
    regainFocus(...(now ? [now.querySelector(selector), now.querySelector("input")] : []), $("keepList"), $("siteList"),
      $("siteList").closest("section"));
  };
  if (btn.dataset.remove !== undefined) {
    const rule = state.rules[Number(btn.dataset.remove)];
    if (rule) change("/api/keep/remove", { rule }, again(".chips .x"));
  } else if (btn.dataset.unproblem !== undefined) {
    const p = state.problems[Number(btn.dataset.unproblem)];
    if (p) change("/api/keep/remove", { rule: p.rule }, again(".x"));
  } else if (btn.dataset.pick !== undefined) {
    change("/api/keep", { target: block.dataset.target, site: btn.dataset.pick }, again(".pick"));
  }
}

async function onSiteSubmit(e) {
  e.preventDefault();
  const block = e.target.closest(".site-set");
  const site = block.querySelector("input").value.trim();
  if (!site) { toast("Type a site to keep, such as example.com.", "err"); return; }
  const id = block.dataset.target;
  const done = await change("/api/keep", { target: id, site }, () => siteBlock(id)?.querySelector("input").focus());
  if (!done) block.querySelector("input").focus();
}

function onSiteInput(e) {
  const block = e.target.closest(".site-set");
  const b = block && state.browsers.find((x) => x.id === block.dataset.target);
  if (b) render(block.querySelector(".found"), foundList(b, e.target.value));
}

export function wire() {
  onInfo(show);
  $("optOld").addEventListener("change", saveOldTemp);
  $("resetStats").addEventListener("click", resetStats);
  $("elevBtn").addEventListener("click", elevate);
  for (const id of ["keepList", "siteList"]) $(id).addEventListener("click", onKeepClick);
  $("siteList").addEventListener("submit", onSiteSubmit);
  $("siteList").addEventListener("input", onSiteInput);
}

export async function load() {
  await Promise.all([loadInfo(), loadKeep()]);
}
