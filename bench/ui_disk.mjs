#!/usr/bin/env node
// How the Disk analyser view holds up while a large analysis runs: the page in headless
// Chromium analyses the 1,000,000-file tree of bench/disk.mjs, sits idle for as long,
// then analyses it again with reduced motion (no spinning rings). Prints the frame gaps
// (95th percentile and worst) of the three runs and their ratios, the pace of the job
// polling against its 180 ms, and how many elements the view held while analysing. Then
// the map of the tree: the size of its answer, the time from that answer to the map drawn,
// and the time the page takes to lay out and draw it (its "vantle map" measures) at three
// window sizes and zoomed into its largest folder, each against the frame of 16.7 ms.
//
//   node bench/ui_disk.mjs [path-to-vantle]
//
// Run node bench/disk.mjs once first: it makes the tree (in $BENCH_DIR, default the
// system's temp folder, as vantle-disk-tree). Environment: VANTLE_BIN (default
// build/native/vantle), VANTLE_DEV_TOKEN (default "vantle-dev"), BENCH_DISK_THREADS
// (walker threads, default 1 so the analysis lasts long enough to watch).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser } from '../tests/browser/browser.mjs';
import { frameGaps, pct } from './page.mjs';
import { devToken, programPath, startProgram } from './program.mjs';

const bin = programPath(process.argv[2]);
const token = devToken;
const tree = path.join(process.env.BENCH_DIR || os.tmpdir(), 'vantle-disk-tree');

if (!fs.existsSync(tree)) {
  console.error(`${tree} not found: run node bench/disk.mjs once to make it`);
  process.exit(2);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantle-ui-bench-'));
const program = await startProgram(bin, token, {
  PATH: process.env.PATH,
  HOME: profile,
  LOCALAPPDATA: path.join(profile, 'Local'),
  VANTLE_DRIVES: `D=${tree}`,
  VANTLE_DISK_THREADS: process.env.BENCH_DISK_THREADS || '1',
});
const base = program.base;
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const polls = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/job/disk')) polls.push(Date.now()); });
  await page.goto(`${base}/?t=${token}#disk`);
  await page.locator('#drives .drive', { hasText: 'D:' }).waitFor();

  // One analysis of the tree by a click on its card, watched: the frame gaps, the time it
  // took in the page, and the elements of the view sampled while it ran.
  async function analysis() {
    const started = Date.now();
    const elements = [];
    const gaps = await frameGaps(page, async () => {
      await page.locator('#drives .drive', { hasText: 'D:' }).click();
      await page.locator('#dB').waitFor();
      while (await page.locator('#dB').count()) {
        elements.push(await page.locator('#diskBody *').count());
        await new Promise((r) => setTimeout(r, 250));
      }
      await page.locator('#diskBody .crumbs').waitFor();
    });
    return { gaps, ms: Date.now() - started, elements };
  }

  const moving = await analysis();
  const pollsMoving = polls.splice(0);
  const idleGaps = await frameGaps(page, () => new Promise((r) => setTimeout(r, moving.ms)));
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const still = await analysis();

  const files = await page.evaluate(() => document.querySelector('#diskBody .crumbs .st').textContent);
  const pollGaps = pollsMoving.slice(1).map((t, i) => t - pollsMoving[i]);
  const meanPoll = pollGaps.reduce((a, b) => a + b, 0) / pollGaps.length;
  const fmt = (x) => x.toFixed(1);
  const p95 = (g) => fmt(pct(g, 0.95));
  console.log(`analysis: ${files}, ${(moving.ms / 1000).toFixed(1)} s in the page`);
  console.log(`frame gap p95: ${p95(moving.gaps)} ms analysing, ${p95(still.gaps)} ms analysing with reduced motion, `
    + `${p95(idleGaps)} ms idle; ratios to idle ${(pct(moving.gaps, 0.95) / pct(idleGaps, 0.95)).toFixed(2)} and `
    + `${(pct(still.gaps, 0.95) / pct(idleGaps, 0.95)).toFixed(2)}`);
  console.log(`worst frame gap: ${fmt(Math.max(...moving.gaps))} ms analysing, ${fmt(Math.max(...still.gaps))} ms with reduced motion, ${fmt(Math.max(...idleGaps))} ms idle`);
  console.log(`job polls: ${pollsMoving.length}, mean gap ${fmt(meanPoll)} ms, ratio to 180 ms ${(meanPoll / 180).toFixed(2)}`);
  const el = [...moving.elements, ...still.elements];
  console.log(`elements in the view while analysing: ${Math.min(...el)} to ${Math.max(...el)} over ${el.length} samples`);

  // The map of the last analysis: each draw is measured by the page itself.
  await page.locator('#mapLegend .chip').first().waitFor();
  const draws = () => page.evaluate(() => performance.getEntriesByName('vantle map').map((m) => m.duration));
  const first = await page.evaluate(() => {
    const answer = performance.getEntriesByType('resource').filter((r) => r.name.endsWith('/api/disk/map')).at(-1);
    const drawn = performance.getEntriesByName('vantle map').at(-1);
    return { bytes: answer.encodedBodySize, readMs: drawn.startTime + drawn.duration - answer.responseEnd };
  });
  // Three rounds over the sizes, from 1280 by 820: each step a resize, so a new layout.
  const sizes = [[1920, 1080], [2560, 1440], [1280, 820]];
  const atSize = sizes.map(() => []);
  for (let round = 0; round < 3; round++) {
    for (const [i, [width, height]] of sizes.entries()) {
      const before = (await draws()).length;
      await page.setViewportSize({ width, height });
      await page.waitForFunction((n) => performance.getEntriesByName('vantle map').length > n, before);
      atSize[i].push((await draws()).at(-1));
    }
  }
  const before = (await draws()).length;
  await page.focus('#mapCanvas');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => performance.getEntriesByName('vantle map').length > n, before);
  const zoomed = (await draws()).at(-1);
  const folder = await page.textContent('#mapTrail .cur');
  console.log(`map: answer ${(first.bytes / 1e6).toFixed(2)} MB, drawn ${fmt(first.readMs)} ms after it arrived (read, laid out, drawn)`);
  const median = (xs) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)];
  console.log(`map layout and drawing, median of 3 (worst): ${sizes.map(([w, h], i) =>
    `${fmt(median(atSize[i]))} (${fmt(Math.max(...atSize[i]))}) ms at ${w}x${h}`).join(', ')}; `
    + `${fmt(zoomed)} ms zoomed into ${folder} at 1280x820 (target < 50 ms; a frame is 16.7 ms)`);
} finally {
  await browser.close();
  program.stop();
  fs.rmSync(profile, { recursive: true, force: true });
}
