// The junk cleaner through the real server: the listing of targets, a scan that deletes
// nothing, then a clean that deletes exactly the junk of the chosen targets, on a fixture
// profile (see cleaner_fixture.mjs) seeded before the program starts, since the browsers
// and apps of the catalogue are found at start-up.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, readState, startBuild } from './harness.mjs';
import { expectedCounts, fixtureState, resolveHost, seedFixture, trashDir, winExists } from './cleaner_fixture.mjs';

const hour = 3600_000;

// The Windows targets; each is listed when one of its paths exists (w: the profile's
// Windows folders).
const windowsTargets = [
  ['user-temp', 'Temporary files', 'Leftovers apps dump in your Temp folder.', 'temp', true, false, '',
    (w) => [w.temp]],
  ['win-temp', 'Windows temp files', 'System-wide temp folder.', 'temp', true, true, '',
    (w) => [`${w.systemRoot}\\Temp`]],
  ['recycle', 'Recycle Bin', "Everything you've already deleted, on every drive.", 'bin', true, false, '', null],
  ['thumbs', 'Thumbnail & icon cache', 'Preview images Explorer rebuilds automatically.', 'image', true, false, '',
    (w) => [`${w.localAppData}\\Microsoft\\Windows\\Explorer`]],
  ['crash', 'Crash dumps & error reports', 'Memory dumps and Windows Error Reporting files.', 'bug', true, false, '',
    (w) => [`${w.localAppData}\\CrashDumps`, `${w.localAppData}\\Microsoft\\Windows\\WER\\ReportArchive`,
      `${w.localAppData}\\Microsoft\\Windows\\WER\\ReportQueue`,
      `${w.programData}\\Microsoft\\Windows\\WER\\ReportArchive`,
      `${w.programData}\\Microsoft\\Windows\\WER\\ReportQueue`,
      `${w.systemRoot}\\Minidump`, `${w.systemRoot}\\LiveKernelReports`]],
  ['win-update', 'Windows Update leftovers', 'Already-installed update downloads.', 'update', false, true,
    'Skip this while Windows is installing an update.', (w) => [`${w.systemRoot}\\SoftwareDistribution\\Download`]],
  ['delivery', 'Delivery Optimization cache', 'Update pieces shared with other PCs.', 'update', false, true, '',
    (w) => [`${w.systemRoot}\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\`
      + 'DeliveryOptimization\\Cache']],
  ['logs', 'Old Windows logs', 'Setup and servicing logs older than a week.', 'log', false, true, '',
    (w) => [`${w.systemRoot}\\Logs\\CBS`, `${w.systemRoot}\\Logs\\DISM`, `${w.systemRoot}\\Panther`]],
];

const browserTargets = (id, name) => [
  { id: `${id}-cache`, group: 'browsers', name: `${name} · cache`,
    desc: 'Saved copies of web pages and images. Sites reload them as needed.', icon: id, default: true, admin: false },
  { id: `${id}-cookies`, group: 'browsers', name: `${name} · cookies`,
    desc: `Website logins and tracking data. Close ${name} first.`, icon: id, default: false, admin: false,
    warn: `Clearing cookies signs you out of websites in ${name}.` },
];

// Everything of the catalogue that the fixture makes present, in catalogue order.
function expectedCatalogue(profile) {
  const w = Object.fromEntries(Object.entries(profile.folders).map(([k, v]) => [k, v.win]));
  const windows = [];
  for (const [id, name, desc, icon, byDefault, admin, warn, paths] of windowsTargets) {
    const record = { id, group: 'windows', name, desc, icon, default: byDefault, admin };
    if (warn) record.warn = warn;
    record.listed = paths === null || paths(w).some((p) => winExists(profile, p));
    windows.push(record);
  }
  return [
    ...windows,
    ...browserTargets('chrome', 'Chrome'),
    ...browserTargets('firefox', 'Firefox'),
    { id: 'discord', group: 'apps', name: 'Discord cache', desc: 'Images and media Discord has cached.',
      icon: 'discord', default: true, admin: false },
  ];
}

function listing(catalogue, selected) {
  return catalogue.filter((t) => t.listed !== false).map(({ listed, ...t }) => ({
    ...t, selected: selected ? selected.includes(t.id) : t.default,
  }));
}

const chosen = ['user-temp', 'recycle', 'thumbs', 'crash', 'chrome-cache', 'chrome-cookies', 'firefox-cache',
  'discord'];

function expectedRun(catalogue, fixture, ids, clean) {
  const items = ids.map((id) => ({
    id, name: catalogue.find((t) => t.id === id).name, ...expectedCounts(fixture, id), skipped: 0, denied: false,
  }));
  items.sort((a, b) => b.bytes - a.bytes);
  const sum = (key) => items.reduce((n, item) => n + item[key], 0);
  return { items, bytes: sum('bytes'), files: sum('files'), skipped: 0, clean };
}

const snapshotKeys = ['bytes', 'elapsedMs', 'error', 'files', 'phase', 'result', 'running'];

// Polls the job as fast as it answers; every snapshot, the last one not running.
async function followJob(app, name) {
  const seen = [];
  for (;;) {
    const res = await app.api(`/api/job/${name}`);
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(Object.keys(res.json), snapshotKeys, res.text);
    seen.push(res.json);
    if (!res.json.running) return seen;
    if (seen.length > 200_000) throw new Error(`job ${name} does not end: ${res.text}`);
  }
}

// While running: no result yet, the phase one of the run's target names (or not set
// yet), counters that only grow and never pass the totals. At the end: "done" and the
// counters equal to the result's totals.
function checkSnapshots(seen, names, result) {
  let last = { files: 0, bytes: 0 };
  for (const s of seen.slice(0, -1)) {
    assert.equal(s.running, true);
    assert.equal(s.result, null);
    assert.equal(s.error, '');
    assert.ok(s.phase === '' || s.phase === 'done' || names.includes(s.phase), s.phase);
    assert.ok(s.files >= last.files && s.bytes >= last.bytes, JSON.stringify([last, s]));
    assert.ok(s.files <= result.files && s.bytes <= result.bytes, JSON.stringify([s, seen.at(-1), result]));
    last = s;
  }
  const end = seen.at(-1);
  assert.deepEqual({ ...end, elapsedMs: 0 }, {
    running: false, phase: 'done', error: '', files: result.files, bytes: result.bytes, result, elapsedMs: 0,
  });
  assert.ok(Number.isInteger(end.elapsedMs) && end.elapsedMs >= 0, String(end.elapsedMs));
}

async function stateOf(profile) {
  return JSON.parse(await readState(profile));
}

eachBuild((build) => {
  let profile;
  let app;
  let fixture;
  let catalogue;
  let scanResult;

  const post = (p, body) => app.api(p, { method: 'POST', body });

  before(async () => {
    profile = await makeProfile(build);
    // The prefix's own temp folder may hold leftovers of its set-up, old by now.
    const temp = profile.folders.temp.host;
    await fs.rm(temp, { recursive: true, force: true });
    await fs.mkdir(temp, { recursive: true });
    fixture = await seedFixture(profile);
    catalogue = expectedCatalogue(profile);
    app = await startBuild(build, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('the targets: present ones in catalogue order, each chosen by its default', async () => {
    const res = await app.api('/api/targets');
    assert.equal(res.status, 200, res.text);
    assert.equal(res.headers.get('content-type'), 'application/json');
    const want = listing(catalogue);
    assert.deepEqual(res.json.map((t) => t.id), want.map((t) => t.id));
    assert.deepEqual(res.json, want);
    for (const t of res.json) {
      const keys = ['id', 'group', 'name', 'desc', 'icon', 'default', 'admin',
        ...('warn' in t ? ['warn'] : []), 'selected'];
      assert.deepEqual(Object.keys(t), keys, t.id);
    }
    assert.ok(res.text.includes('"Thumbnail \\u0026 icon cache"'), 'ampersand escaped');
    if (!build.windows) {
      // The host profile is all the fixture's: nothing else is there.
      assert.deepEqual(res.json.filter((t) => t.group === 'windows').map((t) => t.id),
        ['user-temp', 'win-temp', 'recycle', 'thumbs', 'crash', 'win-update']);
    }
  });

  test('a scan or clean without ids is refused and saves nothing', async () => {
    const bodies = ['', 'ids=user-temp', '[]', '{}', '{"ids":null}', '{"ids":[]}', '{"ids":"user-temp"}',
      '{"ids":[1]}'];
    for (const route of ['/api/scan', '/api/clean']) {
      for (const body of bodies) {
        const res = await post(route, body);
        assert.equal(res.status, 400, `${route} ${body}: ${res.text}`);
        assert.equal(res.text, '{"error":"Pick at least one item."}\n', `${route} ${body}`);
      }
    }
    assert.equal(existsSync(profile.statePath), false, 'state.json written');
    for (const name of ['scan', 'clean']) {
      const job = (await app.api(`/api/job/${name}`)).json;
      assert.equal(job.result, null, `${name} job started`);
    }
  });

  test('a scan counts exactly the junk of the chosen targets and deletes nothing', async () => {
    const before = await fixtureState(fixture);
    const t0 = Date.now();
    const res = await post('/api/scan', { ids: chosen, extra: true });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.text, '{"ok":true}\n');
    const seen = await followJob(app, 'scan');
    const t1 = Date.now();

    const want = expectedRun(catalogue, fixture, chosen, false);
    checkSnapshots(seen, catalogue.map((t) => t.name), want);
    scanResult = seen.at(-1).result;
    assert.deepEqual(await fixtureState(fixture), before, 'the scan changed the fixture');

    const state = await stateOf(profile);
    assert.ok(state.lastScan >= t0 && state.lastScan <= t1, `lastScan ${state.lastScan} not in [${t0}, ${t1}]`);
    assert.equal(state.lastJunk, want.bytes);
    assert.deepEqual([state.totalFreed, state.cleans, state.lastClean], [0, 0, 0]);
    // Every target of the catalogue, listed or not.
    const all = catalogue.map((t) => t.id);
    assert.deepEqual(state.selected, Object.fromEntries(all.sort().map((id) => [id, chosen.includes(id)])));

    const targets = await app.api('/api/targets');
    assert.deepEqual(targets.json, listing(catalogue, chosen));
  });

  test('a clean deletes what the scan found and nothing else', async () => {
    assert.ok(scanResult, 'the scan ran');
    const t0 = Date.now();
    const res = await post('/api/clean', { ids: chosen });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.text, '{"ok":true}\n');
    const seen = await followJob(app, 'clean');
    const t1 = Date.now();

    const want = expectedRun(catalogue, fixture, chosen, true);
    assert.deepEqual(want, { ...scanResult, clean: true });
    checkSnapshots(seen, catalogue.map((t) => t.name), want);

    const after = await fixtureState(fixture);
    for (const f of fixture.files) {
      const goes = chosen.includes(f.by);
      assert.equal(after[f.host] === null, goes, `${f.host} ${goes ? 'kept' : 'deleted'}`);
      if (!goes) assert.equal(after[f.host].size, f.size, f.host);
    }
    for (const d of fixture.folders) {
      assert.equal(after[d.host], !d.removed, `folder ${d.host} ${d.removed ? 'kept' : 'removed'}`);
    }
    for (const part of ['files', 'info']) {
      assert.deepEqual(await fs.readdir(path.join(trashDir(profile), part)), [], `Trash/${part} emptied`);
    }

    const state = await stateOf(profile);
    assert.equal(state.totalFreed, want.bytes);
    assert.equal(state.cleans, 1);
    assert.equal(state.lastJunk, 0);
    assert.ok(state.lastClean >= t0 && state.lastClean <= t1, `lastClean ${state.lastClean} not in [${t0}, ${t1}]`);
    assert.ok(state.lastScan < t0, 'lastScan kept');
  });

  test('after the clean a scan finds nothing; ids that name no target give an empty run', async () => {
    let res = await post('/api/scan', { ids: chosen });
    assert.equal(res.status, 200, res.text);
    const scan = (await followJob(app, 'scan')).at(-1).result;
    assert.deepEqual(scan.items.map((i) => [i.id, i.bytes, i.files]), chosen.map((id) => [id, 0, 0]));

    res = await post('/api/clean', { ids: ['Recycle', 'no-such-target'] });
    assert.equal(res.status, 200, res.text);
    const clean = (await followJob(app, 'clean')).at(-1).result;
    assert.deepEqual(clean, { items: null, bytes: 0, files: 0, skipped: 0, clean: true });
    const state = await stateOf(profile);
    assert.equal(state.cleans, 2, 'a run of nothing is a clean too');
    assert.ok(Object.values(state.selected).every((v) => v === false), JSON.stringify(state.selected));
  });

  // Reaching a running job takes a scan long enough to answer the next requests
  // meanwhile: when this machine finishes it first, the refusals are not checked.
  test('while a scan runs, a scan and a clean are refused; the refused ids are saved', async (t) => {
    const bulk = path.join(resolveHost(profile, profile.folders.temp.host), 'bulk');
    const old = new Date(Date.now() - 3 * hour);
    const count = 20_000;
    for (let d = 0; d < count / 100; d++) {
      const dir = path.join(bulk, `d${d}`);
      await fs.mkdir(dir, { recursive: true });
      await Promise.all(Array.from({ length: 100 }, async (_, i) => {
        const file = path.join(dir, `f${i}`);
        await fs.writeFile(file, 'abc');
        await fs.utimes(file, old, old);
      }));
    }

    let res = await post('/api/scan', { ids: ['user-temp'] });
    assert.equal(res.status, 200, res.text);
    const again = await post('/api/scan', { ids: ['recycle'] });
    const clean = await post('/api/clean', { ids: ['no-such-target'] });
    const seen = await followJob(app, 'scan');
    await followJob(app, 'clean');

    // Saved whether refused or not; the clean's ids came last.
    const state = await stateOf(profile);
    assert.ok(Object.values(state.selected).every((v) => v === false), JSON.stringify(state.selected));

    const refused = [again, clean].filter((r) => r.status === 409);
    for (const r of refused) assert.equal(r.text, '{"error":"Vantle is already busy."}\n');
    for (const r of [again, clean]) assert.ok([200, 409].includes(r.status), r.text);
    const last = seen.at(-1).result;
    if (again.status === 409) {
      // The refused scan did not replace the running one.
      assert.deepEqual(last.items.map((i) => [i.id, i.files, i.bytes]), [['user-temp', count, 3 * count]]);
      checkSnapshots(seen, ['Temporary files'], last);
    }
    if (refused.length < 2) t.skip(`the scan ended before ${2 - refused.length} of the requests came`);
  });
});
