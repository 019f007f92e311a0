// The disk analyser through the real server: the drive list, an analysis of a fixture
// tree (a path over 260 characters and a link included) and its map, revealing and recycling.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, startBuild, waitJob } from './harness.mjs';
import { trashDir } from './cleaner_fixture.mjs';

// Six elements of 50 characters: a file path well over 260 characters.
const deep = Array.from({ length: 6 }, (_, i) => `${i}`.padEnd(50, 'x'));

async function sized(file, size) {
  await fs.mkdir(path.dirname(file), { recursive: true });
  await fs.writeFile(file, Buffer.alloc(size, 'x'));
}

eachBuild((build) => {
  let profile, app, data, revealLog;

  before(async () => {
    profile = await makeProfile(build);
    data = { host: path.join(profile.folders.user.host, 'Data'), win: profile.folders.user.win + '\\Data' };
    await sized(path.join(data.host, 'Photos', 'a.jpg'), 3000);
    await sized(path.join(data.host, 'Photos', 'b.PNG'), 1000);
    await sized(path.join(data.host, 'notes.txt'), 500);
    await sized(path.join(data.host, 'Deep', ...deep, 'long.iso'), 5000);
    await sized(path.join(data.host, 'System Volume Information', 'x.bin'), 9000);
    await sized(path.join(profile.root, 'outside', 'big.bin'), 20000);
    await fs.symlink(path.join(profile.root, 'outside'), path.join(data.host, 'link'));
    // The host build reveals through xdg-open: a stand-in that notes its arguments.
    const bin = path.join(profile.root, 'bin');
    revealLog = path.join(profile.root, 'revealed.txt');
    await fs.mkdir(bin, { recursive: true });
    await fs.writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$@" >> '${revealLog}'\n`, { mode: 0o755 });
    // The host build's second drive letter for the same files, as subst or a mapped drive
    // gives one on Windows (Z: is the Unix root under Wine).
    const env = { PATH: `${bin}:${process.env.PATH}` };
    if (!build.windows) env.VANTLE_DRIVES = `C=/;W=${profile.root}`;
    app = await startBuild(build, profile, { env });
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  const post = (route, body) => app.api(route, { method: 'POST', body });

  test('the drive list holds C: with its space', async () => {
    const res = await app.api('/api/disk/drives');
    assert.equal(res.status, 200);
    const c = res.json.find((d) => d.root === 'C:\\');
    assert.ok(c, res.text);
    assert.deepEqual(Object.keys(c), ['root', 'label', 'total', 'free', 'removable']);
    assert.ok(c.total > 0 && c.free <= c.total, res.text);
  });

  test('a path that is not absolute is refused; a missing folder fails in the job', async () => {
    for (const p of ['Users', 'C:']) {
      const res = await post('/api/disk/scan', { path: p });
      assert.equal(res.status, 400);
      assert.equal(res.text, '{"error":"Pick a drive or folder."}\n');
    }
    assert.equal((await post('/api/disk/scan', { path: data.win + '\\missing' })).text, '{"ok":true}\n');
    const done = await waitJob(app, 'disk');
    assert.equal(done.error, "That folder can't be opened.");
    assert.equal(done.result, null);
  });

  test('the analysis, the long path, reveal and recycle', async () => {
    assert.equal((await post('/api/disk/scan', { path: data.win + '\\' })).text, '{"ok":true}\n');
    const done = await waitJob(app, 'disk');
    assert.equal(done.error, '');
    assert.equal(done.phase, 'done');
    const r = done.result;
    assert.equal(r.root, data.win);
    assert.equal(r.total, 9500);
    assert.equal(r.files, 4);
    assert.equal(r.denied, 0);
    assert.deepEqual(r.children.map((c) => [c.name, c.path, c.size, c.files, c.isDir]), [
      ['Deep', data.win + '\\Deep', 5000, 1, true],
      ['Photos', data.win + '\\Photos', 4000, 2, true],
      ['Files in this folder', data.win, 500, 1, false],
    ]);
    assert.deepEqual(r.types.map((t) => [t.type, t.size, t.files]),
      [['Archives', 5000, 1], ['Images', 4000, 2], ['Documents', 500, 1]]);
    const long = r.biggest[0];
    assert.equal(long.path, [data.win, 'Deep', ...deep, 'long.iso'].join('\\'));
    assert.ok(long.path.length > 260);
    assert.equal(long.dir, [data.win, 'Deep', ...deep].join('\\'));
    assert.equal(long.protected, false);
    assert.equal(done.files, 4);
    assert.equal(done.bytes, 9500);

    // The map of the analysis: folders as [name, bytes, files, type, ...], files as
    // [name, bytes, type], none left out of so small a tree; the biggest of each type.
    const map = (await app.api('/api/disk/map')).json;
    const chain = deep.slice(0, -1).reverse().reduce((inner, name) => [name, 5000, 1, -1, inner],
      [deep.at(-1), 5000, 1, 3, ['long.iso', 5000, 3]]);
    assert.deepEqual(map.tree, [data.win, 9500, 4, 5, ['Deep', 5000, 1, -1, chain],
      ['Photos', 4000, 2, 1, ['a.jpg', 3000, 1], ['b.PNG', 1000, 1]], ['notes.txt', 500, 5]]);
    assert.deepEqual([map.root, map.total], [data.win, 9500]);
    assert.deepEqual(map.byType.map((list) => list?.map((f) => f.name) ?? null),
      [null, ['a.jpg', 'b.PNG'], null, ['long.iso'], null, ['notes.txt'], null, null, null, null]);

    let res = await post('/api/disk/reveal', { path: long.path });
    assert.equal(res.text, '{"ok":true}\n');
    if (!build.windows) {
      for (let i = 0; i < 100 && !existsSync(revealLog); i++) await new Promise((ok) => setTimeout(ok, 20));
      assert.equal((await fs.readFile(revealLog, 'utf8')).trim(), path.join(data.host, 'Deep', ...deep));
    }
    res = await post('/api/disk/reveal', { path: data.win + '\\gone.bin' });
    assert.equal(res.status, 400);
    assert.equal(res.text, '{"error":"That file no longer exists."}\n');

    const trashed = path.join(trashDir(profile), 'files');
    for (const file of [long, r.biggest.find((f) => f.name === 'a.jpg')]) {
      res = await post('/api/disk/recycle', { path: file.path });
      assert.equal(res.text, '{"ok":true}\n', file.path);
      assert.ok(!existsSync(path.join(data.host, ...file.path.slice(data.win.length + 1).split('\\'))), file.path);
      assert.ok((await fs.readdir(trashed)).includes(file.name), file.name);
      res = await post('/api/disk/recycle', { path: file.path });
      assert.equal(res.status, 403);
      assert.equal(res.text, '{"error":"Vantle won\'t remove that file."}\n');
    }
  });

  test('device paths, shares and network drives are refused', async () => {
    for (const p of ['\\\\.\\C:\\windows', '\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\windows', '\\??\\C:\\windows',
      '\\\\server\\share', '\\\\?\\UNC\\server\\share\\a.iso']) {
      for (const route of ['/api/disk/scan', '/api/disk/reveal', '/api/disk/recycle']) {
        const res = await post(route, { path: p });
        assert.equal(res.status, 400, `${route} ${p}`);
        assert.equal(res.text, '{"error":"Vantle only looks at local drives and folders."}\n', `${route} ${p}`);
      }
    }
  });

  // The Windows folder under other spellings: every file listed stays protected and none
  // can be recycled.
  test('system files under any spelling stay protected', async () => {
    const sys = profile.folders.systemRoot;
    let spellings;
    if (build.windows) {
      spellings = ['\\\\?\\C:\\windows\\system32', 'C:\\windows.\\system32', 'C:\\WINDOWS.\\System32. .',
        'Z:' + path.join(profile.prefix, 'drive_c', 'windows', 'system32').replaceAll('/', '\\')];
    } else {
      await sized(path.join(sys.host, 'System32', 'big.dll'), 4000);
      await sized(path.join(sys.host, 'System32', 'drivers', 'x.sys'), 3000);
      await fs.symlink(sys.host, path.join(profile.root, 'alias'));
      spellings = [profile.toWin(path.join(profile.root, 'alias', 'System32')), 'W:\\Windows\\System32'];
    }
    for (const root of spellings) {
      assert.equal((await post('/api/disk/scan', { path: root })).text, '{"ok":true}\n', root);
      const done = await waitJob(app, 'disk');
      assert.equal(done.error, '', root);
      const biggest = done.result.biggest ?? [];
      assert.ok(biggest.length > 0, root);
      assert.deepEqual(biggest.filter((f) => !f.protected).map((f) => f.path), [], root);
      const res = await post('/api/disk/recycle', { path: biggest[0].path });
      assert.equal(res.status, 403, `${root}: ${res.text}`);
    }
    if (!build.windows) assert.ok(existsSync(path.join(sys.host, 'System32', 'big.dll')));
  });

  // Between the analysis and the recycle a folder on the way, or the file itself, becomes a
  // link to a file just like it elsewhere: neither that file nor the listed one goes.
  test('a folder or a file swapped for a link after the analysis is refused', async () => {
    const swap = { host: path.join(profile.folders.user.host, 'Swap'), win: profile.folders.user.win + '\\Swap' };
    const outside = path.join(profile.root, 'elsewhere');
    const when = new Date('2024-03-01T10:00:00Z');
    for (const file of [path.join(swap.host, 'sub', 'big.bin'), path.join(swap.host, 'file.bin'),
      path.join(outside, 'big.bin'), path.join(outside, 'file.bin')]) {
      await sized(file, 7000);
      await fs.utimes(file, when, when);
    }
    assert.equal((await post('/api/disk/scan', { path: swap.win })).text, '{"ok":true}\n');
    const done = await waitJob(app, 'disk');
    assert.deepEqual(done.result.biggest.map((f) => [f.path, f.protected]).sort(),
      [[swap.win + '\\file.bin', false], [swap.win + '\\sub\\big.bin', false]]);
    await fs.rename(path.join(swap.host, 'sub'), path.join(swap.host, 'sub.old'));
    await fs.symlink(outside, path.join(swap.host, 'sub'));
    await fs.rename(path.join(swap.host, 'file.bin'), path.join(swap.host, 'file.old'));
    await fs.symlink(path.join(outside, 'file.bin'), path.join(swap.host, 'file.bin'));
    for (const name of ['sub\\big.bin', 'file.bin']) {
      const res = await post('/api/disk/recycle', { path: swap.win + '\\' + name });
      assert.equal(res.status, 403, `${name}: ${res.text}`);
      assert.equal(res.text, '{"error":"Vantle won\'t remove that file."}\n');
    }
    for (const file of [path.join(outside, 'big.bin'), path.join(outside, 'file.bin'),
      path.join(swap.host, 'sub.old', 'big.bin'), path.join(swap.host, 'file.old')]) {
      assert.ok(existsSync(file), file);
    }
  });
});
