#!/usr/bin/env node
// Times `vantle -duplicates` against jdupes -r, fdupes -r and rmlint on one generated
// tree in the same run, warm cache, rounds interleaved after a warm-up, on all cores and
// on two (taskset -c 0,1): each tool's median time and peak memory, whether its groups
// are Vantle's, and the ratios. Then Vantle's peak memory on a tree of 1,000,000 files.
// Then the same searches as the job "duplicates" of a running program, against the
// command line in the same rounds: the time from the request to the job's last status,
// the time to fetch that status (the whole result) once more, and the peak memory of the
// program above what it held before the first search.
//
//   node bench/duplicates.mjs [path-to-vantle]
//
// The comparison tree: 200,000 files of 1 KB to 4 MB in 2,000 folders, most of them small
// (91 % under 16 KB, 0.15 % over 1 MB: some 3.3 GB in all), 10 % of them copies in
// groups of two to eight, and look-alikes that are no copies: files of an original's size
// with other content, copies with the last byte changed, and copies with a byte in the
// middle changed. The memory tree: 1,000,000 sparse files of the same sizes in 10,000
// folders, each with a header of its own (10 % copies), some 4 GB on the disk. Both are
// made once and kept in $BENCH_DIR (default the system's temp folder) as
// vantle-dup-tree and vantle-dup-million. jdupes, fdupes, rmlint and GNU time come from
// Debian's packages, installed when missing.
// Environment: VANTLE_BIN (default build/native/vantle), BENCH_ROUNDS (default 5),
// BENCH_FILES, BENCH_MEMORY_FILES (0 leaves the memory tree out).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { devToken, installTools, programPath, startProgram } from './program.mjs';

const bin = programPath(process.argv[2]);
const rounds = Number(process.env.BENCH_ROUNDS || 5);
const fileCount = Number(process.env.BENCH_FILES || 200_000);
const memoryFiles = Number(process.env.BENCH_MEMORY_FILES ?? 1_000_000);
const benchDir = process.env.BENCH_DIR || os.tmpdir();
const tree = path.join(benchDir, 'vantle-dup-tree');
const million = path.join(benchDir, 'vantle-dup-million');
const KiB = 1024;
const MiB = 1024 * KiB;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A small generator of its own, so that every run makes the same tree.
function random(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 4294967296;
  };
}

// Log-uniform within bands: mostly small files, a few large ones.
function sizeOf(r) {
  const u = r();
  const band = u < 0.91 ? [KiB, 16 * KiB] : u < 0.987 ? [16 * KiB, 128 * KiB] : u < 0.9985 ? [128 * KiB, MiB]
    : [MiB, 4 * MiB];
  return Math.floor(band[0] * Math.pow(band[1] / band[0], r()));
}

// What goes where: for each file its folder, its size and what it is made from.
function plan(count, folders, seed) {
  const r = random(seed);
  const copies = Math.round(count * 0.1);
  const lookAlikes = Math.round(count * 0.025);
  const bases = count - copies - lookAlikes;
  const files = [];
  for (let i = 0; i < bases; i++) files.push({ kind: 'base', id: i, size: sizeOf(r) });
  // Groups of two to eight: an original and one to seven copies, until the copies run out.
  for (let left = copies; left > 0;) {
    const original = Math.floor(r() * bases);
    const n = Math.min(left, 1 + Math.floor(r() * 7));
    for (let k = 0; k < n; k++) files.push({ kind: 'copy', id: original, size: files[original].size });
    left -= n;
  }
  for (let i = 0; i < lookAlikes; i++) {
    const original = Math.floor(r() * bases);
    const size = files[original].size;
    const kind = ['other', 'last', 'middle'][i % 3];
    files.push({ kind, id: kind === 'other' ? bases + i : original, size });
  }
  for (const f of files) f.folder = Math.floor(r() * folders);
  return files;
}

function folderOf(root, i) {
  return path.join(root, `t${Math.floor(i / 10)}`, `f${i % 10}`);
}

function makeOnce(root, marker, make) {
  if (fs.existsSync(marker)) return;
  fs.rmSync(root, { recursive: true, force: true });
  make();
  fs.writeFileSync(marker, '');
}

// The comparison tree, with real content: slices of a pool of random bytes, each file
// headed by its own id so that no two originals are alike.
function makeTree() {
  const marker = `${tree}.complete-${fileCount}`;
  makeOnce(tree, marker, () => {
    const folders = Math.max(1, Math.round(fileCount / 100));
    const files = plan(fileCount, folders, 21);
    console.log(`making ${fileCount} files in ${folders} folders under ${tree} (once) ...`);
    const pool = Buffer.alloc(8 * MiB);
    const r = random(5);
    for (let i = 0; i < pool.length; i += 4) pool.writeUInt32LE(Math.floor(r() * 4294967296), i);
    const contentOf = (id, size) => {
      const at = (id * 7919) % (pool.length - 4 * MiB);
      const b = Buffer.from(pool.subarray(at, at + size));
      b.writeUInt32LE(id, 0);
      return b;
    };
    for (let i = 0; i < folders; i++) fs.mkdirSync(folderOf(tree, i), { recursive: true });
    let bytes = 0;
    files.forEach((f, n) => {
      const b = contentOf(f.id, f.size);
      if (f.kind === 'last') b[b.length - 1] ^= 0xff;
      if (f.kind === 'middle') b[b.length >> 1] ^= 0xff;
      fs.writeFileSync(path.join(folderOf(tree, f.folder), `file${n}.bin`), b);
      bytes += b.length;
    });
    console.log(`  ${(bytes / 2 ** 30).toFixed(2)} GiB`);
  });
}

// The memory tree: sparse files, each holding only its header.
function makeMillion() {
  const marker = `${million}.complete-${memoryFiles}`;
  makeOnce(million, marker, () => {
    const folders = Math.max(1, Math.round(memoryFiles / 100));
    const files = plan(memoryFiles, folders, 22);
    console.log(`making ${memoryFiles} sparse files in ${folders} folders under ${million} (once) ...`);
    for (let i = 0; i < folders; i++) fs.mkdirSync(folderOf(million, i), { recursive: true });
    const header = Buffer.alloc(8);
    files.forEach((f, n) => {
      const fd = fs.openSync(path.join(folderOf(million, f.folder), `file${n}.bin`), 'w');
      header.writeUInt32LE(f.id, 0);
      header.writeUInt32LE(f.kind === 'base' || f.kind === 'copy' ? 0 : 1 + (n % 3), 4);
      fs.writeSync(fd, header, 0, 8, 0);
      fs.ftruncateSync(fd, f.size);
      fs.closeSync(fd);
    });
  });
}

const windowsPath = (p) => 'C:' + p.replaceAll('/', '\\');
const hostPath = (p) => p.slice(2).replaceAll('\\', '/');

// Groups as one text: each group's paths sorted, the groups sorted.
function canonical(groups) {
  return JSON.stringify(groups.map((g) => [...g].sort()).sort((a, b) => (a[0] < b[0] ? -1 : 1)));
}

// fdupes' way of printing groups: one path a line, a blank line after each group.
function blankSeparated(text) {
  return text.split(/\n\n+/).map((g) => g.split('\n').filter(Boolean)).filter((g) => g.length > 1);
}

// One run under GNU time: wall time, peak memory, and the groups found.
function timeTool(cpus, cmd, args, groupsOf) {
  const out = path.join(benchDir, 'vantle-dup-bench.out');
  const fd = fs.openSync(out, 'w');
  const pinned = cpus ? ['taskset', '-c', cpus] : [];
  const start = process.hrtime.bigint();
  const r = spawnSync('/usr/bin/time', ['-f', '%M', ...pinned, cmd, ...args], {
    stdio: ['ignore', fd, 'pipe'], encoding: 'utf8', maxBuffer: 64 * MiB,
  });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  fs.closeSync(fd);
  if (r.status !== 0) throw new Error(`${cmd} failed (${r.status}): ${r.stderr.slice(-500)}`);
  const text = fs.readFileSync(out, 'utf8');
  fs.rmSync(out);
  return { ms, peakKiB: Number(r.stderr.trim().split('\n').pop()), groups: groupsOf ? canonical(groupsOf(text)) : '' };
}

const vantleGroups = (text) => JSON.parse(text).groups?.map((g) => g.files.map((f) => hostPath(f.path))) ?? [];

function tools(root) {
  return {
    vantle: [bin, ['-duplicates', windowsPath(root), '-min', '1', '-json'], vantleGroups],
    'jdupes -r': ['jdupes', ['-r', '-q', root], blankSeparated],
    'fdupes -r': ['fdupes', ['-r', '-q', root], blankSeparated],
    rmlint: ['rmlint', ['-T', 'df', '-o', 'fdupes', root], blankSeparated],
  };
}

function compare(cpus, label) {
  const all = tools(tree);
  const times = Object.fromEntries(Object.keys(all).map((k) => [k, []]));
  const peaks = Object.fromEntries(Object.keys(all).map((k) => [k, 0]));
  const groups = {};
  for (let round = -1; round < rounds; round++) {  // round -1 warms the caches
    for (const [name, [cmd, args, groupsOf]] of Object.entries(all)) {
      const r = timeTool(cpus, cmd, args, groupsOf);
      if (round >= 0) times[name].push(r.ms);
      peaks[name] = Math.max(peaks[name], r.peakKiB);
      if (groups[name] !== undefined && groups[name] !== r.groups) throw new Error(`${name}: other groups from one round to the next`);
      groups[name] = r.groups;
    }
  }
  const m = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
  const found = JSON.parse(groups.vantle);
  console.log(`\n${label}: ${fileCount} files, ${found.length} groups, median of ${rounds} rounds`);
  for (const k of Object.keys(all)) {
    const same = k === 'vantle' ? '' : groups[k] === groups.vantle ? '  same groups' : '  OTHER GROUPS';
    console.log(`  ${k.padEnd(10)} ${m[k].toFixed(0).padStart(7)} ms   peak ${(peaks[k] / 1024).toFixed(1).padStart(7)} MiB${same}`);
  }
  const peers = Object.keys(all).filter((k) => k !== 'vantle');
  for (const k of peers) console.log(`  ${k} / vantle: ${(m[k] / m.vantle).toFixed(2)}x`);
  const fastest = peers.reduce((a, b) => (m[a] <= m[b] ? a : b));
  console.log(`  fastest peer (${fastest}) / vantle: ${(m[fastest] / m.vantle).toFixed(2)}x  (target >= 1.0)`);
}

function memory() {
  const [cmd, args, groupsOf] = tools(million).vantle;
  timeTool('', cmd, args);  // warms the caches
  const r = timeTool('', cmd, args, groupsOf);
  console.log(`\n${memoryFiles} files: vantle ${r.ms.toFixed(0)} ms, ${JSON.parse(r.groups).length} groups, ` +
    `peak ${(r.peakKiB / 1024).toFixed(1)} MiB  (target < 100)`);
}

// The job through the API against the command line on the same tree, rounds interleaved.
async function viaService(root, label) {
  const data = fs.mkdtempSync(path.join(benchDir, 'vantle-dup-bench-data-'));
  const program = await startProgram(bin, devToken, { ...process.env, LOCALAPPDATA: data });
  try {
    const idleKiB = program.peakRssKiB();
    const [cmd, args] = tools(root).vantle;
    const jobMs = [], fetchMs = [], cliMs = [];
    let cliPeak = 0, bytes = 0, groups = 0;
    for (let round = -1; round < rounds; round++) {
      const start = process.hrtime.bigint();
      const snap = await program.job('/api/disk/duplicates', { path: windowsPath(root), min: 1 }, 'duplicates');
      const done = process.hrtime.bigint();
      if (snap.error) throw new Error(`the job failed: ${snap.error}`);
      const res = await fetch(`${program.base}/api/job/duplicates`, { headers: { 'X-Token': devToken } });
      bytes = (await res.text()).length;
      const fetched = process.hrtime.bigint();
      groups = snap.result.groups?.length ?? 0;
      const cli = timeTool('', cmd, args);
      cliPeak = Math.max(cliPeak, cli.peakKiB);
      if (round < 0) continue;
      jobMs.push(Number(done - start) / 1e6);
      fetchMs.push(Number(fetched - done) / 1e6);
      cliMs.push(cli.ms);
    }
    const grown = (program.peakRssKiB() - idleKiB) / 1024;
    console.log(`
${label} as the job "duplicates": ${groups} groups, a last status of ${(bytes / MiB).toFixed(1)} MiB, ` +
      `median of ${rounds} rounds`);
    console.log(`  job ${median(jobMs).toFixed(0)} ms, command line ${median(cliMs).toFixed(0)} ms: ` +
      `job / command line ${(median(jobMs) / median(cliMs)).toFixed(2)}x`);
    console.log(`  the last status fetched again: ${median(fetchMs).toFixed(1)} ms`);
    console.log(`  peak memory: the program ${grown.toFixed(1)} MiB above idle, the command line ` +
      `${(cliPeak / 1024).toFixed(1)} MiB: ${(grown / (cliPeak / 1024)).toFixed(2)}x`);
  } finally {
    program.stop();
    fs.rmSync(data, { recursive: true, force: true });
  }
}

installTools([['jdupes', 'jdupes'], ['fdupes', 'fdupes'], ['rmlint', 'rmlint'], ['/usr/bin/time', 'time'],
  ['taskset', 'util-linux']]);
console.log(`free in ${benchDir}:`);
spawnSync('df', ['-h', benchDir], { stdio: 'inherit' });
makeTree();
compare('', `all ${os.availableParallelism()} cores`);
compare('0,1', 'two cores (taskset -c 0,1)');
if (memoryFiles > 0) {
  makeMillion();
  memory();
}
await viaService(tree, `${fileCount} files`);
if (memoryFiles > 0) await viaService(million, `${memoryFiles} files`);
