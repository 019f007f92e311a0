// The Disk analyser view against the real program: the drive cards of the mapped drives.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { closePage, onBuild, openPage, texts, withApp } from './browser.mjs';

const fmt = (page, fn, ...args) => page.evaluate(([f, a]) => window[f](...a), [fn, args]);

// Maps each drive letter to a folder of the profile, made before the program starts.
function drives(letters) {
  return {
    seed: async (profile) => {
      for (const l of letters) await fs.mkdir(path.join(profile.root, l.toLowerCase()));
    },
    env: (profile) => ({ VANTLE_DRIVES: letters.map((l) => `${l}=${path.join(profile.root, l.toLowerCase())}`).join(';') }),
  };
}

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  describe('drives', () => {
    const run = withApp(build, drives(['C', 'E']));
    let app;
    before(() => { app = run.app; });

    test('one card per drive in the order received, and the "Pick a drive" card', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      await page.locator('#drives .drive').first().waitFor();
      // What the page received (free space moves while other tests write files).
      const list = await page.evaluate(() => DRIVES);
      assert.deepEqual(list.map((d) => d.root), ['C:\\', 'E:\\']);
      assert.deepEqual((await app.api('/api/disk/drives')).json.map((d) => d.root), ['C:\\', 'E:\\']);
      const cards = await page.locator('#drives .drive').evaluateAll((els) => els.map((c) => ({
        name: c.querySelector('.dh b').textContent,
        note: c.querySelector('.dh span').textContent,
        free: c.querySelector('p').textContent,
        warn: c.querySelector('.meter > i').classList.contains('warn'),
        on: c.classList.contains('on'),
      })));
      const want = [];
      for (const d of list) {
        want.push({
          name: d.label || d.root, note: d.removable ? 'Removable' : d.root,
          free: `${await fmt(page, 'fmtB', d.free)} free of ${await fmt(page, 'fmtB', d.total)}`,
          warn: (d.total - d.free) / d.total * 100 > 90, on: false,
        });
      }
      assert.deepEqual(cards, want);
      await page.waitForFunction(() => [...document.querySelectorAll('#drives .meter > i')].every((i) => i.style.width));
      const widths = await page.locator('#drives .meter > i').evaluateAll((els) => els.map((i) => parseFloat(i.style.width)));
      list.forEach((d, i) => assert.ok(Math.abs(widths[i] - (d.total - d.free) / d.total * 100) < 1e-3, `${widths[i]}`));
      assert.deepEqual(await texts(page, '#diskBody h3'), ['Pick a drive']);
      assert.equal(await page.textContent('#diskBody .muted'),
        'Vantle will map every folder and find your biggest files. Scanning a whole drive can take a minute.');
      // Reached with Tab, as buttons.
      assert.deepEqual(await page.locator('#drives .drive').evaluateAll((els) => els.map((c) => [c.tabIndex, c.getAttribute('role')])),
        list.map(() => [0, 'button']));
      await closePage(page);
    });
  });
});
