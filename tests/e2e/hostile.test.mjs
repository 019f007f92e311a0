// Requests that once ended or swamped the program, sent without a token: each is
// refused, and afterwards the program still answers a ping with its memory in bounds.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { builds, eachBuild, makeProfile, startBuild } from './harness.mjs';

const line = (s) => `${s}\r\n`;

// Far above what the program needs, far below what the old faults took.
const peakLimitKiB = 200 * 1024;

// Sends `head`, then `feed()` chunks (when given) until the server closes or `maxBytes`
// have gone out. Everything the server answered.
function sendHostile(port, head, { feed, maxBytes = 0, timeoutMs = 30_000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let sent = 0;
    let closed = false;
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no close within ${timeoutMs} ms after ${sent} bytes`));
    }, timeoutMs);
    const pump = () => {
      while (!closed && feed && sent < maxBytes) {
        const chunk = feed();
        sent += chunk.length;
        if (!socket.write(chunk)) return socket.once('drain', pump);
      }
    };
    socket.on('connect', () => {
      socket.write(head);
      sent += head.length;
      pump();
    });
    socket.on('data', (d) => chunks.push(d));
    const done = () => {
      if (closed) return;
      closed = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ text: Buffer.concat(chunks).toString('latin1') });
    };
    socket.on('end', done);
    socket.on('close', done);
    socket.on('error', () => done());
  });
}

// Sends `bytes` and waits for the server to close: all it answered, or null when it had
// not closed within `timeoutMs`.
function sendUntilClosed(port, bytes, timeoutMs = 20_000) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(bytes, () => {}));
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      resolve(null);
    }, timeoutMs);
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(Buffer.concat(chunks).toString('latin1'));
    });
  });
}

// A number from the status of the host build's process.
function statusField(app, name) {
  const status = readFileSync(`/proc/${app.child.pid}/status`, 'utf8');
  return Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
}
const peakKiB = (app) => statusField(app, 'VmHWM');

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

  const rows = [
    {
      name: 'a header value of 65,534 bytes, any Host',
      head: () => line('GET / HTTP/1.1') + line('Host: example.com') + line(`Cookie: ${'c'.repeat(65_534)}`) + '\r\n',
      status: 431,
    },
    {
      name: 'a query of 65,600 characters on /index.html, right Host',
      head: () => line(`GET /index.html?${'q'.repeat(65_600)} HTTP/1.1`) + line(`Host: ${app.host}`) + '\r\n',
      status: 414,
    },
    {
      name: 'a declared length of 100,000,000,000,000 bytes, any Host',
      head: () => line('POST / HTTP/1.1') + line('Host: example.com') + line('Content-Length: 100000000000000') + '\r\n',
      status: 403,
    },
    {
      name: 'the same declared length with the right Host',
      head: () => line('POST / HTTP/1.1') + line(`Host: ${app.host}`) + line('Content-Length: 100000000000000') + '\r\n',
      status: 200,
    },
    {
      name: 'a chunk-size line that never ends',
      head: () => line('POST / HTTP/1.1') + line(`Host: ${app.host}`) + line('Transfer-Encoding: chunked') + '\r\n',
      feed: () => Buffer.alloc(64 * 1024, '1'),
      status: 400,
    },
    {
      name: 'a trailer that never ends',
      head: () => line('POST / HTTP/1.1') + line(`Host: ${app.host}`) + line('Transfer-Encoding: chunked') +
        '\r\n' + line('0'),
      feed: () => Buffer.from(line('X-Trailer: 0123456789abcdef').repeat(2048)),
      status: 400,
    },
  ];

  for (const row of rows) {
    test(`${row.name}: refused, and the program goes on`, async () => {
      // The old faults took a gigabyte in a few seconds; this many bytes would show it.
      const res = await sendHostile(app.port, row.head(), { feed: row.feed, maxBytes: 256 * 1024 * 1024 });
      assert.match(res.text, new RegExp(`^HTTP/1.1 ${row.status} `), res.text.slice(0, 200));
      const ping = await app.api('/api/ping');
      assert.equal(ping.status, 200);
      if (!build.windows) assert.ok(peakKiB(app) < peakLimitKiB, `peak memory ${peakKiB(app)} KiB`);
    });
  }

  test('a Transfer-Encoding other than a final "chunked", and two Hosts, are refused and closed', async () => {
    const heads = [
      line('POST /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line('Transfer-Encoding: gzip') + '\r\n',
      line('POST /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line('Transfer-Encoding: chunked, gzip') + '\r\n',
      line('GET /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line(`Host: ${app.host}`) +
        line(`X-Token: ${app.token}`) + '\r\n',
    ];
    for (const head of heads) {
      // What follows must not be taken as a second request.
      const smuggled = line('GET /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line(`X-Token: ${app.token}`) + '\r\n';
      const res = await sendHostile(app.port, head + smuggled);
      assert.match(res.text, /^HTTP\/1.1 400 /, head);
      assert.equal(res.text.match(/HTTP\/1.1 /g).length, 1, res.text);
    }
  });

  test('bodies of a mebibyte that stall one byte short: past the budget refused with 503, the rest closed', async () => {
    const length = 1 << 20;
    const request = line('POST /api/settings HTTP/1.1') + line(`Host: ${app.host}`) + line(`X-Token: ${app.token}`) +
      line(`Content-Length: ${length}`) + '\r\n' + ' '.repeat(length - 1);
    // Far more than the budget; each is held until the program closes it. Fewer under
    // Wine, whose sockets are slow enough at this load to starve a body past its pause.
    const count = build.windows ? 100 : 250;
    const answers = await Promise.all(Array.from({ length: count }, () => sendUntilClosed(app.port, request)));
    assert.equal(answers.filter((a) => a === null).length, 0, 'connections still open');
    for (const a of answers) assert.ok(a === '' || a.startsWith('HTTP/1.1 503 '), a.slice(0, 200));
    // The 64 MiB budget holds 64 of them at most.
    assert.ok(answers.filter((a) => a !== '').length >= count - 64, 'too few refused');
    assert.equal((await app.api('/api/ping')).status, 200);
    if (!build.windows) assert.ok(peakKiB(app) < peakLimitKiB, `peak memory ${peakKiB(app)} KiB`);
  });

  test('a body nested a mebibyte deep is refused like any undecodable body', async () => {
    const bodies = Array.from({ length: 20 }, () => '['.repeat(1 << 20));
    const answers = await Promise.all(bodies.map((body) => app.api('/api/settings', { method: 'POST', body })));
    for (const res of answers) assert.equal(res.status, 400, res.text);
    if (!build.windows) assert.ok(peakKiB(app) < peakLimitKiB, `peak memory ${peakKiB(app)} KiB`);
  });
});

// Opens a connection and sends `bytes`; resolves once the first answer (if one is
// awaited) has arrived, leaving the connection open.
function openHeld(port, bytes, { awaitAnswer, timeoutMs = 30_000 }) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(bytes);
      if (!awaitAnswer) resolve(socket);
    });
    socket.on('error', () => {});
    if (awaitAnswer) {
      socket.once('data', () => resolve(socket));
      socket.once('close', () => reject(new Error('closed before answering')));
    }
    socket.setTimeout(timeoutMs, () => reject(new Error(`no answer within ${timeoutMs} ms`)));
  });
}

eachBuild((build) => {
  let profile;
  let app;
  const held = [];
  before(async () => {
    profile = await makeProfile(build);
    app = await startBuild(build, profile);
  });
  after(async () => {
    for (const socket of held) socket.destroy();
    await app?.stop();
    await profile?.cleanup();
  });

  test('many idle kept-alive connections and stalled bodies: new requests are still answered', async () => {
    // The host build under a small descriptor limit, so that holding these runs out of
    // descriptors: the longest idle connections then make room.
    const nofile = 256;
    if (!build.windows) {
      const r = spawnSync('prlimit', ['--pid', String(app.child.pid), `--nofile=${nofile}:${nofile}`]);
      assert.equal(r.status, 0, String(r.stderr));
    }
    const idle = line('GET /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line('X-Token: wrong') + '\r\n';
    const stalled = line('POST /api/settings HTTP/1.1') + line(`Host: ${app.host}`) + line(`X-Token: ${app.token}`) +
      line('Content-Length: 100') + '\r\n{"oldTemp';
    // One after another: each idle one was answered before the next opens.
    for (let i = 0; i < 2 * nofile; i++) held.push(await openHeld(app.port, idle, { awaitAnswer: true }));
    for (let i = 0; i < nofile / 2; i++) held.push(await openHeld(app.port, stalled, { awaitAnswer: false }));
    for (let i = 0; i < 20; i++) {
      const ping = await app.api('/api/ping');
      assert.equal(ping.status, 200);
    }
    if (!build.windows) {
      assert.ok(peakKiB(app) < peakLimitKiB, `peak memory ${peakKiB(app)} KiB`);
      // A connection costs no thread: these are the workers of the last few requests.
      const threads = statusField(app, 'Threads');
      assert.ok(threads < 32, `${threads} threads`);
    }
  });
});

// One kept-alive connection that pings with the token, as the app window does.
function windowConnection(app) {
  const socket = net.connect(app.port, '127.0.0.1');
  socket.on('error', () => {});
  let received = '';
  let wake = () => {};
  socket.on('data', (d) => { received += d; wake(); });
  socket.on('close', () => wake());
  return {
    socket,
    // The answer's status, or null when the connection closed or nothing came in 5 s.
    ping() {
      received = '';
      socket.write(line('GET /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line(`X-Token: ${app.token}`) + '\r\n');
      return new Promise((resolve) => {
        const timer = setTimeout(() => resolve(null), 5000);
        wake = () => {
          const m = /^HTTP\/1.1 (\d+) [^]*\r\n\r\n[^]*\n$/.exec(received);
          if (!m && !socket.destroyed && !socket.readableEnded) return;
          clearTimeout(timer);
          resolve(m ? Number(m[1]) : null);
        };
      });
    },
  };
}

describe('native build', { skip: !existsSync(builds[0].exe) && `${builds[0].exe} not found` }, () => {
  test('under a low descriptor limit, stalled bodies and idle connections keep no ping with the token out', async () => {
    const build = builds[0];
    const profile = await makeProfile(build);
    const app = await startBuild(build, profile, { launcher: ['prlimit', '--nofile=256:256', '--'] });
    const held = [];
    try {
      const window = windowConnection(app);
      held.push(window.socket);
      assert.equal(await window.ping(), 200);
      const stalled = line('POST /api/settings HTTP/1.1') + line(`Host: ${app.host}`) + line('Content-Length: 100') +
        '\r\n{"oldTemp';
      const idle = line('GET /api/ping HTTP/1.1') + line(`Host: ${app.host}`) + line('X-Token: wrong') + '\r\n';
      // Well past the limit, in turns; an idle one is answered before it counts as held.
      for (let i = 0; i < 300; i += 50) {
        const batch = Array.from({ length: 50 }, () => [
          openHeld(app.port, stalled, { awaitAnswer: false }),
          openHeld(app.port, idle, { awaitAnswer: true, timeoutMs: 5000 }).catch(() => null),
        ]).flat();
        held.push(...(await Promise.all(batch)).filter(Boolean));
      }
      for (let i = 0; i < 20; i++) {
        const ping = await app.fetch('/api/ping', { signal: AbortSignal.timeout(5000) });
        assert.equal(ping.status, 200);
      }
      assert.equal(await window.ping(), 200, 'the window\'s connection was closed');
    } finally {
      for (const socket of held) socket.destroy();
      await app.stop();
      await profile.cleanup();
    }
  });

  test('at start the soft descriptor limit is raised to the hard one', async () => {
    const build = builds[0];
    const profile = await makeProfile(build);
    const app = await startBuild(build, profile, { launcher: ['prlimit', '--nofile=256:4096', '--'] });
    try {
      const limits = readFileSync(`/proc/${app.child.pid}/limits`, 'utf8');
      assert.match(limits, /^Max open files\s+4096\s+4096\s/m);
    } finally {
      await app.stop();
      await profile.cleanup();
    }
  });
});
