// A data folder the program cannot write to: every request still succeeds and the
// changes live in memory. On the host build the program runs as an unprivileged account
// here (root ignores file permissions), which also gives the refused admin restart.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdir } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import {
  eachBuild, isRoot, makeProfile, makeUnwritable, nobody, readState, startBuild, writeState,
} from './harness.mjs';

const seeded = '{"totalFreed":10,"cleans":1,"lastScan":5,"lastJunk":6,"lastClean":7,"selected":{"a":true}}';
const hasPkexec = spawnSync('sh', ['-c', 'command -v pkexec'], { stdio: 'ignore' }).status === 0;

eachBuild((build) => {
  let profile;
  let app;
  let unwritable = false;
  before(async () => {
    profile = await makeProfile(build);
    await writeState(profile, seeded);
    unwritable = await makeUnwritable(profile, profile.dataDir.host);
    const user = !build.windows && isRoot ? nobody : undefined;
    app = await startBuild(build, profile, { user });
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('every request succeeds and the file stays as it was', async (t) => {
    if (!unwritable) {
      t.skip('this machine cannot make a folder unwritable for the Wine build (no chattr +i)');
      return;
    }
    const post = (p, body) => app.api(p, { method: 'POST', body });

    let res = await post('/api/settings', { oldTempOnly: true });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json, {
      totalFreed: 10, cleans: 1, lastScan: 5, lastJunk: 6, lastClean: 7, selected: { a: true }, oldTempOnly: true,
    });

    res = await post('/api/stats/reset');
    assert.equal(res.status, 200, res.text);
    assert.equal(res.text, '{"ok":true}\n');

    res = await post('/api/settings', {});
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json, {
      totalFreed: 0, cleans: 0, lastScan: 5, lastJunk: 6, lastClean: 0, selected: { a: true }, oldTempOnly: true,
    });

    for (const p of ['/api/ping', '/api/job/scan', '/']) {
      assert.equal((await app.api(p)).status, 200, p);
    }

    assert.equal(await readState(profile), seeded);
    assert.deepEqual(await readdir(profile.dataDir.host), ['state.json']);
  });

  test('admin restart without the rights to elevate is cancelled and the program carries on', async (t) => {
    if (build.windows) {
      t.skip('under Wine the program counts as elevated (see cli.test.mjs)');
      return;
    }
    if (!isRoot && hasPkexec) {
      t.skip('pkexec is installed: the restart would ask for a password');
      return;
    }
    const res = await app.api('/api/admin/restart', { method: 'POST' });
    assert.equal(res.status, 400, res.text);
    assert.equal(res.text, '{"error":"Admin restart was cancelled."}\n');
    assert.equal(res.headers.get('content-type'), 'application/json');
    // A successful restart ends the program 400 ms after its answer; a refused one never does.
    assert.equal(await app.endsWithin(1000), false, 'the program ended after a refused restart');
    assert.equal((await app.api('/api/ping')).status, 200);
    assert.equal(app.child.exitCode, null, 'the process is still running');
  });
});
