// The search for duplicates of the Disk analyser against the real program: the groups of
// the drive analysed with their copies, dates and the copy suggested to keep, the live
// progress, the minimum size, ticking by mouse and by keyboard with the last copy of a
// group kept, Recycle selected behind its confirmation, a protected copy, and refusals.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { waitJob } from '../e2e/harness.mjs';
import { trashDir } from '../e2e/cleaner_fixture.mjs';
import {
  closePage, count, fakeOpener, fmtB, onBuild, opened, openPage, screenshot, standIn, until, waitToast, withApp,
} from './browser.mjs';

const MiB = 1 << 20;
const markup = '<img src=x onerror=alert(1)>.txt';
// [paths below D:, size, the last-write times in minutes before now]: the copies of one
// content each.
const fixture = [
  [['Photos/2023/beach.jpg', 'Photos/backup/beach.jpg', 'old/beach (1).jpg'], 1.5 * MiB, [300, 200, 100]],
  // Paths of one length: the newer is the one to keep.
  [['Videos/a/clip.mp4', 'Videos/b/clip.mp4'], 2 * MiB, [50, 40]],
  [['notes/todo.txt', 'docs/todo.txt', `markup/${markup}`], 200, [30, 20, 10]],
];
const win = (rel) => `D:\\${rel.replaceAll('/', '\\')}`;

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  describe('duplicates', () => {
    const run = withApp(build, {
      seed: async (profile) => {
        const now = Date.now();
        for (const [paths, size, ages] of fixture) {
          const content = randomBytes(size);
          for (const [i, rel] of paths.entries()) {
            const host = path.join(profile.root, 'd', ...rel.split('/'));
            await fs.mkdir(path.dirname(host), { recursive: true });
            await fs.writeFile(host, content);
            const when = new Date(now - ages[i] * 60_000);
            await fs.utimes(host, when, when);
          }
        }
      },
      env: (profile) => ({ VANTLE_DRIVES: `D=${path.join(profile.root, 'd')}`, ...fakeOpener(profile) }),
    });
    let app, profile;
    before(() => { ({ app, profile } = run); });

    const host = (p) => path.join(profile.root, 'd', ...p.slice(3).split('\\'));
    // Each copy's date as the page shows it, read before a copy is recycled.
    const dates = new Map();
    const when = async (p) => {
      if (!dates.has(p)) dates.set(p, (await fs.stat(host(p))).mtime.toLocaleString('en-US', { dateStyle: 'medium', timeStyle: 'short' }));
      return dates.get(p);
    };

    // The panel as it shows: each group's heading, and each copy as its path, date, what
    // ticks it ("box", "ticked", "fixed" for a box that may not be ticked, "system",
    // "gone") and its tags.
    const shown = (page) => page.locator('#dupBody').evaluate((body) => ({
      summary: body.querySelector('.dup-sum p')?.textContent,
      groups: [...body.querySelectorAll('.dgroup')].map((g) => ({
        head: g.querySelector('.dg-head').textContent,
        copies: [...g.querySelectorAll('.copy')].map((c) => {
          const box = c.querySelector('input');
          const how = c.classList.contains('gone') ? 'gone' : !box ? 'system' : box.checked ? 'ticked'
            : box.disabled ? 'fixed' : 'box';
          return [c.querySelector('.cp').title, c.querySelector('.when').textContent, how,
            [...c.querySelectorAll('.tags .tag')].map((t) => t.textContent).join(' ')];
        }),
      })),
      injected: body.querySelectorAll('img, .cn *, .cd bdi *').length,
    }));

    // The groups expected of the fixture's groups `which` (by place), with `keep` (the copy
    // suggested) and how each copy is ticked (`how(path)`, "box" by default).
    async function expected(which, how = () => 'box') {
      const groups = [];
      for (const g of which) {
        const [paths, size] = fixture[g];
        const keep = { 0: 'old/beach (1).jpg', 1: 'Videos/b/clip.mp4', 2: 'docs/todo.txt' }[g];
        const copies = [];
        for (const rel of [...paths].sort((a, b) => (win(a) < win(b) ? -1 : 1))) {
          const state = how(win(rel));
          copies.push([win(rel), await when(win(rel)), state,
            [rel === keep && 'Keep', state === 'gone' && 'Recycled'].filter(Boolean).join(' ')]);
        }
        groups.push({ head: `${fmtB(size)}each · ${paths.length} copies · ${fmtB(size * (paths.length - 1))} wasted`, copies });
      }
      return groups;
    }

    async function analysedD(page) {
      await page.locator('#drives .drive').first().waitFor();
      await page.click('#drives .drive[data-root="D:\\\\"]');
      await page.locator('#diskBody .crumbs').waitFor();
      await waitJob(app, 'disk');
    }

    async function searched(page, act) {
      await act();
      await page.locator('#dupMain .dup-sum, #dupMain .dup-none').waitFor();
      return waitJob(app, 'duplicates');
    }

    // Every group: a search of the files of 1 byte or more.
    async function searchAll(page) {
      await analysedD(page);
      await page.click('#diskBody button[data-dup]');
      await page.fill('#dupMin', '1');
      await page.selectOption('#dupUnit', 'B');
      await searched(page, () => page.click('#dupGo'));
    }

    for (const width of [1280, 1100]) {
      test(`at ${width} px: the groups of the drive analysed, most wasted first, live, and the minimum size`, async () => {
        const page = await openPage(browser, app, { hash: '#disk', width });
        await analysedD(page);
        // The first status the page reads is one of the middle of a search.
        let first = true;
        await page.route('**/api/job/duplicates', (route) => {
          if (!first) return route.continue();
          first = false;
          return route.fulfill({ json: { running: true, phase: 'Comparing contents', files: 12, bytes: 3_000_000,
            result: null, error: '', elapsedMs: 500 } });
        });
        let seen = null;
        await page.exposeFunction('sawBusy', (texts) => { seen ??= texts; });
        await page.evaluate(() => new MutationObserver(() => {
          const f = document.getElementById('dupF');
          if (f?.textContent) window.sawBusy([...document.querySelectorAll('#dupB, #dupP, #dupF, #dupMain h3')].map((e) => e.textContent));
        }).observe(document.getElementById('dupBody'), { childList: true, subtree: true, characterData: true }));
        await page.click('#diskBody button[data-dup]');
        assert.equal(await page.textContent('#dupRoot'), 'D:\\');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'dupGo', 'the focus on Search');
        assert.deepEqual([await page.inputValue('#dupMin'), await page.inputValue('#dupUnit')], ['1', 'MB']);
        const snap = await searched(page, () => page.keyboard.press('Enter'));
        assert.deepEqual(seen, [fmtB(3_000_000), 'Finding duplicates…', 'Comparing contents', '12 files read']);
        assert.deepEqual(page.posts.filter((p) => p.path === '/api/disk/duplicates'),
          [{ path: '/api/disk/duplicates', body: { path: 'D:\\', min: MiB } }]);
        const got = await shown(page);
        assert.equal(got.summary, `${fmtB(5 * MiB)} wasted in 2 groups of identical files · ${count(snap.result.files, 'file')} compared`);
        assert.deepEqual(got.groups, await expected([0, 1]));
        await page.waitForTimeout(300);
        await screenshot(page, 'disk-duplicates');

        await page.selectOption('#dupUnit', 'B');
        await page.fill('#dupMin', '1');
        // Enter in the field searches.
        await searched(page, () => page.keyboard.press('Enter'));
        assert.deepEqual(page.posts.at(-1).body, { path: 'D:\\', min: 1 });
        const all = await shown(page);
        assert.deepEqual(all.groups, await expected([0, 1, 2]));
        assert.equal(all.injected, 0, 'the markup in a name is text');
        // A copy shows as its name, then its folder.
        assert.deepEqual(await page.locator('#dupBody .copy .cp').evaluateAll((cps) => cps.map((c) =>
          [c.querySelector('.cn').textContent, c.querySelector('.cd').textContent]).filter(([n]) => n === 'todo.txt')),
        [['todo.txt', 'D:\\docs'], ['todo.txt', 'D:\\notes']]);
        // Under 1 byte: the service's refusal, and the panel emptied.
        await page.fill('#dupMin', '0.5');
        await page.click('#dupGo');
        await waitToast(page, 'err: The smallest size to compare is 1 byte.');
        assert.equal(await page.innerHTML('#dupMain'), '');
        await closePage(page);
      });
    }

    test('a protected copy has no tick box and is the one kept; the refusals of the service are told', async () => {
      const photos = fixture[0][0].map(win);
      const page = await openPage(browser, app, {
        hash: '#disk',
        beforeLoad: (p) => standIn(p, '**/api/disk/duplicates', { protected: [photos[0]] }),
      });
      // The stand-in answers the search's start too; the job status is the service's.
      await page.unroute('**/api/disk/duplicates');
      await page.route('**/api/disk/duplicates', (route) => (route.request().method() === 'GET'
        ? route.fulfill({ json: { protected: [photos[0]] } }) : route.continue()));
      await searchAll(page);
      const group = (await shown(page)).groups[0];
      assert.deepEqual(group.copies.map(([p, , state, tags]) => [p, state, tags]),
        [[photos[0], 'system', 'Keep'], [photos[1], 'box', ''], [photos[2], 'box', '']]);
      assert.equal(await page.locator('#dupBody .copy .tag.admin').getAttribute('title'), 'System file. Vantle won\'t touch it');
      await page.click('#dupBody button[data-dact="select"]');
      const ticked = (await shown(page)).groups[0].copies.filter(([, , s]) => s === 'ticked').map(([p]) => p);
      assert.deepEqual(ticked, photos.slice(1));

      await standIn(page, '**/api/disk/duplicates/recycle', {
        recycled: null,
        refused: photos.slice(1).map((p) => ({ path: p, error: 'It has changed since the search.' })),
      });
      await page.click('#dupBody button[data-dact="recycle"]');
      await page.click('#mYes');
      await waitToast(page, 'err: 2 files: It has changed since the search.');
      assert.equal((await shown(page)).groups[0].copies.filter(([, , s]) => s === 'ticked').length, 2, 'still ticked');
      await closePage(page);
    });

    // Last: it recycles copies of the fixture.
    test('ticking by mouse and keys, the last copy of a group kept, Select duplicates, and Recycle selected', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      await searchAll(page);
      const boxOf = (p) => `input[value="${p.replaceAll('\\', '\\\\')}"]`;
      const box = (p) => page.locator(`#dupBody ${boxOf(p)}`);
      const label = (p) => page.locator('#dupBody .copy label', { has: page.locator(boxOf(p)) });
      const photos = fixture[0][0].map(win);
      // By mouse, the first two photos: the third may not be ticked then.
      await label(photos[0]).click();
      await label(photos[1]).click();
      let ticked = new Set(photos.slice(0, 2));
      const how = (fixed = []) => (p) => (ticked.has(p) ? 'ticked' : fixed.includes(p) ? 'fixed' : 'box');
      assert.deepEqual((await shown(page)).groups, await expected([0, 1, 2], how([photos[2]])));
      assert.equal(await label(photos[2]).getAttribute('title'), 'One copy stays');
      assert.equal(await page.textContent('#dupSel'), `2 copies selected, ${fmtB(3 * MiB)}`);
      // By keys: Space unticks the focused box and keeps the focus there, Tab goes on to
      // the copy's Show, Enter ticks.
      await box(photos[1]).focus();
      await page.keyboard.press('Space');
      ticked = new Set(photos.slice(0, 1));
      assert.deepEqual((await shown(page)).groups, await expected([0, 1, 2], how()));
      assert.equal(await box(photos[1]).evaluate((b) => b === document.activeElement), true);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.show), photos[1]);
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Enter');
      ticked = new Set(photos.slice(0, 2));
      assert.deepEqual((await shown(page)).groups, await expected([0, 1, 2], how([photos[2]])));

      // Clear, then Select duplicates: every copy but the one suggested.
      await page.click('#dupBody button[data-dact="clear"]');
      assert.equal(await page.textContent('#dupSel'), 'Nothing selected');
      await page.click('#dupBody button[data-dact="select"]');
      const keep = ['D:\\old\\beach (1).jpg', 'D:\\Videos\\b\\clip.mp4', 'D:\\docs\\todo.txt'];
      const all = fixture.flatMap(([paths]) => paths.map(win));
      ticked = new Set(all.filter((p) => !keep.includes(p)));
      assert.deepEqual((await shown(page)).groups, await expected([0, 1, 2], how(keep)));
      await screenshot(page, 'disk-duplicates-selected');

      // Recycle selected, by keys: asked first; Escape leaves everything as it was.
      await page.focus('#dupBody button[data-dact="recycle"]');
      await page.keyboard.press('Enter');
      assert.equal(await page.textContent('#mTitle'), 'Move to Recycle Bin?');
      const bytes = 2 * 1.5 * MiB + 2 * MiB + 2 * 200;
      assert.ok((await page.textContent('#mText')).startsWith(`5 copies, ${fmtB(bytes)}:\n`), await page.textContent('#mText'));
      assert.equal(await page.textContent('#mYes'), 'Recycle');
      const posts = page.posts.length;
      await page.keyboard.press('Escape');
      assert.equal(page.posts.length, posts);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await waitToast(page, `ok: Moved 5 files (${fmtB(bytes)}) to the Recycle Bin`);
      assert.deepEqual(new Set(page.posts.at(-1).body.paths), ticked);
      const gone = ticked;
      ticked = new Set();
      assert.deepEqual((await shown(page)).groups, await expected([0, 1, 2], (p) => (gone.has(p) ? 'gone' : 'fixed')));
      for (const p of all) {
        if (gone.has(p)) await assert.rejects(fs.access(host(p)), p);
        else await fs.access(host(p));
      }
      assert.ok((await fs.readdir(path.join(trashDir(profile), 'files'))).includes('clip.mp4'));
      // The focus, whose button went idle, is on the panel's first control still usable.
      assert.equal(await page.evaluate(() => document.activeElement.closest('#dupBody') !== null), true);

      // Show opens the copy's folder.
      await page.click(`#dupBody button[data-show="${keep[1].replaceAll('\\', '\\\\')}"]`);
      await until(() => opened(profile).length === 1, 'the folder to be opened');
      assert.deepEqual(opened(profile), [path.join(profile.root, 'd', 'Videos', 'b')]);
      await closePage(page);
    });
  });
});
