// The layout at the app window's opening size and at the narrow breakpoint; then every
// view (the cleaner's preview, folded and not, the Recycle Bin's, the disk analyser's
// duplicates) at every window size from 800 by 560 to 2560 by 1440 and at 200 % zoom, with the longest names: nothing reaches past the window, no text is cut without an ellipsis and
// its tooltip, spills out of its box or overlaps other text, and every control can be
// brought into the window uncovered. Screenshots of each go to build/screenshots/ for a
// person to look at.
import assert from 'node:assert/strict';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { chownProfile, isRoot, nobody, writeState } from '../e2e/harness.mjs';
import { seedFixture } from '../e2e/cleaner_fixture.mjs';
import { seedStartup } from './startup_fixture.mjs';
import { depth, folderName, lengthen, longEnv, seedLong, tempFolderName, word } from './long_fixture.mjs';
import { closePage, onBuild, openPage, screenshot, waitText, withApp } from './browser.mjs';

const box = (page, selector) => page.locator(selector).first().boundingBox();

// Run in the page: what is out of place in it, as sentences.
function layoutFaults() {
  const W = innerWidth, H = innerHeight;
  const faults = [];
  const label = (el) => {
    if (!el) return 'nothing';
    const parts = [];
    for (let e = el; e && e !== document.body && parts.length < 3; e = e.parentElement) {
      parts.unshift(e.id ? `#${e.id}` : e.tagName.toLowerCase() + [...e.classList].map((c) => `.${c}`).join(''));
      if (e.id) break;
    }
    return parts.join(' > ');
  };
  const short = (s) => JSON.stringify(s.trim().slice(0, 40));
  // The part of a rectangle that `from` and its ancestors below the body leave visible;
  // the body's own overflow is the window's.
  const visiblePart = (from, r) => {
    let { left, right, top, bottom } = r;
    for (let a = from; a && a !== document.body; a = a.parentElement) {
      const cs = getComputedStyle(a);
      const b = a.getBoundingClientRect();
      if (cs.overflowX !== 'visible') { left = Math.max(left, b.left); right = Math.min(right, b.right); }
      if (cs.overflowY !== 'visible') { top = Math.max(top, b.top); bottom = Math.min(bottom, b.bottom); }
      if (cs.position === 'fixed') break;
    }
    return { left, right, top, bottom, empty: right - left < 0.5 || bottom - top < 0.5 };
  };
  const shown = (el) => el.checkVisibility({ visibilityProperty: true, opacityProperty: true });

  if (document.documentElement.scrollWidth > W) {
    faults.push(`the page is ${document.documentElement.scrollWidth} px wide in a window of ${W}`);
  }
  for (const el of document.querySelectorAll('body *')) {
    if (el.closest('.bg-grid, .bg-glow') || (el.closest('svg') && el.tagName !== 'svg') || !shown(el)) continue;
    const r = el.getBoundingClientRect();
    if (!r.width && !r.height) continue;
    const v = visiblePart(el.parentElement, r);
    if (!v.empty && (v.right > W + 0.5 || v.left < -0.5)) {
      faults.push(`${label(el)} reaches past the window (${Math.round(v.left)} to ${Math.round(v.right)} of ${W})`);
    }
    const cs = getComputedStyle(el);
    const text = el.textContent.trim();
    if (cs.overflowX !== 'visible' && el.scrollWidth > el.clientWidth + 1) {
      const tip = el.closest('[title]')?.title ?? '';
      const longest = [...el.childNodes, ...el.querySelectorAll('*')].flatMap((n) => [...n.childNodes, n])
        .filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.data.trim()).sort((a, b) => b.length - a.length)[0] ?? '';
      if (cs.overflowX === 'auto' || cs.overflowX === 'scroll') faults.push(`${label(el)} scrolls sideways`);
      // A flex or grid box draws no ellipsis, whatever its text-overflow says.
      else if (text && (cs.textOverflow !== 'ellipsis' || /flex|grid/.test(cs.display))) {
        faults.push(`${label(el)} cuts ${short(text)} without an ellipsis`);
      }
      else if (text && !tip.includes(longest)) faults.push(`${label(el)} cuts ${short(text)} without it as the tooltip`);
    }
    if (cs.overflowY === 'hidden' && text && el.scrollHeight > el.clientHeight + 2) {
      faults.push(`${label(el)} cuts ${short(text)} at the bottom`);
    }
  }

  // Text: each line of it inside its box, and on no other text of the same layer (the page,
  // or a box laid over it).
  const lines = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const el = t.parentElement;
    if (!t.data.trim() || el.closest('svg') || !shown(el)) continue;
    let block = el;
    while (getComputedStyle(block).display === 'inline') block = block.parentElement;
    const b = block.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(t);
    for (const r of range.getClientRects()) {
      const v = visiblePart(el, r);
      if (v.empty) continue;
      if (v.right > b.right + 1 || v.left < b.left - 1) faults.push(`${short(t.data)} spills out of ${label(block)}`);
      // The glyphs, rather than the line's whole height.
      const d = (v.bottom - v.top) * 0.2;
      lines.push({ t, left: v.left, right: v.right, top: v.top + d, bottom: v.bottom - d,
        layer: el.closest('#modal, #toasts, #banner, .menu'), inert: !!el.closest('[inert]') });
    }
  }
  const live = lines.filter((l) => !l.inert);
  for (let i = 0; i < live.length; i++) {
    for (let j = i + 1; j < live.length; j++) {
      const a = live[i], c = live[j];
      if (a.t === c.t || a.layer !== c.layer) continue;
      if (Math.min(a.right, c.right) - Math.max(a.left, c.left) > 1 && Math.min(a.bottom, c.bottom) - Math.max(a.top, c.top) > 1) {
        faults.push(`${short(a.t.data)} overlaps ${short(c.t.data)}`);
      }
    }
  }

  // Every control that can be used: brought into the window (scrolling what scrolls), it
  // lies wholly inside it and nothing covers it.
  const controls = document.querySelectorAll('button, input, a[href], label, [role=button], [role=link], [role=menuitem], [tabindex="0"]');
  for (const el of controls) {
    if (el.closest('[inert]') || !shown(el)) continue;
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = el.getBoundingClientRect();
    if (r.left < -0.5 || r.right > W + 0.5 || r.top < -0.5 || r.bottom > H + 0.5) {
      faults.push(`${label(el)} cannot be brought into the window (${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)})`);
      continue;
    }
    // A box laid over the page (the confirmation box, the export menu) covers it on purpose.
    const over = (e) => e?.closest('#modal, #toasts, #banner, .menu') ?? null;
    const y = (r.top + r.bottom) / 2;
    for (const x of [r.left + 4, (r.left + r.right) / 2, r.right - 4]) {
      const hit = document.elementFromPoint(x, y);
      if (!hit || !(el === hit || el.contains(hit) || (over(hit) && over(hit) !== over(el)))) {
        faults.push(`${label(el)} is covered by ${label(hit)}`);
        break;
      }
    }
  }
  return faults;
}

onBuild('native', (build, shared) => {
  const run = withApp(build, {
    seed: async (profile) => {
      await seedFixture(profile);
      await seedStartup(profile);
      // D: is the profile's root (below), so that is where the program sees these folders.
      const onD = (folder) => `D:\\${path.relative(profile.root, folder.host).split(path.sep).join('\\')}`;
      const { temp, localAppData } = profile.folders;
      await writeState(profile, { totalFreed: 7_340_032_000, cleans: 12, lastScan: Date.now() - 3 * 3600_000,
        lastJunk: 0, lastClean: Date.now() - 3 * 3600_000, selected: {}, oldTempOnly: true, keep: [
          { target: 'chrome-cache', path: `${onD(localAppData)}\\Google\\Chrome\\User Data\\Profile 1\\Cache\\Cache_Data` },
          { target: '*', path: `${onD(temp)}\\**\\*.keep` },
          { target: 'chrome-cookies', site: 'example.com' }, { target: 'firefox-cookies', site: 'mozilla.org' }] });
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
      await page.click('#resultPanel .row[data-id="chrome-cache"]');
      await page.locator('#pvWin .pv-row.kept').first().waitFor();
      await page.waitForTimeout(300);
      await screenshot(page, 'cleaner-preview');
      await page.click('#pvFold');
      await page.locator('#pvWin .pv-row.group', { hasText: 'Cache_Data' }).first().click();
      await page.locator('#pvWin .pv-row.in').first().waitFor();
      await screenshot(page, 'cleaner-preview-folders');
      await page.keyboard.press('Escape');

      await page.click('nav a[data-nav="settings"]');
      await page.locator('section[data-page="settings"].on').waitFor();
      const cards = await page.locator('.set-grid > .card').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().x));
      assert.equal(new Set(cards).size, 2, 'settings in two columns');
      await page.waitForTimeout(400);
      await screenshot(page, 'settings');
      await page.waitForFunction(() => [...document.querySelectorAll('#siteList .found')].every((f) => f.children.length));
      await page.evaluate(() => document.getElementById('keepList').closest('.card').scrollIntoView({ block: 'start' }));
      await screenshot(page, 'settings-keep');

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

const views = [['home', 'Dashboard'], ['clean', 'Cleaner'], ['startup', 'Startup apps'], ['disk', 'Disk analyser'],
  ['settings', 'Settings']];
// [width, height, device scale, name]: 200 % zoom of the app window's 1280 by 820 is a page
// of 640 by 410 CSS pixels, drawn at twice the density.
const sizes = [[800, 560], [1000, 700], [1280, 720], [1280, 820], [1920, 1080], [2560, 1440], [640, 410, 2, 'zoom200']];

onBuild('native', (build, shared) => {
  describe('every size, with the longest names', () => {
    // As a user without administrator rights, as most are on their first day.
    const run = withApp(build, {
      seed: async (profile) => {
        await seedLong(profile);
        if (isRoot) chownProfile(profile, nobody);
      },
      env: longEnv,
      user: isRoot ? nobody : undefined,
    });
    let app, browser;
    before(() => { app = run.app; browser = shared.browser; });

    for (const [width, height, scale = 1, name = `${width}x${height}`] of sizes) {
      test(`at ${name}: nothing reaches past the window or is cut, covered or overlapping, in every view`, async () => {
        const page = await openPage(browser, app, { width, height, scale, beforeLoad: lengthen });
        const faults = [];
        // The screenshot shows `part` (a selector) or else the top of the view.
        const look = async (shot, part) => {
          await page.evaluate((sel) => {
            for (const box of document.querySelectorAll('main, .list, .rows, .scroll')) box.scrollTop = 0;
            document.querySelector(sel)?.scrollIntoView({ block: 'start' });
          }, part);
          await screenshot(page, shot, name);
          for (const f of await page.evaluate(layoutFaults)) faults.push(`${shot}: ${f}`);
        };
        const go = async (label, ready) => {
          await page.getByRole('link', { name: label, exact: true }).click();
          await page.locator(ready).first().waitFor();
        };
        await waitText(page, '#sysline', /./);
        // Below 900 px the sidebar folds to its icons, whose names stay their tooltips and
        // accessible names.
        const folded = width <= 900;
        assert.equal((await box(page, '.side')).width, folded ? 72 : 232);
        assert.deepEqual(await page.locator('nav a').evaluateAll((links) => links.map((a) =>
          [a.getAttribute('aria-label'), a.title, a.querySelector('span').checkVisibility()])),
        views.map(([, label]) => [label, label, !folded]));
        await look('dashboard');

        await go('Cleaner', '#targetList .item');
        await look('cleaner');
        await page.click('#scanBtn');
        await page.locator('#resultPanel .total').waitFor();
        await look('cleaner-scanned', '#resultPanel');
        await page.click('#resultPanel .row[data-id="user-temp"]');
        await page.locator('#pvWin .pv-row').first().waitFor();
        await look('cleaner-preview');
        await page.click('#pvFold');
        await page.locator('#pvWin .pv-row.group', { hasText: tempFolderName }).click();
        await page.locator('#pvWin .pv-row.in').first().waitFor();
        await look('cleaner-preview-folders');
        await page.keyboard.press('Escape');
        await page.click('#resultPanel .row[data-id="recycle"]');
        await page.locator('#pvWin .pv-row').first().waitFor();
        await look('cleaner-preview-bin');
        await page.keyboard.press('Escape');

        await go('Startup apps', '#suList .su');
        await look('startup');
        await page.fill('#suSearch', word('NoSuchApp', 300));
        await look('startup-no-match');
        await page.fill('#suSearch', '');

        await go('Disk analyser', '#drives .drive');
        await look('disk-drives');
        await page.click('#drives .drive[data-root="D:\\\\"]');
        await page.locator('#diskBody .crumbs').waitFor();
        // The duplicates of the whole drive, each copy in a path up to four long names deep.
        await page.click('#diskBody button[data-dup]');
        await page.fill('#dupMin', '1');
        await page.selectOption('#dupUnit', 'B');
        await page.click('#dupGo');
        await page.locator('#dupMain .dgroup').first().waitFor();
        await page.click('#dupBody button[data-dact="select"]');
        await look('disk-duplicates', '#dupBody');
        for (let level = 1; level <= depth; level++) {
          await page.locator('#diskBody .fold.dir', { hasText: folderName(level) }).click();
          await page.locator('#diskBody .crumbs .crumb > a').nth(level - 1).waitFor();
        }
        await look('disk-deep', '#diskBody');
        await look('disk-files', '#diskBody .files');
        await page.click('#expBtn');
        await look('disk-export', '#diskBody');
        await page.keyboard.press('Escape');
        await page.locator('#diskBody tbody button[data-act="recycle"]').first().click();
        await page.locator('#modal').waitFor();
        await look('disk-recycle');
        await page.click('#mNo');

        await go('Settings', 'section[data-page="settings"].on');
        await look('settings');
        // Every browser's sites found (here: databases it could not read) are in.
        await page.waitForFunction(() => [...document.querySelectorAll('#siteList .found')].every((f) => f.children.length));
        await look('settings-keep', '#keepList');
        await look('settings-sites', '#siteList');

        // The service gone: the banner over the page. The view changes by its address: on a
        // loaded machine a request of the page may fail first and make the links inert.
        await page.route('**/api/**', (route) => route.abort());
        await page.evaluate(() => { location.hash = '#startup'; });
        await page.locator('#banner:not([hidden])').waitFor();
        await look('stopped');
        assert.deepEqual(faults, []);
        await closePage(page);
      });
    }
  });
});
