// One smoke run of the page against the Windows build under Wine: it loads, the
// dashboard fills in, and a scan from the orb ends in its result.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { waitJob } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import { closePage, hasInfo, onBuild, openPage, routed, waitText, withApp } from './browser.mjs';

onBuild('windows', (build, shared) => {
  const run = withApp(build, { seed: seedFixture });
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
});
