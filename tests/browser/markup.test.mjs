// Texts from the service that hold markup show as text in every view, tooltips and toasts
// included, and add no element to the page: the system facts the program reads from the
// (stand-in) registry and the account, and, stood in for the service's answers, the
// version, a drive's label, target names, warnings, live phases and notes, the preview's
// folders, files, rules and Recycle Bin items, the keep rules and sites of Settings,
// startup items, folder, file and type names, and an error message.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, test } from 'node:test';

import {
  closePage, onBuild, openPage, standIn, startApp, texts, waitText, waitToast, withApp,
} from './browser.mjs';
import { quote } from './startup_fixture.mjs';

// Without a slash, so that it survives as the last part of a path.
const bad = '<img src=x onerror=alert(1)><b class="injected">&amp;';
const badRe = bad.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Elements the markup would have made, anywhere in the page.
const injected = (page) => page.evaluate(() => document.querySelectorAll('img[src="x"], .injected').length);
const attr = (page, selector, name) => page.locator(selector).first().getAttribute(name);

// The registry values the system line and the processor card are read from.
async function seedFacts(profile) {
  const key = (k) => `[HKEY_LOCAL_MACHINE\\${k}]`;
  const text = ['Windows Registry Editor Version 5.00', '',
    key('SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion'), `"ProductName"=${quote(`Windows ${bad}`)}`, '',
    key('HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0'), `"ProcessorNameString"=${quote(`CPU ${bad}`)}`, ''];
  await fs.mkdir(profile.dataDir.host, { recursive: true });
  await fs.writeFile(path.join(profile.dataDir.host, 'registry.reg'), text.join('\r\n'));
}

onBuild('native', (build, shared) => {
  const run = withApp(build);
  let browser;
  before(() => { browser = shared.browser; });

  test('the dashboard: the Windows name, the processor and the account name from the program', async () => {
    const { app, stop } = await startApp(build, { seed: seedFacts, env: { USERNAME: bad } });
    try {
      const page = await openPage(browser, app);
      await waitText(page, '#hello', new RegExp(`^Good (morning|afternoon|evening), ${badRe}$`));
      assert.match(await page.textContent('#sysline'), new RegExp(`^Windows ${badRe}( · |$)`));
      assert.match(await page.textContent('#stCpu'), new RegExp(`^CPU ${badRe}( · |$)`));
      assert.equal(await injected(page), 0);
      await closePage(page);
    } finally {
      await stop();
    }
  });

  test('every view, with the service\'s answers stood in', async () => {
    const { app } = run;
    const info = (await app.api('/api/info')).json;
    const drive = { root: 'D:\\', label: bad, total: 100, free: 50, removable: false };
    const target = { id: 'user-temp', group: 'windows', name: bad, desc: bad, admin: true, warn: bad, selected: true };
    const item = { id: `hkcu|${bad}`, name: bad, command: bad, location: bad, enabled: true, needsAdmin: true,
      missing: true, path: '' };
    const analysis = {
      root: 'D:\\', total: 1000, files: 2, denied: 0, elapsedMs: 5,
      children: [{ name: bad, path: `D:\\${bad}`, size: 1000, files: 2, isDir: true }],
      types: [{ type: bad, size: 1000, files: 2 }],
      biggest: [{ path: `D:\\${bad}\\${bad}`, name: bad, dir: `D:\\${bad}`, type: bad, size: 1000, mod: 0, protected: false }],
    };
    // A job has not run until it is started; then it is seen running once, with a phase
    // holding markup, then done.
    const jobs = { scan: { items: [{ id: 'user-temp', name: bad, bytes: 10, files: 1, skipped: 0, denied: false, kept: 1,
      note: bad }, { id: 'recycle', name: 'Recycle Bin', bytes: 5, files: 1, skipped: 0, denied: false }], bytes: 15,
    files: 2, skipped: 0 }, disk: analysis };
    const folder = `C:\\${bad}`;
    const rule = { target: 'user-temp', path: `${folder}\\${bad}` };
    const keep = { rules: [rule, { target: 'chrome-cookies', site: bad }], problems: [{ rule: { target: bad, path: bad }, problem: bad }] };
    const preview = {
      target: { target: 'user-temp', files: 1, bytes: 10, keptFiles: 1, keptBytes: 1,
        folders: [{ folder: 0, path: folder, files: 1, bytes: 10, keptFiles: 1, keptBytes: 1, groups: 1 }] },
      files: { total: 2, offset: 0, rows: [{ path: `${bad}\\${bad}`, full: `${folder}\\${bad}\\${bad}`, folder: 0, size: 10, mod: 1, kept: false },
        { path: `${bad}\\k`, full: `${folder}\\${bad}\\k`, folder: 0, size: 1, mod: 1, kept: true, keptBy: rule }] },
      folders: { total: 1, offset: 0, rows: [{ group: 1, folder: 0, name: bad, files: 1, bytes: 10, keptFiles: 0, keptBytes: 0, mod: 1 }] },
      bin: { total: 1, offset: 0, files: 1, bytes: 5, rows: [{ name: bad, from: `C:\\${bad}`, size: 5, deleted: 1 }] },
    };
    const started = {};
    const page = await openPage(browser, app, {
      beforeLoad: async (p) => {
        await standIn(p, '**/api/info', { ...info, version: bad, admin: false, drives: [drive],
          system: { ...info.system, computer: bad } });
        await standIn(p, '**/api/targets', [target, { ...target, id: 'chrome-cookies', group: 'browsers', warn: undefined }]);
        await standIn(p, '**/api/keep', keep);
        await standIn(p, '**/api/keep/sites*', { target: 'chrome-cookies', sites: [{ site: `${bad}.example`, cookies: 1, kept: false }], unread: 0 });
        for (const [name, answer] of Object.entries(preview)) await standIn(p, `**/api/preview/${name}*`, answer);
        await standIn(p, '**/api/startup', { admin: false, items: [item] });
        await standIn(p, '**/api/disk/drives', [drive]);
        for (const [req, name] of [['scan', 'scan'], ['disk/scan', 'disk']]) {
          await p.route(`**/api/${req}`, (route) => {
            started[name] = 'running';
            return route.fulfill({ json: { ok: true } });
          });
        }
        await p.route('**/api/job/*', (route) => {
          const name = route.request().url().split('/').pop();
          const at = started[name];
          if (at) started[name] = 'done';
          return route.fulfill({ json: { running: at === 'running', phase: at === 'running' ? bad : at ? 'done' : '',
            files: 1, bytes: 10, error: '', result: at === 'done' ? jobs[name] : null } });
        });
        await p.route('**/api/disk/reveal', (route) => route.fulfill({ status: 400, json: { error: bad } }));
      },
    });

    // The shell and the dashboard.
    await waitText(page, '#ver', `v${bad}`);
    assert.equal(await page.textContent('#stDiskName'), bad);
    assert.match(await page.textContent('#sysline'), new RegExp(` · ${badRe}$`));

    // Settings: the rules, the one ignored with why, the sites kept and found.
    await page.click('nav a[data-nav="settings"]');
    assert.equal(await page.textContent('#aboutVer'), `v${bad}`);
    await page.locator('#siteList .chip.pick').waitFor();
    assert.deepEqual(await texts(page, '#keepList .rule .tag, #keepList .rule .rpath, #keepList .bad .cut, #keepList .bad .muted'),
      [bad, rule.path, JSON.stringify(keep.problems[0].rule), bad]);
    assert.equal(await attr(page, '#keepList .rule .rpath', 'title'), rule.path);
    assert.deepEqual(await texts(page, '#siteList .site-set > b, #siteList .chip:not(.pick) .cut, #siteList .chip.pick .cut'),
      [bad, bad, `${bad}.example`]);

    // The cleaner: the list, the live phase, the result, the warning.
    await page.click('nav a[data-nav="clean"]');
    await page.locator('#targetList .item').first().waitFor();
    assert.deepEqual(await texts(page, '#targetList .item .nm b, #targetList .item .d'),
      [bad, bad, bad, bad, `Sites to keep: ${bad} Edit`]);
    assert.equal(await attr(page, '#targetList .item', 'title'), bad);
    assert.equal(await attr(page, '#targetList .tag.warn', 'title'), bad);
    await page.click('#scanBtn');
    await waitText(page, '#livePhase', bad);
    await page.locator('#resultPanel .rows .row').first().waitFor();
    assert.deepEqual(await texts(page, '#resultPanel .row b'), [bad, 'Recycle Bin']);
    assert.deepEqual(await texts(page, '#resultPanel .row .note-line'), [bad]);
    // The preview: the head, a file, a kept one with its rule, a folder, the Bin's items.
    await page.click('#resultPanel .row >> nth=0');
    await page.locator('#pvWin .pv-row').nth(1).waitFor();
    assert.equal(await page.textContent('#pvTitle'), bad);
    assert.deepEqual(await texts(page, '#pvWin .nm'), [`${bad}\\${bad}`, `${bad}\\k`]);
    assert.equal(await attr(page, '#pvWin .nm', 'title'), `${folder}\\${bad}\\${bad}`);
    assert.equal(await page.textContent('#pvWin .kept .pv-n > .muted'), `Jan 1, 1970 · Kept by ${rule.path}`);
    await page.click('#pvFold');
    await waitText(page, '#pvWin .nm', bad);
    await page.keyboard.press('Escape');
    await page.click('#resultPanel .row >> nth=1');
    await waitText(page, '#pvWin .nm', bad);
    assert.equal(await page.textContent('#pvWin .pv-n > .muted'), `Jan 1, 1970 · C:\\${bad}`);
    await page.keyboard.press('Escape');
    await page.click('#cleanBtn');
    await waitText(page, '#mText', `• ${bad}`);
    await page.click('#mNo');

    // Startup apps: the name, the location, the command and its tooltip, the switch's name.
    await page.click('nav a[data-nav="startup"]');
    await page.locator('#suList .su').waitFor();
    assert.deepEqual(await texts(page, '#suList .nm b, #suList .tag.loc, #suList .cmd'), [bad, bad, bad]);
    assert.equal(await attr(page, '#suList .cmd', 'title'), bad);
    assert.equal(await attr(page, '#suList .switch', 'aria-label'), `Start ${bad} with Windows`);
    assert.equal(await attr(page, '#suList .su', 'data-id'), item.id);

    // The disk analyser: the drive's label, the phase, a folder, the trail into it, a
    // type, a file with its folder and tooltip, and an error message.
    await page.click('nav a[data-nav="disk"]');
    await page.locator('#drives .drive').waitFor();
    assert.equal(await page.textContent('#drives .dh b'), bad);
    await page.click('#drives .drive');
    await waitText(page, '#dP', bad);
    await page.locator('#diskBody .crumbs').waitFor();
    assert.equal(await attr(page, '#diskBody .fold', 'title'), `Open ${bad}`);
    assert.deepEqual(await texts(page, '#diskBody .donut title, #diskBody .legend span, #diskBody .fn, #diskBody .fd, #diskBody .tag.loc'),
      [`${bad}: 1000 B`, bad, bad, `D:\\${bad}`, bad]);
    assert.equal(await attr(page, '#diskBody .fn', 'title'), `D:\\${bad}\\${bad}`);
    assert.match(await page.textContent('#diskBody .fold .n'), new RegExp(`^📁 ${badRe} `));
    await page.click('#diskBody tbody button[data-act="show"]');
    await waitToast(page, `err: ${bad}`);
    await page.click('#diskBody .fold.dir');
    await waitText(page, '#diskBody .crumbs .cur', bad);

    assert.equal(await injected(page), 0);
    await closePage(page);
  });
});
