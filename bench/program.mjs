// The program as the benchmarks drive it: started with -dev on a free port, talked to
// through the API with the token, its peak memory read from /proc; and the Debian tools
// the benchmarks compare it with.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export const pollMs = 5;
export const repoRoot = path.resolve(import.meta.dirname, '..');
export const devToken = process.env.VANTLE_DEV_TOKEN || 'vantle-dev';

// The program to measure: `arg`, else $VANTLE_BIN, else the host build; ends the run when
// it is missing.
export function programPath(arg) {
  const bin = arg || process.env.VANTLE_BIN || path.join(repoRoot, 'build', 'native', 'vantle');
  if (!fs.existsSync(bin)) {
    console.error(`${bin} not found: build the host program first, or set VANTLE_BIN`);
    process.exit(2);
  }
  return bin;
}

// Installs from Debian's packages the tools that are missing: [command, package] pairs.
export function installTools(tools) {
  const have = (cmd) => spawnSync('sh', ['-c', `command -v ${cmd}`], { stdio: 'ignore' }).status === 0;
  const missing = tools.filter(([cmd]) => !have(cmd)).map(([, pkg]) => pkg);
  if (missing.length === 0) return;
  const sudo = process.getuid() === 0 ? [] : ['sudo'];
  console.log(`installing ${missing.join(' ')} ...`);
  const run = (args) => spawnSync(sudo[0] || args[0], sudo.length ? args : args.slice(1), { stdio: 'inherit' });
  run(['apt-get', 'update', '-qq']);
  if (run(['apt-get', 'install', '-y', '-qq', ...missing]).status !== 0) throw new Error('could not install the tools');
}

// env: the whole environment of the program (VANTLE_DEV_TOKEN is added). launcher: a
// command put in front that runs the program in its own process (prlimit, for instance).
export async function startProgram(bin, token, env, launcher = []) {
  const command = [...launcher, bin, '-dev', '-port', '0'];
  const child = spawn(command[0], command.slice(1), {
    env: { ...env, VANTLE_DEV_TOKEN: token },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`vantle exited (${code}) before its URL line`)));
  });
  const base = `http://127.0.0.1:${port}`;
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
    port,
    pid: child.pid,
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
