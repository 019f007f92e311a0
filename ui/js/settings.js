// Settings: the permission card with the admin restart, the temp-age switch, and the
// statistics with their reset.
import { $, api, confirmBox, countUp, fmtN, loadInfo, onInfo, toast } from "./core.js";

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

export function wire() {
  onInfo(show);
  $("optOld").addEventListener("change", saveOldTemp);
  $("resetStats").addEventListener("click", resetStats);
  $("elevBtn").addEventListener("click", elevate);
}

export const load = loadInfo;
