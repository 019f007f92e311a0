// The demo profile that `make run` starts the host build on: every view has something to
// show, and a clean of everything (a file recycled from the disk analyser too) changes
// nothing outside the profile's folder.
//
// The program is started as `make run` starts it, through scripts/demo-profile.sh, from an
// environment whose every folder variable points into another demo profile: the stand-in
// for the developer's own temp folders, caches, Trash and data folder. A variable the
// script fails to replace leaves the program on those, and their junk goes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { builds, repoRoot, startBuild, waitJob } from './harness.mjs';

const native = builds.find((b) => b.name === 'native');
const script = path.join(repoRoot, 'scripts', 'demo-profile.sh');
const cpu = 'Demo 8-Core Processor @ 3.60 GHz';
// Browsers and apps join the catalogue only where their folders are: all of them here.
const everyTarget = [
  'user-temp', 'win-temp', 'recycle', 'thumbs', 'crash', 'win-update', 'delivery', 'logs',
  ...['chrome', 'edge', 'brave', 'vivaldi', 'operagx', 'opera', 'firefox'].flatMap((b) => [`${b}-cache`, `${b}-cookies`]),
  'discord', 'steam', 'shaders', 'teams',
];

function demoProfile(dir, env = process.env) {
  return spawnSync('bash', [script, dir], { env, encoding: 'utf8' });
}

function readEnv(dir) {
  return fs.readFile(path.join(dir, 'env'), 'utf8');
}

// Every entry below the folder, links not followed: its kind, size and time of change.
async function snapshot(dir) {
  const out = {};
  for (const entry of await fs.readdir(dir, { recursive: true })) {
    const st = await fs.lstat(path.join(dir, entry));
    out[entry] = `${st.isDirectory() ? 'dir' : st.isSymbolicLink() ? 'link' : st.size}@${st.mtimeMs}`;
  }
  return out;
}

describe('demo profile', { skip: existsSync(native.exe) ? false : `${native.exe} not found: build it (make native)` }, () => {
  let root, demo, developer, mine, mineBefore, app, ids;
  const post = (route, body) => app.api(route, { method: 'POST', body });
  const scan = async () => {
    assert.equal((await post('/api/scan', { ids })).status, 200);
    return (await waitJob(app, 'scan')).result.items;
  };

  before(async () => {
    root = await fs.mkdtemp(path.join(os.tmpdir(), 'vantle-demo-'));
    // A space in the path, as in many a checkout's.
    demo = path.join(root, 'the demo');
    const own = path.join(root, 'mine');
    assert.equal(demoProfile(own).status, 0);
    const user = path.join(own, 'C', 'Users', 'demo');
    const at = (...p) => path.join(own, 'C', ...p);
    developer = {
      ...process.env,
      HOME: user,
      USERPROFILE: user,
      USERNAME: 'developer',
      LOCALAPPDATA: path.join(user, 'AppData', 'Local'),
      APPDATA: path.join(user, 'AppData', 'Roaming'),
      TEMP: path.join(user, 'AppData', 'Local', 'Temp'),
      TMP: path.join(user, 'AppData', 'Local', 'Temp'),
      ProgramData: at('ProgramData'),
      SystemRoot: at('Windows'),
      windir: at('Windows'),
      ProgramFiles: at('Program Files'),
      'ProgramFiles(x86)': at('Program Files (x86)'),
      XDG_DATA_HOME: path.join(user, '.local', 'share'),
      XDG_CONFIG_HOME: path.join(user, '.config'),
      XDG_CACHE_HOME: path.join(user, '.cache'),
    };
    delete developer.VANTLE_DRIVES;  // C: is / then, as for a developer
    mine = own;
    mineBefore = await snapshot(mine);
    app = await startBuild(native, { env: developer }, { launcher: ['bash', script, demo, '--'] });
  });
  after(async () => {
    await app?.stop();
    if (root) await fs.rm(root, { recursive: true, force: true });
  });

  test('every target of the catalogue has junk to find', async () => {
    const list = spawnSync('bash', [script, demo, '--', native.exe, '-list', '-json'], { env: developer, encoding: 'utf8' });
    assert.equal(list.status, 0, list.stderr);
    const catalogue = JSON.parse(list.stdout);
    assert.deepEqual(catalogue.map((t) => t.id), everyTarget);
    assert.deepEqual(catalogue.filter((t) => !t.available).map((t) => t.id), []);
    ids = (await app.api('/api/targets')).json.map((t) => t.id);
    assert.deepEqual(ids, catalogue.map((t) => t.id));
    for (const item of await scan()) assert.ok(item.bytes > 0 && item.files > 0, JSON.stringify(item));
  });

  test('the drives are C: and D:, and D: has large files to show and recycle', async () => {
    assert.deepEqual((await app.api('/api/disk/drives')).json.map((d) => d.root), ['C:\\', 'D:\\']);
    assert.equal((await post('/api/disk/scan', { path: 'D:\\' })).status, 200);
    const done = await waitJob(app, 'disk');
    assert.equal(done.error, '');
    const { result } = done;
    assert.ok(result.total > 10 * 2 ** 30, `D: holds ${result.total} bytes`);
    assert.ok(result.children.length >= 4, JSON.stringify(result.children));
    assert.equal(result.biggest[0].path, 'D:\\Games\\Starfall\\data0.pak');
    assert.equal((await post('/api/disk/recycle', { path: result.biggest[0].path })).status, 200);
    const trash = path.join(demo, 'C', 'Users', 'demo', '.local', 'share', 'Trash', 'files');
    assert.ok((await fs.readdir(trash)).includes('data0.pak'));
  });

  test('startup lists every location, one item of a missing program and one switched off', async () => {
    const { items } = (await app.api('/api/startup')).json;
    assert.deepEqual([...new Set(items.map((i) => i.id.split('|')[0]))], ['hkcu', 'hklm', 'hklm32', 'fold', 'foldall']);
    assert.deepEqual(items.filter((i) => i.missing).map((i) => i.name), ['Old Updater']);
    assert.deepEqual(items.filter((i) => !i.enabled).map((i) => i.name), ['Chat']);
  });

  test('the dashboard has the processor and the demo user', async () => {
    const { system } = (await app.api('/api/info')).json;
    assert.equal(system.cpu, cpu);
    assert.equal(system.user, 'demo');
    assert.match(system.os, /^Windows 11 /);
  });

  test('a clean of everything empties the demo only; the next start brings the junk back', async () => {
    assert.equal((await post('/api/clean', { ids })).status, 200);
    const clean = (await waitJob(app, 'clean')).result;
    assert.ok(clean.bytes > 0, JSON.stringify(clean));
    for (const item of await scan()) assert.equal(item.bytes, 0, JSON.stringify(item));
    assert.deepEqual(await snapshot(mine), mineBefore, 'the folders of the environment it started from changed');

    const env = await readEnv(demo);
    assert.equal(demoProfile(demo, developer).status, 0);
    assert.equal(await readEnv(demo), env);
    for (const item of await scan()) assert.ok(item.bytes > 0, JSON.stringify(item));
    assert.ok(existsSync(path.join(demo, 'D', 'Games', 'Starfall', 'data0.pak')), 'the recycled file is back');
  });

  test('a folder that is not a demo profile, or a path the drive map cannot hold, is refused', async () => {
    const taken = path.join(root, 'taken');
    await fs.mkdir(taken);
    await fs.writeFile(path.join(taken, 'notes.txt'), 'mine');
    const cases = [
      { dir: taken, want: /is not empty and not a demo profile/, left: ['notes.txt'] },
      { dir: path.join(root, 'a;b'), want: /may not hold ';'/, left: null },
    ];
    for (const c of cases) {
      const r = demoProfile(c.dir);
      assert.equal(r.status, 2, c.dir);
      assert.match(r.stderr, c.want);
      assert.deepEqual(existsSync(c.dir) ? await fs.readdir(c.dir) : null, c.left, c.dir);
    }
  });
});
