// What a clean would delete, and keeping what the user chooses, through the real server
// and the command line: the preview of a scan on the fixture profile (cleaner_fixture.mjs)
// lists exactly what the clean then deletes; rules added through the routes keep a file
// and a folder from the window's clean and from -clean; a rule that cannot be read keeps
// the others in force and deletes nothing.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, readState, runBuild, startBuild, waitJob } from './harness.mjs';
import { expectedCounts, resolveHost, seedFixture } from './cleaner_fixture.mjs';

const hour = 3600_000;
// The targets of files that the fixture fills, on both builds.
const listedIds = ['user-temp', 'thumbs', 'crash', 'chrome-cache', 'chrome-cookies', 'firefox-cache',
  'firefox-cookies', 'discord'];

async function seedOld(file, size) {
  await fs.mkdir(path.dirname(file), { recursive: true });
  await fs.writeFile(file, Buffer.alloc(size, 0x63));
  const old = new Date(Date.now() - 3 * hour);
  await fs.utimes(file, old, old);
}

eachBuild((build) => {
  let profile;
  let app;
  let fixture;
  const post = (p, body) => app.api(p, { method: 'POST', body });
  const hostOf = (win) => resolveHost(profile, profile.toHost(win));
  const temp = () => profile.folders.temp.win;

  // Every row of one list, a few at a time.
  async function allRows(query) {
    const rows = [];
    for (let offset = 0; ; offset += 3) {
      const res = await app.api(`/api/preview/${query}&offset=${offset}&limit=3`);
      assert.equal(res.status, 200, res.text);
      rows.push(...res.json.rows);
      if (offset + 3 >= res.json.total) return { rows, total: res.json.total };
    }
  }

  before(async () => {
    profile = await makeProfile(build);
    // The prefix's own temp folder may hold leftovers of its set-up, old by now.
    await fs.rm(profile.folders.temp.host, { recursive: true, force: true });
    await fs.mkdir(profile.folders.temp.host, { recursive: true });
    fixture = await seedFixture(profile);
    app = await startBuild(build, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('before a scan there is no preview', async () => {
    assert.deepEqual((await app.api('/api/preview')).json, { scan: '', targets: [] });
    const res = await app.api('/api/preview/files?target=user-temp');
    assert.equal(res.status, 404, res.text);
    assert.equal(res.json.error, 'Scan this item again to see its files.');
    for (const [query, message] of [['target=nope', 'Pick a cleanup item.'],
      ['target=user-temp&sort=colour', 'Sort by size, name or date.'],
      ['target=user-temp&limit=0', 'Ask for an offset of 0 or more and 1 to 1000 rows.'],
      ['target=user-temp&offset=-1', 'Ask for an offset of 0 or more and 1 to 1000 rows.']]) {
      const bad = await app.api(`/api/preview/files?${query}`);
      assert.deepEqual([bad.status, bad.json], [400, { error: message }], query);
    }
  });

  test('the preview of a scan lists each target\'s files, in every order, as the fixture holds them', async () => {
    assert.equal((await post('/api/scan', { ids: [...listedIds, 'recycle'] })).status, 200);
    const result = (await waitJob(app, 'scan')).result;
    const preview = (await app.api('/api/preview')).json;
    assert.match(preview.scan, /^\d+-[0-9a-f]{6}$/);
    assert.deepEqual(preview.targets.map((t) => t.target).sort(), [...listedIds].sort());
    for (const id of listedIds) {
      const item = result.items.find((i) => i.id === id);
      const totals = preview.targets.find((t) => t.target === id);
      assert.deepEqual(totals, { target: id, files: item.files, bytes: item.bytes, keptFiles: 0, keptBytes: 0 }, id);
      const want = fixture.files.filter((f) => f.by === id).map((f) => [f.host, f.size]).sort();
      for (const sort of ['size', 'name', 'date']) {
        const { rows, total } = await allRows(`files?target=${id}&sort=${sort}`);
        assert.equal(total, want.length, `${id} by ${sort}`);
        assert.deepEqual(rows.map((r) => [hostOf(r.full), r.size]).sort(), want, `${id} by ${sort}`);
        if (sort === 'size') assert.deepEqual(rows.map((r) => r.size), rows.map((r) => r.size).sort((a, b) => b - a));
      }
      assert.deepEqual(expectedCounts(fixture, id), { bytes: item.bytes, files: item.files }, id);
    }
    // The temp folder's first level: its files, and its folders with theirs.
    const summary = (await app.api('/api/preview/target?target=user-temp')).json;
    assert.deepEqual(summary.folders.map((f) => [f.path, f.files]), [[temp(), 7]]);
    const folders = (await app.api('/api/preview/folders?target=user-temp&sort=name')).json;
    assert.deepEqual(folders.rows.map((g) => [g.name, g.files, g.bytes]),
      [['', 3, 1000 + 2345 + 4096], ['emptied', 2, 370], ['fresh-dir', 1, 44], ['mixed', 1, 111]]);
    const emptied = folders.rows.find((g) => g.name === 'emptied');
    const inside = (await app.api(`/api/preview/files?target=user-temp&sort=name&group=${emptied.group}`)).json;
    assert.deepEqual(inside.rows.map((r) => r.path), ['emptied\\a.bin', 'emptied\\deeper\\b.bin']);
    assert.deepEqual(inside.rows.map((r) => r.full), [`${temp()}\\emptied\\a.bin`, `${temp()}\\emptied\\deeper\\b.bin`]);
  });

  test('the Recycle Bin shows its items as the shell lists them', async () => {
    const res = await app.api('/api/preview/bin?sort=name');
    assert.equal(res.status, 200, res.text);
    const names = build.windows ? ['doc.txt', 'photo.jpg'] : ['doc.txt', 'folder', 'photo.jpg'];
    assert.deepEqual(res.json.rows.map((r) => r.name), names);
    assert.equal(res.json.files, expectedCounts(fixture, 'recycle').files);
    assert.equal(res.json.bytes, expectedCounts(fixture, 'recycle').bytes);
    for (const row of res.json.rows) {
      // Deleted from the host's /tmp: Wine's Z: drive, or the host build's C:.
      assert.equal(row.from, build.windows ? 'Z:\\tmp' : 'C:\\tmp', row.name);
      assert.ok(Math.abs(row.deleted - Date.UTC(2026, 0, 2, 3, 4, 5)) < 86400_000, `${row.name} ${row.deleted}`);
    }
    const doc = res.json.rows.find((r) => r.name === 'doc.txt');
    assert.ok(doc.size === 1000 || (build.windows && doc.size === null), String(doc.size));
  });

  test('a file and a folder kept through the routes are struck out at once and survive the window\'s clean', async () => {
    const keptFile = `${temp()}\\old-1.tmp`;
    const keptFolder = `${temp()}\\EMPTIED`;
    let res = await post('/api/keep', { target: 'user-temp', path: keptFile });
    assert.equal(res.status, 200, res.text);
    res = await post('/api/keep', { target: 'user-temp', path: keptFolder });
    assert.deepEqual(res.json, {
      rules: [{ target: 'user-temp', path: keptFile }, { target: 'user-temp', path: keptFolder }], problems: [],
    });
    assert.deepEqual((await post('/api/keep', { target: 'user-temp', path: keptFile.toUpperCase() })).json.rules.length,
      2, 'the same rule in other letters is not added twice');
    for (const [body, message] of [
      [{ target: 'user-temp', path: `${profile.folders.localAppData.win}\\x` }, 'That path is not in a folder of this item.'],
      [{ target: 'user-temp', path: 'old-1.tmp' }, 'The path is not a full one, such as C:\\Temp\\x.'],
      [{ target: 'recycle', path: keptFile }, 'The Recycle Bin is emptied whole; nothing in it can be kept.'],
      [{ target: 'user-temp', site: 'example.com' }, "Only a browser's cookies can keep sites."],
      [{ target: 'user-temp' }, 'Give a path or a site to keep.']]) {
      res = await post('/api/keep', body);
      assert.deepEqual([res.status, res.json], [400, { error: message }], JSON.stringify(body));
    }
    const state = JSON.parse(await readState(profile));
    assert.deepEqual(state.keep, [{ target: 'user-temp', path: keptFile }, { target: 'user-temp', path: keptFolder }]);
    assert.deepEqual(Object.keys(state).slice(-2), ['oldTempOnly', 'keep']);

    const kept = 1000 + 300 + 70;
    const totals = (await app.api('/api/preview')).json.targets.find((t) => t.target === 'user-temp');
    assert.deepEqual(totals, { target: 'user-temp', files: 4, bytes: 2345 + 4096 + 111 + 44, keptFiles: 3, keptBytes: kept });
    const { rows } = await allRows('files?target=user-temp&sort=name');
    assert.deepEqual(rows.filter((r) => r.kept).map((r) => [r.path, r.keptBy.path]),
      [['emptied\\a.bin', keptFolder], ['emptied\\deeper\\b.bin', keptFolder], ['old-1.tmp', keptFile]]);

    assert.equal((await post('/api/clean', { ids: listedIds })).status, 200);
    const clean = (await waitJob(app, 'clean')).result;
    const item = clean.items.find((i) => i.id === 'user-temp');
    assert.deepEqual([item.files, item.kept], [4, 3]);
    for (const f of fixture.files.filter((x) => listedIds.includes(x.by))) {
      const stays = [keptFile, `${temp()}\\emptied\\a.bin`, `${temp()}\\emptied\\deeper\\b.bin`]
        .some((k) => hostOf(k) === f.host);
      assert.equal(existsSync(f.host), stays, f.host);
    }
    assert.ok(existsSync(hostOf(`${temp()}\\emptied\\deeper`)), 'the kept folder stays whole');
    // The preview of what was cleaned is gone.
    assert.equal((await app.api('/api/preview/files?target=user-temp')).status, 404);
    assert.deepEqual((await app.api('/api/preview')).json.targets, []);
  });

  test('-clean keeps what the rules keep, and a rule that cannot be read keeps the others in force', async () => {
    const goes = path.join(profile.folders.temp.host, 'cli-go.tmp');
    const stays = path.join(profile.folders.temp.host, 'cli-keep.tmp');
    await seedOld(resolveHost(profile, goes), 10);
    await seedOld(resolveHost(profile, stays), 20);
    const res = await post('/api/keep', { target: 'user-temp', path: `${temp()}\\cli-keep.tmp` });
    assert.equal(res.status, 200, res.text);
    await app.stop();
    // Hand-written rules that cannot be read, around the saved ones.
    const state = JSON.parse(await readState(profile));
    state.keep = [{ target: 'user-temp', path: 'cli-go.tmp' }, ...state.keep, 5,
      { target: 'user-temp', path: `${temp()}\\cli-go.tmp`, site: 'x.com' }];
    const text = JSON.stringify(state, null, 2);
    await fs.writeFile(profile.statePath, text);

    const list = await runBuild(build, profile, ['-list']);
    assert.equal(list.code, 0, list.stderr);
    assert.match(list.stdout, /\nKeep rules\nuser-temp +.*old-1\.tmp\n/);
    assert.match(list.stdout, /\nKeep rules ignored\n\{"target":"user-temp","path":"cli-go\.tmp"\} +The path is not a full one/);
    const json = await runBuild(build, profile, ['-list', '-json']);
    const temps = JSON.parse(json.stdout).find((t) => t.id === 'user-temp');
    assert.deepEqual(temps.keep.map((k) => k.path.split('\\').at(-1)), ['old-1.tmp', 'EMPTIED', 'cli-keep.tmp']);

    const run = await runBuild(build, profile, ['-clean', 'user-temp', '-json']);
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stderr.split('\n').filter((l) => l.startsWith('Vantle ignores a keep rule of state.json')).length, 3,
      run.stderr);
    const item = JSON.parse(run.stdout).items[0];
    assert.deepEqual([item.files, item.bytes, item.kept], [1, 10, 4]);
    assert.equal(existsSync(resolveHost(profile, goes)), false);
    assert.equal(existsSync(resolveHost(profile, stays)), true);
    assert.equal(existsSync(hostOf(`${temp()}\\old-1.tmp`)), true);
    assert.equal(existsSync(hostOf(`${temp()}\\emptied\\deeper\\b.bin`)), true);
    assert.equal(await readState(profile), text, 'the scripted run leaves state.json alone');
  });
});
