// The two access checks, the interface's files, the router's own answers, ping and the
// status of jobs that never ran: one running instance per build serves them all.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, repoRoot, startBuild } from './harness.mjs';

const plainForbidden = (res) => {
  assert.equal(res.status, 403);
  assert.equal(res.text, 'forbidden\n');
  assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8');
  assert.equal(res.headers['x-content-type-options'], 'nosniff');
};

const jsonForbidden = (res) => {
  assert.equal(res.status, 403);
  assert.equal(res.text, '{"error":"forbidden"}\n');
  assert.equal(res.headers['content-type'], 'application/json');
  assert.equal(res.headers['cache-control'], undefined);
};

const notFoundPage = (res) => {
  assert.equal(res.status, 404);
  assert.equal(res.text, '404 page not found\n');
  assert.match(res.headers['content-type'], /^text\/plain/);
};

const neverRun = '{"bytes":0,"elapsedMs":9223372036854,"error":"","files":0,"phase":"","result":null,"running":false}\n';

eachBuild((build) => {
  let profile;
  let app;
  before(async () => {
    profile = await makeProfile(build);
    app = await startBuild(build, profile);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('a Host other than the listen address is refused before anything else', async () => {
    const otherPort = app.port === 65535 ? app.port - 1 : app.port + 1;
    const hosts = [`localhost:${app.port}`, '127.0.0.1', `127.0.0.1:${otherPort}`,
      `127.0.0.1:0${app.port}`, `[::1]:${app.port}`, null];
    const paths = ['/', '/js/main.js', '/nope', '/api/ping', '/api/nope', '/api/job/scan'];
    for (const host of hosts) {
      for (const p of paths) {
        const res = await app.raw(p, { host, headers: { 'X-Token': app.token } });
        try {
          plainForbidden(res);
        } catch (e) {
          e.message = `Host ${JSON.stringify(host)} ${p}: ${e.message}`;
          throw e;
        }
      }
    }
  });

  test('an API request without the exact token gets the JSON 403, even on no route', async () => {
    const t = app.token;
    const flip = t.slice(0, -1) + (t.at(-1) === 'a' ? 'b' : 'a');
    const tokens = [null, '', flip, t.toUpperCase() === t ? t.toLowerCase() : t.toUpperCase(),
      t + 'x', t.slice(0, -1)];
    const requests = [['GET', '/api/ping'], ['GET', '/api/nope'], ['GET', '/api/job/scan'],
      ['GET', '/api/job/Scan'], ['POST', '/api/settings'], ['POST', '/api/stats/reset'],
      ['POST', '/api/admin/restart'], ['GET', '/api/settings']];
    for (const token of tokens) {
      for (const [method, p] of requests) {
        const headers = token === null ? {} : { 'X-Token': token };
        const body = method === 'POST' ? '{"oldTempOnly":true}' : undefined;
        const res = await app.raw(p, { method, headers, body });
        try {
          jsonForbidden(res);
        } catch (e) {
          e.message = `token ${JSON.stringify(token)} ${method} ${p}: ${e.message}`;
          throw e;
        }
      }
    }
  });

  test('the token header name matches in any case', async () => {
    for (const name of ['x-token', 'X-TOKEN', 'X-Token']) {
      const res = await app.raw('/api/ping', { headers: { [name]: app.token } });
      assert.equal(res.status, 200, name);
    }
  });

  test('every file of ui/ is served as it is, without a token, never cached, under the page\'s policy', async () => {
    const types = { html: /^text\/html/, js: /^text\/javascript/, css: /^text\/css/, svg: /^image\/svg\+xml/ };
    const version = (await app.api('/api/info')).json.version;
    const ui = path.join(repoRoot, 'ui');
    const files = (await readdir(ui, { recursive: true, withFileTypes: true })).filter((e) => e.isFile())
      .map((e) => path.relative(ui, path.join(e.parentPath ?? e.path, e.name)).split(path.sep).join('/'));
    assert.ok(files.includes('js/main.js') && files.includes('index.html'), files.join(' '));
    const targets = [...files.map((f) => [`/${f}`, f]), ['/', 'index.html'], ['/?t=whatever', 'index.html'],
      ['/js/core.js?t=x', 'js/core.js']].filter(([p]) => p !== '/index.html');
    for (const [p, file] of targets) {
      let want = await readFile(path.join(ui, file));
      // The page shows the program's version, put in when the program is built.
      if (file.endsWith('.html')) want = Buffer.from(want.toString('utf8').replaceAll('@VANTLE_VERSION@', version));
      const res = await app.raw(p);
      assert.equal(res.status, 200, p);
      assert.match(res.headers['content-type'], types[file.split('.').pop()], p);
      assert.equal(res.headers['cache-control'], 'no-store', p);
      assert.match(res.headers['content-security-policy'], /^default-src 'self'; base-uri 'none';.*frame-ancestors 'none'/, p);
      assert.equal(res.headers['referrer-policy'], 'no-referrer', p);
      assert.ok(res.body.equals(want), `${p} is not ui/${file}`);
    }
  });

  test('every answer, of the page, the API or the checks, forbids guessing its type', async () => {
    const token = { 'X-Token': app.token };
    const answers = [
      ['/', {}, 200], ['/js/main.js', {}, 200], ['/index.html', {}, 301], ['/nope', {}, 404],
      ['/api/ping', { headers: token }, 200], ['/api/job/x', { headers: token }, 404], ['/api/ping', {}, 403],
      ['/api/ping', { method: 'POST', headers: token }, 405], ['/', { host: 'localhost' }, 403],
      ['/api/settings', { method: 'POST', headers: token, body: '{' }, 400],
    ];
    for (const [p, options, status] of answers) {
      const res = await app.raw(p, options);
      assert.equal(res.status, status, `${p} ${JSON.stringify(options)}`);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', `${p} ${JSON.stringify(options)}`);
    }
  });

  test('HEAD of a file gives its headers and no body', async () => {
    const res = await app.raw('/app.css', { method: 'HEAD' });
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^text\/css/);
    assert.equal(res.headers['cache-control'], 'no-store');
    assert.equal(res.body.length, 0);
  });

  test('/index.html redirects to the root and a missing file is 404, both never cached', async () => {
    const redirect = await app.raw('/index.html');
    assert.ok(redirect.status >= 300 && redirect.status < 400, `status ${redirect.status}`);
    assert.equal(redirect.headers.location, './');
    assert.equal(redirect.headers['cache-control'], 'no-store');

    for (const p of ['/nope', '/ui/index.html', '/API/ping']) {
      const res = await app.raw(p);
      notFoundPage(res);
      assert.equal(res.headers['cache-control'], 'no-store', p);
    }
  });

  test('the API router: 404 for no route, 405 with Allow for another method', async () => {
    for (const p of ['/api/nope', '/api/', '/api/job/scan/', '/api/job/scan/x', '/api/ping/']) {
      notFoundPage(await app.raw(p, { headers: { 'X-Token': app.token } }));
    }
    const wrongMethod = [
      ['POST', '/api/ping', 'GET'],
      ['PUT', '/api/job/scan', 'GET'],
      ['GET', '/api/settings', 'POST'],
      ['DELETE', '/api/stats/reset', 'POST'],
    ];
    for (const [method, p, allowed] of wrongMethod) {
      const res = await app.raw(p, { method, headers: { 'X-Token': app.token } });
      assert.equal(res.status, 405, `${method} ${p}`);
      assert.equal(res.text.trim(), 'Method Not Allowed', `${method} ${p}`);
      const allow = (res.headers.allow ?? '').split(',').map((s) => s.trim());
      assert.ok(allow.includes(allowed), `${method} ${p}: Allow ${res.headers.allow}`);
      assert.ok(!allow.includes(method), `${method} ${p}: Allow ${res.headers.allow}`);
    }
  });

  test('ping answers the acknowledgement, also to HEAD', async () => {
    const res = await app.raw('/api/ping', { headers: { 'X-Token': app.token } });
    assert.equal(res.status, 200);
    assert.equal(res.text, '{"ok":true}\n');
    assert.equal(res.headers['content-type'], 'application/json');
    assert.equal(res.headers['cache-control'], 'no-store');

    const head = await app.raw('/api/ping', { method: 'HEAD', headers: { 'X-Token': app.token } });
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-type'], 'application/json');
    assert.equal(head.body.length, 0);
  });

  test('a job that never ran answers its empty status', async () => {
    for (const name of ['scan', 'clean', 'disk']) {
      const res = await app.raw(`/api/job/${name}`, { headers: { 'X-Token': app.token } });
      assert.equal(res.status, 200, name);
      assert.equal(res.text, neverRun, name);
      assert.equal(res.headers['content-type'], 'application/json');
      assert.equal(res.headers['cache-control'], 'no-store');
    }
    const head = await app.raw('/api/job/disk', { method: 'HEAD', headers: { 'X-Token': app.token } });
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
  });

  test('a job name outside the table is 404 "no such job"', async () => {
    for (const name of ['Scan', 'SCAN', 'Clean', 'x', 'disks']) {
      const res = await app.api(`/api/job/${name}`);
      assert.equal(res.status, 404, name);
      assert.equal(res.text, '{"error":"no such job"}\n', name);
      assert.equal(res.headers.get('content-type'), 'application/json');
      assert.equal(res.headers.get('cache-control'), null);
    }
  });

  test('the fetch helpers send the token by default and none on request', async () => {
    assert.equal((await app.fetch('/api/ping')).status, 200);
    assert.equal((await app.fetch('/api/ping', { token: null })).status, 403);
  });
});
