#!/usr/bin/env node
// How the Cleaner's preview holds up on a target of a million files: the program scans a
// temp folder of 1,000,000 files, and the page in headless Chromium opens its preview,
// sits idle, scrolls it by the wheel, and jumps to places all over it. Prints the frame
// gaps (95th percentile and worst) while scrolling against the idle page, how long a jump
// takes until its rows show, how long the preview takes to open (and its requests), the
// pages asked for, and the most rows and elements the list held.
//
//   node bench/ui_preview.mjs [path-to-vantle]
//
// The folder is made once (in $BENCH_DIR, default the system's temp folder, as
// vantle-preview-tree: 1,000 folders of 1,000 empty files, dated back so that the temp
// folder's age rule lets them go) and kept. Nothing is cleaned. Environment: VANTLE_BIN
// (default build/native/vantle), VANTLE_DEV_TOKEN (default "vantle-dev"), BENCH_SECONDS
// (how long each phase is watched, default 4).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser } from '../tests/browser/browser.mjs';
import { frameGaps, pct } from './page.mjs';
import { devToken, programPath, startProgram } from './program.mjs';

const bin = programPath(process.argv[2]);
const token = devToken;
const tree = path.join(process.env.BENCH_DIR || os.tmpdir(), 'vantle-preview-tree');
const seconds = Number(process.env.BENCH_SECONDS || 4);
const folders = 1000;
const perFolder = 1000;

// The files, made with touch through xargs: a few seconds rather than a million calls.
function makeTree() {
  if (fs.existsSync(path.join(tree, 'done'))) return;
  console.log(`making ${tree} (${folders * perFolder} files) ...`);
  fs.rmSync(tree, { recursive: true, force: true });
  const names = [];
  for (let d = 0; d < folders; d++) {
    fs.mkdirSync(path.join(tree, `d${d}`), { recursive: true });
    for (let f = 0; f < perFolder; f++) names.push(path.join(`d${d}`, `file${f}.tmp`));
  }
  const touch = spawnSync('xargs', ['-0', 'touch', '-d', '3 days ago'], { cwd: tree, input: names.join('\0') });
  if (touch.status !== 0) throw new Error(`touch failed: ${touch.stderr}`);
  fs.writeFileSync(path.join(tree, 'done'), '');
  fs.utimesSync(path.join(tree, 'done'), new Date(0), new Date(0));
}

const fmt = (x) => x.toFixed(1);

makeTree();
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantle-preview-bench-'));
const program = await startProgram(bin, token, {
  PATH: process.env.PATH,
  HOME: profile,
  LOCALAPPDATA: path.join(profile, 'Local'),
  TEMP: tree,
  TMP: tree,
});
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const asked = [];
  page.on('request', (r) => { if (r.url().includes('/api/preview/files')) asked.push(r.url()); });
  await page.goto(`${program.base}/?t=${token}#clean`);
  await page.locator('#targetList .item').first().waitFor();
  for (const box of await page.locator('#targetList .item input').all()) {
    if (await box.isChecked() !== ((await box.getAttribute('value')) === 'user-temp')) await box.locator('xpath=..').click();
  }
  const scanStart = Date.now();
  await page.click('#scanBtn');
  await page.locator('#resultPanel .row[data-id="user-temp"]').waitFor({ timeout: 600_000 });
  const scanMs = Date.now() - scanStart;
  const files = await page.locator('#resultPanel .row[data-id="user-temp"] .muted').first().textContent();

  await page.evaluate(() => performance.clearResourceTimings());
  // Timed in the page, from the click to the frame that shows the first rows.
  const openMs = Math.round(await page.evaluate(() => new Promise((resolve) => {
    const start = performance.now();
    const shown = () => {
      if (document.querySelector('#pvWin .pv-row:not(.wait)')) resolve(performance.now() - start);
      else requestAnimationFrame(shown);
    };
    document.querySelector('#resultPanel .row[data-id="user-temp"]').click();
    requestAnimationFrame(shown);
  })));
  // What the opening asked the service, each request's time as the page saw it.
  const opening = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => e.name.includes('/api/'))
    .map((e) => `${new URL(e.name).pathname} ${e.duration.toFixed(1)} ms`));
  const counts = { rows: 0, elements: 0 };
  const sample = async () => {
    const [rows, elements] = await page.evaluate(() => [document.querySelectorAll('#pvWin .pv-row').length,
      document.querySelectorAll('#preview *').length]);
    counts.rows = Math.max(counts.rows, rows);
    counts.elements = Math.max(counts.elements, elements);
  };
  const watch = (step) => async () => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) { await step(); await sample(); }
  };

  const idle = await frameGaps(page, watch(() => new Promise((r) => setTimeout(r, 100))));
  await page.mouse.move(640, 400);
  const wheel = await frameGaps(page, watch(() => page.mouse.wheel(0, 600)));
  const wheelPages = asked.length;

  // Jumps: a place of the list, then until every row in view shows its file.
  const jumps = [];
  const jumpGaps = await frameGaps(page, async () => {
    for (let k = 0; k < 20; k++) {
      const share = (0.05 + k * 0.6180339887) % 1;
      const start = Date.now();
      await page.evaluate((s) => {
        const l = document.getElementById('pvList');
        l.scrollTop = (l.scrollHeight - l.clientHeight) * s;
      }, share);
      await page.waitForFunction(() => {
        const rows = [...document.querySelectorAll('#pvWin .pv-row')];
        const box = document.getElementById('pvList').getBoundingClientRect();
        const inView = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
        return inView.length > 5 && inView.every((r) => !r.classList.contains('wait'));
      }, null, { polling: 'raf' });
      jumps.push(Date.now() - start);
      await sample();
    }
  });

  const p95 = (g) => pct(g, 0.95);
  console.log(`scan of the temp folder: ${files}, ${(scanMs / 1000).toFixed(1)} s; the preview opened in ${openMs} ms`);
  console.log(`  its requests: ${opening.join(', ')}`);
  console.log(`frame gap p95: ${fmt(p95(wheel))} ms scrolling by the wheel, ${fmt(p95(jumpGaps))} ms jumping, `
    + `${fmt(p95(idle))} ms idle; ratios to idle ${(p95(wheel) / p95(idle)).toFixed(2)} and ${(p95(jumpGaps) / p95(idle)).toFixed(2)}`);
  console.log(`worst frame gap: ${fmt(Math.max(...wheel))} ms scrolling, ${fmt(Math.max(...jumpGaps))} ms jumping, `
    + `${fmt(Math.max(...idle))} ms idle`);
  console.log(`a jump until its rows show: median ${pct(jumps, 0.5)} ms, worst ${Math.max(...jumps)} ms`);
  console.log(`pages asked for: ${wheelPages} while scrolling ${seconds} s, ${asked.length - wheelPages} for 20 jumps`);
  console.log(`most rows in the list: ${counts.rows}; most elements in the preview: ${counts.elements}`);
} finally {
  await browser.close();
  program.stop();
  fs.rmSync(profile, { recursive: true, force: true });
}
