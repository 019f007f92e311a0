// What a clean would delete, opened from a row of the Cleaner's result, against the real
// program: the files of a scanned target by size, name and date, folded into their
// folders, kept and unkept from the rows by mouse and by keyboard with the totals
// following, the Recycle Bin's items, and the rules listed and removed in Settings. A
// million files, stood in for, show in a list that holds a bounded number of rows.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { waitJob } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import {
  closePage, count, fmtB, onBuild, openPage, screenshot, startApp, texts, until, waitText, withApp,
} from './browser.mjs';

// The rows drawn, in order: [name, size, struck out].
function shownRows(page) {
  return page.locator('#pvWin .pv-row').evaluateAll((rows) => rows.map((r) =>
    [r.querySelector('.nm')?.textContent, r.querySelector('.pv-sz')?.textContent, r.classList.contains('kept')]));
}

// Ticks only `ids`, scans, and waits for the result's rows.
async function scanOnly(page, ids) {
  await page.locator('#targetList .item').first().waitFor();
  for (const box of await page.locator('#targetList .item input').all()) {
    if (await box.isChecked() !== ids.includes(await box.getAttribute('value'))) await box.locator('xpath=..').click();
  }
  await page.click('#scanBtn');
  await page.locator('#resultPanel .row').first().waitFor();
}

const resultRow = (page, name) => page.locator('#resultPanel .row', { hasText: name });

async function openFrom(page, name) {
  await resultRow(page, name).click();
  await page.locator('#preview:not([hidden]) .pv-row').first().waitFor();
}

const focused = (page) => page.evaluate(() => {
  const a = document.activeElement;
  return a.closest('.pv-row') ? `row ${a.closest('.pv-row').dataset.i}${a.dataset.act ? ` ${a.dataset.act}` : ''}`
    : a.id || a.className;
});

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  test('a million files: the page holds a bounded number of rows, finds any place by scrolling and fetches only the pages it shows', async () => {
    const n = 1_000_000;
    const folder = 'C:\\Users\\me\\AppData\\Local\\Temp';
    const asked = [];
    const { app, stop } = await startApp(build, { seed: seedFixture });
    try {
      const page = await openPage(browser, app, {
        hash: '#clean',
        beforeLoad: async (p) => {
          await p.route('**/api/keep', (r) => r.fulfill({ json: { rules: [], problems: [] } }));
          await p.route('**/api/preview/target*', (r) => r.fulfill({ json: { target: 'user-temp', files: n, bytes: n * 1000,
            keptFiles: 0, keptBytes: 0, folders: [{ folder: 0, path: folder, files: n, bytes: n * 1000, keptFiles: 0,
              keptBytes: 0, groups: 1 }] } }));
          await p.route('**/api/preview/files*', (r) => {
            const q = new URL(r.request().url()).searchParams;
            const offset = Number(q.get('offset')), limit = Number(q.get('limit'));
            asked.push({ offset, limit, sort: q.get('sort') });
            const rows = [];
            for (let i = offset; i < Math.min(n, offset + limit); i++) {
              rows.push({ path: `f${i}.tmp`, full: `${folder}\\f${i}.tmp`, folder: 0, size: n - i, mod: 1767323045000, kept: false });
            }
            r.fulfill({ json: { total: n, offset, rows } });
          });
        },
      });
      await scanOnly(page, ['user-temp']);
      await openFrom(page, 'Temporary files');
      assert.equal(await page.textContent('#pvSum'), `${count(n, 'file')} · ${fmtB(n * 1000)} to delete`);
      assert.equal(await page.getAttribute('#pvBar [data-sort="size"]', 'aria-pressed'), 'true');
      const rowsInDom = () => page.locator('.pv-row').count();
      // The rows in the list's view, by the index each shows.
      const inView = () => page.evaluate(() => {
        const box = document.getElementById('pvList').getBoundingClientRect();
        return [...document.querySelectorAll('#pvWin .pv-row')].filter((r) => {
          const b = r.getBoundingClientRect();
          return b.top >= box.top - 1 && b.bottom <= box.bottom + 1;
        }).map((r) => Number(/^f(\d+)\.tmp$/.exec(r.querySelector('.nm')?.textContent)?.[1] ?? -1));
      });
      const scrollTo = (share) => page.evaluate((k) => {
        const l = document.getElementById('pvList');
        l.scrollTop = (l.scrollHeight - l.clientHeight) * k;
      }, share);
      const at = async (share, first, last) => {
        await scrollTo(share);
        await until(async () => {
          const v = await inView();
          return v.length > 5 && !v.includes(-1) && v[0] >= first && v.at(-1) <= last;
        }, `the rows near ${first} in view`);
        const v = await inView();
        assert.deepEqual(v, v.map((_, k) => v[0] + k), 'rows in order, none left out');
        assert.ok(await rowsInDom() < 60, `${await rowsInDom()} rows in the page`);
      };
      const first = await inView();
      assert.deepEqual(first.slice(0, 3), [0, 1, 2]);
      assert.deepEqual(asked, [{ offset: 0, limit: asked[0].limit, sort: 'size' }]);
      assert.ok(asked[0].limit >= 1 && asked[0].limit <= 1000);

      await at(0.5, 499_950, 500_050);
      await at(1, n - 40, n - 1);
      assert.ok((await inView()).includes(n - 1), 'the last file at the end');
      // The middle's page and the last, not every page on the way.
      assert.ok(asked.length <= 5, `${asked.length} pages asked for`);
      assert.ok(asked.some((a) => a.offset + a.limit >= n), 'the last page asked for');
      assert.ok(asked.every((a) => a.limit >= 1 && a.limit <= 1000));

      // Home and End by keyboard, from a row.
      await page.locator('#pvWin .pv-row').first().focus();
      await page.keyboard.press('Home');
      await until(async () => (await inView())[0] === 0, 'the top again');
      assert.equal(await focused(page), 'row 0');
      await page.keyboard.press('End');
      await until(async () => (await inView()).includes(n - 1), 'the end again');
      assert.equal(await focused(page), `row ${n - 1}`);

      // Another order lists from the top again.
      const before = asked.length;
      await page.click('#pvBar [data-sort="name"]');
      await until(() => asked.length > before, 'the list by name');
      assert.deepEqual(asked[before], { offset: 0, limit: asked[0].limit, sort: 'name' });
      await until(async () => (await inView())[0] === 0, 'the top by name');
      await closePage(page);
    } finally {
      await stop();
    }
  });
});
