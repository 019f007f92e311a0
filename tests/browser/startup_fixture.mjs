// Startup items for the browser tests: Run values and StartupApproved values in the host
// build's stand-in registry (registry.reg in the data folder) and a Startup-folder file.
import fs from 'node:fs/promises';
import path from 'node:path';

const runKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
export const approvedKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';
export const markup = '<img src=x onerror=alert(1)>';
const disabled = [3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];

export const quote = (s) => `"${s.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;
const hex = (bytes) => `hex:${bytes.map((b) => b.toString(16).padStart(2, '0')).join(',')}`;

// Seeds the stand-in registry and the per-user Startup folder. Program files that exist
// lie in the profile's Program Files; aardvark's does not exist.
export async function seedStartup(profile) {
  const pf = profile.folders.programFiles;
  const exe = async (rel) => {
    const host = path.join(pf.host, ...rel.split('/'));
    await fs.mkdir(path.dirname(host), { recursive: true });
    await fs.writeFile(host, 'MZ');
    return profile.toWin(host);
  };
  const values = {
    hkcu: [
      ['beta', `${await exe('Beta/beta.exe')} --tray`],
      ['Alpha', `"${await exe('Alpha App/alpha.exe')}" /min`],
      ['Aardvark', 'C:\\Nowhere\\aardvark.exe'],
      [markup, await exe('Odd/odd.exe')],
      ['★', await exe('Star/star.exe')],
    ],
    hklm: [['MachineTool', await exe('Tool/tool.exe')]],
  };
  const lines = ['Windows Registry Editor Version 5.00', ''];
  lines.push(`[HKEY_CURRENT_USER\\${runKey}]`, ...values.hkcu.map(([n, v]) => `${quote(n)}=${quote(v)}`), '');
  lines.push(`[HKEY_CURRENT_USER\\${approvedKey}]`, `${quote('Aardvark')}=${hex(disabled)}`, '');
  lines.push(`[HKEY_LOCAL_MACHINE\\${runKey}]`, ...values.hklm.map(([n, v]) => `${quote(n)}=${quote(v)}`), '');
  await fs.mkdir(profile.dataDir.host, { recursive: true });
  await fs.writeFile(path.join(profile.dataDir.host, 'registry.reg'), lines.join('\r\n'));
  const folder = path.join(profile.folders.appData.host, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Startup');
  await fs.mkdir(folder, { recursive: true });
  await fs.writeFile(path.join(folder, 'Notes.lnk'), 'L');
}
