// Sites to keep, end to end: a Chrome profile and a Firefox profile with real cookie
// databases (made with the sqlite3 tool), two sites kept through the routes, a scan that
// counts the cookies that would go and a clean that leaves exactly the kept sites' cookies;
// then, with a Chrome running or a database locked by another program, a clean that leaves
// the database as it was and says why.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, readState, repoRoot, startBuild, waitJob } from './harness.mjs';

const hasSqlite = spawnSync('sqlite3', ['-version'], { stdio: 'ignore' }).status === 0;

// The browsers' tables as the unit tests make them: one copy of each layout.
const storesHeader = readFileSync(path.join(repoRoot, 'tests', 'unit', 'cleaner', 'cookie_stores.h'), 'utf8');
const layout = (name) => storesHeader.match(new RegExp(`inline const char\\* ${name} = R"\\(([^]*?)\\)";`))[1];
const schema = layout('chromiumSchema');
const firefoxSchema = layout('firefoxSchema');

// [host as Chrome keeps it, name, encrypted value]; the first three are of the kept sites.
const kept = [['.example.com', 'sid', 'a1b2'], ['www.example.com', 'cart', '3'], ['.shop.org', 'basket', 'full']];
const gone = [['ads.tracker.net', 'id', 'tracker-secret'], ['.notexample.com', 'track', '123456']];

function sqlite(db, sql) {
  const r = spawnSync('sqlite3', [db], { input: sql, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

function insert(db, cookies) {
  sqlite(db, cookies.map(([host, name, value]) => `INSERT INTO cookies VALUES (13300000000000000, '${host}', '', `
    + `'${name}', '', CAST('v10${value}' AS BLOB), '/', 13400000000000000, 1, 0, 13300000000000000, 1, 1, 1, 0, 2, `
    + '443, 13300000000000000, 0, 0);').join('\n'));
}

function insertFirefox(db, cookies) {
  sqlite(db, cookies.map(([host, name, value]) => 'INSERT INTO moz_cookies (name, value, host, path, expiry, '
    + `lastAccessed, creationTime, isSecure, isHttpOnly) VALUES ('${name}', '${value}', '${host}', '/', 1900000000, `
    + '1700000000000000, 1700000000000000, 1, 0);').join('\n'));
}

const rows = (db) => sqlite(db, "SELECT host_key || ' ' || name FROM cookies ORDER BY 1;").trim().split('\n');
const firefoxRows = (db) => sqlite(db, "SELECT host || ' ' || name FROM moz_cookies ORDER BY 1;").trim().split('\n');
const names = (cookies) => cookies.map(([host, name]) => `${host} ${name}`).sort();

// Another program that holds the database in a transaction until stopped.
async function lockDatabase(db) {
  const holder = spawn('sqlite3', [db], { stdio: ['pipe', 'pipe', 'inherit'] });
  holder.stdin.write("BEGIN EXCLUSIVE; SELECT 'held';\n");
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    holder.once('exit', (code) => reject(new Error(`sqlite3 ended with ${code}`)));
  });
  return async () => {
    holder.stdin.end('ROLLBACK;\n');
    await new Promise((resolve) => holder.once('exit', resolve));
  };
}
// What a cookie weighs: its name and value as stored (Chrome's with the "v10" of its cipher).
const bytesOf = (cookies, prefix = 'v10') =>
  cookies.reduce((n, [, name, value]) => n + name.length + prefix.length + value.length, 0);

eachBuild((build) => {
  let profile;
  let app;
  let db;
  let ffDb;
  const post = (p, body) => app.api(p, { method: 'POST', body });

  before(async () => {
    profile = await makeProfile(build);
    const chrome = path.join(profile.folders.localAppData.host, 'Google', 'Chrome', 'User Data', 'Default');
    await fs.mkdir(path.join(chrome, 'Network'), { recursive: true });
    await fs.writeFile(path.join(chrome, 'Preferences'), '{}');
    db = path.join(chrome, 'Network', 'Cookies');
    sqlite(db, schema);
    insert(db, [...kept, ...gone]);
    const firefox = path.join(profile.folders.appData.host, 'Mozilla', 'Firefox', 'Profiles', 'a.default');
    await fs.mkdir(firefox, { recursive: true });
    ffDb = path.join(firefox, 'cookies.sqlite');
    sqlite(ffDb, firefoxSchema);
    insertFirefox(ffDb, [...kept, ...gone]);
    app = await startBuild(build, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('two sites kept through the routes: a clean leaves exactly their cookies', async () => {
    let sites = (await app.api('/api/keep/sites?target=chrome-cookies')).json;
    assert.deepEqual(sites, {
      target: 'chrome-cookies',
      sites: ['ads.tracker.net', 'example.com', 'notexample.com', 'shop.org', 'www.example.com']
        .map((site) => ({ site, cookies: 1, kept: false })),
      unread: 0,
    });
    for (const site of ['Example.com', '.shop.org']) {
      const res = await post('/api/keep', { target: 'chrome-cookies', site });
      assert.equal(res.status, 200, res.text);
    }
    const bad = await post('/api/keep', { target: 'chrome-cookies', site: 'not a site' });
    assert.deepEqual([bad.status, bad.json], [400, { error: 'That is not a site name, such as example.com.' }]);
    assert.deepEqual(JSON.parse(await readState(profile)).keep,
      [{ target: 'chrome-cookies', site: 'example.com' }, { target: 'chrome-cookies', site: 'shop.org' }]);
    sites = (await app.api('/api/keep/sites?target=chrome-cookies')).json;
    assert.deepEqual(sites.sites.filter((s) => s.kept).map((s) => s.site), ['example.com', 'shop.org', 'www.example.com']);

    assert.equal((await post('/api/scan', { ids: ['chrome-cookies'] })).status, 200);
    const scan = (await waitJob(app, 'scan')).result.items[0];
    assert.deepEqual([scan.files, scan.bytes, scan.skipped], [gone.length, bytesOf(gone), 0]);
    const summary = (await app.api('/api/preview/target?target=chrome-cookies')).json;
    assert.deepEqual([summary.files, summary.cookies, summary.cookieBytes], [0, gone.length, bytesOf(gone)]);
    assert.deepEqual(rows(db).length, kept.length + gone.length, 'the scan changed the database');

    assert.equal((await post('/api/clean', { ids: ['chrome-cookies'] })).status, 200);
    const clean = (await waitJob(app, 'clean')).result.items[0];
    assert.deepEqual([clean.files, clean.bytes, clean.skipped, clean.note], [gone.length, bytesOf(gone), 0, undefined]);
    assert.deepEqual(rows(db), names(kept));
  });

  test('Firefox: the same two sites kept leave exactly their cookies', async () => {
    for (const site of ['example.com', 'shop.org']) {
      assert.equal((await post('/api/keep', { target: 'firefox-cookies', site })).status, 200);
    }
    assert.equal((await post('/api/scan', { ids: ['firefox-cookies'] })).status, 200);
    const scan = (await waitJob(app, 'scan')).result.items[0];
    assert.deepEqual([scan.files, scan.bytes, scan.skipped], [gone.length, bytesOf(gone, ''), 0]);
    assert.equal((await post('/api/clean', { ids: ['firefox-cookies'] })).status, 200);
    const clean = (await waitJob(app, 'clean')).result.items[0];
    assert.deepEqual([clean.files, clean.bytes, clean.skipped, clean.note], [gone.length, bytesOf(gone, ''), 0, undefined]);
    assert.deepEqual(firefoxRows(ffDb), names(kept));
  });

  test('while Chrome runs, its database is left as it was and the clean says why', async () => {
    insert(db, gone);
    const before = readFileSync(db);
    // Any program whose file is named as Chrome's, started by someone else than Vantle.
    const fake = build.windows ? path.join(profile.prefix, 'drive_c', 'chrome.exe') : path.join(profile.root, 'chrome');
    copyFileSync(build.exe, fake);
    await fs.chmod(fake, 0o755);
    const chrome = await startBuild(build, profile, { exe: fake });
    try {
      assert.equal((await post('/api/clean', { ids: ['chrome-cookies'] })).status, 200);
      const item = (await waitJob(app, 'clean')).result.items[0];
      assert.deepEqual([item.files, item.bytes, item.skipped, item.note], [0, 0, 1, 'Close Chrome first.']);
      assert.deepEqual(readFileSync(db), before, 'the database changed');
    } finally {
      await chrome.stop();
    }
    assert.equal((await post('/api/clean', { ids: ['chrome-cookies'] })).status, 200);
    assert.deepEqual((await waitJob(app, 'clean')).result.items[0].files, gone.length);
  });

  test('a database another program holds locked is skipped and left as it was', async () => {
    insert(db, gone);
    const before = readFileSync(db);
    const release = await lockDatabase(db);
    try {
      assert.equal((await post('/api/clean', { ids: ['chrome-cookies'] })).status, 200);
      const item = (await waitJob(app, 'clean')).result.items[0];
      assert.deepEqual([item.files, item.bytes, item.skipped, item.note], [0, 0, 1, 'Close Chrome first.']);
    } finally {
      await release();
    }
    assert.deepEqual(readFileSync(db), before, 'the database changed');
    assert.deepEqual(rows(db), names([...kept, ...gone]));
  });
}, { skip: !hasSqlite && 'needs the sqlite3 tool (Debian: sqlite3)' });
