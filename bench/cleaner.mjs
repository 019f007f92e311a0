#!/usr/bin/env node
// Times a scan and a clean of the user's temp folder through the real API, the way the
// interface drives them, against du -sb and rm -rf of an identical copy in the same run,
// and prints the ratios and the program's peak memory. Every deletion, rm's and the
// program's, is of a copy of one master tree made just before it (and synced first when
// the case says so), the disk settled before the copy; rounds alternate rm and clean.
//
//   node bench/cleaner.mjs [path-to-vantle]
//
// Cases: 100,000 temp files of mixed sizes in 1,000 and in 60,000 folders (with
// BENCH_MILLION=1 also 1,000,000 files in each), each twice: fresh files, and files
// synced to disk before the run (an unlink of a file whose blocks were written costs far
// more). Each on all cores and on two (program and peers under taskset -c 0,1).
// Then the Windows build under Wine on a smaller tree: its default threads against
// VANTLE_CLEAN_THREADS=1, as a ratio (Wine's file calls are slower than the host's, so
// no peer there).
//
// Environment: VANTLE_BIN (default build/native/vantle; a path argument wins),
// VANTLE_WIN_BIN (default build/windows/vantle.exe; BENCH_WINE=0 leaves Wine out),
// VANTLE_DEV_TOKEN (default "vantle-dev"), BENCH_DIR (where the trees go; default the
// system's temp folder), BENCH_ROUNDS (default 3; the median is reported),
// BENCH_MILLION_ROUNDS (default 1: the rounds of the cleans of a million files),
// BENCH_FILES (the smaller case, default 100000), BENCH_WINE_FILES (default 20000),
// BENCH_SYNCED=0 (leaves out the synced cleans, the longest part), VANTLE_CLEAN_THREADS
// (passed on to the host program: 1 gives the one-thread figures to compare with).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { devToken as token, pollMs, programPath, repoRoot, startProgram } from './program.mjs';

const bin = programPath(process.argv[2]);
const winBin = process.env.VANTLE_WIN_BIN || path.join(repoRoot, 'build', 'windows', 'vantle.exe');
const rounds = Number(process.env.BENCH_ROUNDS || 3);
const millionRounds = Number(process.env.BENCH_MILLION_ROUNDS || 1);
const twoCores = ['taskset', '-c', '0,1'];

const work = fs.mkdtempSync(path.join(process.env.BENCH_DIR || os.tmpdir(), 'vantle-bench-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

function run(command, { quiet = false } = {}) {
  const r = spawnSync(command[0], command.slice(1), { stdio: ['ignore', 'ignore', quiet ? 'ignore' : 'inherit'] });
  if (r.status !== 0) throw new Error(`${command.join(' ')} failed (${r.status})`);
}

function timed(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function timedAsync(fn) {
  const start = process.hrtime.bigint();
  const value = await fn();
  return { ms: Number(process.hrtime.bigint() - start) / 1e6, value };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Mostly small files, some of a few KB, a few larger: sizes fixed by the file's number.
function sizeOf(i) {
  const r = Math.imul(i, 2654435761) >>> 0;
  const pick = r % 100;
  if (pick < 90) return r % 1024;
  if (pick < 99) return 1024 + (r % (15 * 1024));
  return 16 * 1024 + (r % (112 * 1024));
}

// `count` files in `folders` leaf folders below about sqrt(folders) others, every entry
// dated three hours back (older than the temp folder's age limit). Gives the bytes.
function makeTree(dir, count, folders) {
  const top = Math.ceil(Math.sqrt(folders));
  const data = Buffer.alloc(128 * 1024, 'x');
  let bytes = 0;
  let folder = -1;
  let sub = '';
  for (let i = 0; i < count; i++) {
    const f = Math.floor((i * folders) / count);
    if (f !== folder) {
      folder = f;
      sub = path.join(dir, `d${Math.floor(f / top)}`, `e${f % top}`);
      fs.mkdirSync(sub, { recursive: true });
    }
    const size = sizeOf(i);
    const fd = fs.openSync(path.join(sub, `f${i}.tmp`), 'w');
    if (size > 0) fs.writeSync(fd, data, 0, size);
    fs.closeSync(fd);
    bytes += size;
  }
  for (let f = folder + 1; f < folders; f++) fs.mkdirSync(path.join(dir, `d${Math.floor(f / top)}`, `e${f % top}`), { recursive: true });
  const old = Math.floor(Date.now() / 1000) - 3 * 3600;
  run(['find', dir, '-mindepth', '1', '-exec', 'touch', '-h', '-d', `@${old}`, '{}', '+']);
  return bytes;
}

// One program instance whose user temp folder is `temp`, with the run of a job by its name.
const running = new Set();
async function startVantle(temp, launcher) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const program = await startProgram(bin, token, {
    PATH: process.env.PATH,
    HOME: profile,
    XDG_DATA_HOME: path.join(profile, 'share'),
    LOCALAPPDATA: path.join(profile, 'Local'),
    APPDATA: path.join(profile, 'Roaming'),
    TEMP: temp,
    TMP: temp,
    ...(process.env.VANTLE_CLEAN_THREADS ? { VANTLE_CLEAN_THREADS: process.env.VANTLE_CLEAN_THREADS } : {}),
  }, launcher);
  running.add(program);
  const stop = () => {
    program.stop();
    running.delete(program);
  };
  return { ...program, stop, job: (name) => program.job(`/api/${name}`, { ids: ['user-temp'] }, name) };
}
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const program of running) program.stop();
    process.exit(1);  // runs the exit handler, which removes the trees
  });
}

function checkRun(snap, count, bytes, what) {
  const r = snap.result;
  if (snap.error || !r || r.files !== count || r.bytes !== bytes || r.skipped !== 0) {
    throw new Error(`${what}: unexpected status ${JSON.stringify(snap).slice(0, 400)}`);
  }
}

const launcherFor = (cores) => (cores === 'all' ? [] : twoCores);

// Scans of the master tree against du -sb of it, after a warm-up of both.
async function measureScan(master, count, bytes, cores) {
  const peer = launcherFor(cores);
  const app = await startVantle(master, peer);
  try {
    run([...peer, 'du', '-sb', master]);
    checkRun(await app.job('scan'), count, bytes, 'scan');
    const du = [];
    const scan = [];
    for (let i = 0; i < rounds; i++) {
      du.push(timed(() => run([...peer, 'du', '-sb', master])));
      const s = await timedAsync(() => app.job('scan'));
      checkRun(s.value, count, bytes, 'scan');
      scan.push(s.ms);
    }
    return { scan: median(scan), du: median(du), rssKiB: app.peakRssKiB() };
  } finally {
    app.stop();
  }
}

// A copy of the master just made (and synced, when asked), with the disk idle before:
// an unlink waits on the discards of the deletions before it, so each deletion starts
// from a settled disk, rm's and the program's alike.
function freshCopy(master, to, synced) {
  fs.rmSync(to, { recursive: true, force: true });  // the temp folder a clean emptied
  run(['sync']);
  run(['cp', '-a', master, to]);
  if (synced) run(['sync']);
}

// Rounds of rm -rf of one copy, then the program's clean of another.
async function measureClean(master, count, bytes, synced, cores, cleanRounds) {
  const peer = launcherFor(cores);
  const copy = path.join(work, 'copy');
  const temp = path.join(work, 'temp');
  const app = await startVantle(temp, peer);
  try {
    const rm = [];
    const clean = [];
    for (let i = 0; i < cleanRounds; i++) {
      freshCopy(master, copy, synced);
      rm.push(timed(() => run([...peer, 'rm', '-rf', copy])));
      freshCopy(master, temp, synced);
      const c = await timedAsync(() => app.job('clean'));
      checkRun(c.value, count, bytes, 'clean');
      if (fs.readdirSync(temp).length !== 0) throw new Error('clean left entries in the temp folder');
      clean.push(c.ms);
    }
    return { clean: median(clean), rm: median(rm), rssKiB: app.peakRssKiB() };
  } finally {
    app.stop();
    fs.rmSync(temp, { recursive: true, force: true });
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

const secs = (x) => `${(x / 1000).toFixed(2)} s`.padStart(9);
const ratio = (a, b, goal) => `${(a / b).toFixed(2)}${a / b <= goal ? '' : ' over goal'}`.padEnd(15);
const goals = { all: { scan: 0.5, clean: 0.6 }, two: { scan: 0.8, clean: 0.8 } };
const mb = (kib) => `${(kib / 1024).toFixed(1)} MB`;

const base = Number(process.env.BENCH_FILES || 100_000);
const counts = process.env.BENCH_MILLION === '1' ? [base, 1_000_000] : [base];
const threadsNote = process.env.VANTLE_CLEAN_THREADS ? `; VANTLE_CLEAN_THREADS=${process.env.VANTLE_CLEAN_THREADS}` : '';
console.log(`${os.availableParallelism()} cores${threadsNote}; medians of ${rounds} rounds (${millionRounds} for the cleans of a million files); polling every ${pollMs} ms`);
console.log('goals: all cores scan <= 0.5x du -sb and clean <= 0.6x rm -rf; two cores both <= 0.8x');
console.log('files      folders  cores  run            vantle     peer  ratio          peak RSS');
for (const count of counts) {
  for (const folders of [1000, 60_000]) {
    const master = path.join(work, 'master');
    const bytes = makeTree(master, count, folders);
    run(['sync']);
    const row = (cores, what, t, peer, goal, rss) =>
      console.log(`${String(count).padEnd(10)} ${String(folders).padEnd(8)} ${cores.padEnd(6)} ${what.padEnd(14)} ` +
        `${secs(t)} ${secs(peer)}  ${ratio(t, peer, goal)} ${mb(rss)}`);
    for (const cores of ['all', 'two']) {
      const t = await measureScan(master, count, bytes, cores);
      row(cores, 'scan / du -sb', t.scan, t.du, goals[cores].scan, t.rssKiB);
    }
    for (const synced of process.env.BENCH_SYNCED === '0' ? [false] : [false, true]) {
      for (const cores of ['all', 'two']) {
        const t = await measureClean(master, count, bytes, synced, cores, count >= 1_000_000 ? millionRounds : rounds);
        row(cores, `clean ${synced ? 'synced' : 'fresh'}`, t.clean, t.rm, goals[cores].clean, t.rssKiB);
      }
    }
    fs.rmSync(master, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------------------------------
// The Windows build under Wine, in a prefix of its own: default threads against one.

async function wine() {
  const files = Number(process.env.BENCH_WINE_FILES || 20_000);
  const wineRun = path.join(repoRoot, 'scripts', 'wine-run.sh');
  const env = { PATH: process.env.PATH, HOME: process.env.HOME, WINEPREFIX: path.join(work, 'wine') };
  run(['env', `WINEPREFIX=${env.WINEPREFIX}`, wineRun, '--init'], { quiet: true });
  const users = path.join(env.WINEPREFIX, 'drive_c', 'users');
  const user = fs.readdirSync(users).find((n) => n !== 'Public');
  const temp = path.join(users, user, 'Temp');
  const times = {};
  // Twice each, alternating: the first pair warms Wine up.
  for (const threads of ['1', 'default', '1', 'default']) {
    fs.rmSync(temp, { recursive: true, force: true });
    const bytes = makeTree(temp, files, 500);
    run(['sync']);
    const threadEnv = threads === '1' ? { VANTLE_CLEAN_THREADS: '1' } : {};
    const app = await startProgram(winBin, token, { ...env, ...threadEnv }, [wineRun]);
    running.add(app);
    try {
      const call = (name) => app.job(`/api/${name}`, { ids: ['user-temp'] }, name);
      checkRun(await call('scan'), files, bytes, 'wine scan');
      const scan = [];
      for (let i = 0; i < rounds; i++) {
        const s = await timedAsync(() => call('scan'));
        checkRun(s.value, files, bytes, 'wine scan');
        scan.push(s.ms);
      }
      const c = await timedAsync(() => call('clean'));
      checkRun(c.value, files, bytes, 'wine clean');
      times[threads] = { scan: median(scan), clean: c.ms };
    } finally {
      app.stop();
      running.delete(app);
    }
  }
  spawnSync('env', [`WINEPREFIX=${env.WINEPREFIX}`, 'wineserver', '-k'], { stdio: 'ignore' });
  const [one, all] = [times['1'], times.default];
  console.log(`\nWine, ${files} files in 500 folders, synced, default threads against VANTLE_CLEAN_THREADS=1:`);
  console.log(`scan  ${secs(all.scan)} against ${secs(one.scan)}  ratio ${(all.scan / one.scan).toFixed(2)}`);
  console.log(`clean ${secs(all.clean)} against ${secs(one.clean)}  ratio ${(all.clean / one.clean).toFixed(2)}`);
}

if (process.env.BENCH_WINE !== '0') {
  if (fs.existsSync(winBin)) await wine();
  else console.log(`\n${winBin} not found: the Wine part is left out (make windows, or set VANTLE_WIN_BIN)`);
}
