// The layout at the app window's opening size and at the narrow breakpoint, with
// screenshots of each view written to build/screenshots/ for a person to look at.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { writeState } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import { seedStartup } from './startup_fixture.mjs';
import { closePage, onBuild, openPage, screenshot, withApp } from './browser.mjs';

const box = (page, selector) => page.locator(selector).first().boundingBox();

onBuild('native', (build, shared) => {
  const run = withApp(build, {
    seed: async (profile) => {
      await seedFixture(profile);
      await seedStartup(profile);
      await writeState(profile, { totalFreed: 7_340_032_000, cleans: 12, lastScan: Date.now() - 3 * 3600_000,
        lastJunk: 0, lastClean: Date.now() - 3 * 3600_000, selected: {}, oldTempOnly: true });
    },
    // D: is the whole profile, for the disk view.
    env: (profile) => ({ VANTLE_DRIVES: `D=${profile.root}` }),
  });
  let app, browser;
  before(() => { app = run.app; browser = shared.browser; });

  for (const width of [1280, 1100]) {
    test(`at ${width} px: grids, widths and screenshots`, async () => {
      const page = await openPage(browser, app, { width, height: 820 });
      await page.locator('section[data-page="home"].on').waitFor();
      await page.waitForTimeout(300);
      const hero = await box(page, '.hero');
      const stats = await box(page, '.stat-col');
      // Two columns 1.55 : 1 when wide; one column at 1100 px and below.
      if (width > 1100) {
        assert.ok(stats.x > hero.x + hero.width, 'stat column beside the hero');
        assert.ok(Math.abs(hero.width / stats.width - 1.55) < 0.05, `1.55 : 1, got ${hero.width / stats.width}`);
      } else {
        assert.ok(stats.y > hero.y + hero.height, 'stat column under the hero');
      }
      const side = await box(page, '.side');
      assert.equal(side.width, 232);
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight), true,
        'the window itself never scrolls');
      await screenshot(page, 'dashboard');

      await page.click('nav a[data-nav="clean"]');
      await page.locator('#targetList .item').first().waitFor();
      assert.equal((await box(page, '#targetList')).width, width > 1100 ? 400 : 340);
      await page.waitForTimeout(400);
      await screenshot(page, 'cleaner-before-scan');
      await page.click('#scanBtn');
      await page.locator('#resultPanel .total').waitFor();
      await page.waitForTimeout(400);
      await screenshot(page, 'cleaner-after-scan');

      await page.click('nav a[data-nav="settings"]');
      await page.locator('section[data-page="settings"].on').waitFor();
      const cards = await page.locator('.set-grid > .card').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().x));
      assert.equal(new Set(cards).size, 2, 'settings in two columns');
      await page.waitForTimeout(400);
      await screenshot(page, 'settings');

      await page.click('nav a[data-nav="disk"]');
      await page.locator('#drives .drive').first().waitFor();
      await page.waitForTimeout(1100);
      await screenshot(page, 'disk-drives');
      await page.locator('#drives .drive', { hasText: 'D:' }).click();
      await page.locator('#diskBody .crumbs').waitFor();
      const grid = await page.locator('.disk-grid > .card').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().x));
      assert.equal(new Set(grid).size, width > 1100 ? 2 : 1, 'disk results in two columns, one when narrow');
      await page.waitForTimeout(300);
      await screenshot(page, 'disk-result');

      await page.click('nav a[data-nav="startup"]');
      await page.locator('#suList .su').first().waitFor();
      assert.equal((await box(page, '#suSearch')).width, 240);
      await page.waitForTimeout(300);
      await screenshot(page, 'startup');
      await closePage(page);
    });
  }
});
