#!/usr/bin/env node
// Times a scan and a clean of the user's temp folder through the real API, the way the
// interface drives them, against du -sb and rm -rf of identical copies in the same run,
// and prints the ratios and the program's peak memory for two tree sizes.
//
//   node bench/cleaner.mjs [path-to-vantle] [files]
//       (files default 100000; the memory run adds 10000; either may be left out)
//
// Environment: VANTLE_BIN (default build/native/vantle; a path argument wins),
// VANTLE_DEV_TOKEN (default "vantle-dev"), BENCH_DIR (where the trees go; default the system's temp folder),
// BENCH_ROUNDS (default 3; the median of the rounds is reported).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { devToken, pollMs, programPath, startProgram } from './program.mjs';

const args = process.argv.slice(2);
const countArg = args.find((a) => /^\d+$/.test(a));
const bin = programPath(args.find((a) => a !== countArg));
const token = devToken;
const rounds = Number(process.env.BENCH_ROUNDS || 3);
const bigCount = Number(countArg || 100_000);
const smallCount = 10_000;
const fileSize = 100;
const filesPerDir = 1000;

const work = fs.mkdtempSync(path.join(process.env.BENCH_DIR || os.tmpdir(), 'vantle-bench-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed (${r.status})`);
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

// count small files in folders of 1000, every entry dated three hours back.
function makeTree(dir, count) {
  const data = Buffer.alloc(fileSize, 'x');
  for (let i = 0; i < count; i++) {
    const sub = path.join(dir, `d${Math.floor(i / filesPerDir / 10)}`, `e${Math.floor(i / filesPerDir) % 10}`);
    if (i % filesPerDir === 0) fs.mkdirSync(sub, { recursive: true });
    fs.writeFileSync(path.join(sub, `f${i}.tmp`), data);
  }
  const old = new Date(Date.now() - 3 * 3600 * 1000);
  const walk = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, entry.name);
      if (entry.isDirectory()) walk(p);
      fs.utimesSync(p, old, old);
    }
  };
  walk(dir);
}

const copy = (from, to) => run('cp', ['-a', from, to]);

// One program instance whose user temp folder is `temp`, with the run of a job by its name.
async function startVantle(temp) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const program = await startProgram(bin, token, {
    PATH: process.env.PATH,
    HOME: profile,
    XDG_DATA_HOME: path.join(profile, 'share'),
    LOCALAPPDATA: path.join(profile, 'Local'),
    APPDATA: path.join(profile, 'Roaming'),
    TEMP: temp,
    TMP: temp,
  });
  return { ...program, job: (name) => program.job(`/api/${name}`, { ids: ['user-temp'] }, name) };
}

function checkRun(snap, count, what) {
  const r = snap.result;
  if (snap.error || !r || r.files !== count || r.bytes !== count * fileSize || r.skipped !== 0) {
    throw new Error(`${what}: unexpected status ${JSON.stringify(snap)}`);
  }
}

async function speed(count) {
  const master = path.join(work, 'master');
  makeTree(master, count);
  const temp = path.join(work, 'temp');
  copy(master, temp);
  const app = await startVantle(temp);
  try {
    // Warm both paths once so that every timed run starts from a warm cache.
    run('du', ['-sb', master]);
    checkRun(await app.job('scan'), count, 'scan');

    const du = [];
    const scan = [];
    const scanJob = [];
    for (let i = 0; i < rounds; i++) {
      du.push(timed(() => run('du', ['-sb', master])));
      const s = await timedAsync(() => app.job('scan'));
      checkRun(s.value, count, 'scan');
      scan.push(s.ms);
      scanJob.push(s.value.elapsedMs);
    }

    const rm = [];
    const clean = [];
    const cleanJob = [];
    for (let i = 0; i < rounds; i++) {
      const victim = path.join(work, `rm${i}`);
      copy(master, victim);
      if (i > 0) {
        fs.rmSync(temp, { recursive: true, force: true });
        copy(master, temp);
      }
      run('du', ['-sb', victim]);
      run('du', ['-sb', temp]);
      rm.push(timed(() => run('rm', ['-rf', victim])));
      const c = await timedAsync(() => app.job('clean'));
      checkRun(c.value, count, 'clean');
      if (fs.readdirSync(temp).length !== 0) throw new Error('clean left entries in the temp folder');
      clean.push(c.ms);
      cleanJob.push(c.value.elapsedMs);
    }
    return {
      du: median(du), scan: median(scan), scanJob: median(scanJob),
      rm: median(rm), clean: median(clean), cleanJob: median(cleanJob),
    };
  } finally {
    app.stop();
    fs.rmSync(master, { recursive: true, force: true });
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

async function peakMemory(count) {
  const temp = path.join(work, `mem${count}`);
  makeTree(temp, count);
  const app = await startVantle(temp);
  try {
    checkRun(await app.job('scan'), count, 'scan');
    checkRun(await app.job('clean'), count, 'clean');
    return app.peakRssKiB();
  } finally {
    app.stop();
  }
}

const ms = (x) => `${x.toFixed(1)} ms`;
const t = await speed(bigCount);
console.log(`files: ${bigCount} of ${fileSize} bytes, median of ${rounds} rounds, polling every ${pollMs} ms`);
console.log(`scan   ${ms(t.scan).padStart(10)}   du -sb ${ms(t.du).padStart(10)}   ratio ${(t.scan / t.du).toFixed(2)} (target <= 1.5)   job's own elapsedMs ${t.scanJob}`);
console.log(`clean  ${ms(t.clean).padStart(10)}   rm -rf ${ms(t.rm).padStart(10)}   ratio ${(t.clean / t.rm).toFixed(2)} (target <= 1.5)   job's own elapsedMs ${t.cleanJob}`);
for (const count of [smallCount, bigCount]) {
  console.log(`peak RSS after a scan and a clean of ${count} files: ${await peakMemory(count)} KiB`);
}
