// Boot: the shell's handlers first, then each view's, then the heartbeat, the
// information and the first routing.
import { $, loadInfo, onInfo, showingFailure, startHeartbeat, startRouting, toast, wireShell } from "./core.js";
import * as dashboard from "./dashboard.js";
import * as cleaner from "./cleaner.js";
import * as startup from "./startup.js";
import * as disk from "./disk.js";
import * as settings from "./settings.js";

// Each view by the name its section and navigation link carry.
const views = { home: dashboard, clean: cleaner, startup, disk, settings };

// The sidebar's version line, mode pill and the about card's version.
function showShell(info) {
  $("ver").textContent = $("aboutVer").textContent = "v" + info.version;
  const pill = $("adminPill");
  pill.textContent = pill.title = info.admin ? "● Admin mode" : "Standard mode";
  pill.classList.toggle("admin", !!info.admin);
}

wireShell();
onInfo(showShell);
const loaders = {};
for (const [name, view] of Object.entries(views)) {
  view.wire();
  loaders[name] = showingFailure(view.load);
}
const route = startRouting(loaders);
startHeartbeat();
loadInfo().then(route, (e) => {
  route();
  toast(e.message, "err");
});
