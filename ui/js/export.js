// Export of a disk analysis as a CSV file for spreadsheets or as JSON, saved through the
// browser's own download; nothing is asked of the service.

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

// kind: "csv" or "json".
export function exportAnalysis(r, kind) {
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
