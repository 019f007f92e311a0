// The search for duplicates through the real server: what POST /api/disk/duplicates
// accepts, the job's result (the command line's -json, byte for byte), and recycling
// copies: each group keeps one, counting those gone before, and a copy that is no longer
// the file found, or whose group has no other copy left as found, stays.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, runBuild, startBuild, waitJob } from './harness.mjs';
import { trashDir } from './cleaner_fixture.mjs';

const MiB = 1 << 20;

// Groups of identical files, each content of its own size: [folder, names, size].
const groups = [
  ['three', ['a.bin', 'b.bin', 'c.bin'], 1.5 * MiB],
  ['touched', ['x.bin', 'y.bin'], MiB + 300_000],
  ['swapped', ['p.bin', 'q.bin'], MiB + 200_000],
  ['lost', ['k1.bin', 'k2.bin'], MiB + 100_000],
  ['small', ['s1.txt', 's2.txt'], 300],
];

eachBuild((build) => {
  let profile, app, data;
  const host = (...parts) => path.join(data.host, ...parts);
  const win = (...parts) => [data.win, ...parts].join('\\');
  const post = (route, body) => app.api(route, { method: 'POST', body });
  const recycle = (...names) => post('/api/disk/duplicates/recycle', { paths: names.map((n) => win(...n.split('/'))) });

  async function search(min) {
    const res = await post('/api/disk/duplicates', min === undefined ? { path: data.win } : { path: data.win, min });
    assert.equal(res.text, '{"ok":true}\n');
    return waitJob(app, 'duplicates');
  }

  before(async () => {
    profile = await makeProfile(build);
    data = { host: path.join(profile.folders.user.host, 'Data'), win: profile.folders.user.win + '\\Data' };
    for (const [folder, names, size] of groups) {
      const content = randomBytes(size);
      await fs.mkdir(host(folder), { recursive: true });
      for (const name of names) await fs.writeFile(host(folder, name), content);
    }
    app = await startBuild(build, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('a full local path and a minimum of 1 byte or more; a missing folder fails in the job', async () => {
    for (const [body, message] of [
      [{ path: 'Data' }, 'Pick a drive or folder.'],
      [{ path: 'C:' }, 'Pick a drive or folder.'],
      [{}, 'Pick a drive or folder.'],
      ['not json', 'Pick a drive or folder.'],
      [{ path: '\\\\server\\share\\photos' }, 'Vantle only looks at local drives and folders.'],
      [{ path: '\\\\.\\C:\\windows' }, 'Vantle only looks at local drives and folders.'],
      ...[0, -5, 1.5, '1'].map((min) => [{ path: 'C:\\', min }, 'The smallest size to compare is 1 byte.']),
    ]) {
      const res = await post('/api/disk/duplicates', body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.text, `${JSON.stringify({ error: message })}\n`, JSON.stringify(body));
    }
    assert.equal((await post('/api/disk/duplicates', { path: win('missing') })).text, '{"ok":true}\n');
    const done = await waitJob(app, 'duplicates');
    assert.equal(done.error, "That folder can't be opened.");
    assert.equal(done.result, null);
  });

  test('the job answers what -duplicates -json prints, with its progress; the minimum leaves small files out', async () => {
    for (const min of [undefined, 1]) {
      const done = await search(min);
      assert.equal(done.error, '');
      assert.equal(done.phase, 'done');
      const cli = await runBuild(build, profile, ['-duplicates', data.win, ...(min ? ['-min', String(min)] : []), '-json']);
      assert.equal(cli.code, 0, cli.stderr);
      const snap = (await app.api('/api/job/duplicates')).text;
      assert.ok(snap.endsWith(`"result":${cli.stdout.trim()},"running":false}\n`), `${snap}\nbut -json: ${cli.stdout}`);
      const want = groups.filter(([, , size]) => size >= (min ?? MiB));
      assert.deepEqual(done.result.groups.map((g) => [g.size, g.files.map((f) => f.path)]),
        want.map(([folder, names, size]) => [size, names.map((n) => win(folder, n))]));
      assert.equal(done.result.files, want.reduce((n, [, names]) => n + names.length, 0));
      assert.ok(done.files > 0 && done.bytes > 0, JSON.stringify(done));
    }
    assert.deepEqual((await app.api('/api/disk/duplicates')).json, { protected: null });
  });

  // Runs last: it changes the fixture.
  test('recycling keeps a copy of every group, and leaves what is no longer as it was found', async () => {
    await search(1);
    const trashed = path.join(trashDir(profile), 'files');
    const refusedAll = async (res, status, message, ...kept) => {
      assert.equal(res.status, status, res.text);
      assert.equal(res.text, `${JSON.stringify({ error: message })}\n`);
      for (const name of kept) assert.ok(existsSync(host(...name.split('/'))), name);
    };
    // The whole of a group, or a path the search did not find: nothing is done.
    await refusedAll(await recycle('three/a.bin', 'three/b.bin', 'three/c.bin'), 400,
      'Keep at least one copy of each file.', 'three/a.bin', 'three/b.bin', 'three/c.bin');
    await refusedAll(await recycle('small/s1.txt', 'three/other.bin'), 403, "Vantle won't remove that file.",
      'small/s1.txt');
    await refusedAll(await post('/api/disk/duplicates/recycle', { paths: [] }), 400, 'Tick the copies to recycle.');

    let res = await recycle('three/a.bin', 'three/b.bin', 'three/a.bin');
    assert.deepEqual(res.json, { recycled: [win('three', 'a.bin'), win('three', 'b.bin')], refused: null });
    assert.ok(!existsSync(host('three', 'a.bin')) && !existsSync(host('three', 'b.bin')));
    assert.ok(existsSync(host('three', 'c.bin')));
    const inTrash = await fs.readdir(trashed);
    assert.ok(inTrash.includes('a.bin') && inTrash.includes('b.bin'), inTrash.join(', '));
    // The copies gone count: the last one stays.
    await refusedAll(await recycle('three/c.bin'), 400, 'Keep at least one copy of each file.', 'three/c.bin');

    // Changed since the search: a copy touched, a copy replaced by another file of the same
    // content, size and time, and the only other copy of a group deleted.
    const y = host('touched', 'y.bin');
    const later = new Date(Date.now() + 60_000);
    await fs.utimes(y, later, later);
    const q = host('swapped', 'q.bin');
    await fs.copyFile(q, `${q}.new`);
    // The time to the nanosecond: fs.utimes() would round it.
    assert.equal(spawnSync('touch', ['-r', q, `${q}.new`]).status, 0);
    await fs.rename(`${q}.new`, q);
    await fs.rm(host('lost', 'k2.bin'));
    res = await recycle('touched/y.bin', 'swapped/q.bin', 'lost/k1.bin', 'small/s1.txt', 'three/a.bin');
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json, {
      recycled: [win('small', 's1.txt')],
      refused: [
        { path: win('three', 'a.bin'), error: "It's already in the Recycle Bin." },
        { path: win('touched', 'y.bin'), error: 'It has changed since the search.' },
        { path: win('swapped', 'q.bin'), error: 'It has changed since the search.' },
        { path: win('lost', 'k1.bin'), error: 'No other copy of it is left as the search found it.' },
      ],
    });
    for (const name of ['touched/x.bin', 'touched/y.bin', 'swapped/p.bin', 'swapped/q.bin', 'lost/k1.bin', 'small/s2.txt']) {
      assert.ok(existsSync(host(...name.split('/'))), name);
    }
  });
});
