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

import { waitJob, writeState } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import {
  closePage, count, fmtB, onBuild, openPage, startApp, texts, until, waitText, waitToast, withApp,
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

// A row's second line as it shows (the date in it shows only when the box is narrow).
const detailOf = (row) => row.locator('.pv-n > .muted').evaluate((e) => e.innerText);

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

// The temp folder's files of the fixture, each dated so that no two orders agree:
// [path below Temp, size, hours old].
const tempFiles = [
  ['read-only.dat', 4096, 9], ['old-2.log', 2345, 3], ['old-1.tmp', 1000, 5], ['emptied\\a.bin', 300, 4],
  ['mixed\\old.bin', 111, 6], ['emptied\\deeper\\b.bin', 70, 8], ['fresh-dir\\old.bin', 44, 7],
];
const byName = [...tempFiles].sort((a, b) => a[0].localeCompare(b[0], 'en-US'));
const byDate = [...tempFiles].sort((a, b) => a[2] - b[2]);
const tempTotal = tempFiles.reduce((sum, [, size]) => sum + size, 0);
const listed = (files, kept = []) => files.map(([name, size]) => [name, fmtB(size), kept.includes(name)]);

async function seedDated(profile) {
  const fixture = await seedFixture(profile);
  for (const [name, , hours] of tempFiles) {
    const when = new Date(Date.now() - hours * 3600_000);
    await fs.utimes(path.join(profile.folders.temp.host, ...name.split('\\')), when, when);
  }
  return fixture;
}

const hostOf = (profile, name) => path.join(profile.folders.temp.host, ...name.split('\\'));

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  describe('the temp folder scanned', () => {
    const run = withApp(build, { seed: seedDated });
    let app, temp;
    before(() => { app = run.app; temp = run.profile.folders.temp.win; });

    test('by mouse: the files largest first, by name, reversed, by date; folded into folders that open; closed', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await scanOnly(page, ['user-temp']);
      assert.equal(await resultRow(page, 'Temporary files').getAttribute('role'), 'button');
      await openFrom(page, 'Temporary files');
      assert.equal(await page.textContent('#pvTitle'), 'Temporary files');
      assert.equal(await page.textContent('#pvSum'), `${count(7, 'file')} · ${fmtB(tempTotal)} to delete`);
      assert.deepEqual(await texts(page, '#pvHead p.cut'), [`In ${temp}`]);
      assert.deepEqual(await page.evaluate(() => ['aside', 'main'].map((s) => document.querySelector(s).inert)), [true, true]);
      assert.deepEqual(await shownRows(page), listed(tempFiles));
      assert.equal(await page.getAttribute('#pvWin .pv-row .nm >> nth=0', 'title'), `${temp}\\read-only.dat`);

      // [button, the order's name, the files in that order]
      const orders = [['name', 'A to Z', byName], ['name', 'Z to A', [...byName].reverse()], ['date', 'Newest first', byDate],
        ['size', 'Largest first', tempFiles], ['size', 'Smallest first', [...tempFiles].reverse()]];
      for (const [sort, order, files] of orders) {
        await page.click(`#pvBar [data-sort="${sort}"]`);
        await waitText(page, '#pvOrder', order);
        await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(listed(files)), `the files ${order}`);
        assert.equal(await page.getAttribute(`#pvBar [data-sort="${sort}"]`, 'aria-pressed'), 'true');
      }

      // Folded: the first level of folders, largest first, opening to their files.
      await page.click('#pvBar [data-sort="size"]');
      await page.click('#pvFold');
      const groups = [['Files in Temp', fmtB(7441), false], ['emptied', fmtB(370), false],
        ['mixed', fmtB(111), false], ['fresh-dir', fmtB(44), false]];
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(groups), 'the folders');
      assert.deepEqual(await texts(page, '#pvWin .pv-n > .muted'), [`${count(3, 'file')} · ${temp}`, count(2, 'file'),
        count(1, 'file'), count(1, 'file')].map((d, i) => `${new Date(Date.now() - [3, 4, 6, 7][i] * 3600_000)
        .toLocaleDateString('en-US', { year: 'numeric', month: 'short', day: 'numeric' })} · ${d}`));
      await page.locator('#pvWin .pv-row', { hasText: 'emptied' }).click();
      const opened = [...groups.slice(0, 2), ['a.bin', fmtB(300), false], ['deeper\\b.bin', fmtB(70), false], ...groups.slice(2)];
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(opened), 'emptied opened');
      assert.equal(await page.getAttribute('#pvWin .pv-row.group >> nth=1', 'aria-expanded'), 'true');
      await page.locator('#pvWin .pv-row', { hasText: 'mixed' }).click();
      const other = [...groups.slice(0, 3), ['old.bin', fmtB(111), false], ...groups.slice(3)];
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(other), 'mixed opened, emptied closed');
      await page.locator('#pvWin .pv-row', { hasText: 'mixed' }).first().click();
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(groups), 'all closed');
      await page.click('#pvFold');
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(listed(tempFiles)), 'the files again');

      await page.click('#pvClose');
      assert.equal(await page.locator('#preview').isHidden(), true);
      assert.deepEqual(await page.evaluate(() => ['aside', 'main'].map((s) => document.querySelector(s).inert)), [false, false]);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'user-temp');
      assert.deepEqual(page.posts.map((p) => p.path), ['/api/scan']);
      await closePage(page);
    });

    test('by keyboard: Enter and Space open a row, arrows move, Enter opens a folder, Tab reaches Keep, Escape goes back', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await scanOnly(page, ['user-temp', 'thumbs']);
      for (const [key, name] of [['Enter', 'Temporary files'], ['Space', 'Thumbnail']]) {
        await resultRow(page, name).focus();
        await page.keyboard.press(key);
        await page.locator('#preview:not([hidden]) .pv-row').first().waitFor();
        assert.equal(await focused(page), 'row 0', `${key} opens with the first row focused`);
        assert.match(await page.textContent('#pvTitle'), new RegExp(name));
        await page.keyboard.press('Escape');
        assert.equal(await page.locator('#preview').isHidden(), true);
        assert.equal(await page.evaluate(() => document.activeElement.closest('.row')?.textContent.includes(name)), true);
      }
      await resultRow(page, 'Temporary files').focus();
      await page.keyboard.press('Enter');
      await page.locator('#preview:not([hidden]) .pv-row').first().waitFor();
      for (const [key, at] of [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowUp', 1], ['End', 6], ['ArrowDown', 6], ['Home', 0]]) {
        await page.keyboard.press(key);
        assert.equal(await focused(page), `row ${at}`, key);
      }
      // Tab goes to the row's actions; Unkeep takes the focus of Keep, and the other way round.
      for (let k = 0; k < 3; k++) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'row 3 keep-file');
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'row 3 keep-folder');
      await page.keyboard.press('Enter');
      const emptied = ['emptied\\a.bin', 'emptied\\deeper\\b.bin'];
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(listed(tempFiles, emptied)), 'emptied kept');
      assert.equal(await focused(page), 'row 3 unkeep');
      await page.keyboard.press('Enter');
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(listed(tempFiles)), 'emptied unkept');
      assert.equal(await focused(page), 'row 3 keep-file');
      assert.deepEqual(page.posts.slice(1).map((p) => p.path), ['/api/keep', '/api/keep/remove']);

      // The bar lies before the list: folded, then a folder opened and closed by its row's keys.
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await focused(page), 'pvFold');
      await page.keyboard.press('Enter');
      await until(async () => (await shownRows(page))[0]?.[0] === 'Files in Temp', 'the folders');
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'row 0');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await until(async () => (await shownRows(page))[2]?.[0] === 'a.bin', 'emptied opened');
      assert.equal(await focused(page), 'row 1');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focused(page), 'row 2');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Space');
      await until(async () => (await shownRows(page)).length === 4, 'emptied closed');
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'user-temp');
      await closePage(page);
    });

    test('kept from the rows: struck out with the rule, out of the totals at once, and left by the clean', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await scanOnly(page, ['user-temp']);
      await openFrom(page, 'Temporary files');
      const rowOf = (name) => page.locator('#pvWin .pv-row', { has: page.locator('.nm', { hasText: name }) }).first();
      const sum = (files, bytes, keptFiles, keptBytes) => `${count(files, 'file')} · ${fmtB(bytes)} to delete`
        + (keptFiles ? ` · ${count(keptFiles, 'file')} kept (${fmtB(keptBytes)})` : '');
      const emptied = ['emptied\\a.bin', 'emptied\\deeper\\b.bin'];

      await rowOf('old-2.log').getByRole('button', { name: 'Keep this file' }).click();
      await waitText(page, '#pvSum', sum(6, tempTotal - 2345, 1, 2345));
      await until(async () => JSON.stringify(await shownRows(page)) === JSON.stringify(listed(tempFiles, ['old-2.log'])), 'struck out');
      assert.equal(await detailOf(rowOf('old-2.log')), 'Kept');
      await rowOf('emptied\\a.bin').getByRole('button', { name: 'Keep this folder' }).click();
      await waitText(page, '#pvSum', sum(4, tempTotal - 2715, 3, 2715));
      await until(async () => JSON.stringify(await shownRows(page))
        === JSON.stringify(listed(tempFiles, ['old-2.log', ...emptied])), 'the folder struck out');
      assert.equal(await detailOf(rowOf('deeper')), `Kept by ${temp}\\emptied`);
      assert.deepEqual(page.posts.slice(1), [
        { path: '/api/keep', body: { target: 'user-temp', path: `${temp}\\old-2.log` } },
        { path: '/api/keep', body: { target: 'user-temp', path: `${temp}\\emptied` } }]);
      // Unkeep on either file removes the folder's rule.
      await rowOf('deeper').getByRole('button', { name: 'Stop keeping this file' }).click();
      await waitText(page, '#pvSum', sum(6, tempTotal - 2345, 1, 2345));
      assert.deepEqual(page.posts.at(-1), { path: '/api/keep/remove', body: { rule: { target: 'user-temp', path: `${temp}\\emptied` } } });
      // Folded, the folder's own row keeps it, and shows it kept.
      await page.click('#pvFold');
      const emptiedRow = page.locator('#pvWin .pv-row.group', { hasText: 'emptied' });
      await emptiedRow.getByRole('button', { name: 'Keep this folder' }).click();
      await until(async () => JSON.stringify((await shownRows(page))[1]) === JSON.stringify(['emptied', fmtB(370), true]), 'the folder kept');
      assert.equal(await detailOf(emptiedRow), `0 files · 2 kept (${fmtB(370)})`);
      assert.deepEqual(await emptiedRow.getByRole('button').allTextContents(), ['Unkeep']);
      await waitText(page, '#pvSum', sum(4, tempTotal - 2715, 3, 2715));

      // Closed: the result counts what a clean now deletes; the clean leaves the kept files.
      await page.click('#pvClose');
      const left = tempTotal - 2715;
      await waitText(page, '#resultPanel .row .sz', fmtB(left));
      assert.equal(await resultRow(page, 'Temporary files').locator('.muted').textContent(), `${count(4, 'file')} · 3 kept`);
      await waitText(page, '#bigNum', fmtB(left));
      await page.click('#cleanBtn');
      await page.locator('#resultPanel .total .k', { hasText: 'Freed up' }).waitFor();
      assert.equal((await waitJob(app, 'clean')).result.bytes, left);
      for (const [name] of tempFiles) {
        assert.equal(existsSync(hostOf(run.profile, name)), ['old-2.log', ...emptied].includes(name), name);
      }
      // A clean's rows open nothing: its preview is gone.
      assert.equal(await resultRow(page, 'Temporary files').getAttribute('role'), null);
      await closePage(page);
    });
  });

  describe('the Recycle Bin and the sites to keep', () => {
    const run = withApp(build, { seed: seedFixture });

    test('the Recycle Bin: its items as the shell lists them, by size and by name, with nothing to keep', async () => {
      const page = await openPage(browser, run.app, { hash: '#clean' });
      await scanOnly(page, ['recycle']);
      await openFrom(page, 'Recycle Bin');
      assert.equal(await page.textContent('#pvSum'),
        `${count(3, 'item')} · ${fmtB(2200)}. The Recycle Bin is emptied whole; nothing in it can be kept.`);
      const deleted = new Date(2026, 0, 2, 3, 4, 5).toLocaleDateString('en-US', { year: 'numeric', month: 'short', day: 'numeric' });
      const items = () => page.locator('#pvWin .pv-row').evaluateAll((rows) => rows.map((r) => [r.querySelector('.nm').textContent,
        r.querySelector('.pv-n > .muted').innerText, r.querySelector('.pv-sz').textContent, r.querySelector('.pv-d').textContent,
        r.querySelectorAll('button').length]));
      const item = (name, size) => [name, 'C:\\tmp', fmtB(size), deleted, 0];
      assert.deepEqual(await items(), [item('doc.txt', 1000), item('photo.jpg', 700), item('folder', 500)]);
      assert.equal(await page.locator('#pvFold').count(), 0);
      await page.click('#pvBar [data-sort="name"]');
      await until(async () => (await items())[1]?.[0] === 'folder', 'by name');
      assert.deepEqual((await items()).map((i) => i[0]), ['doc.txt', 'folder', 'photo.jpg']);
      await closePage(page);
    });

    test('sites to keep: picked from the Cleaner, typed or chosen from those found in Settings, refused, removed; the scan\'s note', async () => {
      const { app } = run;
      // The fixture's cookie databases are no SQLite files: Chrome's answer is the program's
      // own, Firefox's lists the sites a real database would hold.
      const found = { target: 'firefox-cookies', sites: [{ site: 'mozilla.org', cookies: 3, kept: false },
        { site: 'example.net', cookies: 1, kept: false }], unread: 0 };
      const page = await openPage(browser, app, {
        hash: '#clean',
        beforeLoad: (p) => p.route('**/api/keep/sites?target=firefox-cookies', (r) => r.fulfill({ json: found })),
      });
      await page.locator('#targetList .item').first().waitFor();
      const sitesLine = (id) => page.locator(`#targetList .item:has(input[value="${id}"]) .sites`).textContent();
      assert.equal(await sitesLine('chrome-cookies'), 'Sites to keep: none Pick');
      await page.getByRole('button', { name: 'Sites to keep for Chrome · cookies' }).click();
      await page.locator('section[data-page="settings"].on').waitFor();
      const chrome = page.locator('.site-set[data-target="chrome-cookies"]');
      const firefox = page.locator('.site-set[data-target="firefox-cookies"]');
      await until(() => chrome.locator('input').evaluate((e) => e === document.activeElement), 'the focus in Chrome\'s field');
      await waitText(page, '.site-set[data-target="chrome-cookies"] .found', '2 cookie databases could not be read.');

      await page.keyboard.type('Example.COM');
      await page.keyboard.press('Enter');
      await until(async () => (await chrome.locator('.chip .cut').allTextContents()).join() === 'example.com', 'the site kept');
      assert.equal(await chrome.locator('input').evaluate((e) => e === document.activeElement && e.value === ''), true);
      await page.keyboard.type('not a site!');
      await page.keyboard.press('Enter');
      await waitToast(page, 'err: That is not a site name, such as example.com.');
      assert.equal(await chrome.locator('input').inputValue(), 'not a site!');

      // Found in Firefox's cookies: narrowed by typing, and picked.
      const offered = () => firefox.locator('.chip.pick .cut').allTextContents();
      await until(async () => (await offered()).length === 2, 'the sites found');
      await firefox.locator('input').fill('net');
      assert.deepEqual(await offered(), ['example.net']);
      await firefox.locator('input').fill('');
      await firefox.getByRole('button', { name: 'Keep mozilla.org: 3 cookies' }).click();
      await until(async () => (await firefox.locator('.chip:not(.pick) .cut').allTextContents()).join() === 'mozilla.org', 'picked');
      assert.deepEqual(await offered(), ['example.net']);
      assert.deepEqual(page.posts, [{ path: '/api/keep', body: { target: 'chrome-cookies', site: 'Example.COM' } },
        { path: '/api/keep', body: { target: 'chrome-cookies', site: 'not a site!' } },
        { path: '/api/keep', body: { target: 'firefox-cookies', site: 'mozilla.org' } }]);

      await page.click('nav a[data-nav="clean"]');
      await until(async () => (await sitesLine('chrome-cookies')) === 'Sites to keep: example.com Edit', 'the Cleaner shows them');
      assert.equal(await sitesLine('firefox-cookies'), 'Sites to keep: mozilla.org Edit');
      // With a site kept, Chrome's databases are read, and these cannot be: the result says so.
      await scanOnly(page, ['chrome-cookies']);
      assert.equal(await resultRow(page, 'Chrome').locator('.note-line').textContent(), "Chrome's cookie database could not be read.");

      // Removed by keyboard: the focus goes to the field. The view draws its sites anew on
      // entry, before it asks for those found: a button focused before then is replaced.
      const drawn = page.waitForResponse((r) => r.url().includes('/api/keep/sites?target=chrome-cookies'));
      await page.click('nav a[data-nav="settings"]');
      await drawn;
      await chrome.getByRole('button', { name: 'Stop keeping example.com' }).focus();
      await page.keyboard.press('Enter');
      await waitText(page, '.site-set[data-target="chrome-cookies"] .chips', 'None: a clean deletes every cookie.');
      assert.equal(await chrome.locator('input').evaluate((e) => e === document.activeElement), true);
      assert.deepEqual((await app.api('/api/keep')).json.rules, [{ target: 'firefox-cookies', site: 'mozilla.org' }]);
      await closePage(page);
    });
  });

  test('Settings lists the rules by item, the one ignored with why, and removes them by mouse and by keyboard', async () => {
    let rules;
    const { app, stop } = await startApp(build, {
      seed: async (profile) => {
        const temp = profile.folders.temp.win;
        rules = [{ target: 'user-temp', path: `${temp}\\build-cache` }, { target: '*', path: `${temp}\\**\\*.keep` }];
        await seedFixture(profile);
        await writeState(profile, { keep: [...rules, { target: 'user-temp', path: 'Temp\\x' }] });
      },
    });
    try {
      const page = await openPage(browser, app, { hash: '#settings' });
      await page.locator('#keepList .rule').first().waitFor();
      const shown = () => page.locator('#keepList .rule').evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
      const bad = JSON.stringify({ target: 'user-temp', path: 'Temp\\x' });
      const problem = [`${bad}The path is not a full one, such as C:\\Temp\\x.`, 'Remove'];
      assert.deepEqual(await shown(), [['Temporary files', rules[0].path, 'Remove'], ['Every item', rules[1].path, 'Remove'], problem]);
      await page.getByRole('button', { name: `Stop keeping ${rules[0].path}` }).click();
      await until(async () => (await shown()).length === 2, 'the first rule removed');
      assert.deepEqual(page.posts, [{ path: '/api/keep/remove', body: { rule: rules[0] } }]);
      // By keyboard: the focus goes on to what is left.
      await page.getByRole('button', { name: `Stop keeping ${rules[1].path}` }).focus();
      await page.keyboard.press('Enter');
      await until(async () => (await shown()).length === 1, 'the second rule removed');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.unproblem), '0');
      await page.keyboard.press('Enter');
      await waitText(page, '#keepList', 'Nothing kept yet. In the Cleaner, open a row of a scan to keep a file or a folder.');
      assert.deepEqual(page.posts.slice(1), [{ path: '/api/keep/remove', body: { rule: rules[1] } },
        { path: '/api/keep/remove', body: { rule: { target: 'user-temp', path: 'Temp\\x' } } }]);
      assert.deepEqual((await app.api('/api/keep')).json, { rules: [], problems: [] });
      assert.equal(await page.evaluate(() => !!document.activeElement.closest('#siteList')), true, 'the focus on the next card');
      await closePage(page);
    } finally {
      await stop();
    }
  });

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
