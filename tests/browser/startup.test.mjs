// The Startup apps view against the real program, on the host build's stand-in registry
// (registry.reg in the data folder) and a Startup-folder file: the list and its summary,
// search, sort, switching on and off with the registry's bytes afterwards, refused
// switches turning back, reveal, and names holding markup.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { chownProfile, isRoot, nobody } from '../e2e/harness.mjs';
import {
  closePage, fakeOpener, onBuild, opened, openPage, standIn, texts, until, waitToast, withApp,
} from './browser.mjs';
import { approvedKey, markup, quote, seedStartup } from './startup_fixture.mjs';

// The bytes of one value of the stand-in registry, or null.
async function regBytes(profile, key, name) {
  const text = await fs.readFile(path.join(profile.dataDir.host, 'registry.reg'), 'utf8');
  let inKey = false;
  for (const line of text.replace(/^\uFEFF/, '').split(/\r?\n/)) {
    if (line.startsWith('[')) inKey = line.toLowerCase() === `[${key}]`.toLowerCase();
    else if (inKey && line.startsWith(`${quote(name)}=hex:`)) {
      return line.slice(quote(name).length + 5).split(',').map((b) => parseInt(b, 16));
    }
  }
  return null;
}

// The rows as shown: name, tags, command, reveal usable, switch on, switch usable.
function rows(page) {
  return page.locator('#suList .su').evaluateAll((els) => els.map((r) => ({
    name: r.querySelector('.nm b').textContent,
    letter: r.querySelector('.ico').textContent,
    tags: [...r.querySelectorAll('.tag')].map((t) => t.textContent),
    command: r.querySelector('.cmd').textContent,
    off: r.classList.contains('off'),
    reveal: !r.querySelector('.iconbtn').disabled,
    on: r.querySelector('.switch').checked,
    locked: r.querySelector('.switch').disabled,
  })));
}

const summary = (page) => page.locator('#suSummary').textContent();

onBuild('native', (build, shared) => {
  let browser;
  before(() => { browser = shared.browser; });

  describe('as administrator', () => {
    const run = withApp(build, { seed: seedStartup, env: fakeOpener });
    let app, profile;
    before(() => { ({ app, profile } = run); });

    test('the letter badge: hue from the name, first ASCII letter or digit', async () => {
      const cases = [['Discord', 292, 'D'], ['Steam', 176, 'S'], ['OneDrive', 316, 'O'], ['', 0, '?'],
        ['★ 7zip', null, '7'], ['😀x', null, 'X'], ['\ud83dx', null, 'X']];
      const items = cases.map(([name], i) => ({ id: `hkcu|${i}`, name, command: `C:\\${i}.exe`, location: 'Registry · you',
        enabled: true, needsAdmin: false, missing: false, path: `C:\\${i}.exe` }));
      const page = await openPage(browser, app, { hash: '#startup', beforeLoad: (p) => standIn(p, '**/api/startup', { admin: true, items }) });
      await page.locator('#suList .su').first().waitFor();
      // Each badge's letter and fill, with the fill its hue should give, drawn the same way.
      const got = await page.locator('#suList .su').evaluateAll((rows, hues) => rows.map((r) => {
        const b = r.querySelector('.ico');
        const hue = hues[r.dataset.id.split('|')[1]];
        const want = document.createElement('span');
        if (hue !== null) want.style.background = `linear-gradient(135deg,hsl(${hue},90%,55%),hsl(${(hue + 60) % 360},90%,45%))`;
        return [r.dataset.id, b.textContent, b.style.background, hue === null || b.style.background === want.style.background];
      }), cases.map(([, hue]) => hue));
      const byId = Object.fromEntries(got.map(([id, ...rest]) => [id, rest]));
      cases.forEach(([name, , letter], i) => {
        const [shownLetter, , hueRight] = byId[`hkcu|${i}`];
        assert.equal(shownLetter, letter, name);
        assert.ok(hueRight, `${name}: ${byId[`hkcu|${i}`][1]}`);
      });
      // A character outside the basic plane counts by its first UTF-16 unit.
      assert.equal(byId['hkcu|5'][1], byId['hkcu|6'][1]);
      await closePage(page);
    });

    test('the summary counts in English; an empty list is "found" empty, whatever the search', async () => {
      const item = (name, enabled) => ({ id: `hkcu|${name}`, name, command: `C:\\${name}.exe`, location: 'Registry · you',
        enabled, needsAdmin: false, missing: false, path: '' });
      const cases = [
        [[], '0 of 0 apps launch', 'No startup apps found.'],
        [[item('a', true)], '1 of 1 app launches', 'No startup apps match "q".'],
        [[item('a', true), item('b', false)], '1 of 2 apps launches', 'No startup apps match "q".'],
        [[item('a', true), item('b', true)], '2 of 2 apps launch', 'No startup apps match "q".'],
      ];
      for (const [items, counted, none] of cases) {
        const page = await openPage(browser, app, { hash: '#startup', beforeLoad: (p) => standIn(p, '**/api/startup', { admin: true, items }) });
        await page.locator('#suList > *').first().waitFor();
        assert.equal(await summary(page), `${counted} when Windows starts. Fewer = faster boot.`);
        await page.fill('#suSearch', 'q');
        assert.deepEqual(await texts(page, '#suList .none'), [none]);
        await closePage(page);
      }
    });

    test('the list: enabled first then by name, tags, summary, search', async () => {
      const page = await openPage(browser, app, { hash: '#startup' });
      page.on('dialog', (d) => { page.errors.push(new Error(`dialog: ${d.message()}`)); d.dismiss(); });
      await page.locator('#suList .su').first().waitFor();
      const { admin, items } = (await app.api('/api/startup')).json;
      assert.equal(items.length, 7);
      const want = [...items].sort((a, b) => (b.enabled - a.enabled) || a.name.localeCompare(b.name, 'en-US'));
      const shown = await rows(page);
      assert.deepEqual(shown.map((r) => r.name), want.map((i) => i.name));
      const at = (name) => shown.find((r) => r.name === name);
      // Two enabled names and a disabled one, as the sort puts them.
      const order = shown.map((r) => r.name);
      assert.ok(order.indexOf('Alpha') < order.indexOf('beta') && order.indexOf('beta') < order.indexOf('Aardvark'));
      assert.deepEqual(at('Aardvark'), {
        name: 'Aardvark', letter: 'A', tags: ['Registry · you', 'Missing'], command: 'C:\\Nowhere\\aardvark.exe',
        off: true, reveal: false, on: false, locked: false,
      });
      assert.deepEqual(at('MachineTool').tags, admin ? ['Registry · all users'] : ['Registry · all users', 'Admin']);
      assert.equal(at('★').letter, '?');
      assert.equal(at(markup).letter, 'I');
      assert.deepEqual(at('Notes').tags, ['Startup folder · you']);
      assert.equal(await page.getAttribute('#suList .su .tag.miss', 'title'), "The program file wasn't found");
      assert.equal(await page.getAttribute('#suList .su .iconbtn', 'title'), 'Show in Explorer');
      assert.equal(await page.getAttribute('#suList .su .iconbtn', 'aria-label'), 'Show in Explorer');
      assert.equal(await page.locator('#suList img').count(), 0);
      const enabled = items.filter((i) => i.enabled).length;
      assert.equal(await summary(page), `${enabled} of 7 apps launch when Windows starts. Fewer = faster boot.`);
      assert.equal(await page.textContent('#suSummary b.cyan'), String(enabled));

      // Search: name or command, any case; the summary keeps counting everything.
      await page.fill('#suSearch', 'ALPHA');
      assert.deepEqual(await texts(page, '#suList .su .nm b'), ['Alpha']);
      await page.fill('#suSearch', 'nowhere');
      assert.deepEqual(await texts(page, '#suList .su .nm b'), ['Aardvark']);
      await page.fill('#suSearch', 'ZZZ');
      assert.deepEqual(await texts(page, '#suList .none'), ['No startup apps match "ZZZ".']);
      assert.equal(await summary(page), `${enabled} of 7 apps launch when Windows starts. Fewer = faster boot.`);
      // The search stays across visits and applies to the new list.
      await page.fill('#suSearch', 'beta');
      await page.click('nav a[data-nav="home"]');
      await page.click('nav a[data-nav="startup"]');
      await until(async () => (await page.locator('#suList .su').count()) === 1, 'the filtered list again');
      await page.fill('#suSearch', '');
      assert.equal(await page.locator('#suList .su').count(), 7);
      await page.click('#suRefresh');
      await waitToast(page, 'plain: Refreshed');
      await closePage(page);
    });

    test('switching off and on writes StartupApproved, in place and keeping the focus; a gone item turns back with its message', async () => {
      const page = await openPage(browser, app, { hash: '#startup' });
      await page.locator('#suList .su').first().waitFor();
      const row = (name) => page.locator('#suList .su', { has: page.locator('.nm b', { hasText: new RegExp(`^${name}$`) }) });
      const order = async () => (await rows(page)).map((r) => `${r.name}${r.off ? ' (off)' : ''}`);
      const before = await order();
      // By keyboard: Enter on one switch, Space on the other.
      await row('beta').locator('.switch').focus();
      await page.keyboard.press('Enter');
      await waitToast(page, "ok: beta won't start with Windows");
      assert.deepEqual(page.posts.at(-1), { path: '/api/startup/toggle', body: { id: 'hkcu|beta', enabled: false } });
      const off = await regBytes(profile, `HKEY_CURRENT_USER\\${approvedKey}`, 'beta');
      assert.equal(off.length, 12);
      assert.equal(off[0] % 2, 1, `disabled: ${off}`);
      // The row stays where it was, with the focus on its switch, until the list is loaded again.
      assert.deepEqual(await order(), before.map((r) => (r === 'beta' ? 'beta (off)' : r)));
      assert.equal(await row('beta').locator('.switch').evaluate((e) => e === document.activeElement), true);
      assert.match(await summary(page), /^\d+ of 7 apps launch when Windows starts\./);
      await page.click('#suRefresh');
      await waitToast(page, 'plain: Refreshed');
      const last = (await rows(page)).at(-1);
      assert.deepEqual([last.name, last.off], ['beta', true]);

      await row('Aardvark').locator('.switch').focus();
      await page.keyboard.press('Space');
      await waitToast(page, 'ok: Aardvark will start with Windows');
      const on = await regBytes(profile, `HKEY_CURRENT_USER\\${approvedKey}`, 'Aardvark');
      assert.equal(on.length, 12);
      assert.equal(on[0] % 2, 0, `enabled: ${on}`);

      // An item removed behind the page's back: refused, and the switch goes back.
      const file = path.join(profile.dataDir.host, 'registry.reg');
      const text = await fs.readFile(file, 'utf8');
      await fs.writeFile(file, text.split(/\r?\n/).filter((l) => !l.startsWith('"Alpha"=')).join('\r\n'));
      await row('Alpha').locator('.switch').click();
      await waitToast(page, 'err: That startup item is gone. Refresh the list.');
      assert.equal(await row('Alpha').locator('.switch').isChecked(), true);
      await closePage(page);
    });

    test("reveal opens the program's folder; of an item whose file has gone it says so", async () => {
      const page = await openPage(browser, app, { hash: '#startup' });
      await page.locator('#suList .su').first().waitFor();
      await page.locator('#suList .su', { hasText: 'Notes' }).locator('.iconbtn').click();
      await until(() => opened(profile).length === 1, 'the folder to be opened');
      assert.deepEqual(opened(profile),
        [path.join(profile.folders.appData.host, 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'Startup')]);
      assert.deepEqual(page.posts.at(-1), { path: '/api/startup/reveal', body: { id: 'fold|Notes.lnk' } });

      await fs.rm(path.join(profile.folders.programFiles.host, 'Tool', 'tool.exe'));
      await page.locator('#suList .su', { hasText: 'MachineTool' }).locator('.iconbtn').click();
      await waitToast(page, "err: Couldn't find that program's file.");
      assert.deepEqual(page.posts.at(-1), { path: '/api/startup/reveal', body: { id: 'hklm|MachineTool' } });
      await closePage(page);
    });
  });

  describe('as a standard user', { skip: isRoot ? false : 'runs the program as another account, which needs root' }, () => {
    const run = withApp(build, {
      seed: async (profile) => {
        await seedStartup(profile);
        chownProfile(profile, nobody);
      },
      user: nobody,
    });
    test('a machine-wide item is locked, and a forced switch is refused and turns back', async () => {
      const { app } = run;
      const page = await openPage(browser, app, { hash: '#startup' });
      await page.locator('#suList .su').first().waitFor();
      const tool = page.locator('#suList .su', { hasText: 'MachineTool' });
      assert.deepEqual(await tool.locator('.tag').allTextContents(), ['Registry · all users', 'Admin']);
      const sw = tool.locator('.switch');
      assert.equal(await sw.isDisabled(), true);
      assert.equal(await sw.getAttribute('title'), 'Restart as administrator to change this one');
      // As if the page still believed it could: the service refuses.
      await sw.evaluate((e) => { e.disabled = false; });
      await sw.click();
      await waitToast(page, 'err: This one needs admin. Restart Vantle as administrator in Settings.');
      assert.equal(await sw.isChecked(), true);
      await closePage(page);
    });
  });
});
