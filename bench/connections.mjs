#!/usr/bin/env node
// Holds many connections against the host program and measures what the app window
// would feel: the ping's latency at the median and the 99th percentile before and while
// they are held (with the ratio), the pings that failed, and the program's threads,
// descriptors, memory and peak memory at each point. Two cases, each on a fresh program:
//   1. 2,000 idle kept-alive connections and 2,000 stalled small request bodies;
//   2. 2,000 idle connections and 1,000 request bodies of a mebibyte stalled one byte
//      short, with the program under a descriptor limit of 1,024 (prlimit).
//
//   node bench/connections.mjs [path-to-vantle]
//
// Environment: VANTLE_BIN (default build/native/vantle; a path argument wins),
// VANTLE_DEV_TOKEN (default "vantle-dev"), BENCH_HELD (default 2000 of each kind in the
// first case, idle ones in the second), BENCH_LARGE (default 1000 mebibyte bodies),
// BENCH_PINGS (default 500 per measurement).
// The program is started with -dev on a free port of 127.0.0.1; nothing else is contacted.
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { devToken as token, programPath, startProgram } from './program.mjs';

const bin = programPath(process.argv[2]);
const heldEach = Number(process.env.BENCH_HELD || 2000);
const large = Number(process.env.BENCH_LARGE || 1000);
const pings = Number(process.env.BENCH_PINGS || 500);
const mebibyte = 1 << 20;

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantle-bench-'));
let program;
process.on('exit', () => {
  program?.stop();
  fs.rmSync(home, { recursive: true, force: true });
});

function processFigures(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
  return {
    threads: field('Threads'),
    descriptors: fs.readdirSync(`/proc/${pid}/fd`).length,
    rssMiB: (field('VmRSS') / 1024).toFixed(1),
    peakMiB: (field('VmHWM') / 1024).toFixed(1),
  };
}

// Pings one after another over one kept-alive connection, as the app window does; a
// ping not answered within 2 s fails, and three failures end the measurement.
async function pingLatencies(port) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const ms = [];
  let failed = 0;
  for (let i = 0; i < pings && failed < 3; i++) {
    const start = process.hrtime.bigint();
    try {
      await new Promise((resolve, reject) => {
        const req = http.get({ host: '127.0.0.1', port, path: '/api/ping', agent, headers: { 'X-Token': token } }, (res) => {
          res.resume();
          res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`ping ${res.statusCode}`))));
        });
        req.on('error', reject);
        req.setTimeout(2000, () => req.destroy(new Error('ping timed out')));
      });
      ms.push(Number(process.hrtime.bigint() - start) / 1e6);
    } catch {
      failed++;
    }
  }
  agent.destroy();
  ms.sort((a, b) => a - b);
  return { median: ms[Math.floor(ms.length / 2)], p99: ms[Math.floor(ms.length * 0.99)], answered: ms.length, failed };
}

// Sends the chunks; resolves once connected (and, when awaited, answered), or with null
// when that has not happened within 5 s.
function open(port, chunks, awaitAnswer) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      for (const chunk of chunks) socket.write(chunk);
      if (!awaitAnswer) resolve(socket);
    });
    const timer = setTimeout(() => resolve(null), 5000);
    socket.on('error', () => resolve(null));
    socket.on('close', () => resolve(null));
    socket.on('data', () => clearTimeout(timer));
    if (awaitAnswer) socket.once('data', () => resolve(socket));
  });
}

// The held connections stand for another program's, which cannot know the token: the
// idle ones were refused (403) and kept alive.
async function holdAll(port, idleCount, stalledCount, stalled) {
  const host = `127.0.0.1:${port}`;
  const idle = `GET /api/ping HTTP/1.1\r\nHost: ${host}\r\n\r\n`;
  const sockets = [];
  // In groups, so that the program accepts them at its own pace.
  for (let i = 0; i < Math.max(idleCount, stalledCount); i += 100) {
    const group = (total, bytes, awaitAnswer) =>
      Array.from({ length: Math.max(0, Math.min(100, total - i)) }, () => open(port, bytes, awaitAnswer));
    sockets.push(...await Promise.all(group(idleCount, [idle], true)));
    sockets.push(...await Promise.all(group(stalledCount, stalled, false)));
  }
  return sockets;
}

const fmt = (x) => (x === undefined ? '-' : x.toFixed(3));
const row = (label, lat, fig) =>
  console.log(`  ${label.padEnd(22)} ping median ${fmt(lat.median)} ms, p99 ${fmt(lat.p99)} ms` +
    `${lat.failed ? ` (${lat.failed} failed, ${lat.answered} answered)` : ''}; ` +
    `threads ${fig.threads}, descriptors ${fig.descriptors}, RSS ${fig.rssMiB} MiB, peak ${fig.peakMiB} MiB`);

async function measure({ title, idleCount, stalledCount, stalled, launcher }) {
  console.log(title);
  program = await startProgram(bin, token, { PATH: process.env.PATH, HOME: home, LOCALAPPDATA: home, TEMP: home }, launcher);
  const { port, pid } = program;
  await pingLatencies(port);  // warm-up
  const before = await pingLatencies(port);
  row('before', before, processFigures(pid));
  const sockets = await holdAll(port, idleCount, stalledCount, stalled(`127.0.0.1:${port}`));
  await new Promise((resolve) => setTimeout(resolve, 500));
  const during = await pingLatencies(port);
  row('while held', during, processFigures(pid));
  // Worker threads left over from the burst of requests end after 10 s without work.
  await new Promise((resolve) => setTimeout(resolve, 11_000));
  const later = processFigures(pid);
  row('the same, 11 s later', await pingLatencies(port), later);
  const held = sockets.filter((s) => s && !s.destroyed && !s.readableEnded).length;
  console.log(`  connections still open: ${held} of ${idleCount + stalledCount}; peak RSS ${later.peakMiB} MiB`);
  const ratio = (a, b) => (a === undefined || b === undefined ? 'n/a (no ping answered)' : (a / b).toFixed(2));
  console.log(`  ratio while held/before: median ${ratio(during.median, before.median)}, p99 ${ratio(during.p99, before.p99)}`);
  for (const s of sockets) s?.destroy();
  program.stop();
  program = undefined;
}

await measure({
  title: `${heldEach} idle + ${heldEach} stalled bodies of 100 bytes`,
  idleCount: heldEach,
  stalledCount: heldEach,
  stalled: (host) => [`POST /api/settings HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 100\r\n\r\n{"old`],
  launcher: [],
});
// One buffer for every body: the bench itself holds no gigabyte.
const filler = Buffer.alloc(mebibyte - 1, ' ');
await measure({
  title: `${heldEach} idle + ${large} stalled bodies of 1 MiB, one byte short, under 1,024 descriptors`,
  idleCount: heldEach,
  stalledCount: large,
  stalled: (host) => [`POST /api/settings HTTP/1.1\r\nHost: ${host}\r\nContent-Length: ${mebibyte}\r\n\r\n`, filler],
  launcher: ['prlimit', '--nofile=1024:1024', '--'],
});
process.exit(0);
