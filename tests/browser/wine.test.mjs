// One smoke run of the page against the Windows build under Wine: it loads, the
// dashboard fills in, a scan from the orb ends in its result, the startup view lists a
// Run value added with reg.exe and switches it off (reg.exe reads the bytes back), and the
// disk view analyses drive C: and maps it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, test } from 'node:test';

import { repoRoot, waitJob } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import { closePage, onBuild, openPage, routed, texts, waitText, waitToast, withApp } from './browser.mjs';

const runKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const approvedKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run';

// reg.exe in the profile's prefix; its output.
function reg(profile, args) {
  const res = spawnSync(path.join(repoRoot, 'scripts', 'wine-run.sh'), ['reg', ...args],
    { env: profile.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  if (res.status !== 0) throw new Error(`reg ${args[0]} failed: ${res.stderr}`);
  return res.stdout;
}

async function seed(profile) {
  await seedFixture(profile);
  const exe = path.join(profile.folders.programFiles.host, 'Smoke', 'smoke.exe');
  await fs.mkdir(path.dirname(exe), { recursive: true });
  await fs.writeFile(exe, 'MZ');
  reg(profile, ['add', runKey, '/v', 'Smoke <b>test</b>', '/t', 'REG_SZ', '/d', `"${profile.toWin(exe)}" /quiet`, '/f']);
}

onBuild('windows', (build, shared) => {
  const run = withApp(build, { seed });
  let app, browser, profile;
  before(() => { ({ app, profile } = run); browser = shared.browser; });

  test('the page loads, the dashboard fills in and the orb scans', async () => {
    const page = await openPage(browser, app);
    await page.locator('section[data-page="home"].on').waitFor({ timeout: 60_000 });
    assert.deepEqual(await routed(page), { pages: ['home'], links: ['home'] });
    await waitText(page, '#hello', /^Good (morning|afternoon|evening)/);
    await waitText(page, '#stDisk', /free of/);
    await waitText(page, '#stCpu', /./);
    assert.notEqual(await page.textContent('#sysline'), 'Loading your system…');
    await page.click('#orbBtn');
    await page.locator('#resultPanel .total .k', { hasText: 'Junk found' }).waitFor({ timeout: 60_000 });
    const { result } = await waitJob(app, 'scan');
    assert.ok(result.bytes > 0);
    assert.equal(await page.locator('#cleanBtn').isEnabled(), true);
    await closePage(page);
  });

  test('the startup view lists the Run value added with reg.exe; the disk view analyses drive C:', async () => {
    const page = await openPage(browser, app, { hash: '#startup' });
    await page.locator('section[data-page="startup"].on').waitFor({ timeout: 60_000 });
    await page.locator('#suList .su').first().waitFor({ timeout: 60_000 });
    assert.ok((await texts(page, '#suList .su .nm b')).includes('Smoke <b>test</b>'));
    assert.equal(await page.locator('#suList .su b b').count(), 0);
    await page.locator('#suList .su', { hasText: 'Smoke <b>test</b>' }).locator('.switch').click();
    await waitToast(page, "ok: Smoke <b>test</b> won't start with Windows");
    const q = reg(profile, ['query', approvedKey, '/v', 'Smoke <b>test</b>']);
    assert.match(q, /REG_BINARY\s+03[0-9A-F]{22}\b/i);
    await page.click('nav a[data-nav="disk"]');
    await page.locator('#drives .drive').first().waitFor({ timeout: 60_000 });
    assert.ok((await texts(page, '#drives .drive .dh span')).includes('C:\\'));
    await page.click('#drives .drive >> nth=0');
    await page.locator('#diskBody .crumbs').waitFor({ timeout: 120_000 });
    const { result } = await waitJob(app, 'disk', { timeoutMs: 120_000 });
    assert.ok(result.files > 0);
    assert.equal(await page.locator('#diskBody .fold').count(), Math.min(25, result.children.length));
    // The map of the drive, once.
    await page.locator('#mapLegend .chip').first().waitFor({ timeout: 60_000 });
    assert.deepEqual(await texts(page, '#mapTrail .cur'), ['C:\\']);
    assert.equal(page.requests.filter((r) => r === 'GET /api/disk/map').length, 1);
    await closePage(page);
  });
});
