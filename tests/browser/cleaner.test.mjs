// The Cleaner as a user drives it, on a profile with junk in its temp folder, browser
// profiles and an app cache: the list, Toggle all, the keyboard, a scan, a clean behind
// its warning, the dashboard's hero texts after each, the orb, and the busy answer.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { waitJob, writeState } from '../e2e/harness.mjs';
import { fixtureState, seedFixture } from '../e2e/cleaner_fixture.mjs';
import {
  closePage, count, fmtB, onBuild, openPage, startApp, texts, until, waitText, waitToast, withApp,
} from './browser.mjs';

const groups = [['windows', 'Windows'], ['browsers', 'Browsers'], ['apps', 'Apps & games']];
const chosen = ['user-temp', 'recycle', 'thumbs', 'crash', 'chrome-cache', 'chrome-cookies', 'firefox-cache',
  'firefox-cookies', 'discord'];

// What the list shows: per row its id, name, ticked state, tooltip and tags.
function listRows(page) {
  return page.locator('#targetList .item').evaluateAll((rows) => rows.map((r) => ({
    id: r.querySelector('input').value,
    name: r.querySelector('.nm b').textContent,
    desc: r.querySelector('.d').textContent,
    checked: r.querySelector('input').checked,
    title: r.title,
    tags: [...r.querySelectorAll('.tag')].map((t) => `${t.className}:${t.textContent}:${t.title}`),
  })));
}

async function tick(page, ids) {
  for (const box of await page.locator('#targetList .item input').all()) {
    if (await box.isChecked() !== ids.includes(await box.getAttribute('value'))) {
      await box.locator('xpath=..').click();
    }
  }
}

// The result panel as text: the label, the big number, the lines on the right and the rows.
async function shownResult(page) {
  return page.locator('#resultPanel').evaluate((p) => ({
    label: p.querySelector('.total .k')?.textContent,
    num: p.querySelector('#bigNum')?.textContent,
    numClass: p.querySelector('#bigNum')?.className,
    lines: [...p.querySelectorAll('.total .tr > div')].map((d) => d.textContent),
    rows: [...p.querySelectorAll('.row')].map((r) => [r.querySelector('b').textContent,
      r.querySelector('.muted').textContent, r.querySelector('.sz').textContent]),
    none: p.querySelector('.none')?.textContent,
  }));
}

function expectedResult(result, clean) {
  const items = result.items ?? [];
  return {
    label: clean ? 'Freed up' : 'Junk found',
    num: fmtB(result.bytes),
    numClass: `num ${clean ? 'lime' : 'cyan'}`,
    lines: [count(result.files, 'file'),
      ...(result.skipped ? [`${result.skipped} ${result.skipped === 1 ? 'was' : 'were'} in use and skipped`] : []),
      clean ? 'Nice and tidy ✨' : 'Press Clean to remove it'],
    rows: items.map((it) => [it.name, count(it.files, 'file')
      + (it.skipped ? ` · ${it.skipped} in use, skipped` : '') + (it.denied ? ' · needs admin for the rest' : ''),
    fmtB(it.bytes)]),
    none: items.length ? undefined : 'Nothing to clean here. Your PC is spotless.',
  };
}

// Records every heading the result panel shows, so a short busy phase is seen too.
async function watchPanel(page) {
  await page.evaluate(() => {
    window.panelSeen = [];
    new MutationObserver(() => {
      const h = document.querySelector('#resultPanel h3');
      const phase = document.querySelector('#livePhase');
      if (h) window.panelSeen.push(h.textContent + (phase ? ` / ${phase.textContent}` : ''));
    }).observe(document.querySelector('#resultPanel'), { childList: true, subtree: true });
  });
}

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  describe('list, scan and clean', () => {
    let fixture, app;
    const run = withApp(build, { seed: async (profile) => { fixture = await seedFixture(profile); } });
    before(() => { app = run.app; });

    test('the list: groups in order, the saved ticks, tooltips and tags', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#targetList .item').first().waitFor();
      const catalogue = (await app.api('/api/targets')).json;
      const { admin } = (await app.api('/api/info')).json;
      const present = groups.filter(([key]) => catalogue.some((t) => t.group === key));
      assert.deepEqual(await texts(page, '#targetList .grp span'), present.map(([, label]) => label));
      assert.deepEqual(await texts(page, '#targetList .grp button'), present.map(() => 'Toggle all'));
      const inOrder = present.flatMap(([key]) => catalogue.filter((t) => t.group === key));
      assert.deepEqual(await listRows(page), inOrder.map((t) => ({
        id: t.id, name: t.name, desc: t.desc, checked: t.selected, title: t.warn || t.desc,
        tags: [...(t.admin && !admin ? ['tag admin:Admin:'] : []), ...(t.warn ? [`tag warn:Careful:${t.warn}`] : [])],
      })));
      assert.ok(inOrder.some((t) => t.warn), 'the fixture has warned targets');
      assert.deepEqual(await texts(page, '#resultPanel h3'), ['Nothing scanned yet']);
      assert.equal(await page.locator('#cleanBtn').isDisabled(), true);
      await closePage(page);
    });

    test('Toggle all, the keyboard, and Scan with nothing ticked', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#targetList .item').first().waitFor();
      const browsers = page.locator('#targetList input[data-grp="browsers"]');
      const ticks = async () => Promise.all((await browsers.all()).map((b) => b.isChecked()));
      assert.ok((await ticks()).includes(false) && (await ticks()).includes(true), 'mixed at first');
      const toggle = page.locator('#targetList .grp button[data-grp="browsers"]');
      await toggle.click();
      assert.ok((await ticks()).every(Boolean), 'a mixed group is ticked whole');
      await toggle.click();
      assert.ok((await ticks()).every((t) => !t), 'a whole group is unticked');

      // Tab from the group's button reaches its first row; Space and Enter flip it.
      await toggle.focus();
      await page.keyboard.press('Tab');
      const first = browsers.first();
      assert.equal(await first.evaluate((e) => e === document.activeElement), true);
      const ring = await first.evaluate((e) => getComputedStyle(e.closest('.item')).outlineStyle);
      assert.equal(ring, 'solid');
      await page.keyboard.press('Space');
      assert.equal(await first.isChecked(), true);
      await page.keyboard.press('Enter');
      assert.equal(await first.isChecked(), false);

      await tick(page, []);
      await page.click('#scanBtn');
      await waitToast(page, 'err: Pick at least one thing to scan.');
      assert.deepEqual(page.posts, []);
      await closePage(page);
    });

    test('a scan: the busy panel, then the result with the focus back on Scan; the dashboard shows the junk waiting', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#targetList .item').first().waitFor();
      await tick(page, chosen);
      const ids = await page.locator('#targetList input:checked').evaluateAll((els) => els.map((e) => e.value));
      await watchPanel(page);
      // By keyboard: the button is disabled while the scan runs, and has the focus again after.
      await page.focus('#scanBtn');
      await page.keyboard.press('Enter');
      await page.locator('#resultPanel .total').waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.id), 'scanBtn');
      assert.deepEqual(page.posts, [{ path: '/api/scan', body: { ids } }]);
      const seen = await page.evaluate(() => window.panelSeen);
      assert.equal(seen[0], 'Scanning… / Starting', `busy panel first: ${seen}`);
      const { result } = await waitJob(app, 'scan');
      assert.ok(result.bytes > 0 && result.items.length === ids.length);
      await waitText(page, '#bigNum', fmtB(result.bytes));
      assert.deepEqual(await shownResult(page), expectedResult(result, false));
      assert.equal(await page.locator('#cleanBtn').isEnabled(), true);
      assert.equal(await page.locator('#scanBtn').isEnabled(), true);
      // Nothing was deleted.
      const states = await fixtureState(fixture);
      assert.ok(fixture.files.every((f) => states[f.host] !== null));

      await page.click('nav a[data-nav="home"]');
      await waitText(page, '#heroTitle', `${fmtB(result.bytes)} of junk waiting`);
      assert.equal(await page.textContent('#heroTitle .cyan'), fmtB(result.bytes));
      assert.equal(await page.textContent('#heroSub'), 'Found in your last scan. Hit scan to refresh, then clean it out.');
      assert.equal(await page.textContent('#hsLast'), 'just now');
      // Coming back keeps the result on screen.
      await page.click('nav a[data-nav="clean"]');
      await page.locator('#targetList .item').first().waitFor();
      assert.deepEqual(await shownResult(page), expectedResult(result, false));
      await closePage(page);
    });

    test('a clean asks about both warnings, Cancel sends nothing, then it cleans', async () => {
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#targetList .item').first().waitFor();
      await tick(page, chosen);
      await page.click('#scanBtn');
      await page.locator('#resultPanel .total').waitFor();
      // With nothing ticked, Clean only says so.
      await tick(page, []);
      await page.click('#cleanBtn');
      await waitToast(page, 'err: Pick at least one thing to clean.');
      await tick(page, chosen);
      await page.click('#cleanBtn');
      await page.locator('#modal').waitFor();
      assert.equal(await page.textContent('#mTitle'), 'Heads up');
      assert.equal(await page.textContent('#mText'), '• Clearing cookies signs you out of websites in Chrome.\n'
        + '• Clearing cookies signs you out of websites in Firefox.');
      assert.equal(await page.textContent('#mYes'), 'Clean anyway');
      await page.click('#mNo');
      assert.equal(await page.locator('#modal').isHidden(), true);
      assert.deepEqual(page.posts.map((p) => p.path), ['/api/scan']);

      // By keyboard; Clean is of no use after, so the focus goes to Scan.
      await page.focus('#cleanBtn');
      await page.keyboard.press('Enter');
      await page.locator('#modal').waitFor();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await page.locator('#resultPanel .total .k', { hasText: 'Freed up' }).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.id), 'scanBtn');
      const { result } = await waitJob(app, 'clean');
      assert.deepEqual(page.posts.at(-1), { path: '/api/clean', body: { ids: chosen } });
      await waitText(page, '#bigNum', fmtB(result.bytes));
      assert.deepEqual(await shownResult(page), expectedResult(result, true));
      await waitToast(page, `ok: Freed ${fmtB(result.bytes)}`);
      assert.equal(await page.locator('#cleanBtn').isDisabled(), true);
      const states = await fixtureState(fixture);
      for (const f of fixture.files) {
        if (f.by === null) assert.notEqual(states[f.host], null, `${f.host} kept`);
        else if (chosen.includes(f.by)) assert.equal(states[f.host], null, `${f.host} gone`);
      }

      await page.click('nav a[data-nav="home"]');
      await waitText(page, '#heroTitle', 'Looking clean');
      assert.equal(await page.textContent('#heroSub'), 'Last cleaned just now. Scan again any time.');
      assert.equal(await page.textContent('#hsCleans'), '1');
      await waitText(page, '#hsFreed', fmtB(result.bytes));
      await closePage(page);
    });

    test('the orb switches to the Cleaner and scans the saved selection', async () => {
      const page = await openPage(browser, app);
      await page.locator('section[data-page="home"].on').waitFor();
      const saved = (await app.api('/api/targets')).json.filter((t) => t.selected).map((t) => t.id);
      await page.click('#orbBtn');
      await page.locator('section[data-page="clean"].on').waitFor();
      await page.locator('#resultPanel .total .k', { hasText: 'Junk found' }).waitFor();
      const listed = page.posts.find((p) => p.path === '/api/scan').body.ids;
      assert.deepEqual([...listed].sort(), [...saved].sort());
      const { result } = await waitJob(app, 'scan');
      assert.deepEqual(await shownResult(page), expectedResult(result, false));
      await closePage(page);
    });
  });

  describe('clean what was scanned', () => {
    let fixture, app;
    const run = withApp(build, { seed: async (profile) => { fixture = await seedFixture(profile); } });
    before(() => { app = run.app; });
    const sorted = (ids) => [...ids].sort();

    test('Clean with other ticks than the last scan\'s scans them first and deletes nothing; Clean again cleans', async () => {
      // [ticked for the scan, ticked for Clean]
      const cases = [[['user-temp'], ['user-temp', 'chrome-cookies']], [['user-temp', 'chrome-cookies'], ['user-temp']],
        [['thumbs'], ['crash']]];
      const untouched = await fixtureState(fixture);
      for (const [scanned, ticked] of cases) {
        const page = await openPage(browser, app, { hash: '#clean' });
        await page.locator('#targetList .item').first().waitFor();
        await tick(page, scanned);
        await page.click('#scanBtn');
        await page.locator('#resultPanel .total').waitFor();
        await tick(page, ticked);
        await page.click('#cleanBtn');
        await waitToast(page, 'plain: Your picks changed, so they were scanned first. Press Clean to remove what was found.');
        assert.deepEqual(page.posts.map((p) => [p.path, sorted(p.body.ids)]),
          [['/api/scan', sorted(scanned)], ['/api/scan', sorted(ticked)]], `${scanned} then ${ticked}`);
        assert.equal(await page.locator('#modal').isHidden(), true, 'no question before a scan');
        const { result } = await waitJob(app, 'scan');
        assert.deepEqual(await shownResult(page), expectedResult(result, false));
        assert.deepEqual(await fixtureState(fixture), untouched, 'nothing deleted');
        await closePage(page);
      }
      // The ticks now are the ones scanned: Clean asks about the cookies, then cleans them.
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#targetList .item').first().waitFor();
      await tick(page, ['user-temp', 'chrome-cookies']);
      await page.click('#cleanBtn');
      await page.locator('#resultPanel .total').waitFor();
      await page.click('#cleanBtn');
      await page.click('#mYes');
      await page.locator('#resultPanel .total .k', { hasText: 'Freed up' }).waitFor();
      assert.deepEqual(page.posts.map((p) => [p.path, sorted(p.body.ids)]),
        [['/api/scan', ['chrome-cookies', 'user-temp']], ['/api/clean', ['chrome-cookies', 'user-temp']]]);
      const states = await fixtureState(fixture);
      for (const f of fixture.files) {
        assert.equal(states[f.host] === null, ['user-temp', 'chrome-cookies'].includes(f.by), f.host);
      }
      await closePage(page);
    });
  });

  describe('a new page shows what the service last did', () => {
    const run = withApp(build, { seed: seedFixture });
    test('nothing yet, then the last scan (Clean goes ahead on it), then the last clean', async () => {
      const { app } = run;
      const fresh = await openPage(browser, app, { hash: '#clean' });
      await fresh.locator('#targetList .item').first().waitFor();
      await waitText(fresh, '#resultPanel h3', 'Nothing scanned yet');
      await closePage(fresh);

      const ids = ['user-temp', 'thumbs'];
      assert.equal((await app.api('/api/scan', { method: 'POST', body: { ids } })).status, 200);
      const scan = await waitJob(app, 'scan');
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#resultPanel .total').waitFor();
      assert.deepEqual(await shownResult(page), expectedResult(scan.result, false));
      assert.equal(await page.locator('#cleanBtn').isEnabled(), true);
      // The ticks are the ones saved by that scan: Clean cleans them without a new scan.
      await page.click('#cleanBtn');
      await page.locator('#resultPanel .total .k', { hasText: 'Freed up' }).waitFor();
      assert.deepEqual(page.posts.map((p) => [p.path, [...p.body.ids].sort()]), [['/api/clean', ['thumbs', 'user-temp']]]);
      const clean = await waitJob(app, 'clean');
      await closePage(page);

      const again = await openPage(browser, app, { hash: '#clean' });
      await again.locator('#resultPanel .total').waitFor();
      assert.deepEqual(await shownResult(again), expectedResult(clean.result, true));
      assert.equal(await again.locator('#cleanBtn').isDisabled(), true);
      await closePage(again);
    });
  });

  test('after the program is started again: the saved total of a scan not cleaned since, else nothing scanned', async () => {
    const hour = 3600_000;
    // [the saved state, the panel's heading and text]
    const cases = [
      [{ lastJunk: 123_456, lastScan: Date.now() - 3 * hour, lastClean: Date.now() - 5 * hour },
        ['121 KB of junk waiting', 'Found in your last scan, 3 h ago.Hit Scan to see where it is, then clean it out.']],
      [{ lastJunk: 0, lastScan: Date.now() - 3 * hour, lastClean: Date.now() - 2 * hour },
        ['Nothing scanned yet', 'Tick the things you want gone on the left, then hit Scan.Nothing is deleted until you press Clean.']],
    ];
    for (const [saved, [heading, text]] of cases) {
      const { app, stop } = await startApp(build, { seed: (profile) => writeState(profile, saved) });
      try {
        const page = await openPage(browser, app, { hash: '#clean' });
        await waitText(page, '#resultPanel h3', heading);
        assert.equal(await page.textContent('#resultPanel p'), text);
        assert.equal(await page.locator('#cleanBtn').isDisabled(), true);
        await closePage(page);
      } finally {
        await stop();
      }
    }
  });

  test('a page opened while the service cleans follows the clean to its result', { skip: existsSync(build.hold) ? false
    : `${build.hold} not found` }, async () => {
    // vantle_hold waits before it deletes a file of that name, until "go" is in the hold folder.
    let hold;
    const { app, stop } = await startApp(build, {
      exe: build.hold,
      seed: async (profile) => {
        hold = path.join(profile.root, 'hold');
        await fs.mkdir(hold);
        const file = path.join(profile.folders.temp.host, 'vantle-e2e-hold');
        await fs.writeFile(file, 'x');
        const old = new Date(Date.now() - 3 * 3600_000);
        await fs.utimes(file, old, old);
      },
      env: () => ({ VANTLE_E2E_HOLD: hold }),
    });
    try {
      assert.equal((await app.api('/api/clean', { method: 'POST', body: { ids: ['user-temp'] } })).status, 200);
      await until(() => existsSync(path.join(hold, 'held')), 'the clean to be held');
      const page = await openPage(browser, app, { hash: '#clean' });
      await waitText(page, '#resultPanel h3', 'Cleaning…');
      assert.equal(await page.locator('#scanBtn').isDisabled(), true);
      await fs.writeFile(path.join(hold, 'go'), '');
      await page.locator('#resultPanel .total .k', { hasText: 'Freed up' }).waitFor();
      const { result } = await waitJob(app, 'clean');
      assert.deepEqual(await shownResult(page), expectedResult(result, true));
      await waitToast(page, `ok: Freed ${fmtB(result.bytes)}`);
      assert.deepEqual(page.posts, []);
      assert.equal(await page.locator('#scanBtn').isEnabled(), true);
      await closePage(page);
    } finally {
      await stop();
    }
  });

  test('a scan refused as busy shows the message and the idle panel', async () => {
    // Enough files that a scan the test starts itself is still running when the page's arrives.
    const { app, stop } = await startApp(build, {
      seed: async (profile) => {
        for (let d = 0; d < 40; d++) {
          const dir = path.join(profile.folders.temp.host, `d${d}`);
          await fs.mkdir(dir);
          await Promise.all(Array.from({ length: 1000 }, (_, i) => fs.writeFile(path.join(dir, `f${i}`), '')));
        }
      },
    });
    try {
      const page = await openPage(browser, app, { hash: '#clean' });
      await page.locator('#targetList .item').first().waitFor();
      await tick(page, ['user-temp']);
      let held;
      await page.route('**/api/scan', (route) => { held = route; });
      await page.click('#scanBtn');
      await until(() => held, 'the page to send its scan');
      assert.equal((await app.api('/api/scan', { method: 'POST', body: { ids: ['user-temp'] } })).status, 200);
      await held.continue();
      await waitToast(page, 'err: Vantle is already busy.');
      await page.locator('#resultPanel h3', { hasText: 'Nothing scanned yet' }).waitFor();
      assert.equal(await page.locator('#scanBtn').isEnabled(), true);
      await waitJob(app, 'scan');
      await closePage(page);
    } finally {
      await stop();
    }
  });
});
