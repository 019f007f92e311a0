// The program as the benchmarks drive it: started with -dev on a free port, talked to
// through the API with the token, its peak memory read from /proc.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

export const pollMs = 5;

// env: the whole environment of the program (VANTLE_DEV_TOKEN is added).
export async function startProgram(bin, token, env) {
  const child = spawn(bin, ['-dev', '-port', '0'], {
    env: { ...env, VANTLE_DEV_TOKEN: token },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const base = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve(`http://127.0.0.1:${m[1]}`);
    });
    child.on('exit', (code) => reject(new Error(`vantle exited (${code}) before its URL line`)));
  });
  const api = async (p, body) => {
    const res = await fetch(base + p, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'X-Token': token },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (res.status !== 200) throw new Error(`${p}: ${res.status} ${JSON.stringify(json)}`);
    return json;
  };
  return {
    base,
    api,
    // POST the request that starts a job, then poll the job until it is no longer
    // running: its last status.
    async job(route, body, name) {
      await api(route, body);
      for (;;) {
        const snap = await api(`/api/job/${name}`);
        if (!snap.running) return snap;
        await new Promise((r) => setTimeout(r, pollMs));
      }
    },
    peakRssKiB() {
      const status = fs.readFileSync(`/proc/${child.pid}/status`, 'utf8');
      return Number(/VmHWM:\s+(\d+)/.exec(status)[1]);
    },
    stop() {
      child.kill('SIGKILL');
    },
  };
}
