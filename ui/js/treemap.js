// The map's geometry, without the page: the tree read from GET /api/disk/map, the
// squarified layout of nested rectangles, and the moves of the arrow keys between them.

// A folder is [name, bytes, files, type, ...children], a file [name, bytes, type]; what a
// folder holds beyond its children becomes one more child, its rest (the files and
// folders too small to name), of the type of most of the folder's own files. Children
// largest first; a folder's `main` is the type that takes most of it, as far as its
// children's mains tell.
//   node: { name, bytes, files, type, main, parent, kids (null for a file or a rest), rest }
export function readTree(tree) {
  const byType = new Float64Array(16);
  const read = (a, parent) => {
    if (a.length === 3) return { name: a[0], bytes: a[1], files: 1, type: a[2], main: a[2], parent, kids: null, rest: false };
    const n = { name: a[0], bytes: a[1], files: a[2], type: a[3], main: -1, parent, kids: new Array(a.length - 4), rest: false };
    let bytes = 0, files = 0;
    for (let i = 4; i < a.length; i++) {
      const k = read(a[i], n);
      n.kids[i - 4] = k;
      bytes += k.bytes;
      files += k.files;
    }
    if (n.bytes > bytes) {
      n.kids.push({ name: "", bytes: n.bytes - bytes, files: n.files - files, type: n.type, main: n.type, parent: n, kids: null, rest: true });
    }
    n.kids.sort((x, y) => y.bytes - x.bytes);
    byType.fill(0);
    for (const k of n.kids) if (k.main >= 0) byType[k.main] += k.bytes;
    let most = 0;
    for (let type = 0; type < byType.length; type++) if (byType[type] > most) { most = byType[type]; n.main = type; }
    return n;
  };
  return read(tree, null);
}

// Tiles x, y, w, h with `count` rectangles whose sizes `sizeAt(i)` gives (largest first,
// none negative), each in proportion to its size, in rows along the shorter side that take
// sizes while that keeps their worst aspect ratio down: place(i, x, y, w, h) for each.
// Sizes left whose rectangles would be under `least` pixels in area are not placed.
function tile(count, sizeAt, x, y, w, h, place, least = 0) {
  let left = 0;
  for (let i = 0; i < count; i++) left += sizeAt(i);
  if (!(left > 0) || w <= 0 || h <= 0) return;
  let i = 0;
  while (i < count && left > 0) {
    const scale = (w * h) / left;  // what remains is exactly what the sizes left fill
    if (sizeAt(i) * scale < least) return;
    const side = Math.min(w, h);
    let sum = 0, min = Infinity, max = 0, worst = Infinity, j = i;
    for (; j < count; j++) {
      const a = sizeAt(j) * scale;
      if (a <= 0) break;
      const s = sum + a, mn = Math.min(min, a), mx = Math.max(max, a);
      const ratio = Math.max((side * side * mx) / (s * s), (s * s) / (side * side * mn));
      if (j > i && ratio > worst) break;
      sum = s; min = mn; max = mx; worst = ratio;
    }
    if (j === i) return;  // only empty sizes are left
    const thick = sum / side;
    let along = 0;
    for (let k = i; k < j; k++) {
      const len = (sizeAt(k) * scale) / thick;
      if (w >= h) place(k, x, y + along, thick, len); else place(k, x + along, y, len, thick);
      along += len;
      left -= sizeAt(k);
    }
    if (w >= h) { x += thick; w -= thick; } else { y += thick; h -= thick; }
    i = j;
  }
}

// The rectangles of `sizes` (largest first, none negative) filling x, y, w, h, each in
// proportion to its size; a size of 0 gets an empty rectangle.
export function squarify(sizes, x, y, w, h) {
  const out = sizes.map(() => ({ x, y, w: 0, h: 0 }));
  tile(sizes.length, (i) => sizes[i], x, y, w, h, (i, rx, ry, rw, rh) => { out[i] = { x: rx, y: ry, w: rw, h: rh }; });
  return out;
}

export const LEAST = 3;  // a rectangle narrower or lower than this is left to its folder
export const HEAD = 18;  // the band that names a folder, when it is large enough for one
export const PAD = 2;    // a folder's frame around its children

// Whether a folder's box is large enough to carry its name above its children.
const headed = (w, h) => w >= 48 && h >= 2 * HEAD;

// The boxes of what lies below `root` in a map of w by h: { node, x, y, w, h, depth, head },
// a folder before the boxes inside it. The root fills the map; every other folder is framed.
export function layoutTree(root, w, h) {
  const boxes = [];
  const place = (node, x, y, bw, bh, depth) => {
    const kids = node.kids;
    if (!kids || !kids.length || bw < LEAST || bh < LEAST) return;
    tile(kids.length, (i) => kids[i].bytes, x, y, bw, bh, (i, rx, ry, rw, rh) => {
      if (rw < LEAST || rh < LEAST) return;
      const kid = kids[i];
      const box = { node: kid, x: rx, y: ry, w: rw, h: rh, depth, head: false };
      boxes.push(box);
      if (!kid.kids) return;
      box.head = headed(rw, rh);
      const top = box.head ? HEAD : PAD;
      place(kid, rx + PAD, ry + top, rw - 2 * PAD, rh - top - PAD, depth + 1);
    }, LEAST * LEAST);
  };
  place(root, 0, 0, w, h, 0);
  return boxes;
}

// The deepest box at the point, or null.
export function boxAt(boxes, px, py) {
  for (let i = boxes.length - 1; i >= 0; i--) {
    const b = boxes[i];
    if (px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h) return b;
  }
  return null;
}

const DIRECTIONS = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowDown: [0, 1], ArrowUp: [0, -1] };

// The box an arrow key moves to from `from` among `boxes` (one level): of those beyond
// its edge that way, the nearest, a step aside (between centres) counting twice; `from`
// itself when there is none.
export function nextBox(boxes, from, key) {
  const dir = DIRECTIONS[key];
  if (!dir) return from;
  let best = from, bestScore = Infinity;
  for (const b of boxes) {
    if (b === from) continue;
    const ahead = dir[0] > 0 ? b.x - (from.x + from.w) : dir[0] < 0 ? from.x - (b.x + b.w)
      : dir[1] > 0 ? b.y - (from.y + from.h) : from.y - (b.y + b.h);
    if (ahead < -1) continue;
    const aside = dir[0] ? b.y + b.h / 2 - (from.y + from.h / 2) : b.x + b.w / 2 - (from.x + from.w / 2);
    const score = Math.max(ahead, 0) + 2 * Math.abs(aside);
    if (score < bestScore) { best = b; bestScore = score; }
  }
  return best;
}
