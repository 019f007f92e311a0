// The dashboard and settings views against the real program's information: the greeting
// by the hour, the system line and cards, the hero's texts from the saved statistics, the
// storage card's choice of drive, and the settings actions.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { readState, writeState } from '../e2e/harness.mjs';
import {
  closePage, fmtB, onBuild, openPage, standIn, startApp, texts, until, waitText, waitToast, withApp,
} from './browser.mjs';

const day = 86_400_000;

// What the dashboard and settings show.
async function shown(page) {
  return page.evaluate(() => {
    const ids = ['ver', 'aboutVer', 'adminPill', 'hello', 'sysline', 'hsFreed', 'hsCleans', 'hsLast', 'heroTitle',
      'heroSub', 'stDiskName', 'stDisk', 'stMemPct', 'stMem', 'stUp', 'stBoot', 'stCpu', 'permText', 'setFreed',
      'setCleans'];
    const out = Object.fromEntries(ids.map((id) => [id, document.getElementById(id).textContent]));
    out.diskBar = document.getElementById('stDiskBar').style.width;
    out.diskWarn = document.getElementById('stDiskBar').classList.contains('warn');
    out.memBar = document.getElementById('stMemBar').style.width;
    out.pillAdmin = document.getElementById('adminPill').classList.contains('admin');
    out.elevHidden = document.getElementById('elevBtn').hidden;
    out.optOld = document.getElementById('optOld').checked;
    return out;
  });
}

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  describe('with saved statistics', () => {
    const state = { totalFreed: 3 * 1024 ** 3, cleans: 4, lastScan: Date.now() - 3 * day, lastJunk: 123_456_789,
      lastClean: Date.now() - 2 * 3600_000, selected: {}, oldTempOnly: false };
    // Two drives besides C:.
    const run = withApp(build, {
      seed: async (profile) => {
        await writeState(profile, state);
        await fs.mkdir(path.join(profile.root, 'd'));
        await fs.mkdir(path.join(profile.root, 'e'));
      },
      env: (profile) => ({ VANTLE_DRIVES: `D=${path.join(profile.root, 'd')};E=${path.join(profile.root, 'e')}` }),
    });
    let profile, app;
    before(() => { ({ profile, app } = run); });

    test('every figure of the dashboard and settings follows the information', async () => {
      // The service's own answer, given to the page as it stands at every request, so that
      // figures that move (memory, free space) are the ones the test knows.
      const i = (await app.api('/api/info')).json;
      const page = await openPage(browser, app, { beforeLoad: (p) => standIn(p, '**/api/info', i) });
      await waitText(page, '#sysline', /./);
      const out = await shown(page);
      const sys = i.system;
      assert.equal(out.ver, `v${i.version}`);
      assert.equal(out.aboutVer, `v${i.version}`);
      assert.equal(out.adminPill, i.admin ? '● Admin mode' : 'Standard mode');
      assert.equal(out.pillAdmin, i.admin);
      assert.match(out.hello, /^Good (morning|afternoon|evening), tester$/);
      assert.equal(out.sysline, [sys.os, sys.computer].filter(Boolean).join(' · '));
      assert.equal(out.hsFreed, '3.00 GB');
      assert.equal(out.hsCleans, '4');
      assert.equal(out.hsLast, '3 d ago');
      assert.equal(out.heroTitle, '118 MB of junk waiting');
      assert.equal(await page.textContent('#heroTitle .cyan'), '118 MB');
      assert.equal(out.heroSub, 'Found in your last scan. Hit scan to refresh, then clean it out.');

      // C: stays mapped on the host build (the profile's folders lie on it), so the card
      // shows the system drive rather than the first of the list.
      assert.deepEqual(i.drives.map((x) => x.root), ['C:\\', 'D:\\', 'E:\\']);
      const d = i.drives[0];
      const used = (d.total - d.free) / d.total * 100;
      assert.equal(out.stDiskName, d.label || d.root);
      assert.equal(out.stDisk, `${fmtB(d.free)} free of ${fmtB(d.total)}`);
      assert.ok(Math.abs(parseFloat(out.diskBar) - used) < 1e-3, `bar ${out.diskBar}, used ${used} %`);
      assert.equal(out.diskWarn, used > 90);
      if (sys.memTotal) {
        assert.equal(out.stMemPct, `${sys.memLoad}%`);
        assert.equal(out.memBar, `${sys.memLoad}%`);
        assert.equal(out.stMem, `${fmtB(sys.memTotal - sys.memFree)} used of ${fmtB(sys.memTotal)}`);
      }
      assert.equal(out.stUp, await page.evaluate(async (sec) => (await import('/js/core.js')).uptime(sec), sys.uptimeSec));
      assert.equal(out.stBoot, `${i.startup.enabled} on`);
      assert.equal(out.stCpu, (sys.cpu || 'Unknown CPU') + (sys.cores ? ` · ${sys.cores} threads` : ''));
      assert.equal(out.permText, i.admin
        ? 'Vantle is running as administrator, so it can clean system folders and manage every startup app.'
        : 'Running as a standard user. Restart as administrator to clean Windows temp, update leftovers and system crash dumps, and to manage startup apps for all users.');
      assert.equal(out.elevHidden, i.admin);
      assert.equal(out.setFreed, '3.00 GB');
      assert.equal(out.setCleans, '4');
      assert.equal(out.optOld, false);
      await closePage(page);
    });

    test('the storage card takes the c: drive in either case, else the first; with none it keeps its placeholders', async () => {
      const info = (await app.api('/api/info')).json;
      const d = (root) => ({ root, label: '', total: 100, free: 10, removable: false });
      const cases = [[[d('D:\\'), d('c:\\')], 'c:\\'], [[d('D:\\'), d('E:\\')], 'D:\\'], [[d('D:\\'), d('C:\\')], 'C:\\'],
        [null, 'C:']];
      for (const [drives, want] of cases) {
        const page = await openPage(browser, app, { beforeLoad: (p) => standIn(p, '**/api/info', { ...info, drives }) });
        await waitText(page, '#sysline', /./);
        assert.equal(await page.textContent('#stDiskName'), want, JSON.stringify(drives));
        assert.equal(await page.textContent('#stDisk'), drives ? '10 B free of 100 B' : '—');
        await closePage(page);
      }
    });

    test('the greeting turns at 12:00 and 18:00', async () => {
      const cases = [[11, 59, 'Good morning'], [12, 0, 'Good afternoon'], [17, 59, 'Good afternoon'],
        [18, 0, 'Good evening'], [0, 0, 'Good morning']];
      for (const [h, m, want] of cases) {
        const at = new Date(2026, 5, 1, h, m, 30);
        const page = await openPage(browser, app, { beforeLoad: (p) => p.clock.setFixedTime(at) });
        await waitText(page, '#hello', `${want}, tester`);
        await closePage(page);
      }
    });

    test('reset stats asks first; Cancel sends nothing, Reset zeroes the totals but keeps the junk waiting', async () => {
      const page = await openPage(browser, app, { hash: '#settings' });
      await page.locator('section[data-page="settings"].on').waitFor();
      await page.click('#resetStats');
      assert.equal(await page.textContent('#mTitle'), 'Reset stats?');
      assert.equal(await page.textContent('#mText'), 'This sets your all-time cleaned counter back to zero.');
      assert.equal(await page.textContent('#mYes'), 'Reset');
      await page.click('#mNo');
      assert.deepEqual(page.posts, []);
      await page.click('#resetStats');
      await page.click('#mYes');
      await waitToast(page, 'plain: Stats reset');
      assert.deepEqual(page.posts, [{ path: '/api/stats/reset', body: {} }]);
      const saved = JSON.parse(await readState(profile));
      assert.deepEqual([saved.totalFreed, saved.cleans, saved.lastClean, saved.lastJunk],
        [0, 0, 0, state.lastJunk]);
      await waitText(page, '#setFreed', '0 B');
      assert.equal(await page.textContent('#setCleans'), '0');
      await page.click('nav a[data-nav="home"]');
      await waitText(page, '#hsFreed', '0 B');
      assert.equal(await page.textContent('#heroTitle'), '118 MB of junk waiting');
      await closePage(page);
    });

    test('the temp-age switch saves at once and is still on after a reload', async () => {
      const page = await openPage(browser, app, { hash: '#settings' });
      await page.locator('section[data-page="settings"].on').waitFor();
      await waitText(page, '#permText', /^(Vantle|Running)/);
      // The whole row toggles the switch.
      await page.click('.row-toggle b');
      await waitToast(page, 'ok: Saved');
      assert.deepEqual(page.posts, [{ path: '/api/settings', body: { oldTempOnly: true } }]);
      assert.equal(JSON.parse(await readState(profile)).oldTempOnly, true);
      await page.focus('#optOld');
      await page.keyboard.press('Space');
      await until(() => page.posts.length === 2, 'the second save');
      assert.deepEqual(page.posts[1].body, { oldTempOnly: false });
      await page.keyboard.press('Space');
      await until(() => page.posts.length === 3, 'the third save');
      await until(async () => JSON.parse(await readState(profile)).oldTempOnly === true, 'the state saved');
      await page.reload();
      await page.waitForFunction(() => document.getElementById('optOld').checked);
      await closePage(page);
    });
  });

  test('with nothing scanned or cleaned the hero keeps its texts; a clean alone reads "Looking clean"', async () => {
    const fresh = await startApp(build);
    try {
      const page = await openPage(browser, fresh.app);
      await waitText(page, '#sysline', /./);
      assert.equal(await page.textContent('#heroTitle'), 'Ready when you are');
      assert.equal(await page.textContent('#heroSub'),
        'One click finds temp files, caches and other junk slowing your PC down.');
      assert.deepEqual(await texts(page, '#hsFreed, #hsCleans, #hsLast'), ['0 B', '0', 'never']);
      await closePage(page);
    } finally {
      await fresh.stop();
    }
    const cleaned = await startApp(build, {
      seed: (profile) => writeState(profile, { lastClean: Date.now() - 5 * 60_000, cleans: 1, totalFreed: 1536 }),
    });
    try {
      const page = await openPage(browser, cleaned.app);
      await waitText(page, '#heroTitle', 'Looking clean');
      assert.equal(await page.textContent('#heroSub'), 'Last cleaned 5 min ago. Scan again any time.');
      assert.equal(await page.textContent('#hsFreed'), '1.50 KB');
      await closePage(page);
    } finally {
      await cleaned.stop();
    }
  });
});
