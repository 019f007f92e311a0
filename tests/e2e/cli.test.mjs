// The command line: usage and exit statuses, a listener that cannot be opened, the -dev
// URL line and the development token, and the admin restart of an elevated process.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  devToken, eachBuild, isRoot, makeProfile, occupyPort, runBuild, startBuild,
} from './harness.mjs';

const helpTexts = ['-dev', 'serve the UI only, for development', '-port', 'port to listen on (0 = random)',
  '-list', '-scan ids', '-clean ids', '-analyse path', '-json', '-version', '/?', 'Exit statuses: 0',
  'vantle -list shows them', 'Examples:'];

// Help goes to standard output; a bad command line is one line on standard error.
function assertAnswer(run, status, what) {
  if (status === 0) {
    for (const text of helpTexts) assert.ok(run.stdout.includes(text), `${what}: help lacks ${text}: ${run.stdout}`);
    assert.equal(run.stderr, '', `${what}: stderr`);
    return;
  }
  assert.match(run.stderr, /^[^\n]+ \(vantle -h for help\)\n$/, `${what}: stderr`);
  assert.equal(run.stdout, '', `${what}: stdout`);
}

eachBuild((build) => {
  let profile;
  before(async () => {
    profile = await makeProfile(build);
  });
  after(async () => {
    await profile?.cleanup();
  });

  test('help, and the exit statuses of the flags', async () => {
    const cases = [
      [['-h'], 0],
      [['-help'], 0],
      [['--help'], 0],
      [['/?'], 0],
      [['-list', 'extra'], 2],
      [['-nope'], 2],
      [['-port', 'abc'], 2],
      [['-port=abc'], 2],
      [['-port'], 2],
      [['-dev', '-port=70000'], 2],
      [['-port', '-1'], 2],
      [['-dev=maybe'], 2],
      [['-dev', '-port', '0', '-nope'], 2],
      [['-scan'], 2],
      [['-json'], 2],
      [['-list', '-clean', 'all'], 2],
      [['-dev', '-scan', 'all'], 2],
      [['-analyse'], 2],
    ];
    for (const [args, status] of cases) {
      const run = await runBuild(build, profile, args);
      const what = args.join(' ');
      assert.equal(run.timedOut, false, `${what} did not end`);
      assert.equal(run.code, status, `${what}: exit status; stderr ${run.stderr}`);
      assertAnswer(run, status, what);
    }
  });

  test('-version prints the version on standard output', async () => {
    const run = await runBuild(build, profile, ['-version']);
    assert.equal(run.code, 0, run.stderr);
    assert.match(run.stdout, /^vantle \d+\.\d+\.\d+\n$/);
    assert.equal(run.stderr, '');
  });

  test('a listener that cannot be opened ends with status 1 and says why', async () => {
    const held = await occupyPort();
    try {
      for (const args of [['-dev', '-port', String(held.port)]]) {
        const what = args.join(' ');
        const run = await runBuild(build, profile, args, { timeoutMs: 60_000 });
        assert.equal(run.timedOut, false, `${what}: still running after 60 s (message box waiting?)`);
        assert.equal(run.code, 1, `${what}: exit status; stderr ${run.stderr}`);
        assert.equal(run.stdout, '', what);
        if (!build.windows) {
          assert.ok(run.stderr.includes('Vantle could not start its local service: '), `${what}: ${run.stderr}`);
        }
      }
    } finally {
      await held.close();
    }
  });

  test('-dev prints the URL line with the development token and serves', async () => {
    const app = await startBuild(build, profile);
    try {
      assert.equal(app.line, `Vantle dev server: http://127.0.0.1:${app.port}/?t=${devToken}\n`);
      assert.ok(app.port > 0);
      assert.equal((await app.raw('/?t=' + app.token)).status, 200);
      assert.equal((await app.api('/api/ping')).status, 200);
      assert.equal((await app.api('/api/nope')).status, 404);
      assert.equal((await app.api('/api/ping', { token: 'x' })).status, 403);
      assert.equal(app.stdout, app.line, 'nothing but the URL line on stdout');
      assert.equal(app.stderr, '', 'nothing on stderr');
    } finally {
      await app.stop();
    }
  });

  test('-port picks the port; "--" ends the flags', async () => {
    const free = await occupyPort();
    await free.close();
    const app = await startBuild(build, profile, {
      args: ['-dev', `-port=${free.port}`, '--', 'stray', '-nope'],
      env: { VANTLE_DEV_TOKEN: 'Other-Token_1' },
    });
    try {
      assert.equal(app.line, `Vantle dev server: http://127.0.0.1:${free.port}/?t=Other-Token_1\n`);
      assert.equal((await app.api('/api/ping')).status, 200);
      assert.equal((await app.api('/api/ping', { token: 'vantle-dev' })).status, 403);
    } finally {
      await app.stop();
    }
  });

  test('admin restart of an elevated process is refused and the program carries on', async (t) => {
    if (!build.windows && !isRoot) {
      t.skip('not root: the host build is not elevated (see readonly.test.mjs)');
      return;
    }
    const app = await startBuild(build, profile);
    try {
      const res = await app.api('/api/admin/restart', { method: 'POST', body: 'ignored' });
      assert.equal(res.status, 400, res.text);
      assert.equal(res.text, '{"error":"Vantle is already running as administrator."}\n');
      assert.equal(res.headers.get('content-type'), 'application/json');
      // A successful restart ends the program 400 ms after its answer; a refused one never does.
      assert.equal(await app.endsWithin(1000), false, 'the program ended after a refused restart');
      assert.equal((await app.api('/api/ping')).status, 200);
      assert.equal(app.child.exitCode, null, 'the process is still running');
    } finally {
      await app.stop();
    }
  });
});
