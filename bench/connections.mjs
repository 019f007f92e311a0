#!/usr/bin/env node
// Holds 2,000 idle kept-alive connections and 2,000 stalled request bodies against the
// host program and measures what the app window would feel: the ping's latency at the
// median and the 99th percentile before and while they are held (with the ratio), and
// the program's threads, descriptors and memory at each point.
//
//   node bench/connections.mjs [path-to-vantle]
//
// Environment: VANTLE_BIN (default build/native/vantle; a path argument wins),
// VANTLE_DEV_TOKEN (default "vantle-dev"), BENCH_HELD (default 2000 of each kind),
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
const pings = Number(process.env.BENCH_PINGS || 500);

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vantle-bench-'));
let program;
process.on('exit', () => {
  program?.stop();
  fs.rmSync(home, { recursive: true, force: true });
});
program = await startProgram(bin, token, { PATH: process.env.PATH, HOME: home, LOCALAPPDATA: home, TEMP: home });
const { port, pid } = program;
const host = `127.0.0.1:${port}`;

function processFigures() {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
  return {
    threads: field('Threads'),
    descriptors: fs.readdirSync(`/proc/${pid}/fd`).length,
    rssMiB: (field('VmRSS') / 1024).toFixed(1),
    peakMiB: (field('VmHWM') / 1024).toFixed(1),
  };
}

// Pings one after another over one kept-alive connection, as the app window does.
async function pingLatencies() {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const ms = [];
  for (let i = 0; i < pings; i++) {
    const start = process.hrtime.bigint();
    await new Promise((resolve, reject) => {
      const req = http.get({ host: '127.0.0.1', port, path: '/api/ping', agent, headers: { 'X-Token': token } }, (res) => {
        res.resume();
        res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`ping ${res.statusCode}`))));
      });
      req.on('error', reject);
      req.setTimeout(10_000, () => req.destroy(new Error('ping timed out')));
    });
    ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  agent.destroy();
  ms.sort((a, b) => a - b);
  return { median: ms[Math.floor(ms.length / 2)], p99: ms[Math.floor(ms.length * 0.99)] };
}

function open(bytes, awaitAnswer) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write(bytes);
      if (!awaitAnswer) resolve(socket);
    });
    socket.on('error', reject);
    if (awaitAnswer) socket.once('data', () => resolve(socket));
  });
}

async function holdAll() {
  const idle = `GET /api/ping HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${token}\r\n\r\n`;
  const stalled = `POST /api/settings HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${token}\r\nContent-Length: 100\r\n\r\n{"old`;
  const sockets = [];
  // In groups, so that the program accepts them at its own pace.
  for (let i = 0; i < heldEach; i += 100) {
    const n = Math.min(100, heldEach - i);
    sockets.push(...await Promise.all(Array.from({ length: n }, () => open(idle, true))));
    sockets.push(...await Promise.all(Array.from({ length: n }, () => open(stalled, false))));
  }
  return sockets;
}

const row = (label, lat, fig) =>
  console.log(`${label.padEnd(34)} ping median ${lat.median.toFixed(3)} ms, p99 ${lat.p99.toFixed(3)} ms; ` +
    `threads ${fig.threads}, descriptors ${fig.descriptors}, RSS ${fig.rssMiB} MiB, peak ${fig.peakMiB} MiB`);

await pingLatencies();  // warm-up
const before = await pingLatencies();
row('before', before, processFigures());
const sockets = await holdAll();
await new Promise((resolve) => setTimeout(resolve, 500));
const during = await pingLatencies();
row(`holding ${heldEach} idle + ${heldEach} stalled`, during, processFigures());
// Worker threads left over from the burst of requests end after 10 s without work.
await new Promise((resolve) => setTimeout(resolve, 11_000));
row('the same, 11 s later', await pingLatencies(), processFigures());
const open_ = sockets.filter((s) => !s.destroyed).length;
console.log(`connections still open: ${open_} of ${sockets.length}`);
console.log(`ratio during/before: median ${(during.median / before.median).toFixed(2)}, p99 ${(during.p99 / before.p99).toFixed(2)}`);
for (const s of sockets) s.destroy();
process.exit(0);
