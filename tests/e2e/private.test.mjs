// The host build's data folder is its user's alone: another account on the machine can
// neither read what Vantle keeps there nor take its locks to stop a clean or hang a
// startup switch, and a lock that another process keeps answers busy within a short time.
// The Windows build's folder under %LOCALAPPDATA% is private through its profile.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { builds, isRoot, makeProfile, startBuild, waitJob } from './harness.mjs';

const native = builds[0];
const run = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const modeOf = async (p) => (await fs.stat(p)).mode & 0o7777;

// flock(1) taking the lock of `file` and keeping it for a minute, as `asUser` when given:
// resolves once it holds it, or has failed to (with what it said).
function holdLock(file, asUser = []) {
  const command = [...asUser, 'flock', '-n', file, '-c', 'echo held; exec sleep 60'];
  const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const held = new Promise((resolve) => {
    child.stdout.on('data', () => resolve({ held: true }));
    child.on('exit', () => resolve({ held: false, err }));
  });
  // The sleep inherits the lock: the whole group goes.
  return { held, stop: () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } } };
}

// A fresh account, removed when done.
function makeAccount() {
  const name = `vantle-${randomBytes(4).toString('hex')}`;
  const made = spawnSync('useradd', ['--system', '--no-create-home', '--shell', '/usr/sbin/nologin', name],
    { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`useradd ${name}: ${made.stderr}`);
  const id = (flag) => Number(spawnSync('id', [flag, name], { encoding: 'utf8' }).stdout.trim());
  const uid = id('-u');
  const gid = id('-g');
  return {
    asUser: ['setpriv', `--reuid=${uid}`, `--regid=${gid}`, '--clear-groups'],
    remove: () => spawnSync('userdel', [name]),
  };
}

describe('native build', { skip: !existsSync(native.exe) && `${native.exe} not found: build it (make native)` }, () => {
  let profile;
  let app;
  let temp;
  const post = (p, body) => app.api(p, { method: 'POST', body });

  before(async () => {
    profile = await makeProfile(native);
    temp = profile.folders.temp.host;
    const regText = 'Windows Registry Editor Version 5.00\r\n\r\n'
      + `[HKEY_CURRENT_USER\\${run}]\r\n"Updater"="C:\\\\nowhere\\\\app.exe"\r\n`;
    // As an earlier Vantle left them.
    await fs.mkdir(profile.dataDir.host, { recursive: true });
    await fs.chmod(profile.dataDir.host, 0o755);
    for (const [name, text] of [['registry.reg', regText], ['state.json', '{}'], ['clean.lock', '']]) {
      await fs.writeFile(path.join(profile.dataDir.host, name), text);
      await fs.chmod(path.join(profile.dataDir.host, name), 0o644);
    }
    app = await startBuild(native, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('the data folder is closed to others, and what Vantle writes there is its user\'s alone', async () => {
    assert.equal(await modeOf(profile.dataDir.host), 0o700, 'the data folder, tightened at start');
    assert.equal((await post('/api/scan', { ids: ['user-temp'] })).status, 200);
    assert.equal((await waitJob(app, 'scan')).error, '');
    assert.equal((await post('/api/clean', { ids: ['user-temp'] })).status, 200);
    assert.equal((await waitJob(app, 'clean')).error, '');
    const res = await post('/api/startup/toggle', { id: 'hkcu|Updater', enabled: false });
    assert.equal(res.status, 200, res.text);
    for (const name of ['state.json', 'state.json.lock', 'clean.lock', 'registry.reg', 'registry.reg.lock']) {
      assert.equal(await modeOf(path.join(profile.dataDir.host, name)), 0o600, name);
    }
  });

  test('another account can neither read the state nor hold the clean lock', { skip: !isRoot && 'needs root to make a second account' }, async () => {
    const other = makeAccount();
    const lock = holdLock(path.join(profile.dataDir.host, 'clean.lock'), other.asUser);
    try {
      const got = await lock.held;
      assert.equal(got.held, false, 'the other account holds the clean lock');
      assert.match(got.err, /Permission denied/);
      const peek = spawnSync(other.asUser[0], [...other.asUser.slice(1), 'cat', profile.statePath], { encoding: 'utf8' });
      assert.notEqual(peek.status, 0, 'the other account read state.json');

      await fs.writeFile(path.join(temp, 'old.tmp'), 'x');
      const old = new Date(Date.now() - 3 * 3600_000);
      await fs.utimes(path.join(temp, 'old.tmp'), old, old);
      const res = await post('/api/clean', { ids: ['user-temp'] });
      assert.equal(res.status, 200, res.text);
      assert.equal((await waitJob(app, 'clean')).result.files, 1);
    } finally {
      lock.stop();
      other.remove();
    }
  });

  test('a switch while another process keeps the registry lock answers busy instead of hanging', async () => {
    const lock = holdLock(path.join(profile.dataDir.host, 'registry.reg.lock'));
    try {
      assert.equal((await lock.held).held, true);
      const res = await app.fetch('/api/startup/toggle', {
        method: 'POST',
        body: JSON.stringify({ id: 'hkcu|Updater', enabled: true }),
        signal: AbortSignal.timeout(30_000),
      });
      assert.equal(res.status, 403);
      assert.equal(await res.text(), '{"error":"Another Vantle is switching a startup app. Try again in a moment."}\n');
    } finally {
      lock.stop();
    }
    const res = await post('/api/startup/toggle', { id: 'hkcu|Updater', enabled: true });
    assert.equal(res.status, 200, res.text);
  });
});
