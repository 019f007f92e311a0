// Export of the analysis shown in the Disk analyser view: the downloaded CSV (sections
// with their header lines, sizes in bytes, UTF-8 with a byte-order mark, quoting of
// names with commas, quotes and line breaks) and JSON, with no request to the service.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { before, test } from 'node:test';

import { closePage, onBuild, openPage, standIn, waitText, withApp } from './browser.mjs';

const analysis = {
  root: 'D:\\Data\\Q1, "final"',
  total: 9050,
  files: 4,
  children: [
    { name: 'Odd, "quoted"\nname', path: 'D:\\Data\\Q1, "final"\\Odd, "quoted"\nname', size: 8000, files: 2, isDir: true },
    { name: 'Files in this folder', path: 'D:\\Data\\Q1, "final"', size: 1050, files: 2, isDir: false },
  ],
  biggest: [
    { path: 'D:\\Data\\Q1, "final"\\Odd, "quoted"\nname\\a,b "c"\r\nd.mp4', name: 'a,b "c"\r\nd.mp4',
      dir: 'D:\\Data\\Q1, "final"\\Odd, "quoted"\nname', size: 8000, mod: Date.UTC(2026, 2, 4, 5, 6, 7, 8), type: 'Videos',
      protected: false },
    { path: 'D:\\Data\\Q1, "final"\\=SUM(1).csv', name: '=SUM(1).csv', dir: 'D:\\Data\\Q1, "final"', size: 1000,
      mod: 0, type: 'Documents', protected: true },
    { path: 'D:\\Data\\Q1, "final"\\ü €.txt', name: 'ü €.txt', dir: 'D:\\Data\\Q1, "final"', size: 50,
      mod: 1, type: 'Code & apps', protected: false },
  ],
  types: [{ type: 'Videos', size: 8000, files: 2 }, { type: 'Code & apps', size: 1050, files: 2 }],
  denied: 1,
  elapsedMs: 1234,
};

const csv = [
  'Analysis',
  'Folder,Total (bytes),Files,Locked folders skipped,Elapsed (ms)',
  '"D:\\Data\\Q1, ""final""",9050,4,1,1234',
  '',
  'Folders',
  'Name,Path,Size (bytes),Files,Folder',
  '"Odd, ""quoted""\nname","D:\\Data\\Q1, ""final""\\Odd, ""quoted""\nname",8000,2,yes',
  'Files in this folder,"D:\\Data\\Q1, ""final""",1050,2,no',
  '',
  'File types',
  'Type,Size (bytes),Files',
  'Videos,8000,2',
  'Code & apps,1050,2',
  '',
  'Biggest files',
  'Name,Folder,Path,Type,Size (bytes),Modified (UTC),System file',
  '"a,b ""c""\r\nd.mp4","D:\\Data\\Q1, ""final""\\Odd, ""quoted""\nname",'
    + '"D:\\Data\\Q1, ""final""\\Odd, ""quoted""\nname\\a,b ""c""\r\nd.mp4",Videos,8000,2026-03-04T05:06:07.008Z,no',
  // A name that would start a formula is kept as text.
  '\'=SUM(1).csv,"D:\\Data\\Q1, ""final""","D:\\Data\\Q1, ""final""\\=SUM(1).csv",Documents,1000,1970-01-01T00:00:00.000Z,yes',
  'ü €.txt,"D:\\Data\\Q1, ""final""","D:\\Data\\Q1, ""final""\\ü €.txt",Code & apps,50,1970-01-01T00:00:00.001Z,no',
].join('\r\n') + '\r\n';

function today() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

onBuild('native', (build, shared) => {
  const run = withApp(build);
  let browser;
  before(() => { browser = shared.browser; });

  test('Export saves the analysis shown as CSV or JSON through a download, asking nothing of the service', async () => {
    // The analysis a drive's card gives, stood in for the service's.
    let result = analysis;
    const analyse = async (stats) => {
      await page.click('#drives .drive >> nth=0');
      await waitText(page, '#diskBody .crumbs .st', stats);
    };
    const page = await openPage(browser, run.app, {
      hash: '#disk',
      beforeLoad: async (p) => {
        await standIn(p, '**/api/disk/scan', { ok: true });
        await p.route('**/api/job/disk', (route) => route.fulfill({ json: { running: false, phase: 'done', error: '', result } }));
      },
    });
    await analyse('4 files · 1.2s · 1 locked folder skipped');
    const asked = page.requests.length;

    const saved = {};
    for (const [kind, label] of [['csv', 'CSV for spreadsheets'], ['json', 'JSON']]) {
      await page.click('#diskBody .crumbs #expBtn');
      assert.equal(await page.getAttribute('#expBtn', 'aria-expanded'), 'true');
      const item = page.locator(`#expMenu [data-export="${kind}"]`);
      assert.equal(await item.textContent(), label);
      const [download] = await Promise.all([page.waitForEvent('download'), item.click()]);
      assert.equal(download.suggestedFilename(), `vantle-D_Data_Q1, _final-${today()}.${kind}`);
      saved[kind] = await fs.readFile(await download.path());
      assert.equal(await page.isHidden('#expMenu'), true, 'the menu closes');
    }
    assert.deepEqual([...saved.csv.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'UTF-8 byte-order mark');
    assert.equal(saved.csv.subarray(3).toString('utf8'), csv);
    assert.deepEqual(JSON.parse(saved.json.toString('utf8')), analysis);
    assert.deepEqual(page.requests.slice(asked).filter((r) => r !== 'GET /api/ping'), [], 'requests for the export');

    // Escape closes the menu; a new result replaces what is exported.
    await page.click('#expBtn');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#expMenu'), true);
    result = { root: 'C:\\', total: 0, files: 0, children: null, biggest: null, types: null, denied: 0, elapsedMs: 0 };
    await analyse('0 files · 0.0s');
    await page.click('#expBtn');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-export="csv"]')]);
    assert.equal(download.suggestedFilename(), `vantle-C-${today()}.csv`);
    assert.equal((await fs.readFile(await download.path())).toString('utf8'), '\ufeff' + [
      'Analysis', 'Folder,Total (bytes),Files,Locked folders skipped,Elapsed (ms)', 'C:\\,0,0,0,0', '',
      'Folders', 'Name,Path,Size (bytes),Files,Folder', '',
      'File types', 'Type,Size (bytes),Files', '',
      'Biggest files', 'Name,Folder,Path,Type,Size (bytes),Modified (UTC),System file',
    ].join('\r\n') + '\r\n');
    await closePage(page);
  });

  test('the export menu by keyboard, as a menu: opened on an item, the arrows go round, Escape and a choice give the focus back', async () => {
    const page = await openPage(browser, run.app, {
      hash: '#disk',
      beforeLoad: async (p) => {
        await standIn(p, '**/api/disk/scan', { ok: true });
        await standIn(p, '**/api/job/disk', { running: false, phase: 'done', error: '', result: analysis });
      },
    });
    await page.click('#drives .drive >> nth=0');
    await page.locator('#expBtn').waitFor();
    // The focus: an item of the menu, its button, or a control beyond ("next").
    const at = () => page.evaluate(() => {
      const el = document.activeElement;
      return el.dataset.export || el.id || (el === document.body ? 'nowhere' : 'next');
    });
    const open = () => page.evaluate(() => !document.getElementById('expMenu').hidden);
    await page.focus('#expBtn');
    // [key, where the focus is then, whether the menu is open]
    const steps = [['Enter', 'csv', true], ['ArrowDown', 'json', true], ['ArrowDown', 'csv', true], ['ArrowUp', 'json', true],
      ['Home', 'csv', true], ['End', 'json', true], ['Escape', 'expBtn', false], ['ArrowUp', 'json', true],
      ['Escape', 'expBtn', false], ['ArrowDown', 'csv', true], ['Tab', 'next', false], ['Shift+Tab', 'expBtn', false],
      ['Space', 'csv', true]];
    for (const [key, where, shown] of steps) {
      await page.keyboard.press(key);
      assert.deepEqual([await at(), await open()], [where, shown], key);
    }
    assert.equal(await page.getAttribute('#expBtn', 'aria-expanded'), 'true');
    await page.keyboard.press('ArrowDown');
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    assert.equal(download.suggestedFilename().endsWith('.json'), true);
    assert.deepEqual([await at(), await open()], ['expBtn', false]);
    // A click elsewhere closes it too.
    await page.click('#expBtn');
    await page.click('#diskBody h3');
    assert.equal(await open(), false);
    await closePage(page);
  });
});
