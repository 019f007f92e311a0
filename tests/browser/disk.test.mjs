// The Disk analyser view against the real program: the drive cards of the mapped drives,
// an analysis of a fixture tree with its lists, walking in and back by the trail, Show,
// Recycle behind its confirmation, names holding markup, and a folder that cannot be opened.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { waitJob } from '../e2e/harness.mjs';
import { trashDir } from '../e2e/cleaner_fixture.mjs';
import {
  closePage, count, fakeOpener, fmtB, onBuild, opened, openPage, standIn, texts, until, waitToast, withApp,
} from './browser.mjs';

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

    test('a drive card warns above 90 % used, not at 90 %; a removable drive says so', async () => {
      const drive = (total, free, removable) => ({ root: 'X:\\', label: '', total, free, removable });
      const list = [drive(100, 10, true), drive(10_000, 999, true), drive(100, 0, false), drive(100, 100, false)];
      const page = await openPage(browser, app, { hash: '#disk', beforeLoad: (p) => standIn(p, '**/api/disk/drives', list) });
      await page.locator('#drives .drive').first().waitFor();
      const warned = await page.locator('#drives .drive').evaluateAll((cards) => cards.map((c) =>
        [c.querySelector('.meter > i').classList.contains('warn'), c.querySelector('.dh span').textContent]));
      assert.deepEqual(warned, [[false, 'Removable'], [true, 'Removable'], [true, 'X:\\'], [false, 'X:\\']]);
      await closePage(page);
    });

    test('one card per drive in the order received, and the "Pick a drive" card', async () => {
      // The service's answer, given to the page as it stands (free space moves while other
      // tests write files).
      const list = (await app.api('/api/disk/drives')).json;
      assert.deepEqual(list.map((d) => d.root), ['C:\\', 'E:\\']);
      const page = await openPage(browser, app, { hash: '#disk', beforeLoad: (p) => standIn(p, '**/api/disk/drives', list) });
      await page.locator('#drives .drive').first().waitFor();
      const cards = await page.locator('#drives .drive').evaluateAll((els) => els.map((c) => ({
        name: c.querySelector('.dh b').textContent,
        note: c.querySelector('.dh span').textContent,
        free: c.querySelector('p').textContent,
        warn: c.querySelector('.meter > i').classList.contains('warn'),
        on: c.classList.contains('on'),
      })));
      assert.deepEqual(cards, list.map((d) => ({
        name: d.label || d.root, note: d.removable ? 'Removable' : d.root, free: `${fmtB(d.free)} free of ${fmtB(d.total)}`,
        warn: (d.total - d.free) / d.total * 100 > 90, on: false,
      })));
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

  describe('analysis', () => {
    const markupFile = '<img src=x onerror=alert(1)>.jpg';
    const markupDir = '<b>odd';
    // [path below D:, size]
    const tree = [
      ['Games/big.pak', 600_000], ['Videos/movie.mp4', 300_000], ['Videos/clip.mkv', 120_000],
      ['Videos/Trips/trip.mov', 50_000], [`Photos/${markupFile}`, 40_000], [`${markupDir}/x.txt`, 2000],
      ['readme.txt', 1000],
      ...['a.mp3', 'b.zip', 'c.exe', 'd.dll', 'e.vhd'].map((n, i) => [`misc/${n}`, 100 + i]),
      ...Array.from({ length: 27 }, (_, i) => [
        [`many/f${String(i).padStart(2, '0')}/one.bin`, (i + 1) * 10], [`many/f${String(i).padStart(2, '0')}/two.bin`, 5]]).flat(),
    ];
    const spec = drives(['D', 'E']);
    const run = withApp(build, {
      seed: async (profile) => {
        await spec.seed(profile);
        for (const [rel, size] of tree) {
          const host = path.join(profile.root, 'd', ...rel.split('/'));
          await fs.mkdir(path.dirname(host), { recursive: true });
          await fs.writeFile(host, Buffer.alloc(size, 0x62));
        }
      },
      env: (profile) => ({ ...spec.env(profile), ...fakeOpener(profile) }),
    });
    let app, profile;
    before(() => { ({ app, profile } = run); });

    // The result as the page shows it.
    const shown = (page) => page.locator('#diskBody').evaluate((body) => ({
      crumbs: [...body.querySelectorAll('.crumbs .crumb > a, .crumbs > .cur')].map((c) => `${c.tagName === 'A' ? 'link' : 'here'}:${c.textContent}`),
      stats: body.querySelector('.crumbs .st')?.textContent,
      folders: [...body.querySelectorAll('.fold')].map((f) => ({
        text: f.querySelector('.n').textContent, size: f.querySelector('b').textContent,
        open: f.classList.contains('dir') ? f.title : null,
        width: parseFloat(f.querySelector('.bar > i').style.width),
      })),
      legend: [...body.querySelectorAll('.legend > div')].map((d) => `${d.querySelector('span').textContent} ${d.querySelector('b').textContent}`),
      segments: [...body.querySelectorAll('.donut path')].map((p) => p.querySelector('title').textContent),
      middle: [...body.querySelectorAll('.donut text')].map((t) => t.textContent),
      files: [...body.querySelectorAll('tbody tr')].map((r) => ({
        name: r.querySelector('.fn').textContent, title: r.querySelector('.fn').title, dir: r.querySelector('.fd').textContent,
        type: r.querySelector('.tag.loc').textContent, size: r.querySelector('.size').textContent,
        act: [...r.querySelectorAll('.act button, .act .tag')].map((b) => b.textContent),
      })),
      injected: body.querySelectorAll('img, .n b, .fn *, .fd *').length,
    }));

    function expected(r, stack) {
      const kids = r.children ?? [];
      const max = Math.max(1, ...kids.map((c) => c.size));
      const types = r.types ?? [];
      const total = r.total || 1;
      return {
        crumbs: stack.map((p, i) => `${i < stack.length - 1 ? 'link' : 'here'}:${i === 0 ? p : p.split('\\').pop()}`),
        stats: `${count(r.files, 'file')} · ${(r.elapsedMs / 1000).toFixed(1)}s`
          + (r.denied ? ` · ${count(r.denied, 'locked folder')} skipped` : ''),
        folders: kids.slice(0, 25).map((c) => ({
          text: `${c.isDir ? '📁 ' : '📄 '}${c.name} ${count(c.files, 'file')}`, size: fmtB(c.size),
          open: c.isDir ? `Open ${c.name}` : null, width: c.size / max * 100,
        })),
        legend: types.slice(0, 8).map((t) => `${t.type} ${fmtB(t.size)}`),
        segments: types.filter((t) => t.size / total > 0.004).map((t) => `${t.type}: ${fmtB(t.size)}`),
        middle: [fmtB(r.total), 'TOTAL'],
        files: (r.biggest ?? []).slice(0, 40).map((b) => ({
          name: b.name, title: b.path, dir: b.dir, type: b.type, size: fmtB(b.size),
          act: b.protected ? ['Show', 'System'] : ['Show', 'Recycle'],
        })),
        injected: 0,
      };
    }

    // The page shows what the result says; bar widths to a thousandth of a percent, as the
    // browser keeps them.
    async function assertShown(page, want) {
      const got = await shown(page);
      got.folders.forEach((f, i) => {
        const w = want.folders[i]?.width;
        assert.ok(Math.abs(f.width - w) < 1e-3, `${f.text}: width ${f.width} %, wanted ${w} %`);
        f.width = w;
      });
      assert.deepEqual(got, want);
    }

    // A drive's card; the host build maps C: to / unless told otherwise.
    const card = (page, letter) => page.locator(`#drives .drive[data-root="${letter}:\\\\"]`);

    // Analyses by a click and gives the job's final status.
    async function analysed(page, click) {
      await click();
      await page.locator('#diskBody .crumbs').waitFor();
      return waitJob(app, 'disk');
    }

    test('a drive card analyses the drive: trail, folders, types, chart and largest files', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      page.on('dialog', (d) => { page.errors.push(new Error(`dialog: ${d.message()}`)); d.dismiss(); });
      await page.locator('#drives .drive').first().waitFor();
      await page.evaluate(() => {
        window.busySeen = [];
        new MutationObserver(() => {
          const h = document.querySelector('#diskBody h3');
          if (h) window.busySeen.push(h.textContent);
        }).observe(document.getElementById('diskBody'), { childList: true, subtree: true });
      });
      const snap = await analysed(page, () => card(page, 'D').click());
      assert.equal(snap.error, '');
      assert.deepEqual(page.posts, [{ path: '/api/disk/scan', body: { path: 'D:\\' } }]);
      assert.equal((await page.evaluate(() => window.busySeen))[0], 'Mapping your disk…');
      assert.deepEqual(await texts(page, '#drives .drive.on .dh b'), ['D:\\']);
      const r = snap.result;
      assert.ok(r.children.length > 5 && r.types.length === 10 && r.biggest.length === 60, 'the fixture covers the cuts');
      await assertShown(page, expected(r, ['D:\\']));
      // Only the files the result names; the markup in names is text.
      const names = (await shown(page)).files.map((f) => f.name);
      assert.ok(names.includes(markupFile) && names.includes('big.pak'));
      assert.ok((await shown(page)).folders.some((f) => f.text.startsWith(`📁 ${markupDir} `)));
      assert.ok((await shown(page)).folders.some((f) => f.text.startsWith('📄 Files in this folder')));
      await closePage(page);
    });

    test('walking into folders and back by the trail; a second card does nothing while busy', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      await page.locator('#drives .drive').first().waitFor();
      await analysed(page, () => card(page, 'D').click());
      let snap = await analysed(page, () => page.click('#diskBody .fold.dir[title="Open Videos"]'));
      await assertShown(page, expected(snap.result, ['D:\\', 'D:\\Videos']));
      // Enter on a focused folder row walks in too.
      await page.focus('#diskBody .fold.dir[title="Open Trips"]');
      snap = await analysed(page, () => page.keyboard.press('Enter'));
      assert.deepEqual((await shown(page)).crumbs, ['link:D:\\', 'link:Videos', 'here:Trips']);
      snap = await analysed(page, () => page.click('#diskBody .crumbs a >> nth=1'));
      await assertShown(page, expected(snap.result, ['D:\\', 'D:\\Videos']));
      snap = await analysed(page, () => page.click('#diskBody .crumbs a >> nth=0'));
      assert.deepEqual((await shown(page)).crumbs, ['here:D:\\']);

      // More than 25 folders: the 25 largest.
      snap = await analysed(page, () => page.click('#diskBody .fold.dir[title="Open many"]'));
      assert.equal(snap.result.children.length, 27);
      assert.equal((await shown(page)).folders.length, 25);
      await assertShown(page, expected(snap.result, ['D:\\', 'D:\\many']));

      // While an analysis is held in flight, the other card is not taken.
      let held;
      await page.route('**/api/disk/scan', (route) => { held = route; });
      await page.click('#diskBody .crumbs a >> nth=0');
      await until(() => held, 'the page to ask for the analysis');
      await card(page, 'E').click();
      assert.deepEqual(await texts(page, '#drives .drive.on .dh b'), ['D:\\']);
      await held.continue();
      await page.locator('#diskBody .crumbs').waitFor();
      await waitJob(app, 'disk');
      assert.deepEqual((await shown(page)).crumbs, ['here:D:\\']);
      assert.deepEqual(page.posts.map((p) => p.body.path).slice(-1), ['D:\\']);
      await closePage(page);
    });

    test('by keyboard: a folder opened has the focus on its first folder; Backspace and Alt+Left go up to the folder left', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      await page.locator('#drives .drive').first().waitFor();
      const focused = () => page.evaluate(() => document.activeElement.title);
      const trail = async () => (await shown(page)).crumbs;
      await analysed(page, () => card(page, 'D').click());
      await page.focus('#diskBody .fold.dir[title="Open Videos"]');
      await analysed(page, () => page.keyboard.press('Enter'));
      assert.equal(await focused(), 'Open Trips');
      // Trips holds no folder: the focus goes to the first control, the trail's root.
      await analysed(page, () => page.keyboard.press('Enter'));
      assert.deepEqual(await trail(), ['link:D:\\', 'link:Videos', 'here:Trips']);
      assert.equal(await focused(), 'D:\\');
      await analysed(page, () => page.keyboard.press('Backspace'));
      assert.deepEqual(await trail(), ['link:D:\\', 'here:Videos']);
      assert.equal(await focused(), 'Open Trips');
      await analysed(page, () => page.keyboard.press('Alt+ArrowLeft'));
      assert.deepEqual(await trail(), ['here:D:\\']);
      assert.equal(await focused(), 'Open Videos');
      assert.equal(new URL(page.url()).hash, '#disk', 'not the browser\'s Back');
      // At the root there is no folder up.
      const asked = page.posts.length;
      await page.keyboard.press('Backspace');
      await page.waitForTimeout(200);
      assert.equal(page.posts.length, asked);
      // A crumb pressed by Enter leaves the focus on the folder come back from.
      await analysed(page, () => page.keyboard.press('Enter'));
      await analysed(page, () => page.keyboard.press('Enter'));
      await page.focus('#diskBody .crumbs a >> nth=0');
      await analysed(page, () => page.keyboard.press('Enter'));
      assert.equal(await focused(), 'Open Videos');
      assert.deepEqual(page.posts.map((p) => p.body.path), ['D:\\', 'D:\\Videos', 'D:\\Videos\\Trips', 'D:\\Videos', 'D:\\',
        'D:\\Videos', 'D:\\Videos\\Trips', 'D:\\']);
      await closePage(page);
    });

    test('Recycle asks first, then moves the file to the trash and fades its row; Show of a gone file says so', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      await page.locator('#drives .drive').first().waitFor();
      await analysed(page, () => card(page, 'D').click());
      const row = page.locator('#diskBody tbody tr', { has: page.locator('.fn', { hasText: /^big\.pak$/ }) });
      const posts = page.posts.length;
      await row.locator('button', { hasText: 'Recycle' }).click();
      assert.equal(await page.textContent('#mTitle'), 'Move to Recycle Bin?');
      assert.equal(await page.textContent('#mText'),
        'D:\\Games\\big.pak\n\nYou can restore it from the Recycle Bin if you change your mind.');
      assert.equal(await page.textContent('#mYes'), 'Recycle');
      await page.click('#mNo');
      assert.equal(page.posts.length, posts);
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Recycle', 'the focus back on Recycle');
      await row.locator('button', { hasText: 'Recycle' }).click();
      await page.click('#mYes');
      await waitToast(page, 'ok: Moved to Recycle Bin');
      assert.deepEqual(page.posts.at(-1), { path: '/api/disk/recycle', body: { path: 'D:\\Games\\big.pak' } });
      assert.equal(await row.evaluate((r) => r.style.opacity), '0.3');
      assert.equal(await row.locator('button', { hasText: 'Recycle' }).isDisabled(), true);
      assert.equal(await row.locator('button', { hasText: 'Show' }).isEnabled(), true);
      // Recycle, disabled now, leaves the focus on the row's Show.
      assert.equal(await row.locator('button', { hasText: 'Show' }).evaluate((b) => b === document.activeElement), true);
      const host = path.join(profile.root, 'd', 'Games', 'big.pak');
      await assert.rejects(fs.access(host));
      assert.ok((await fs.readdir(path.join(trashDir(profile), 'files'))).includes('big.pak'), 'in the trash');

      // Show opens the file's folder, and says nothing.
      const movie = page.locator('#diskBody tbody tr', { has: page.locator('.fn', { hasText: /^movie\.mp4$/ }) });
      await movie.locator('button', { hasText: 'Show' }).click();
      await until(() => opened(profile).length === 1, 'the folder to be opened');
      assert.deepEqual(opened(profile), [path.join(profile.root, 'd', 'Videos')]);
      assert.deepEqual(page.posts.at(-1), { path: '/api/disk/reveal', body: { path: 'D:\\Videos\\movie.mp4' } });

      // Show of a file deleted behind the page's back.
      const gone = page.locator('#diskBody tbody tr', { has: page.locator('.fn', { hasText: /^clip\.mkv$/ }) });
      await fs.rm(path.join(profile.root, 'd', 'Videos', 'clip.mkv'));
      await gone.locator('button', { hasText: 'Show' }).click();
      await waitToast(page, 'err: That file no longer exists.');
      await closePage(page);
    });

    test('an empty drive, then one whose folder cannot be opened: the message and an empty body, kept on return', async () => {
      const page = await openPage(browser, app, { hash: '#disk' });
      await card(page, 'E').waitFor();
      const snap = await analysed(page, () => card(page, 'E').click());
      assert.deepEqual([snap.result.children, snap.result.types, snap.result.biggest], [null, null, null]);
      await assertShown(page, expected(snap.result, ['E:\\']));
      assert.deepEqual(await texts(page, '#diskBody .disk-grid .card:first-child p.muted'), ['Empty folder.']);
      assert.deepEqual((await shown(page)).middle, ['0 B', 'TOTAL']);

      await fs.rm(path.join(profile.root, 'e'), { recursive: true });
      await card(page, 'E').click();
      await waitToast(page, "err: That folder can't be opened.");
      assert.equal(await page.innerHTML('#diskBody'), '');
      await page.click('nav a[data-nav="home"]');
      await page.click('nav a[data-nav="disk"]');
      await page.locator('section[data-page="disk"].on').waitFor();
      await page.waitForTimeout(300);
      assert.equal(await page.innerHTML('#diskBody'), '');
      await closePage(page);
    });
  });
});
