// The junk of a fixture profile for the cleaner's end-to-end test: what is seeded where,
// which target counts each file, and which folders a clean must remove or keep.
import { existsSync, readdirSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';

const hour = 3600_000;

// The trash that the program's Recycle Bin is, inside the profile (see harness.mjs and
// scripts/wine-run.sh for where each build keeps it).
export function trashDir(profile) {
  return profile.build.windows
    ? path.join(profile.prefix, 'drive_c', 'xdg-data', 'Trash')
    : path.join(profile.env.XDG_DATA_HOME, 'Trash');
}

// Files: [folder, elements, size, old, the target that counts it (null: none may touch it)].
// An entry with items: 0 adds its bytes to the Recycle Bin but is no item of its own.
// Wine's shell neither measures nor empties a recycled folder, so only the host build
// has one (hostOnly).
function fileTable() {
  const chrome = ['Google', 'Chrome', 'User Data'];
  const ffLocal = ['Mozilla', 'Firefox', 'Profiles'];
  const explorer = ['Microsoft', 'Windows', 'Explorer'];
  return [
    ['temp', ['old-1.tmp'], 1000, true, 'user-temp'],
    ['temp', ['old-2.log'], 2345, true, 'user-temp'],
    ['temp', ['young.tmp'], 500, false, null],
    ['temp', ['read-only.dat'], 4096, true, 'user-temp', { readOnly: true }],
    ['temp', ['emptied', 'a.bin'], 300, true, 'user-temp'],
    ['temp', ['emptied', 'deeper', 'b.bin'], 70, true, 'user-temp'],
    ['temp', ['mixed', 'old.bin'], 111, true, 'user-temp'],
    ['temp', ['mixed', 'young.bin'], 22, false, null],
    ['temp', ['fresh-dir', 'old.bin'], 44, true, 'user-temp'],

    ['localAppData', [...chrome, 'Default', 'Preferences'], 50, true, null],
    ['localAppData', [...chrome, 'Default', 'History'], 999, true, null],
    // Caches have no age limit: a young cache file goes too.
    ['localAppData', [...chrome, 'Default', 'Cache', 'Cache_Data', 'f_000001'], 1500, false, 'chrome-cache'],
    ['localAppData', [...chrome, 'Default', 'Cache', 'Cache_Data', 'index'], 200, true, 'chrome-cache'],
    ['localAppData', [...chrome, 'Default', 'Code Cache', 'js', '0a1b2c'], 333, false, 'chrome-cache'],
    ['localAppData', [...chrome, 'Default', 'GPUCache', 'data_0'], 444, true, 'chrome-cache'],
    ['localAppData', [...chrome, 'Default', 'Network', 'Cookies'], 2048, true, 'chrome-cookies'],
    ['localAppData', [...chrome, 'Default', 'Network', 'Cookies-journal'], 16, false, 'chrome-cookies'],
    ['localAppData', [...chrome, 'Profile 1', 'Preferences'], 60, true, null],
    ['localAppData', [...chrome, 'Profile 1', 'Cache', 'Cache_Data', 'f_000002'], 600, true, 'chrome-cache'],
    ['localAppData', [...chrome, 'Profile 1', 'Network', 'Cookies'], 1024, true, 'chrome-cookies'],
    ['localAppData', [...chrome, 'Profile 1', 'Network', 'Trust Tokens'], 5, true, null],
    ['localAppData', [...chrome, 'ShaderCache', 'data_1'], 77, true, 'chrome-cache'],
    // No "Preferences": not a profile, so its cache is no target's.
    ['localAppData', [...chrome, 'System Profile', 'Cache', 'z'], 55, true, null],

    ['appData', ['Mozilla', 'Firefox', 'Profiles', 'a.default', 'cookies.sqlite'], 4096, true, 'firefox-cookies'],
    ['appData', ['Mozilla', 'Firefox', 'Profiles', 'a.default', 'prefs.js'], 300, true, null],
    ['appData', ['Mozilla', 'Firefox', 'Profiles', 'b.dev', 'cookies.sqlite'], 8192, true, 'firefox-cookies'],
    ['appData', ['Mozilla', 'Firefox', 'Profiles', 'b.dev', 'cookies.sqlite-wal'], 100, true, 'firefox-cookies'],
    ['localAppData', [...ffLocal, 'a.default', 'cache2', 'entries', 'E1'], 1234, true, 'firefox-cache'],
    ['localAppData', [...ffLocal, 'b.dev', 'cache2', 'entries', 'E2'], 2222, false, 'firefox-cache'],
    ['localAppData', [...ffLocal, 'b.dev', 'startupCache', 'startupCache.8.little'], 512, true, 'firefox-cache'],
    ['localAppData', [...ffLocal, 'b.dev', 'times.json'], 7, true, null],

    ['appData', ['discord', 'Cache', 'Cache_Data', 'data_1'], 700, true, 'discord'],
    ['appData', ['discord', 'GPUCache', 'data_0'], 80, false, 'discord'],
    ['appData', ['discord', 'Local Storage', 'leveldb', '000003.log'], 90, true, null],

    ['localAppData', ['CrashDumps', 'app.exe.4242.dmp'], 9000, true, 'crash'],
    ['localAppData', [...explorer, 'thumbcache_256.db'], 3000, true, 'thumbs'],
    ['localAppData', [...explorer, 'iconcache_16.db'], 400, false, 'thumbs'],
    ['localAppData', [...explorer, 'other.db'], 10, true, null],
    // A folder named like a cache file is no regular file: passed over.
    ['localAppData', [...explorer, 'thumbcache_dir.db', 'inner.db'], 5, true, null],

    ['systemRoot', ['Temp', 'vantle-e2e-win.tmp'], 10, true, 'win-temp'],
    ['user', ['Documents', 'notes.txt'], 123, true, null],

    ['trash', ['files', 'doc.txt'], 1000, true, 'recycle'],
    ['trash', ['files', 'folder', 'x'], 200, true, 'recycle', { hostOnly: true }],
    ['trash', ['files', 'folder', 'y'], 300, true, 'recycle', { hostOnly: true, items: 0 }],
    ['trash', ['files', 'photo.jpg'], 700, true, 'recycle'],
  ];
}

// Folders: [folder, elements, old, removed by a clean of their target]. Target folders
// themselves are never removed; emptied sub-folders go unless changed lately (temp).
function folderTable() {
  const chrome = ['Google', 'Chrome', 'User Data'];
  const ffLocal = ['Mozilla', 'Firefox', 'Profiles'];
  return [
    ['temp', ['emptied', 'deeper'], true, true],
    ['temp', ['emptied'], true, true],
    ['temp', ['empty-old'], true, true],
    ['temp', ['mixed'], true, false],
    ['temp', ['fresh-dir'], false, false],
    ['localAppData', [...chrome, 'Default', 'Cache', 'Cache_Data'], false, true],
    ['localAppData', [...chrome, 'Default', 'Code Cache', 'js'], false, true],
    ['localAppData', [...chrome, 'Profile 1', 'Cache', 'Cache_Data'], false, true],
    ['localAppData', [...chrome, 'Default', 'Cache'], false, false],
    ['localAppData', [...chrome, 'Default', 'Code Cache'], false, false],
    ['localAppData', [...chrome, 'Default', 'GPUCache'], false, false],
    ['localAppData', [...chrome, 'Default', 'Network'], false, false],
    ['localAppData', [...chrome, 'Profile 1', 'Cache'], false, false],
    ['localAppData', [...chrome, 'ShaderCache'], false, false],
    ['localAppData', [...ffLocal, 'a.default', 'cache2', 'entries'], true, true],
    ['localAppData', [...ffLocal, 'a.default', 'cache2', 'doomed'], true, true],
    ['localAppData', [...ffLocal, 'b.dev', 'cache2', 'entries'], false, true],
    ['localAppData', [...ffLocal, 'a.default', 'cache2'], true, false],
    ['localAppData', [...ffLocal, 'b.dev', 'cache2'], true, false],
    ['localAppData', [...ffLocal, 'b.dev', 'startupCache'], true, false],
    ['appData', ['discord', 'Cache', 'Cache_Data'], true, true],
    ['appData', ['discord', 'Cache'], true, false],
    ['appData', ['discord', 'GPUCache'], true, false],
    ['localAppData', ['CrashDumps'], true, false],
    ['systemRoot', ['SoftwareDistribution', 'Download'], true, false],
    ['trash', ['files'], true, false],
    ['trash', ['info'], true, false],
  ];
}

function hostPath(profile, folder, elements) {
  const root = folder === 'trash' ? trashDir(profile) : profile.folders[folder].host;
  return resolveHost(profile, path.join(root, ...elements));
}

// Seeds the fixture (old = 3 hours back) and describes it:
// files [{host, size, by, items}], folders [{host, removed}].
export async function seedFixture(profile, now = Date.now()) {
  const old = new Date(now - 3 * hour);
  const files = [];
  const folders = [];
  for (const [folder, elements, size, isOld, by, extra = {}] of fileTable()) {
    if (extra.hostOnly && profile.build.windows) continue;
    const host = hostPath(profile, folder, elements);
    await fs.mkdir(path.dirname(host), { recursive: true });
    await fs.writeFile(host, Buffer.alloc(size, 0x61));
    if (isOld) await fs.utimes(host, old, old);
    if (extra.readOnly) await fs.chmod(host, 0o444);
    files.push({ host, size, by, items: extra.items ?? 1 });
  }
  // Links in the temp folder to what lies outside it: neither followed nor deleted. Wine
  // shows a Unix symbolic link to a file as that file, so only the host build has one.
  const links = [['docs-link', ['Documents']]];
  if (!profile.build.windows) links.push(['notes-link', ['Documents', 'notes.txt']]);
  for (const [name, elements] of links) {
    const host = hostPath(profile, 'temp', [name]);
    await fs.symlink(hostPath(profile, 'user', elements), host);
    await fs.lutimes(host, old, old);
    const size = (await fs.lstat(host)).size;
    files.push({ host, size, by: null, items: 1 });
  }
  for (const name of ['doc.txt', 'photo.jpg', ...(profile.build.windows ? [] : ['folder'])]) {
    const info = path.join(trashDir(profile), 'info', `${name}.trashinfo`);
    await fs.mkdir(path.dirname(info), { recursive: true });
    await fs.writeFile(info, `[Trash Info]\nPath=/tmp/${name}\nDeletionDate=2026-01-02T03:04:05\n`);
  }
  // Deepest first: dating a folder must come after everything is made inside it.
  for (const [folder, elements, isOld, removed] of folderTable()) {
    const host = hostPath(profile, folder, elements);
    await fs.mkdir(host, { recursive: true });
    if (isOld) await fs.utimes(host, old, old);
    folders.push({ host, removed });
  }
  return { files, folders };
}

// What a run over `ids` counts per target: {bytes, files}.
export function expectedCounts(fixture, id) {
  let bytes = 0;
  let files = 0;
  for (const f of fixture.files) {
    if (f.by !== id) continue;
    bytes += f.size;
    files += f.items;
  }
  return { bytes, files };
}

// Size and modification time of every seeded file, null for a missing one, and whether
// each seeded folder exists.
export async function fixtureState(fixture) {
  const out = {};
  for (const f of fixture.files) {
    const st = await fs.lstat(f.host).catch(() => null);
    out[f.host] = st && { size: st.size, mtimeMs: st.mtimeMs };
  }
  for (const d of fixture.folders) out[d.host] = existsSync(d.host);
  return out;
}

// The host path as Wine's drive_c resolves it: existing elements matched without regard
// to letter case (C:\\windows\\Temp is drive_c/windows/temp), the rest as given.
export function resolveHost(profile, host) {
  if (!profile.build.windows) return host;
  const driveC = path.join(profile.prefix, 'drive_c');
  const elements = path.relative(driveC, host).split(path.sep).filter(Boolean);
  let at = driveC;
  for (const [i, element] of elements.entries()) {
    let names;
    try { names = readdirSync(at); } catch { return path.join(at, ...elements.slice(i)); }
    const found = names.find((n) => n === element) ?? names.find((n) => n.toLowerCase() === element.toLowerCase());
    if (!found) return path.join(at, ...elements.slice(i));
    at = path.join(at, found);
  }
  return at;
}

// Whether a Windows path exists, as the program's own lookups see it.
export function winExists(profile, winPath) {
  return Boolean(winPath) && existsSync(resolveHost(profile, profile.toHost(winPath)));
}
