// The map's geometry (ui/js/treemap.js), in Node: the squarified rectangles against the
// sizes, the nested layout against its folders, the tree read from the service's form,
// and the arrow keys' moves.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { boxAt, HEAD, LEAST, layoutTree, nextBox, PAD, readTree, squarify } from '../../../ui/js/treemap.js';

const area = (r) => r.w * r.h;
const inside = (r, o, eps = 1e-6) =>
  r.x >= o.x - eps && r.y >= o.y - eps && r.x + r.w <= o.x + o.w + eps && r.y + r.h <= o.y + o.h + eps;
const overlap = (a, b) =>
  Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x) > 1e-6 && Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y) > 1e-6;

test('squarify: each rectangle in proportion to its size, inside the whole, none on another', () => {
  const cases = [
    { sizes: [6, 6, 4, 3, 2, 2, 1], w: 600, h: 400 },
    { sizes: [1000, 1, 1, 1], w: 300, h: 900 },
    { sizes: [5], w: 120, h: 40 },
    { sizes: Array.from({ length: 300 }, (_, i) => 300 - i), w: 1000, h: 560 },
    { sizes: [3, 2, 0, 0], w: 50, h: 50 },
  ];
  for (const { sizes, w, h } of cases) {
    const rects = squarify(sizes, 10, 20, w, h);
    const total = sizes.reduce((a, b) => a + b, 0);
    assert.equal(rects.length, sizes.length);
    rects.forEach((r, i) => {
      assert.ok(Math.abs(area(r) - (sizes[i] / total) * w * h) < 1e-6 * w * h, `${sizes.length} sizes: #${i} has ${area(r)}`);
      assert.ok(inside(r, { x: 10, y: 20, w, h }), `#${i} ${JSON.stringify(r)} outside`);
      for (let j = 0; j < i; j++) assert.ok(!overlap(r, rects[j]), `#${i} on #${j}`);
    });
  }
});

test('squarify: equal sizes in a square make squares; nothing to share gives empty rectangles', () => {
  for (const r of squarify([1, 1, 1, 1], 0, 0, 100, 100)) assert.deepEqual([r.w, r.h], [50, 50]);
  for (const [sizes, w, h] of [[[0, 0], 100, 100], [[4, 2], 0, 50], [[], 10, 10]]) {
    for (const r of squarify(sizes, 0, 0, w, h)) assert.equal(area(r), 0);
  }
});

// [name, bytes, files, type, ...children] and [name, bytes, type], as GET /api/disk/map gives.
const tree = ['D:\\', 1000, 9, 9,
  ['Games', 600, 2, 6, ['big.pak', 500, 6]],
  ['Videos', 300, 4, -1, ['Trips', 200, 2, 0, ['trip.mov', 150, 0]], ['movie.mp4', 90, 0]],
  ['Empty', 0, 0, -1],
  ['One', 60, 1, 0, ['Inner', 60, 1, 0, ['a.mp4', 60, 0]]],
  ['x.txt', 30, 5]];

test('readTree: a folder\'s rest is what its children leave, of its own files\' type; children largest first', () => {
  const root = readTree(tree);
  const names = (n) => n.kids.map((k) => (k.rest ? `rest ${k.bytes} ${k.files} ${k.type}` : `${k.name} ${k.bytes}`));
  assert.deepEqual(names(root), ['Games 600', 'Videos 300', 'One 60', 'x.txt 30', 'rest 10 1 9', 'Empty 0']);
  const [games, videos] = root.kids;
  assert.deepEqual(names(games), ['big.pak 500', 'rest 100 1 6']);
  assert.deepEqual(names(videos), ['Trips 200', 'movie.mp4 90', 'rest 10 1 -1']);
  assert.deepEqual(names(videos.kids[0]), ['trip.mov 150', 'rest 50 1 0']);
  assert.equal(videos.kids[0].parent, videos);
  assert.deepEqual([root.main, games.main, videos.main], [6, 6, 0], 'the type of most bytes below');
});

test('layoutTree: every box inside its folder\'s frame, none on a sibling, areas as the bytes', () => {
  const root = readTree(tree);
  const W = 800, H = 500;
  const boxes = layoutTree(root, W, H);
  const boxOf = new Map(boxes.map((b) => [b.node, b]));
  const inner = (b) => (b ? { x: b.x + PAD, y: b.y + (b.head ? HEAD : PAD), w: b.w - 2 * PAD, h: b.h - (b.head ? HEAD : PAD) - PAD }
    : { x: 0, y: 0, w: W, h: H });
  for (const b of boxes) {
    const parent = boxOf.get(b.node.parent) ?? null;
    if (b.node.parent !== root) assert.ok(parent, `${b.node.name}: its folder is laid out first`);
    const frame = inner(parent);
    assert.ok(inside(b, frame), `${b.node.name || 'rest'} outside its folder`);
    const share = b.node.bytes / b.node.parent.bytes;
    assert.ok(Math.abs(area(b) - share * area(frame)) < 1e-6 * area(frame), `${b.node.name}: area ${area(b)}`);
    for (const o of boxes) if (o !== b && o.node.parent === b.node.parent) assert.ok(!overlap(b, o), `${b.node.name} on ${o.node.name}`);
    assert.ok(b.w >= LEAST && b.h >= LEAST);
  }
  assert.ok(!boxes.some((b) => b.node.name === 'Empty'), 'an empty folder takes no room');
  // A folder of one folder: the inner one fills its frame.
  const one = boxOf.get(root.kids.find((k) => k.name === 'One'));
  const innerOne = boxOf.get(one.node.kids[0]);
  assert.deepEqual([innerOne.x, innerOne.y, innerOne.w, innerOne.h].map((v) => +v.toFixed(6)),
    Object.values(inner(one)).map((v) => +v.toFixed(6)));
  assert.equal(boxAt(boxes, innerOne.x + innerOne.w / 2, innerOne.y + innerOne.h / 2)?.node.name, 'a.mp4', 'the deepest box at a point');
  assert.equal(boxAt(boxes, innerOne.x + 1, innerOne.y + innerOne.h - 1)?.node.name, 'Inner', 'its frame');
});

test('layoutTree: what would be under 3 px a side is left to its folder', () => {
  const many = ['R', 10_010, 1001, -1, ['big', 10_000, 9], ...Array.from({ length: 1000 }, (_, i) => [`f${i}`, 0.01, 9])];
  const boxes = layoutTree(readTree(many), 200, 100);
  assert.deepEqual(boxes.map((b) => b.node.name), ['big']);
});

test('nextBox: the arrow keys move to the nearest box that way, and stay at the edge', () => {
  // a b
  // c d   (d is wide and low)
  const at = (name, x, y, w, h) => ({ node: { name }, x, y, w, h });
  const a = at('a', 0, 0, 50, 50), b = at('b', 50, 0, 50, 50), c = at('c', 0, 50, 30, 50), d = at('d', 30, 50, 70, 50);
  const boxes = [a, b, c, d];
  const cases = [[a, 'ArrowRight', b], [a, 'ArrowDown', c], [b, 'ArrowDown', d], [b, 'ArrowLeft', a], [d, 'ArrowLeft', c],
    [c, 'ArrowUp', a], [d, 'ArrowUp', b], [a, 'ArrowLeft', a], [d, 'ArrowDown', d], [a, 'Tab', a]];
  for (const [from, key, want] of cases) assert.equal(nextBox(boxes, from, key).node.name, want.node.name, `${from.node.name} ${key}`);
});
