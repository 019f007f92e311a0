#!/usr/bin/env node
// The preview of a scan on a million files: a scan of the user's temp folder with the
// preview's lists written, against the same scan with them turned off (VANTLE_PREVIEW=0),
// each in a program of its own, in the same run; the peak memory of each; and how fast
// the first page of the list answers in each order, a folder's first page, the totals,
// and the totals again under a keep rule (one pass over the stored list).
//
//   node bench/preview.mjs [path-to-vantle] [files]     (files default 1000000)
//
// The tree (sparse files of 0 to 64 KiB, 1000 to a folder, in two levels of folders, all
// dated three hours back) is made once and kept in the temp folder as
// vantle-preview-bench-tree for the next runs. Environment: VANTLE_BIN, VANTLE_DEV_TOKEN, BENCH_DIR (where the tree
// goes), BENCH_ROUNDS (scans of each kind, default 3: the medians are printed).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { devToken, programPath, startProgram } from './program.mjs';

const args = process.argv.slice(2);
const countArg = args.find((a) => /^\d+$/.test(a));
const bin = programPath(args.find((a) => a !== countArg));
const count = Number(countArg || 1_000_000);
const rounds = Number(process.env.BENCH_ROUNDS || 3);
const perFolder = 1000;
const base = process.env.BENCH_DIR || os.tmpdir();
const tree = path.join(base, 'vantle-preview-bench-tree');
const marker = `${tree}.made`;  // beside it: in it, it would be a temp file to count

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Sizes of every kind: many small, some larger, never reading a byte (sparse).
const sizeOf = (i) => ((i * 2654435761) >>> 0) % (i % 10 === 0 ? 65536 : 4096);

function makeTree() {
  if (fs.existsSync(marker) && fs.readFileSync(marker, 'utf8') === String(count)) return;
  // Only a tree of this benchmark's own is ever replaced.
  if (fs.existsSync(tree) && !fs.existsSync(marker)) {
    console.error(`${tree} is not this benchmark's tree: move it, or set BENCH_DIR`);
    process.exit(2);
  }
  fs.rmSync(tree, { recursive: true, force: true });
  console.log(`making ${count} files in ${tree} ...`);
  const old = new Date(Date.now() - 3 * 3600 * 1000);
  for (let i = 0; i < count; i++) {
    const folder = path.join(tree, `d${Math.floor(i / perFolder / 10)}`, `e${Math.floor(i / perFolder) % 10}`);
    if (i % perFolder === 0) fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, `file-${i}.tmp`);
    const fd = fs.openSync(file, 'w');
    fs.ftruncateSync(fd, sizeOf(i));
    fs.futimesSync(fd, old, old);
    fs.closeSync(fd);
  }
  const date = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }))
      if (entry.isDirectory()) {
        date(path.join(dir, entry.name));
        fs.utimesSync(path.join(dir, entry.name), old, old);
      }
  };
  date(tree);
  fs.writeFileSync(marker, String(count));
}

// A program whose temp folder is the tree, with its own data folder.
async function vantle(preview) {
  const profile = fs.mkdtempSync(path.join(base, 'vantle-preview-profile-'));
  const env = {
    PATH: process.env.PATH,
    HOME: profile,
    XDG_DATA_HOME: path.join(profile, 'share'),
    LOCALAPPDATA: path.join(profile, 'Local'),
    APPDATA: path.join(profile, 'Roaming'),
    TEMP: tree,
    TMP: tree,
  };
  if (!preview) env.VANTLE_PREVIEW = '0';
  const program = await startProgram(bin, devToken, env);
  return {
    ...program,
    async scan() {
      const start = process.hrtime.bigint();
      const snap = await program.job('/api/scan', { ids: ['user-temp'] }, 'scan');
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (snap.error || snap.result.files !== count) throw new Error(`unexpected scan ${JSON.stringify(snap).slice(0, 300)}`);
      return ms;
    },
    stop() {
      program.stop();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function timedGet(app, route, times = 7) {
  const ms = [];
  let json;
  for (let i = 0; i < times; i++) {
    const start = process.hrtime.bigint();
    json = await app.api(route);
    ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return { ms: median(ms), json };
}

makeTree();
const plain = await vantle(false);
const listed = await vantle(true);
try {
  // Warm the tree's listing into the cache once, then alternate the two kinds.
  await plain.scan();
  const without = [];
  const withPreview = [];
  for (let i = 0; i < rounds; i++) {
    without.push(await plain.scan());
    withPreview.push(await listed.scan());
  }
  const a = median(without);
  const b = median(withPreview);
  console.log(`scan of ${count} files, median of ${rounds}:`);
  console.log(`  without the preview ${a.toFixed(0).padStart(7)} ms`);
  console.log(`  with the preview    ${b.toFixed(0).padStart(7)} ms   ratio ${(b / a).toFixed(2)} (target <= 1.2)`);
  const mib = (kib) => (kib / 1024).toFixed(1);
  const peakWith = listed.peakRssKiB();
  const peakWithout = plain.peakRssKiB();
  console.log(`peak RSS without the preview ${mib(peakWithout)} MiB, with it ${mib(peakWith)} MiB`
    + ` (target < 64 MiB)   ratio ${(peakWith / peakWithout).toFixed(2)}`);

  console.log('first page of 100 rows, median of 7 requests:');
  for (const sort of ['size', 'name', 'date']) {
    for (const reverse of [0, 1]) {
      const { ms, json } = await timedGet(listed, `/api/preview/files?target=user-temp&sort=${sort}&reverse=${reverse}&limit=100`);
      if (json.total !== count || json.rows.length !== 100) throw new Error(`unexpected page ${JSON.stringify(json).slice(0, 200)}`);
      console.log(`  by ${sort}${reverse ? ', reversed' : ''}`.padEnd(24) + `${ms.toFixed(1).padStart(7)} ms   (target < 100 ms)`);
    }
  }
  const folders = await timedGet(listed, '/api/preview/folders?target=user-temp&sort=size&limit=100');
  console.log(`  folders by size`.padEnd(24) + `${folders.ms.toFixed(1).padStart(7)} ms`);
  const group = folders.json.rows[0].group;
  const inFolder = await timedGet(listed, `/api/preview/files?target=user-temp&sort=name&group=${group}&limit=100`);
  console.log(`  one folder's files`.padEnd(24) + `${inFolder.ms.toFixed(1).padStart(7)} ms`);
  const totals = await timedGet(listed, '/api/preview');
  console.log(`  the totals`.padEnd(24) + `${totals.ms.toFixed(1).padStart(7)} ms`);
  // A rule that keeps one of the hundred first-level folders: the totals are worked out
  // again over the whole list, once, then answered from what was worked out.
  const rule = { target: 'user-temp', path: path.join(tree, 'd7').replaceAll('/', '\\') };
  rule.path = `C:${rule.path}`;
  const start = process.hrtime.bigint();
  await fetch(`${listed.base}/api/keep`, { method: 'POST', headers: { 'X-Token': devToken }, body: JSON.stringify(rule) });
  const first = await listed.api('/api/preview');
  const firstMs = Number(process.hrtime.bigint() - start) / 1e6;
  const kept = first.targets[0];
  if (kept.keptFiles !== 10 * perFolder) throw new Error(`unexpected totals ${JSON.stringify(kept)}`);
  const again = await timedGet(listed, '/api/preview');
  console.log(`  a rule added, then the totals ${firstMs.toFixed(1).padStart(7)} ms (one pass over ${count} files);`
    + ` then ${again.ms.toFixed(1)} ms`);
  console.log(`peak RSS with the preview after the pages and the rule: ${mib(listed.peakRssKiB())} MiB`);
} finally {
  plain.stop();
  listed.stop();
}
