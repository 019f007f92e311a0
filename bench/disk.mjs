#!/usr/bin/env node
// Times the disk analysis of a whole tree through the real API (POST, then polling the
// job to its end), on all cores and on one walker thread, against gdu, du and ncdu on
// the same tree in the same run, rounds interleaved after a warm-up, and prints the
// medians, the peak memory and the ratios; then the size of the analysis's map
// (GET /api/disk/map). With a second program (an earlier build, say of main), that one is
// timed in the same rounds too, and the ratios to it printed.
//
//   node bench/disk.mjs [path-to-vantle] [path-to-earlier-vantle]
//
// The tree (1,000,000 sparse files in 60,000 folders) is made once and kept for the next
// run, in $BENCH_DIR (default the system's temp folder) as vantle-disk-tree.
// Environment: VANTLE_BIN (default build/native/vantle), VANTLE_DEV_TOKEN (default
// "vantle-dev"), VANTLE_BASE_BIN (the earlier program), BENCH_ROUNDS (default 5),
// BENCH_FILES, BENCH_FOLDERS.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { devToken as token, installTools, programPath, startProgram } from './program.mjs';

const bin = programPath(process.argv[2]);
const baseArg = process.argv[3] || process.env.VANTLE_BASE_BIN;
const baseBin = baseArg ? programPath(baseArg) : null;
const rounds = Number(process.env.BENCH_ROUNDS || 5);
const fileCount = Number(process.env.BENCH_FILES || 1_000_000);
const folderCount = Number(process.env.BENCH_FOLDERS || 60_000);
const topFolders = 60;
const tree = path.join(process.env.BENCH_DIR || os.tmpdir(), 'vantle-disk-tree');
const cores = os.availableParallelism();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Sparse files of sizes up to 64 MiB, spread over topFolders folders of leaf folders.
function makeTree() {
  const marker = `${tree}.complete-${fileCount}-${folderCount}`;  // beside it: not counted
  if (fs.existsSync(marker)) return;
  console.log(`making ${fileCount} files in ${folderCount} folders under ${tree} (once) ...`);
  fs.rmSync(tree, { recursive: true, force: true });
  fs.rmSync(marker, { force: true });
  const perTop = Math.ceil(folderCount / topFolders);
  const leaf = (i) => path.join(tree, `t${Math.floor(i / perTop)}`, `f${i % perTop}`);
  for (let i = 0; i < folderCount; i++) fs.mkdirSync(leaf(i), { recursive: true });
  let size = 12345;
  for (let i = 0; i < fileCount; i++) {
    size = (size * 1103515245 + 12345) % 2147483648;
    const fd = fs.openSync(path.join(leaf(i % folderCount), `file${i}.bin`), 'w');
    fs.ftruncateSync(fd, size % (64 << 20));
    fs.closeSync(fd);
  }
  fs.writeFileSync(marker, '');
}

async function startVantle(threads, program = bin) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantle-disk-bench-'));
  const env = { PATH: process.env.PATH, HOME: profile, LOCALAPPDATA: path.join(profile, 'Local') };
  if (threads) env.VANTLE_DISK_THREADS = String(threads);
  const running = await startProgram(program, token, env);
  return {
    base: running.base,
    // POST, then polling the job to its end.
    async analyse() {
      const start = process.hrtime.bigint();
      const snap = await running.job('/api/disk/scan', { path: 'C:' + tree.replaceAll('/', '\\') }, 'disk');
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (snap.error || snap.result.files !== fileCount) throw new Error(`analysis: ${JSON.stringify(snap).slice(0, 300)}`);
      return ms;
    },
    peakKiB: () => running.peakRssKiB(),
    stop: () => {
      running.stop();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One run of a tool under GNU time: its wall time and peak memory.
function timeTool(cmd, args) {
  const start = process.hrtime.bigint();
  const r = spawnSync('/usr/bin/time', ['-f', '%M', cmd, ...args], { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(`${cmd} failed: ${r.stderr}`);
  return { ms, peakKiB: Number(r.stderr.trim().split('\n').pop()) };
}

// gdu and ncdu from Debian's packages, GNU time for the tools' peak memory.
installTools([['gdu', 'gdu'], ['ncdu', 'ncdu'], ['/usr/bin/time', 'time']]);
makeTree();
const all = await startVantle(0);
const one = await startVantle(1);
const peers = { vantle: all, 'vantle, 1 thread': one };
if (baseBin) {
  peers['earlier'] = await startVantle(0, baseBin);
  peers['earlier, 1 thread'] = await startVantle(1, baseBin);
}
const tools = {
  gdu: () => timeTool('gdu', ['-n', '-p', '-s', tree]),
  'du -sb': () => timeTool('du', ['-sb', tree]),
  ncdu: () => timeTool('ncdu', ['-0', '-o', '/dev/null', tree]),
};
const times = Object.fromEntries([...Object.keys(peers), ...Object.keys(tools)].map((k) => [k, []]));
const peaks = { gdu: 0, 'du -sb': 0, ncdu: 0 };
const firstPeaks = {};  // after one analysis: later ones add what the allocator keeps
let mapBytes = 0, mapPeakKiB = 0;
try {
  for (let round = -1; round < rounds; round++) {  // round -1 warms the caches
    const t = {};
    for (const [name, peer] of Object.entries(peers)) {
      t[name] = await peer.analyse();
      if (round === -1) firstPeaks[name] = peer.peakKiB();
    }
    for (const [name, fn] of Object.entries(tools)) {
      const r = fn();
      t[name] = r.ms;
      peaks[name] = Math.max(peaks[name], r.peakKiB);
    }
    if (round >= 0) for (const [k, v] of Object.entries(t)) times[k].push(v);
  }
  for (const [name, peer] of Object.entries(peers)) peaks[name] = peer.peakKiB();
  // The map of the last analysis, as the page asks for it.
  const res = await fetch(`${all.base}/api/disk/map`, { headers: { 'X-Token': token } });
  if (res.status !== 200) throw new Error(`map: ${res.status} ${await res.text()}`);
  mapBytes = (await res.arrayBuffer()).byteLength;
  mapPeakKiB = all.peakKiB();
} finally {
  for (const peer of Object.values(peers)) peer.stop();
}

const m = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
console.log(`${fileCount} files in ${folderCount} folders, ${cores} cores, median of ${rounds} rounds`);
for (const k of Object.keys(times)) {
  console.log(`  ${k.padEnd(18)} ${m[k].toFixed(0).padStart(7)} ms   peak ${(peaks[k] / 1024).toFixed(1).padStart(7)} MiB`);
}
const ratio = (a, b) => (m[a] / m[b]).toFixed(2);
console.log(`  gdu / vantle:               ${ratio('gdu', 'vantle')}x  (target >= 2.5)`);
console.log(`  du -sb / vantle, 1 thread:  ${ratio('du -sb', 'vantle, 1 thread')}x  (target >= 1.0)`);
console.log(`  ncdu / vantle:              ${ratio('ncdu', 'vantle')}x`);
const mib = (kib) => (kib / 1024).toFixed(1);
console.log(`  vantle peak memory:         ${mib(peaks.vantle)} MiB after ${rounds + 1} analyses, ${mib(firstPeaks.vantle)} after one  (target < 30)`);
if (baseBin) console.log(`  earlier peak memory:        ${mib(peaks.earlier)} MiB after ${rounds + 1} analyses, ${mib(firstPeaks.earlier)} after one`);
if (baseBin) {
  console.log(`  vantle / earlier:           ${ratio('vantle', 'earlier')}x  (target <= 1.15)`);
  console.log(`  vantle / earlier, 1 thread: ${ratio('vantle, 1 thread', 'earlier, 1 thread')}x`);
}
console.log(`  map JSON:                   ${(mapBytes / 1e6).toFixed(2)} MB  (target < 2), peak memory after it ${(mapPeakKiB / 1024).toFixed(1)} MiB`);
