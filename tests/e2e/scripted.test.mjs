// Scripted runs from the command line (-list, -scan, -clean, -analyse) on a fixture
// profile (see cleaner_fixture.mjs), checked against the same runs through the API of a
// served instance in the same profile: their output, their exit statuses, a saved state they
// leave as it was, and the lock that keeps two cleans of different processes apart.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  builds, chownProfile, eachBuild, isRoot, makeProfile, nobody, readState, repoRoot, runBuild, startBuild, waitJob,
  writeState,
} from './harness.mjs';
import { fixtureState, resolveHost, seedFixture } from './cleaner_fixture.mjs';

const hour = 3600_000;
const seeded = '{"totalFreed":10,"cleans":1,"lastScan":5,"lastJunk":6,"lastClean":7,"selected":{"user-temp":false}}';
// What the fixture's cleans may touch on the Windows build too (its own C:\windows\Temp
// holds whatever the prefix put there).
const chosen = ['user-temp', 'recycle', 'thumbs', 'crash', 'chrome-cache', 'firefox-cache', 'discord'];

function ok(run, what) {
  assert.equal(run.timedOut, false, `${what} did not end`);
  assert.equal(run.code, 0, `${what}: exit status; stderr ${run.stderr}`);
  assert.equal(run.stderr, '', `${what}: stderr`);
}

// Makes the deletion of files in `dir` fail for the program, whoever it runs as: false
// when this machine cannot.
async function refuseDeletes(profile, dir) {
  if (!isRoot) {
    await fs.chmod(dir, 0o555);
    return true;
  }
  if (spawnSync('chattr', ['+i', dir], { stdio: 'ignore' }).status !== 0) return false;
  profile.immutable.push(dir);
  return true;
}

async function seedOld(file, size = 10) {
  await fs.mkdir(path.dirname(file), { recursive: true });
  await fs.writeFile(file, Buffer.alloc(size, 0x62));
  const old = new Date(Date.now() - 3 * hour);
  await fs.utimes(file, old, old);
}

const hasScript = spawnSync('script', ['--version'], { stdio: 'ignore' }).status === 0;
const shellQuote = (a) => `'${a.replaceAll("'", "'\\''")}'`;

// Runs the program with a terminal for its output and error, through script(1): what the
// terminal got (the two streams together), once the program has ended.
function onTerminal(build, profile, exe, args, env) {
  const argv = [...(build.windows ? [path.join(repoRoot, 'scripts', 'wine-run.sh')] : []), exe, ...args];
  const child = spawn('script', ['-qfec', argv.map(shellQuote).join(' '), '/dev/null'], {
    env: { ...profile.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  const out = [];
  child.stdout.on('data', (d) => out.push(d));
  const shown = () => Buffer.concat(out).toString('utf8');
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve({ code, text: shown() })));
  return { shown, ended };
}

async function until(what, check, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

eachBuild((build) => {
  let profile;
  let app;
  let fixture;
  let temp;
  const cli = (args, options) => runBuild(build, profile, args, options);
  const post = (p, body) => app.api(p, { method: 'POST', body });

  async function apiRun(kind, ids) {
    const res = await post(`/api/${kind}`, { ids });
    assert.equal(res.status, 200, res.text);
    const end = await waitJob(app, kind);
    assert.equal(end.error, '');
    return end.result;
  }

  before(async () => {
    profile = await makeProfile(build);
    temp = resolveHost(profile, profile.folders.temp.host);
    // The prefix's own temp folder may hold leftovers of its set-up.
    await fs.rm(temp, { recursive: true, force: true });
    await fs.mkdir(temp, { recursive: true });
    fixture = await seedFixture(profile);
    await writeState(profile, seeded);
    app = await startBuild(build, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('-list prints the catalogue as the listing shows it, and which targets are missing', async () => {
    const run = await cli(['-list', '-json']);
    ok(run, '-list -json');
    const listed = (await app.api('/api/targets')).json;
    const printed = JSON.parse(run.stdout);
    assert.ok(run.stdout.endsWith('}]\n'), run.stdout);
    assert.ok(run.stdout.includes('"Thumbnail \\u0026 icon cache"'), 'ampersand escaped as in the API');
    assert.deepEqual(printed.filter((t) => t.available).map(({ available, ...t }) => t),
      listed.map(({ selected, ...t }) => t));
    const missing = printed.filter((t) => !t.available);
    assert.ok(missing.every((t) => t.group === 'windows'), JSON.stringify(missing));
    if (!build.windows) assert.deepEqual(missing.map((t) => t.id), ['delivery', 'logs']);

    const text = await cli(['-list']);
    ok(text, '-list');
    const lines = text.stdout.split('\n');
    assert.equal(lines.pop(), '');
    assert.deepEqual(lines.map((l) => l.split(/ +/)[0]), printed.map((t) => t.id));
    for (const [i, t] of printed.entries()) {
      assert.match(lines[i], new RegExp(` ${t.group} +${t.available ? 'available' : 'not available'}`), lines[i]);
      assert.ok(lines[i].includes(` ${t.name} `), lines[i]);
      assert.equal(lines[i].includes('needs admin'), t.admin, lines[i]);
      if (t.warn) assert.ok(lines[i].endsWith(`. ${t.warn}`), lines[i]);
    }
    assert.equal(await readState(profile), seeded);
  });

  test('-scan prints the run the API gives; nothing is deleted and the state stays', async () => {
    const before = await fixtureState(fixture);
    const run = await cli(['-scan', 'all', '-json']);
    ok(run, '-scan all -json');
    assert.equal(await readState(profile), seeded, 'state.json rewritten');
    assert.deepEqual(await fixtureState(fixture), before, 'the scan changed the fixture');

    const all = (await app.api('/api/targets')).json.filter((t) => t.default).map((t) => t.id);
    const viaApi = await apiRun('scan', all);
    assert.deepEqual(JSON.parse(run.stdout), viaApi);
    assert.ok(viaApi.bytes > 0 && viaApi.items.length === all.length, JSON.stringify(viaApi));
    assert.ok(run.stdout.endsWith('"clean":false}\n'), run.stdout);

    const text = await cli(['-scan', chosen.join(',')]);
    ok(text, '-scan ids');
    const lines = text.stdout.split('\n');
    assert.equal(lines.pop(), '');
    const mine = await apiRun('scan', chosen);
    assert.equal(lines.length, mine.items.length + 1, text.stdout);
    for (const [i, item] of mine.items.entries()) {
      assert.match(lines[i], new RegExp(`^${item.name} +\\S+ K?B +${item.files} files?$`), lines[i]);
    }
    assert.match(lines.at(-1), new RegExp(`^Found [0-9.]+ KB in ${mine.files} files\\.$`));
    assert.ok(text.stdout.includes('Chrome · cache '), 'names in UTF-8');
  });

  test('the runs follow the preference the window saved', async () => {
    const saved = await readState(profile);
    const youngOnly = JSON.stringify({ ...JSON.parse(saved), oldTempOnly: true });
    await writeState(profile, youngOnly);
    try {
      // The fixture's old temp files are 3 hours old: young for the 24 hours of the preference.
      const run = await cli(['-scan', 'user-temp', '-json']);
      ok(run, '-scan user-temp');
      assert.deepEqual(JSON.parse(run.stdout).items, [
        { id: 'user-temp', name: 'Temporary files', bytes: 0, files: 0, skipped: 0, denied: false }]);
      assert.equal(await readState(profile), youngOnly);
    } finally {
      await writeState(profile, saved);
    }
  });

  test('an id that names no target, or an empty one, ends with status 2 before anything runs', async () => {
    const before = await fixtureState(fixture);
    const saved = await readState(profile);
    for (const [args, id] of [
      [['-clean', 'user-temp,Recyclebin'], 'Recyclebin'],
      [['-scan', 'nope'], 'nope'],
      [['-clean', 'user-temp,,crash'], ''],
      [['-clean='], ''],
    ]) {
      const run = await cli(args);
      const what = args.join(' ');
      assert.equal(run.code, 2, `${what}: exit status; stderr ${run.stderr}`);
      assert.equal(run.stdout, '', what);
      assert.equal(run.stderr, `No cleanup target has the id "${id}"; vantle -list shows them.\n`, what);
    }
    assert.deepEqual(await fixtureState(fixture), before);
    assert.equal(await readState(profile), saved);
  });

  test('-analyse prints the analysis the API gives; a folder that cannot be opened ends with 1', async () => {
    const folder = profile.folders.localAppData.win;
    const run = await cli(['-analyse', folder, '-json']);
    ok(run, '-analyse -json');
    const res = await app.api('/api/disk/scan', { method: 'POST', body: { path: folder } });
    assert.equal(res.status, 200, res.text);
    const viaApi = await waitJob(app, 'disk');
    assert.equal(viaApi.error, '');
    const printed = JSON.parse(run.stdout);
    assert.deepEqual({ ...printed, elapsedMs: 0 }, { ...viaApi.result, elapsedMs: 0 });
    assert.ok(printed.files > 0 && printed.children.length > 0, run.stdout);

    const text = await cli(['-analyse', folder]);
    ok(text, '-analyse');
    const lines = text.stdout.split('\n');
    assert.match(lines[0], new RegExp(`^${folder.replaceAll('\\', '\\\\')}: \\S+ K?B in ${printed.files} files, [0-9.]+ s\\.$`));
    const section = (title) => lines.slice(lines.indexOf(title) + 1, lines.indexOf('', lines.indexOf(title)));
    assert.deepEqual(section('Folders').map((l) => l.split(/ {2,}/)[0]), printed.children.map((c) => c.name));
    assert.deepEqual(section('File types').map((l) => l.split(/ {2,}/)[0]), printed.types.map((t) => t.type));
    assert.deepEqual(section('Largest files').map((l) => l.trim().split(/ {2,}/)[1]), printed.biggest.map((b) => b.path));

    for (const [args, code, message] of [
      [['-analyse', `${folder}\\no-such-folder`], 1, `${folder}\\no-such-folder: no such folder\n`],
      [['-analyse', 'Users'], 2, '-analyse needs a full path, such as C:\\ or C:\\Users.\n'],
      [['-analyse', '\\\\.\\C:\\'], 2, 'Vantle only looks at local drives and folders.\n'],
      [['-analyse', '\\\\server\\share'], 2, 'Vantle only looks at local drives and folders.\n'],
    ]) {
      const refused = await cli(args);
      assert.equal(refused.code, code, `${args.join(' ')}: ${refused.stderr}`);
      assert.equal(refused.stderr, message);
      assert.equal(refused.stdout, '');
    }

    // -top keeps the largest folders and files only, in the text and in the JSON.
    const top = await cli(['-analyse', folder, '-top', '1', '-json']);
    ok(top, '-analyse -top 1');
    const cut = JSON.parse(top.stdout);
    assert.deepEqual(cut.children, printed.children.slice(0, 1));
    assert.deepEqual(cut.biggest, printed.biggest.slice(0, 1));
    assert.deepEqual(cut.types, printed.types);
    const topText = await cli(['-analyse', folder, '-top=1']);
    ok(topText, '-analyse -top=1');
    const topLines = topText.stdout.split('\n');
    assert.equal(topLines[topLines.indexOf('Folders') + 2], '', topText.stdout);
    assert.equal(topLines[topLines.indexOf('Largest files') + 2], '', topText.stdout);
  });

  test('ids are taken in any letter case, and printed as the catalogue spells them', async () => {
    const run = await cli(['-scan', 'USER-TEMP,Thumbs', '-json']);
    ok(run, '-scan USER-TEMP,Thumbs');
    assert.deepEqual(JSON.parse(run.stdout).items.map((i) => i.id).sort(), ['thumbs', 'user-temp']);
    const all = await cli(['-scan', 'ALL', '-json']);
    ok(all, '-scan ALL');
  });

  test('a lock file that cannot be used refuses the clean, saying why, from the command line and the API', async () => {
    const lock = path.join(profile.dataDir.host, 'clean.lock');
    const shown = build.windows ? `${profile.dataDir.win}\\clean.lock` : lock;
    const escaped = shown.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&');
    const message = new RegExp(`^Vantle cannot clean: its lock file ${escaped} cannot be used \\(.+\\)\\.$`);
    const before = await fixtureState(fixture);
    await fs.mkdir(lock);
    try {
      const run = await cli(['-clean', 'user-temp']);
      assert.equal(run.code, 1, `exit status; stderr ${run.stderr}`);
      assert.equal(run.stdout, '');
      assert.match(run.stderr.replace(/\n$/, ''), message);
      const res = await post('/api/clean', { ids: ['user-temp'] });
      assert.equal(res.status, 500, res.text);
      assert.match(res.json.error, message);
      assert.equal((await app.api('/api/job/clean')).json.running, false);
      assert.deepEqual(await fixtureState(fixture), before, 'a clean ran without its lock');
    } finally {
      await fs.rmdir(lock);
    }
  });

  test('-clean deletes what the scan found and leaves the state; a skipped file gives status 1', async (t) => {
    const scan = await apiRun('scan', chosen);
    const saved = await readState(profile);
    const run = await cli(['-clean', chosen.join(','), '-json']);
    ok(run, '-clean -json');
    assert.deepEqual(JSON.parse(run.stdout), { ...scan, clean: true });
    assert.equal(await readState(profile), saved, 'state.json rewritten');
    const after = await fixtureState(fixture);
    for (const f of fixture.files) {
      assert.equal(after[f.host] === null, chosen.includes(f.by), `${f.host} deleted or kept wrongly`);
    }

    if (build.windows) {
      t.skip('Wine reports a delete that the host file system refuses as done');
      return;
    }
    const locked = path.join(temp, 'locked');
    await seedOld(path.join(locked, 'kept.bin'), 1234);
    await seedOld(path.join(temp, 'gone.bin'), 20);
    if (!(await refuseDeletes(profile, locked))) {
      t.skip('this machine cannot make a folder refuse deletes (no chattr +i)');
      return;
    }
    const refused = await cli(['-clean', 'user-temp']);
    assert.equal(refused.code, 1, refused.stderr);
    assert.equal(refused.stderr, '');
    assert.equal(refused.stdout,
      'Temporary files  20 B  1 file  1 skipped\nFreed 20 B in 1 file. 1 file could not be deleted.\n');
    assert.ok(existsSync(path.join(locked, 'kept.bin')));
    assert.equal(await readState(profile), saved);
  });
});

// The served clean is held in the middle by vantle_hold, which waits before deleting
// the file named vantle-e2e-hold until the test lets it go on.
eachBuild((build) => {
  let profile;
  let temp;
  let hold;
  const holdEnv = () => ({ VANTLE_E2E_HOLD: build.windows ? profile.toWin(hold) : hold });
  const cli = (args, options) => runBuild(build, profile, args, options);

  before(async () => {
    profile = await makeProfile(build);
    temp = resolveHost(profile, profile.folders.temp.host);
    hold = path.join(profile.folders.user.host, 'hold');
    await fs.mkdir(hold, { recursive: true });
  });
  after(async () => {
    await profile?.cleanup();
  });

  async function seedHeld() {
    await seedOld(path.join(temp, 'vantle-e2e-hold'));
    await fs.rm(path.join(hold, 'held'), { force: true });
    await fs.rm(path.join(hold, 'go'), { force: true });
  }
  const held = () => until('the clean reaches the held file', () => existsSync(path.join(hold, 'held')));

  test('a clean from the command line while a served clean runs gets status 3, until that one ends', async (t) => {
    if (!existsSync(build.hold)) {
      t.skip(`${build.hold} not found`);
      return;
    }
    await seedHeld();
    const app = await startBuild(build, profile, { exe: build.hold, env: holdEnv() });
    try {
      const res = await app.api('/api/clean', { method: 'POST', body: { ids: ['user-temp'] } });
      assert.equal(res.status, 200, res.text);
      await held();
      for (const args of [['-clean', 'user-temp'], ['-clean', 'all', '-json']]) {
        const busy = await cli(args);
        assert.equal(busy.code, 3, `${args.join(' ')}: ${busy.stderr}`);
        assert.equal(busy.stderr, 'Vantle is already busy.\n');
        assert.equal(busy.stdout, '');
      }
      // Only cleans take the lock.
      ok(await cli(['-scan', 'user-temp', '-json']), '-scan during the clean');
      assert.equal((await app.api('/api/job/clean')).json.running, true);
    } finally {
      // Killed while it holds the lock: the system frees it.
      await app.stop();
    }
    const run = await cli(['-clean', 'user-temp', '-json']);
    ok(run, '-clean after the holder was killed');
    assert.equal(JSON.parse(run.stdout).files, 1, run.stdout);
  });

  test('a served clean killed in the middle has counted in state.json what it freed until shortly before', async (t) => {
    if (!existsSync(build.hold)) {
      t.skip(`${build.hold} not found`);
      return;
    }
    await seedHeld();
    const dump = path.join(profile.folders.localAppData.host, 'CrashDumps', 'app.exe.1.dmp');
    await seedOld(dump, 9000);
    const totals = async () => {
      try {
        return JSON.parse(await readState(profile));
      } catch {
        return { totalFreed: 0, cleans: 0 };
      }
    };
    const before = await totals();
    const app = await startBuild(build, profile, { exe: build.hold, env: holdEnv() });
    try {
      const res = await app.api('/api/clean', { method: 'POST', body: { ids: ['crash', 'user-temp'] } });
      assert.equal(res.status, 200, res.text);
      await held();
      // The two targets run side by side: the dump goes while the held file waits.
      await until('the dump is deleted', () => !existsSync(dump));
      let now = await totals();
      for (const deadline = Date.now() + 30_000; now.totalFreed !== before.totalFreed + 9000 && Date.now() < deadline;) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        now = await totals();
      }
      assert.equal(now.totalFreed, before.totalFreed + 9000, 'the bytes freed so far never reached state.json');
    } finally {
      await app.stop();  // SIGKILL
    }
    const after = await totals();
    assert.equal(after.totalFreed, before.totalFreed + 9000);
    assert.equal(after.cleans, before.cleans, 'the killed clean did not finish');
  });

  test('on a terminal, a line of progress while the run goes, cleared before the result', async (t) => {
    if (!existsSync(build.hold) || !hasScript) {
      t.skip(!hasScript ? 'no script(1) here' : `${build.hold} not found`);
      return;
    }
    await seedHeld();
    const run = onTerminal(build, profile, build.hold, ['-clean', 'user-temp'], holdEnv());
    // Without terminal controls (Wine's console adds its own) and line ends as written.
    const plain = (text) => text.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').replace(/\r+\n/g, '\n');
    try {
      await held();
      await until('a progress line', () => plain(run.shown()).includes('Temporary files: 0 files, 0 B'));
    } finally {
      await fs.writeFile(path.join(hold, 'go'), '');  // the run ends in any case
    }
    const { code, text } = await run.ended;
    assert.equal(code, 0, text);
    assert.ok(plain(text).endsWith('\rTemporary files  10 B  1 file\nFreed 10 B in 1 file.\n'), JSON.stringify(text));
  });

  test('a clean through the API while one from the command line runs gets 409', async (t) => {
    if (!existsSync(build.hold)) {
      t.skip(`${build.hold} not found`);
      return;
    }
    await seedHeld();
    const app = await startBuild(build, profile);
    try {
      const scripted = cli(['-clean', 'user-temp', '-json'], { exe: build.hold, env: holdEnv() });
      await held();
      const post = (p, ids) => app.api(p, { method: 'POST', body: { ids } });
      const busy = await post('/api/clean', ['recycle']);
      assert.equal(busy.status, 409, busy.text);
      assert.equal(busy.text, '{"error":"Vantle is already busy."}\n');
      assert.equal((await post('/api/scan', ['user-temp'])).status, 200);
      assert.equal((await waitJob(app, 'scan')).result.files, 1);

      await fs.writeFile(path.join(hold, 'go'), '');
      const run = await scripted;
      ok(run, 'the held clean');
      assert.equal(JSON.parse(run.stdout).files, 1, run.stdout);
      assert.equal((await post('/api/clean', ['recycle'])).status, 200, 'the lock is free again');
      assert.equal((await waitJob(app, 'clean')).error, '');
    } finally {
      await app.stop();
    }
  });
});

// Target paths that are no real folder, and a folder inside a target that cannot be listed:
// nothing of theirs is deleted, and the run says so. The host build only: there the
// program can run as an account that the folder's permissions stop.
describe('native build, folders the run cannot look into', { skip: !existsSync(builds[0].exe) && `${builds[0].exe} not found` }, () => {
  const build = builds[0];
  let profile;
  let crashDumps;
  let discord;
  let closed;
  const user = isRoot ? nobody : undefined;
  const cli = (args) => runBuild(build, profile, args, { user });

  before(async () => {
    profile = await makeProfile(build);
    const local = profile.folders.localAppData.host;
    const temp = profile.folders.temp.host;
    crashDumps = path.join(local, 'CrashDumps');  // a file where the folder should be
    await seedOld(crashDumps, 9000);
    discord = path.join(profile.folders.appData.host, 'discord');
    await fs.mkdir(discord, { recursive: true });
    await fs.symlink(path.join(local, 'no-such-folder'), path.join(discord, 'Cache'));  // dangling
    await seedOld(path.join(discord, 'GPUCache', 'data_0'));
    closed = path.join(temp, 'closed');
    await seedOld(path.join(closed, 'kept.bin'));
    await seedOld(path.join(temp, 'old.bin'));
    if (user) chownProfile(profile, user);
    await fs.chmod(closed, 0o000);
  });
  after(async () => {
    await fs.chmod(closed, 0o755).catch(() => {});
    await profile?.cleanup();
  });

  test('a scan and a clean report them, keep them, and end with status 1', async () => {
    const ids = 'user-temp,discord,crash';
    const scan = await cli(['-scan', ids, '-json']);
    assert.equal(scan.code, 1, scan.stderr);
    assert.equal(scan.stderr, '');
    const item = (id, name, bytes, files, skipped, denied) => ({ id, name, bytes, files, skipped, denied });
    assert.deepEqual(JSON.parse(scan.stdout), {
      items: [
        item('user-temp', 'Temporary files', 10, 1, 0, true),
        item('discord', 'Discord cache', 10, 1, 1, false),
        item('crash', 'Crash dumps & error reports', 0, 0, 1, false),
      ],
      bytes: 20, files: 2, skipped: 2, clean: false,
    });
    const scanText = await cli(['-scan', ids]);
    assert.equal(scanText.code, 1, scanText.stderr);
    assert.match(scanText.stdout, /\nFound 20 B in 2 files\. 2 skipped\.\n$/);

    const clean = await cli(['-clean', ids]);
    assert.equal(clean.code, 1, clean.stderr);
    assert.equal(clean.stderr, '');
    const lines = clean.stdout.split('\n').map((l) => l.split(/ {2,}/));
    assert.deepEqual(lines, [
      ['Temporary files', '10 B', '1 file', 'access denied'],
      ['Discord cache', '10 B', '1 file', '1 skipped'],
      ['Crash dumps & error reports', '0 B', '0 files', '1 skipped'],
      ['Freed 20 B in 2 files. 2 files could not be deleted.'],
      [''],
    ]);
    assert.equal((await fs.stat(crashDumps)).size, 9000);
    assert.ok((await fs.lstat(path.join(discord, 'Cache'))).isSymbolicLink());
    assert.deepEqual(await fs.readdir(path.join(discord, 'GPUCache')), []);
    await fs.chmod(closed, 0o755);
    assert.deepEqual(await fs.readdir(closed), ['kept.bin']);
    assert.deepEqual((await fs.readdir(profile.folders.temp.host)).sort(), ['closed']);
  });
});

// "all" for a standard user: the targets that need administrator rights are left out,
// said in one line, so that a weekly run ends with 0 when the rest went well. The host
// build only: there the program can run as an account without those rights.
describe('native build, all for a standard user', { skip: !existsSync(builds[0].exe) && `${builds[0].exe} not found` }, () => {
  const build = builds[0];
  let profile;
  const user = isRoot ? nobody : undefined;
  const cli = (args) => runBuild(build, profile, args, { user });

  before(async () => {
    profile = await makeProfile(build);
    await fs.mkdir(path.join(profile.folders.systemRoot.host, 'Temp'), { recursive: true });
    if (user) chownProfile(profile, user);
  });
  after(async () => {
    await profile?.cleanup();
  });

  test('leaves out what needs administrator rights, saying so, and ends with 0', async () => {
    const list = await cli(['-list', '-json']);
    ok(list, '-list -json');
    const chosen = JSON.parse(list.stdout).filter((t) => t.default && t.available);
    const needAdmin = chosen.filter((t) => t.admin);
    assert.ok(needAdmin.length > 0, 'the fixture has a default target that needs admin');
    const scan = await cli(['-scan', 'all', '-json']);
    assert.equal(scan.code, 0, scan.stderr);
    assert.equal(scan.stderr, `Left out, as they need administrator rights: ${needAdmin.map((t) => t.name).join(', ')}.\n`);
    assert.deepEqual(JSON.parse(scan.stdout).items.map((i) => i.id).sort(),
      chosen.filter((t) => !t.admin).map((t) => t.id).sort());
  });
});
