// -duplicates from the command line on a small tree: copies grouped, look-alikes of the
// same size, a hard link, empty files and a link to a folder of copies left out, -min,
// the JSON and the text, and the exit statuses.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chownProfile, eachBuild, isRoot, makeProfile, nobody, runBuild } from './harness.mjs';

const MiB = 1 << 20;

async function put(file, content) {
  await fs.mkdir(path.dirname(file), { recursive: true });
  await fs.writeFile(file, content);
}

eachBuild((build) => {
  let profile, data, big, small;
  const cli = (args, options = {}) => runBuild(build, profile, args, { ...options, env: { TZ: 'UTC', ...options.env } });
  const win = (...parts) => [data.win, ...parts].join('\\');
  const modOf = async (...parts) => Math.floor((await fs.stat(path.join(data.host, ...parts))).mtimeMs);

  before(async () => {
    profile = await makeProfile(build);
    data = { host: path.join(profile.folders.user.host, 'Data'), win: profile.folders.user.win + '\\Data' };
    big = randomBytes(2 * MiB);
    small = randomBytes(300);
    await put(path.join(data.host, 'a', 'photo.jpg'), big);
    await put(path.join(data.host, 'b', 'photo copy.jpg'), big);
    await fs.link(path.join(data.host, 'a', 'photo.jpg'), path.join(data.host, 'b', 'photo again.jpg'));
    const middle = Buffer.from(big);
    middle[MiB] ^= 1;
    await put(path.join(data.host, 'c', 'same ends.jpg'), middle);
    const last = Buffer.from(big);
    last[last.length - 1] ^= 1;
    await put(path.join(data.host, 'c', 'last byte.jpg'), last);
    await put(path.join(data.host, 'small.txt'), small);
    await put(path.join(data.host, 'c', 'small.txt'), small);
    await put(path.join(data.host, 'empty1'), '');
    await put(path.join(data.host, 'c', 'empty2'), '');
    await put(path.join(profile.root, 'outside', 'photo.jpg'), big);
    await fs.symlink(path.join(profile.root, 'outside'), path.join(data.host, 'link'));
  });
  after(async () => {
    await profile?.cleanup();
  });

  test('-json: the groups, largest waste first, hard links as one file, links not followed', async () => {
    const photos = {
      size: 2 * MiB,
      files: [
        { path: win('a', 'photo.jpg'), mod: await modOf('a', 'photo.jpg') },
        { path: win('b', 'photo copy.jpg'), mod: await modOf('b', 'photo copy.jpg') },
      ],
    };
    const smalls = {
      size: 300,
      files: [
        { path: win('c', 'small.txt'), mod: await modOf('c', 'small.txt') },
        { path: win('small.txt'), mod: await modOf('small.txt') },
      ],
    };
    for (const [min, groups, files] of [
      [[], [photos], 5],
      [['-min', '300'], [photos, smalls], 7],
      [['-min=301'], [photos], 5],
      [['-min', String(2 * MiB + 1)], null, 0],
    ]) {
      const run = await cli(['-duplicates', data.win, ...min, '-json']);
      const what = min.join(' ') || 'default -min';
      assert.equal(run.code, 0, `${what}: ${run.stderr}`);
      assert.equal(run.stderr, '', what);
      assert.ok(run.stdout.endsWith('}\n'), run.stdout);
      const wasted = (groups ?? []).reduce((sum, g) => sum + g.size * (g.files.length - 1), 0);
      assert.deepEqual(JSON.parse(run.stdout), { groups, wasted, files, unreadable: 0 }, what);
      assert.deepEqual(Object.keys(JSON.parse(run.stdout)), ['groups', 'wasted', 'files', 'unreadable']);
    }
  });

  test('the text: a line for the whole, then each group with its copies and their dates', async () => {
    const run = await cli(['-duplicates', data.win + '\\', '-min', '1']);
    assert.equal(run.code, 0, run.stderr);
    const date = async (...parts) => new Date(await modOf(...parts)).toISOString().slice(0, 16).replace('T', ' ');
    assert.equal(run.stdout, [
      `${data.win}: 2.00 MB wasted in 2 groups of identical files; 7 files compared.`,
      '',
      '2.00 MB each, 2 copies, 2.00 MB wasted',
      `  ${await date('a', 'photo.jpg')}  ${win('a', 'photo.jpg')}`,
      `  ${await date('b', 'photo copy.jpg')}  ${win('b', 'photo copy.jpg')}`,
      '',
      '300 B each, 2 copies, 300 B wasted',
      `  ${await date('c', 'small.txt')}  ${win('c', 'small.txt')}`,
      `  ${await date('small.txt')}  ${win('small.txt')}`,
      '',
    ].join('\n'));
    const none = await cli(['-duplicates', win('a')]);
    assert.equal(none.code, 0, none.stderr);
    assert.equal(none.stdout, `${win('a')}: no duplicates, 1 file compared.\n`);
  });

  test('a path that is not a full one or a bad -min gives 2; a folder that cannot be opened, 1', async () => {
    for (const [args, code, message] of [
      [['-duplicates', 'Data'], 2, '-duplicates needs a full path, such as C:\\ or C:\\Users.\n'],
      [['-duplicates', win('missing')], 1, `${win('missing')}: no such folder\n`],
      [['-duplicates', '\\\\server\\share'], 2, 'Vantle only looks at local drives and folders.\n'],
      [['-duplicates', data.win, '-min', '0'], 2,
        'invalid value "0" for flag -min: value out of range (vantle -h for help)\n'],
      [['-min', '5'], 2, '-min goes with -duplicates (vantle -h for help)\n'],
    ]) {
      const run = await cli(args);
      const what = args.join(' ');
      assert.equal(run.code, code, `${what}: ${run.stderr}`);
      assert.equal(run.stderr, message, what);
      assert.equal(run.stdout, '', what);
    }
  });

  test('a file that cannot be read is counted, the rest compared, and the status is 1', async (t) => {
    if (build.windows) {
      t.skip('the prefix belongs to this account, which reads every file');
      return;
    }
    const locked = path.join(data.host, 'c', 'locked.jpg');
    await put(locked, big);
    await fs.chmod(locked, 0);
    const user = isRoot ? nobody : undefined;
    if (user) chownProfile(profile, user);
    const run = await cli(['-duplicates', data.win, '-json'], { user });
    assert.equal(run.code, 1, run.stderr);
    const printed = JSON.parse(run.stdout);
    assert.equal(printed.unreadable, 1);
    assert.equal(printed.groups.length, 1);
    assert.deepEqual(printed.groups[0].files.map((f) => f.path), [win('a', 'photo.jpg'), win('b', 'photo copy.jpg')]);
  });
});
