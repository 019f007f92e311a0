// The Disk analyser's map against the real program: drawn for a fixture drive in the
// type colours, what the pointer and the keyboard's focus are on, zooming in and out by
// mouse and keys without a new analysis, a folder opened in the list by a double click or
// Shift+Enter, and the biggest files of a type with Show and Recycle. Where a rectangle
// lies is worked out with the page's own layout module, from the service's map.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, test } from 'node:test';

import { waitJob } from '../e2e/harness.mjs';
import { trashDir } from '../e2e/cleaner_fixture.mjs';
import { layoutTree, nextBox, readTree } from '../../ui/js/treemap.js';
import {
  closePage, count, fakeOpener, fmtB, onBuild, opened, openPage, screenshot, texts, until, waitText, waitToast, withApp,
} from './browser.mjs';

const markupFile = '<img src=x onerror=alert(1)>.jpg';
// [path below D:, size]; 62 files of 30 KB take most of the largest files' places, and
// the map names none of the 200 small notes.
const tree = [
  ['Games/big.pak', 600_000], ['Games/Mods/a.pak', 90_000], ['Videos/movie.mp4', 300_000], ['Videos/clip.mkv', 120_000],
  ['Videos/Trips/trip.mov', 50_000], ['Videos/small.webm', 1000], [`Photos/${markupFile}`, 40_000], ['<b>odd/x.txt', 2000],
  ['readme.txt', 1000], ...Array.from({ length: 62 }, (_, i) => [`many/f${i}.bin`, 30_000 + i]),
  ...Array.from({ length: 200 }, (_, i) => [`notes/n${i}.txt`, 10]),
];
const total = tree.reduce((a, [, s]) => a + s, 0);

onBuild('native', (build, shared) => {
  const run = withApp(build, {
    seed: async (profile) => {
      for (const [rel, size] of tree) {
        const host = path.join(profile.root, 'd', ...rel.split('/'));
        await fs.mkdir(path.dirname(host), { recursive: true });
        await fs.writeFile(host, Buffer.alloc(size, 0x62));
      }
    },
    env: (profile) => ({ VANTLE_DRIVES: `D=${path.join(profile.root, 'd')}`, ...fakeOpener(profile) }),
  });
  let app, browser, profile;
  before(() => { ({ app, profile } = run); browser = shared.browser; });

  const pathOf = (n) => (n.parent ? `${pathOf(n.parent).replace(/\\$/, '')}\\${n.name}` : n.name);
  const share = (bytes) => (bytes / total < 0.001 ? '<0.1%' : `${(bytes / total * 100).toFixed(1)}%`);
  const said = (n) => (n.kids ? `${pathOf(n)} · ${fmtB(n.bytes)} · ${share(n.bytes)} · ${count(n.files, 'file')}`
    : `${pathOf(n)} · ${fmtB(n.bytes)} · ${share(n.bytes)}`);
  const info = (page) => page.textContent('#mapInfo');
  const trail = (page) => texts(page, '#mapTrail a, #mapTrail .cur');
  const mapAsks = (page) => page.requests.filter((r) => r === 'GET /api/disk/map').length;

  // Analyses D: from its card; gives the map as the page lays it out: where the canvas is,
  // and the boxes of the folder shown (by default the drive), found by path.
  async function analysed(page) {
    await page.locator('#drives .drive[data-root="D:\\\\"]').click();
    await page.locator('#mapLegend .chip').first().waitFor();
    return waitJob(app, 'disk');
  }
  async function laidOut(page, zoomPath = 'D:\\') {
    const map = (await app.api('/api/disk/map')).json;
    const root = readTree(map.tree);
    const find = (n, p) => (pathOf(n) === p ? n : n.kids?.map((k) => find(k, p)).find(Boolean));
    const canvas = await page.locator('#mapCanvas').evaluate((c) => {
      document.getElementById('diskMap').scrollIntoView({ block: 'start' });
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: c.clientWidth, h: c.clientHeight };
    });
    const zoom = find(root, zoomPath);
    const boxes = layoutTree(zoom, canvas.w, canvas.h);
    const box = (p) => boxes.find((b) => !b.node.rest && pathOf(b.node) === p);
    const at = (b, dy) => [canvas.x + b.x + b.w / 2, canvas.y + b.y + (dy ?? b.h / 2)];
    return { map, root, zoom, canvas, boxes, box, at, level: boxes.filter((b) => b.node.parent === zoom) };
  }
  // The outline of the focus, in the canvas's own pixels.
  const focusRing = (page) => page.evaluate(() => {
    const ring = document.getElementById('mapFocus');
    if (ring.hidden) return null;
    const c = document.getElementById('mapCanvas').getBoundingClientRect(), r = ring.getBoundingClientRect();
    return [r.left - c.left, r.top - c.top];
  });
  const near = (got, b) => got && Math.abs(got[0] - b.x) < 1 && Math.abs(got[1] - b.y) < 1;
  // The arrow keys that take the focus from one box of a level to another, as the page moves it.
  const arrows = ['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp'];
  function keysTo(level, from, to) {
    const way = new Map([[from, []]]);
    for (const queue = [from]; queue.length;) {
      const b = queue.shift();
      if (b === to) return way.get(b);
      for (const key of arrows) {
        const next = nextBox(level, b, key);
        if (!way.has(next)) { way.set(next, [...way.get(b), key]); queue.push(next); }
      }
    }
    return assert.fail(`no keys lead to ${pathOf(to.node)}`);
  }

  test('the map of the drive: drawn in the type colours, the pointer\'s rectangle said, the legend of the types', async () => {
    const page = await openPage(browser, app, { hash: '#disk' });
    const { result } = await analysed(page);
    const m = await laidOut(page);
    assert.equal(mapAsks(page), 1);
    assert.equal(m.map.root, 'D:\\');
    assert.equal(await info(page), 'Click a folder to zoom in, double-click to open it. Keys: arrows, Enter zooms in, Shift+Enter opens, Backspace zooms out.');

    // The colour at the middle of a file's rectangle is its type's (Game data #ff2bd6, Videos #22e5ff).
    const pixel = (b) => page.locator('#mapCanvas').evaluate((c, [x, y]) => {
      const d = devicePixelRatio;
      return [...c.getContext('2d').getImageData(Math.round(x * d), Math.round(y * d), 1, 1).data];
    }, [b.x + b.w / 2, b.y + b.h / 2]);
    const [r1, g1, b1] = await pixel(m.box('D:\\Games\\big.pak'));
    assert.ok(r1 > 200 && g1 < 90 && b1 > 160, `Game data drawn ${[r1, g1, b1]}`);
    const [r2, g2, b2] = await pixel(m.box('D:\\Videos\\movie.mp4'));
    assert.ok(r2 < 90 && g2 > 170 && b2 > 190, `Videos drawn ${[r2, g2, b2]}`);

    // The pointer on a file, on its folder's band, on a folder's rest, off the map.
    const big = m.box('D:\\Games\\big.pak'), games = m.box('D:\\Games');
    await page.mouse.move(...m.at(big));
    await waitText(page, '#mapInfo', `D:\\Games\\big.pak · 586 KB · ${share(600_000)}`);
    assert.equal(await page.getAttribute('#mapInfo', 'title'), await info(page));
    assert.equal(await page.locator('#mapHover').isVisible(), true);
    await page.mouse.move(...m.at(games, 5));
    await waitText(page, '#mapInfo', `D:\\Games · ${fmtB(690_000)} · ${share(690_000)} · 2 files`);
    const rest = m.boxes.find((b) => b.node.rest && pathOf(b.node.parent) === 'D:\\notes');
    await page.mouse.move(...m.at(rest));
    await waitText(page, '#mapInfo', `D:\\notes: 200 other files · ${fmtB(2000)} · ${share(2000)}`);
    await screenshot(page, 'disk-map-hover');
    await page.mouse.move(2, 2);
    assert.equal(await page.locator('#mapHover').isVisible(), false);

    assert.deepEqual(await texts(page, '#mapLegend .chip'), result.types.map((t) => `${t.type}${fmtB(t.size)}`));
    // A name holding markup stays text.
    assert.equal(await page.locator('#diskMap img, #diskMap b b').count(), 0);
    assert.ok(m.box(`D:\\Photos\\${markupFile}`), 'the file with markup in its name is on the map');
    assert.ok(await page.evaluate(() => performance.getEntriesByName('vantle map').length) >= 1);
    await closePage(page);
  });

  test('zooming in and out by mouse and by keys asks for no new analysis and no new map', async () => {
    const page = await openPage(browser, app, { hash: '#disk' });
    await analysed(page);
    let m = await laidOut(page);

    // A click on a file zooms into its folder; a crumb zooms back out.
    await page.mouse.click(...m.at(m.box('D:\\Videos\\movie.mp4')));
    assert.deepEqual(await trail(page), ['D:\\', 'Videos']);
    const inVideos = await laidOut(page, 'D:\\Videos');
    await page.mouse.move(...inVideos.at(inVideos.box('D:\\Videos\\Trips\\trip.mov')));
    await waitText(page, '#mapInfo', `D:\\Videos\\Trips\\trip.mov · ${fmtB(50_000)} · ${share(50_000)}`);
    await page.click('#mapTrail a[data-z="0"]');
    assert.deepEqual(await trail(page), ['D:\\']);

    // Keys: the focus is on the folder come out of, the arrows move it, outlined.
    await page.focus('#mapCanvas');
    let on = m.box('D:\\Videos');
    await waitText(page, '#mapInfo', said(on.node));
    for (const key of ['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp', 'End', 'Home']) {
      await page.keyboard.press(key);
      on = key === 'Home' ? m.level[0] : key === 'End' ? m.level.at(-1) : nextBox(m.level, on, key);
      await waitText(page, '#mapInfo', said(on.node));
      assert.ok(near(await focusRing(page), on), `${key}: the outline on ${pathOf(on.node)}, at ${await focusRing(page)}`);
    }
    // Enter zooms into the folder with the focus, Backspace and Escape out, to it.
    for (const key of keysTo(m.level, on, m.box('D:\\Games'))) await page.keyboard.press(key);
    await waitText(page, '#mapInfo', said(m.box('D:\\Games').node));
    await page.keyboard.press('Enter');
    assert.deepEqual(await trail(page), ['D:\\', 'Games']);
    m = await laidOut(page, 'D:\\Games');
    await waitText(page, '#mapInfo', said(m.level[0].node));
    await page.keyboard.press('Enter');  // on a file: nothing
    assert.deepEqual(await trail(page), ['D:\\', 'Games']);
    const mods = m.level.find((b) => pathOf(b.node) === 'D:\\Games\\Mods');
    for (const key of keysTo(m.level, m.level[0], mods)) await page.keyboard.press(key);
    await waitText(page, '#mapInfo', said(mods.node));
    await page.keyboard.press('Enter');
    assert.deepEqual(await trail(page), ['D:\\', 'Games', 'Mods']);
    await page.keyboard.press('Backspace');
    assert.deepEqual(await trail(page), ['D:\\', 'Games']);
    await waitText(page, '#mapInfo', said(mods.node));
    await page.keyboard.press('Escape');
    assert.deepEqual(await trail(page), ['D:\\']);
    await waitText(page, '#mapInfo', said(m.zoom));
    // At the top, Backspace stays on the map rather than going up a folder in the list.
    await page.keyboard.press('Backspace');
    await screenshot(page, 'disk-map-focus');

    assert.deepEqual(page.posts.map((p) => p.path), ['/api/disk/scan']);
    assert.equal(mapAsks(page), 1);
    await closePage(page);
  });

  test('the map follows the window and the motion setting: laid out anew at a new size, zoomed still when motion is reduced', async () => {
    for (const motion of ['no-preference', 'reduce']) {
      const page = await openPage(browser, app, { hash: '#disk', motion });
      await analysed(page);
      const draws = () => page.evaluate(() => performance.getEntriesByName('vantle map').length);
      const before = await laidOut(page);
      const drawn = await draws();
      await page.setViewportSize({ width: 1100, height: 700 });
      await until(async () => (await draws()) > drawn, 'the map drawn again');
      const after = await laidOut(page);
      assert.ok(after.canvas.w < before.canvas.w && after.canvas.h < before.canvas.h, `${motion}: ${after.canvas.w}x${after.canvas.h}`);
      assert.deepEqual(await page.locator('#mapCanvas').evaluate((c) => [c.width, c.height]), [after.canvas.w, after.canvas.h]);
      // The pointer finds the rectangles where they now lie.
      const clip = after.box('D:\\Videos\\clip.mkv');
      await page.mouse.move(...after.at(clip));
      await waitText(page, '#mapInfo', said(clip.node));

      await page.evaluate(() => {
        window.animated = 0;
        const animate = Element.prototype.animate;
        Element.prototype.animate = function (...args) { window.animated += 1; return animate.apply(this, args); };
      });
      await page.mouse.click(...after.at(clip));
      assert.deepEqual(await trail(page), ['D:\\', 'Videos']);
      await page.click('#mapTrail a[data-z="0"]');
      assert.deepEqual(await trail(page), ['D:\\']);
      assert.equal(await page.evaluate(() => window.animated), motion === 'reduce' ? 0 : 2, `${motion}: zoom animations`);
      await closePage(page);
    }
  });

  test('a double click or Shift+Enter opens the folder in the list: a new analysis, the trail through its folders', async () => {
    const page = await openPage(browser, app, { hash: '#disk' });
    await analysed(page);
    const m = await laidOut(page);
    const listTrail = () => texts(page, '#diskBody .crumbs .crumb > a, #diskBody .crumbs > .cur');

    await page.mouse.dblclick(...m.at(m.box('D:\\Videos\\Trips\\trip.mov')));
    await until(() => page.posts.length === 2, 'the analysis of the folder');
    assert.deepEqual(page.posts[1], { path: '/api/disk/scan', body: { path: 'D:\\Videos\\Trips' } });
    await waitJob(app, 'disk');
    await until(() => mapAsks(page) === 2, 'the map of the new analysis');
    await waitText(page, '#mapTrail', 'D:\\Videos\\Trips');
    assert.deepEqual(await listTrail(), ['D:\\', 'Videos', 'Trips']);

    await page.click('#diskBody .crumbs a >> nth=0');
    await until(() => mapAsks(page) === 3, 'the map of the drive again');
    await waitText(page, '#mapTrail', 'D:\\');
    await page.focus('#mapCanvas');
    await page.keyboard.press('Shift+Enter');
    await until(() => page.posts.length === 4, 'the analysis of the folder');
    assert.deepEqual(page.posts.map((p) => p.body.path), ['D:\\', 'D:\\Videos\\Trips', 'D:\\', 'D:\\many']);
    await waitJob(app, 'disk');
    await waitText(page, '#mapTrail', 'D:\\many');
    assert.deepEqual(await listTrail(), ['D:\\', 'many']);
    await closePage(page);
  });

  test('a type of the legend lists its biggest files, shown and recycled as the largest files are', async () => {
    const page = await openPage(browser, app, { hash: '#disk' });
    const { result } = await analysed(page);
    const { map } = await laidOut(page);
    assert.ok(!result.biggest.some((f) => f.name === 'small.webm'), 'not among the largest files of all');
    const chip = page.locator('#mapLegend .chip', { hasText: 'Videos' });
    await chip.click();
    assert.equal(await chip.getAttribute('aria-pressed'), 'true');
    assert.equal(await page.textContent('#mapTypes h3'), 'Videos: largest files');
    const videos = map.byType[map.types.indexOf('Videos')];
    assert.deepEqual(await texts(page, '#mapTypes .fn'), videos.map((f) => f.name));
    assert.deepEqual(videos.map((f) => f.name), ['movie.mp4', 'clip.mkv', 'trip.mov', 'small.webm']);
    await screenshot(page, 'disk-map-types');

    const row = page.locator('#mapTypes tbody tr', { has: page.locator('.fn', { hasText: /^small\.webm$/ }) });
    await row.locator('button', { hasText: 'Show' }).click();
    await until(() => opened(profile).length === 1, 'the folder to be opened');
    assert.deepEqual(opened(profile), [path.join(profile.root, 'd', 'Videos')]);
    await row.locator('button', { hasText: 'Recycle' }).click();
    assert.equal(await page.textContent('#mText'),
      'D:\\Videos\\small.webm\n\nYou can restore it from the Recycle Bin if you change your mind.');
    await page.click('#mYes');
    await waitToast(page, 'ok: Moved to Recycle Bin');
    assert.deepEqual(page.posts.at(-1), { path: '/api/disk/recycle', body: { path: 'D:\\Videos\\small.webm' } });
    await assert.rejects(fs.access(path.join(profile.root, 'd', 'Videos', 'small.webm')));
    assert.ok((await fs.readdir(path.join(trashDir(profile), 'files'))).includes('small.webm'), 'in the trash');
    assert.equal(await row.locator('button', { hasText: 'Recycle' }).isDisabled(), true);

    // By keyboard: the type's button closes its list, another's opens its own.
    await chip.focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#mapTypes > *').count(), 0);
    assert.equal(await chip.getAttribute('aria-pressed'), 'false');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    const next = result.types[result.types.findIndex((t) => t.type === 'Videos') + 1].type;
    assert.equal(await page.textContent('#mapTypes h3'), `${next}: largest files`);
    assert.equal(mapAsks(page), 1);
    await closePage(page);
  });
});
