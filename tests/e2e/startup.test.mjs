// The startup manager and the dashboard's summary through the real server. The registry
// is seeded before the program starts: on the host build as the stand-in file in the
// data folder, on the Windows build with reg add in the profile's Wine prefix.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  builds, chownProfile, eachBuild, isRoot, makeProfile, nobody, startBuild, wineTool,
} from './harness.mjs';

const run = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const approvedRun = 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';
const needsAdmin = '{"error":"This one needs admin. Restart Vantle as administrator in Settings."}\n';
const itemKeys = ['id', 'name', 'command', 'path', 'location', 'enabled', 'needsAdmin', 'missing'];

function regFilePath(profile) {
  return path.join(profile.dataDir.host, 'registry.reg');
}

// values: [root ('HKCU' | 'HKLM'), key, name, text]
async function seedRun(profile, values) {
  if (profile.build.windows) {
    for (const [root, key, name, text] of values) {
      const r = wineTool(profile, ['reg', 'add', `${root}\\${key}`, '/v', name, '/t', 'REG_SZ', '/d', text, '/f']);
      assert.equal(r.status, 0, r.stderr);
    }
    return;
  }
  const full = { HKCU: 'HKEY_CURRENT_USER', HKLM: 'HKEY_LOCAL_MACHINE' };
  const quote = (t) => `"${t.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;
  let text = 'Windows Registry Editor Version 5.00\r\n';
  for (const [root, key, name, data] of values) text += `\r\n[${full[root]}\\${key}]\r\n${quote(name)}=${quote(data)}\r\n`;
  await fs.mkdir(profile.dataDir.host, { recursive: true });
  await fs.writeFile(regFilePath(profile), text);
}

// The bytes of a StartupApproved value as hex digits, "" when it is missing.
async function approval(profile, root, name) {
  if (profile.build.windows) {
    const r = wineTool(profile, ['reg', 'query', `${root}\\${approvedRun}`, '/v', name]);
    const m = /REG_BINARY\s+([0-9A-Fa-f]*)/.exec(r.stdout);
    return m ? m[1].toLowerCase() : '';
  }
  const text = await fs.readFile(regFilePath(profile), 'utf8');
  const section = text.split(/\r?\n\r?\n/).find((s) => s.startsWith(`[${root === 'HKCU' ? 'HKEY_CURRENT_USER' : 'HKEY_LOCAL_MACHINE'}\\${approvedRun}]`));
  const m = section && new RegExp(`^"${name}"=hex:((?:[0-9a-f]{2},?\\\\?\\s*)*)$`, 'm').exec(section);
  return m ? m[1].replace(/[^0-9a-f]/g, '') : '';
}

async function seedProfile(build) {
  const profile = await makeProfile(build);
  const pf = profile.folders.programFiles;
  await fs.mkdir(path.join(pf.host, 'App'), { recursive: true });
  await fs.writeFile(path.join(pf.host, 'App', 'app.exe'), 'x');
  const startupFolder = path.join(profile.folders.appData.host, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Startup');
  await fs.mkdir(startupFolder, { recursive: true });
  await fs.writeFile(path.join(startupFolder, 'Notes.lnk'), 'l');
  await fs.writeFile(path.join(startupFolder, 'desktop.ini'), 'i');
  await seedRun(profile, [
    ['HKCU', run, 'Gone', 'C:\\nowhere\\x.exe'],
    ['HKCU', run, 'Updater', `"${pf.win}\\App\\app.exe" --tray`],
    ['HKLM', run, 'Machine', `${pf.win}\\App\\app.exe`],
  ]);
  return profile;
}

eachBuild((build) => {
  let profile;
  let app;
  before(async () => {
    profile = await seedProfile(build);
    // No xdg-open on the host build's PATH: a reveal opens no window on this machine.
    app = await startBuild(build, profile, { env: build.windows ? {} : { PATH: profile.folders.temp.host } });
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });
  const post = (p, body) => app.api(p, { method: 'POST', body });

  test('lists the items of every location, then the dashboard counts them', async () => {
    const res = await app.api('/api/startup');
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(Object.keys(res.json), ['admin', 'items']);
    const items = res.json.items;
    assert.deepEqual(items.map((i) => i.id), ['hkcu|Gone', 'hkcu|Updater', 'hklm|Machine', 'fold|Notes.lnk']);
    for (const item of items) assert.deepEqual(Object.keys(item), itemKeys);
    const app_ = `${profile.folders.programFiles.win}\\App\\app.exe`;
    assert.deepEqual(items[1], {
      id: 'hkcu|Updater', name: 'Updater', command: `"${app_}" --tray`, path: app_,
      location: 'Registry · you', enabled: true, needsAdmin: false, missing: false,
    });
    assert.equal(items[0].missing, true);
    assert.equal(items[3].name, 'Notes');
    assert.equal(items[3].needsAdmin, false);

    const info = await app.api('/api/info');
    assert.equal(info.status, 200, info.text);
    assert.deepEqual(Object.keys(info.json), ['admin', 'drives', 'startup', 'state', 'system', 'version']);
    assert.equal(info.text.slice(info.text.indexOf('"startup"'), info.text.indexOf(',"state"')),
      '"startup":{"enabled":4,"total":4}');
    assert.equal(info.json.version, '1.0.0');
    assert.equal(info.json.admin, res.json.admin);
    assert.deepEqual(Object.keys(info.json.system),
      ['os', 'cpu', 'cores', 'computer', 'user', 'memTotal', 'memFree', 'memLoad', 'uptimeSec']);
    assert.deepEqual(Object.keys(info.json.state),
      ['totalFreed', 'cleans', 'lastScan', 'lastJunk', 'lastClean', 'selected', 'oldTempOnly']);
    // Free space moves while other programs write.
    const steady = (drives) => drives?.map(({ free, ...rest }) => rest);
    assert.deepEqual(steady(info.json.drives), steady((await app.api('/api/disk/drives')).json));
  });

  test('switching writes only the StartupApproved value', async () => {
    let res = await post('/api/startup/toggle', { id: 'hkcu|Updater', enabled: false });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.text, '{"ok":true}\n');
    const off = await approval(profile, 'HKCU', 'Updater');
    assert.match(off, /^03000000[0-9a-f]{16}$/);
    const listed = (await app.api('/api/startup')).json.items;
    assert.equal(listed.find((i) => i.id === 'hkcu|Updater').enabled, false);
    assert.equal(listed.length, 4, 'the Run value is still there');

    res = await post('/api/startup/toggle', { id: 'hkcu|Updater', enabled: true });
    assert.equal(res.status, 200, res.text);
    assert.equal(await approval(profile, 'HKCU', 'Updater'), '02' + '00'.repeat(11));

    res = await post('/api/startup/toggle', { id: 'hkcu|Nothing', enabled: true });
    assert.equal(res.status, 404);
    assert.equal(res.text, '{"error":"That startup item is gone. Refresh the list."}\n');
    res = await post('/api/startup/toggle', 'nope');
    assert.equal(res.status, 400);
    assert.equal(res.text, '{"error":"bad request"}\n');
  });

  test('reveal answers for an existing file only', async () => {
    for (const body of [{ id: 'hkcu|Gone' }, { id: 'x|y' }, 'nope']) {
      const res = await post('/api/startup/reveal', body);
      assert.equal(res.status, 404, JSON.stringify(body));
      assert.equal(res.text, '{"error":"Couldn\'t find that program\'s file."}\n');
    }
    const res = await post('/api/startup/reveal', { id: 'fold|Notes.lnk' });
    assert.equal(res.status, 200, res.text);
  });
});

// Without elevation a machine-wide item cannot be switched (the host build as an
// unprivileged account; under Wine every program counts as elevated).
describe('native build, not elevated', { skip: !isRoot && 'needs root to run the program as another account' }, () => {
  let profile;
  let app;
  before(async () => {
    profile = await seedProfile(builds[0]);
    chownProfile(profile, nobody);
    app = await startBuild(builds[0], profile, { user: nobody });
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('a machine-wide item answers 403 and nothing is written; a per-user one switches', async () => {
    const before_ = await fs.readFile(regFilePath(profile), 'utf8');
    let res = await app.api('/api/startup/toggle', { method: 'POST', body: { id: 'hklm|Machine', enabled: false } });
    assert.equal(res.status, 403);
    assert.equal(res.text, needsAdmin);
    assert.equal(await fs.readFile(regFilePath(profile), 'utf8'), before_);
    assert.equal((await app.api('/api/startup')).json.admin, false);

    res = await app.api('/api/startup/toggle', { method: 'POST', body: { id: 'hkcu|Gone', enabled: false } });
    assert.equal(res.status, 200, res.text);
    assert.match(await approval(profile, 'HKCU', 'Gone'), /^03000000/);
  });
});
