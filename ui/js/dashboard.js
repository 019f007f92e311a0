// The dashboard: greeting, system line, the hero's figures and texts, and the storage,
// memory, uptime, startup and processor cards, all from GET /api/info.
import { $, ago, count, countUp, fmtB, fmtN, loadInfo, onInfo, setMeter, uptime } from "./core.js";
import { html, render } from "./html.js";

function greeting(hour) {
  return hour < 12 ? "Good morning" : hour < 18 ? "Good afternoon" : "Good evening";
}

function systemDrive(drives) {
  return drives.find((d) => /^c:/i.test(d.root || "")) || drives[0];
}

function show(info) {
  const sys = info.system || {}, st = info.state || {};
  $("hello").textContent = greeting(new Date().getHours()) + (sys.user ? ", " + sys.user : "");
  $("sysline").textContent = [sys.os, sys.computer].filter(Boolean).join(" · ");

  countUp($("hsFreed"), st.totalFreed || 0);
  $("hsCleans").textContent = fmtN(st.cleans);
  $("hsLast").textContent = ago(st.lastScan);
  if (st.lastJunk > 0) {
    render($("heroTitle"), html`<span class="cyan">${fmtB(st.lastJunk)}</span> of junk waiting`);
    $("heroSub").textContent = "Found in your last scan. Hit scan to refresh, then clean it out.";
  } else if (st.lastClean) {
    $("heroTitle").textContent = "Looking clean";
    $("heroSub").textContent = "Last cleaned " + ago(st.lastClean) + ". Scan again any time.";
  }

  const drive = systemDrive(info.drives || []);
  if (drive) {
    const used = drive.total ? (drive.total - drive.free) / drive.total * 100 : 0;
    $("stDiskName").textContent = $("stDiskName").title = drive.label || drive.root;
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
  $("stCpu").textContent = (sys.cpu || "Unknown CPU") + (sys.cores ? " · " + count(sys.cores, "thread") : "");
}

export function wire() {
  onInfo(show);
}

export const load = loadInfo;
