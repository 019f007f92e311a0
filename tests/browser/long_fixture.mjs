// A profile whose names are as long as they come, for the layout at every size: a
// startup item named without spaces with a command of 2,000 characters, a Startup-folder
// file of a long name, the Windows name, the processor and the account as long words,
// a drive (D:) four folders deep, each folder's name and its files' names of 250
// characters without spaces (a file system holds no longer name), temp files and a
// Recycle Bin item of such names, and keep rules of long paths, a long site and one rule
// ignored. The cleaner's target
// names and its scan's item names, and the drive's label, come from the program and are
// lengthened on their way to the page (`lengthen`).
import fs from 'node:fs/promises';
import path from 'node:path';

import { writeState } from '../e2e/harness.mjs';
import { seedFixture, trashDir } from '../e2e/cleaner_fixture.mjs';
import { approvedKey, quote } from './startup_fixture.mjs';

// A word of `n` characters without spaces, starting with `stem`.
export function word(stem, n) {
  let s = stem;
  while (s.length < n) s += 'Abcdefghij0123456789'.slice(0, n - s.length);
  return s;
}

const runKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
export const longItem = word('VendorUpdateServiceTrayHelper', 200);
export const longUser = word('Maximiliana', 90);
export const depth = 4;
export const folderName = (level) => word(`Level${level}Folder`, 250);
export const tempFolderName = word('DownloadedInstallerFolder', 250);
export const keptFolderName = word('KeptProjectFolder', 250);

export async function seedLong(profile) {
  await seedFixture(profile);
  const pf = profile.folders.programFiles;
  const exeHost = path.join(pf.host, 'Tool', 'tool.exe');
  await fs.mkdir(path.dirname(exeHost), { recursive: true });
  await fs.writeFile(exeHost, 'MZ');
  const exe = profile.toWin(exeHost);
  const command = `"${exe}" --profile=${word('C:\\Users\\Data\\', 2000)}`.slice(0, 2000);
  const key = (k) => `[HKEY_LOCAL_MACHINE\\${k}]`;
  const lines = ['Windows Registry Editor Version 5.00', '',
    `[HKEY_CURRENT_USER\\${runKey}]`, `${quote(longItem)}=${quote(command)}`, `${quote('Short')}=${quote(exe)}`,
    `${quote('Off')}=${quote(exe)}`, '',
    `[HKEY_CURRENT_USER\\${approvedKey}]`, `${quote('Off')}=hex:03,00,00,00,00,00,00,00,00,00,00,00`, '',
    key('SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion'), `"ProductName"=${quote(word('Windows11ProForWorkstations', 120))}`, '',
    key('HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0'),
    `"ProcessorNameString"=${quote(word('GenuineProcessorModelNumber', 160))}`, ''];
  await fs.mkdir(profile.dataDir.host, { recursive: true });
  await fs.writeFile(path.join(profile.dataDir.host, 'registry.reg'), lines.join('\r\n'));
  const startup = path.join(profile.folders.appData.host, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Startup');
  await fs.mkdir(startup, { recursive: true });
  await fs.writeFile(path.join(startup, `${word('ShortcutToAnApplication', 200)}.lnk`), 'L');

  // Temp: files of long names in folders of long names, one of them kept by a rule.
  const old = new Date(Date.now() - 3 * 3600_000);
  const temp = profile.folders.temp;
  for (const [elements, size] of [[[tempFolderName, `${word('SetupPackagePart', 246)}.tmp`], 5000],
    [[`${word('InstallerLogFile', 246)}.log`], 3000], [[keptFolderName, `${word('KeptDataFile', 246)}.bin`], 100]]) {
    const host = path.join(temp.host, ...elements);
    await fs.mkdir(path.dirname(host), { recursive: true });
    await fs.writeFile(host, Buffer.alloc(size, 0x61));
    await fs.utimes(host, old, old);
  }
  const trashed = `${word('DeletedHolidayVideo', 241)}.mp4`;  // with .trashinfo, the longest name
  await fs.writeFile(path.join(trashDir(profile), 'files', trashed), Buffer.alloc(900, 0x61));
  await fs.writeFile(path.join(trashDir(profile), 'info', `${trashed}.trashinfo`),
    `[Trash Info]\nPath=/tmp/${word('VideosFromTheTrip', 250)}/${trashed}\nDeletionDate=2026-01-02T03:04:05\n`);
  await writeState(profile, { keep: [
    { target: 'user-temp', path: `${temp.win}\\${keptFolderName}` },
    { target: '*', path: `${profile.folders.localAppData.win}\\**\\${word('GeneratedPattern', 200)}*.keep` },
    { target: 'chrome-cookies', site: `${word('accounts', 63)}.${word('login', 63)}.example.com` },
    { target: 'user-temp', path: word('RelativeFolderName', 200) },
  ] });

  // D: four folders deep, each level with a file of a long name and a few short ones.
  let dir = path.join(profile.root, 'd');
  for (let level = 0; level <= depth; level++) {
    await fs.mkdir(dir, { recursive: true });
    await fs.writeFile(path.join(dir, `${word(`File${level}OfTheLevel`, 246)}.mp4`), Buffer.alloc(40_000 - level, 0x61));
    for (const n of ['a.txt', 'b.zip', 'c.exe']) await fs.writeFile(path.join(dir, n), Buffer.alloc(500, 0x61));
    await fs.mkdir(path.join(dir, 'Short'), { recursive: true });
    await fs.writeFile(path.join(dir, 'Short', 'x.bin'), Buffer.alloc(100, 0x61));
    if (level < depth) dir = path.join(dir, folderName(level + 1));
  }
}

export const longEnv = (profile) => ({ VANTLE_DRIVES: `D=${path.join(profile.root, 'd')}`, USERNAME: longUser });

// The program's answers with longer names: every other target's name and description,
// the scan's items, and the drive's label.
export async function lengthen(page) {
  const edit = (pattern, change) => page.route(pattern, async (route) => {
    const response = await route.fetch();
    route.fulfill({ response, json: change(await response.json()) });
  });
  await edit('**/api/targets', (list) => list.map((t, i) => (i % 2 ? t : {
    ...t, name: word(t.name.replaceAll(' ', ''), 120), desc: `${t.desc} ${word('Folder', 160)}`,
  })));
  await edit('**/api/job/scan', (snap) => {
    for (const [i, it] of (snap.result?.items ?? []).entries()) if (i % 2 === 0) it.name = word(it.name.replaceAll(' ', ''), 140);
    return snap;
  });
  await edit('**/api/disk/drives', (list) => list.map((d) => ({ ...d, label: word('BackupDriveLabel', 60) })));
}
