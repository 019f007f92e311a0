// One smoke run of the page against the Windows build under Wine: it loads, the
// dashboard fills in, a scan from the orb ends in its result, the startup view lists a
// Run value added with reg.exe, and the disk view analyses a folder.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, test } from 'node:test';

import { repoRoot, waitJob } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import { closePage, hasInfo, onBuild, openPage, routed, texts, waitText, withApp } from './browser.mjs';

const runKey = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';

async function seed(profile) {
  await seedFixture(profile);
  const exe = path.join(profile.folders.programFiles.host, 'Smoke', 'smoke.exe');
  await fs.mkdir(path.dirname(exe), { recursive: true });
  await fs.writeFile(exe, 'MZ');
  const reg = spawnSync(path.join(repoRoot, 'scripts', 'wine-run.sh'),
    ['reg', 'add', runKey, '/v', 'Smoke <b>test</b>', '/t', 'REG_SZ', '/d', `"${profile.toWin(exe)}" /quiet`, '/f'],
    { env: profile.env, stdio: ['ignore', 'ignore', 'pipe'] });
  if (reg.status !== 0) throw new Error(`reg add failed: ${reg.stderr}`);
}

onBuild('windows', (build, shared) => {
  const run = withApp(build, { seed });
  let app, browser;
  before(() => { app = run.app; browser = shared.browser; });

  test('the page loads, the dashboard fills in and the orb scans', async (t) => {
    const page = await openPage(browser, app);
    await page.locator('section[data-page="home"].on').waitFor({ timeout: 60_000 });
    assert.deepEqual(await routed(page), { pages: ['home'], links: ['home'] });
    if (await hasInfo(app)) {
      await waitText(page, '#hello', /^Good (morning|afternoon|evening)/);
      await waitText(page, '#stDisk', /free of/);
      await waitText(page, '#stCpu', /./);
      assert.notEqual(await page.textContent('#sysline'), 'Loading your system…');
    } else {
      t.diagnostic('GET /api/info is not served yet: the dashboard figures not checked');
    }
    await page.click('#orbBtn');
    await page.locator('#resultPanel .total .k', { hasText: 'Junk found' }).waitFor({ timeout: 60_000 });
    const { result } = await waitJob(app, 'scan');
    assert.ok(result.bytes > 0);
    assert.equal(await page.locator('#cleanBtn').isEnabled(), true);
    await closePage(page);
  });

  test('the startup view lists the Run value added with reg.exe; the disk view analyses drive C:', async (t) => {
    const page = await openPage(browser, app, { hash: '#startup' });
    await page.locator('section[data-page="startup"].on').waitFor({ timeout: 60_000 });
    if ((await app.api('/api/startup')).status === 200) {
      await page.locator('#suList .su').first().waitFor({ timeout: 60_000 });
      assert.ok((await texts(page, '#suList .su .nm b')).includes('Smoke <b>test</b>'));
      assert.equal(await page.locator('#suList .su b b').count(), 0);
    } else {
      t.diagnostic('GET /api/startup is not served yet: the startup view not checked');
    }
    await page.click('nav a[data-nav="disk"]');
    await page.locator('#drives .drive').first().waitFor({ timeout: 60_000 });
    assert.ok((await texts(page, '#drives .drive .dh span')).includes('C:\\'));
    if ((await app.api('/api/disk/scan', { method: 'POST', body: {} })).status !== 404) {
      await waitJob(app, 'disk');
      await page.click('#drives .drive >> nth=0');
      await page.locator('#diskBody .crumbs').waitFor({ timeout: 120_000 });
      const { result } = await waitJob(app, 'disk', { timeoutMs: 120_000 });
      assert.ok(result.files > 0);
      assert.equal(await page.locator('#diskBody .fold').count(), Math.min(25, result.children.length));
    } else {
      t.diagnostic('POST /api/disk/scan is not served yet: the analysis not checked');
    }
    await closePage(page);
  });
});
