// Starts the real program (host build directly, Windows build under Wine) in a profile
// of its own and talks to it over HTTP. Every test file runs in its own Node process,
// so the cleanup of stray processes and folders hangs off that process's exit.
//
// Environment: VANTLE_E2E_NATIVE and VANTLE_E2E_WINDOWS name the binaries (default
// build/native/vantle and build/windows/vantle.exe; vantle_hold, the program with a clean
// that a test can hold, lies beside each); VANTLE_E2E_WINE_TEMPLATE the
// initialised prefix that each Windows profile copies (default build/e2e/wine-template);
// VANTLE_DEV_TOKEN, when set, is the token the tests expect.
//
// Typical use:
//   eachBuild((build) => {
//     let profile, app;
//     before(async () => { profile = await makeProfile(build); app = await startBuild(build, profile); });
//     after(async () => { await app?.stop(); await profile?.cleanup(); });
//     test('...', async () => { const res = await app.api('/api/ping'); ... });
//   });
// Seed files through profile.folders.<name>.host; the program sees them under .win.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, readdirSync, rmSync, mkdirSync } from 'node:fs';
import fs from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { describe } from 'node:test';

export const repoRoot = path.resolve(import.meta.dirname, '..', '..');
const wineRun = path.join(repoRoot, 'scripts', 'wine-run.sh');

function build(name, windows, envName, file) {
  const exe = process.env[envName] || path.join(repoRoot, 'build', name, file);
  const hold = path.join(path.dirname(exe), windows ? 'vantle_hold.exe' : 'vantle_hold');
  return { name, windows, exe, hold, envName };
}

export const builds = [
  build('native', false, 'VANTLE_E2E_NATIVE', 'vantle'),
  build('windows', true, 'VANTLE_E2E_WINDOWS', 'vantle.exe'),
];

export const devToken = process.env.VANTLE_DEV_TOKEN || 'vantle-dev';
export const isRoot = process.getuid?.() === 0;
// The unprivileged account that the host build runs as where file permissions must bite.
export const nobody = { uid: 65534, gid: 65534 };

// Windows starts are slow (a fresh prefix starts its wineserver first).
export const startTimeoutMs = 90_000;

// describe() once per build; a build whose binary is missing is skipped, saying so.
export function eachBuild(body, options = {}) {
  for (const build of builds) {
    const skip = existsSync(build.exe)
      ? false
      : `${build.exe} not found: build it (make ${build.name}) or point ${build.envName} at it`;
    describe(`${build.name} build`, { ...options, skip }, () => body(build));
  }
}

// ---------------------------------------------------------------------------------------
// Clean-up of whatever a test file leaves behind, also when it is interrupted.

const liveChildren = new Set();
const liveProfiles = new Set();

function killGroup(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    try { child.kill('SIGKILL'); } catch { /* already gone */ }
  }
}

function wineserverPath() {
  for (const candidate of ['/usr/lib/wine/wineserver64', '/usr/lib/wine/wineserver',
    '/usr/lib/x86_64-linux-gnu/wine/wineserver']) {
    if (existsSync(candidate)) return candidate;
  }
  return 'wineserver';
}

function killWineserver(prefix) {
  spawnSync(wineserverPath(), ['-k'], {
    env: { ...process.env, WINEPREFIX: prefix },
    stdio: 'ignore',
    timeout: 15_000,
  });
}

function removeTree(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 3 });
  } catch { /* a leftover in the temp folder is no failure of the test */ }
}

function cleanupAll() {
  for (const child of liveChildren) killGroup(child);
  liveChildren.clear();
  for (const profile of liveProfiles) profile.cleanupSync();
  liveProfiles.clear();
}

process.on('exit', cleanupAll);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    cleanupAll();
    process.exit(128 + os.constants.signals[signal]);
  });
}

// ---------------------------------------------------------------------------------------
// Profiles: a fresh set of the well-known folders per test (host) or a fresh Wine prefix
// (Windows). A folder is known by its host path (for seeding) and its Windows path (what
// the program sees and answers).

const folderNames = ['user', 'localAppData', 'appData', 'temp', 'programData',
  'systemRoot', 'programFiles', 'programFilesX86'];

function makeFolder(host, win) {
  return { host, win };
}

// Host build: an absolute host path is read by the program as C: plus the path.
function hostToWinNative(p) {
  return 'C:' + p.replaceAll('/', '\\');
}
function winToHostNative(p) {
  const m = /^[A-Za-z]:(\\.*)?$/.exec(p);
  if (!m) throw new Error(`not an absolute Windows path: ${p}`);
  return (m[1] ?? '\\').replaceAll('\\', '/');
}

async function makeNativeProfile() {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'vantle-e2e-'));
  // Readable by the unprivileged account that some tests run the program as.
  await fs.chmod(root, 0o755);
  const user = path.join(root, 'Users', 'tester');
  const hosts = {
    user,
    localAppData: path.join(user, 'AppData', 'Local'),
    appData: path.join(user, 'AppData', 'Roaming'),
    temp: path.join(user, 'AppData', 'Local', 'Temp'),
    programData: path.join(root, 'ProgramData'),
    systemRoot: path.join(root, 'Windows'),
    programFiles: path.join(root, 'Program Files'),
    programFilesX86: path.join(root, 'Program Files (x86)'),
  };
  const folders = {};
  for (const name of folderNames) {
    await fs.mkdir(hosts[name], { recursive: true, mode: 0o755 });
    folders[name] = makeFolder(hosts[name], hostToWinNative(hosts[name]));
  }
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: hosts.user,
    XDG_DATA_HOME: path.join(hosts.user, '.local', 'share'),
    USERPROFILE: hosts.user,
    LOCALAPPDATA: hosts.localAppData,
    APPDATA: hosts.appData,
    TEMP: hosts.temp,
    TMP: hosts.temp,
    TMPDIR: hosts.temp,
    ProgramData: hosts.programData,
    SystemRoot: hosts.systemRoot,
    windir: hosts.systemRoot,
    ProgramFiles: hosts.programFiles,
    'ProgramFiles(x86)': hosts.programFilesX86,
    USERNAME: 'tester',
  };
  if (process.env.VANTLE_DEV_TOKEN) env.VANTLE_DEV_TOKEN = process.env.VANTLE_DEV_TOKEN;
  return { root, folders, env, toWin: hostToWinNative, toHost: winToHostNative };
}

let templateReady = null;

// One initialised prefix per checkout; each Windows profile is a copy of it.
export function wineTemplate() {
  return process.env.VANTLE_E2E_WINE_TEMPLATE || path.join(repoRoot, 'build', 'e2e', 'wine-template');
}

async function ensureTemplate() {
  templateReady ??= new Promise((resolve, reject) => {
    const prefix = wineTemplate();
    mkdirSync(path.dirname(prefix), { recursive: true });
    // wine-run.sh takes a lock, so test files racing here initialise it once.
    const child = spawn(wineRun, ['--init'], {
      env: wineEnv(prefix),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code === 0) {
        // Its wineserver must not linger while copies are made.
        killWineserver(prefix);
        resolve(prefix);
      } else {
        reject(new Error(`wine-run.sh --init failed (${code}): ${err}`));
      }
    });
  });
  return templateReady;
}

function wineEnv(prefix, extra = {}) {
  const env = { ...process.env, WINEPREFIX: prefix, ...extra };
  // No display: a message box must not pop up on a developer's screen, and the tests
  // must behave as they do in CI.
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

async function makeWindowsProfile() {
  const template = await ensureTemplate();
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'vantle-e2e-wine-'));
  const prefix = path.join(root, 'prefix');
  const cp = spawnSync('cp', ['-a', template, prefix], { stdio: ['ignore', 'ignore', 'pipe'] });
  if (cp.status !== 0) throw new Error(`copying the Wine prefix failed: ${cp.stderr}`);
  const driveC = path.join(prefix, 'drive_c');
  const userName = readdirSync(path.join(driveC, 'users')).find((n) => n !== 'Public');
  if (!userName) throw new Error(`no user folder under ${driveC}/users`);
  const toHost = (p) => {
    const m = /^[Cc]:(\\.*)?$/.exec(p);
    if (!m) throw new Error(`not a path on drive C: ${p}`);
    return path.join(driveC, ...(m[1] ?? '').split('\\').filter(Boolean));
  };
  const toWin = (p) => {
    const rel = path.relative(driveC, p);
    if (rel.startsWith('..') || path.isAbsolute(rel)) throw new Error(`not inside drive_c: ${p}`);
    return 'C:\\' + rel.split(path.sep).filter(Boolean).join('\\');
  };
  const wins = {
    user: `C:\\users\\${userName}`,
    localAppData: `C:\\users\\${userName}\\AppData\\Local`,
    appData: `C:\\users\\${userName}\\AppData\\Roaming`,
    temp: `C:\\users\\${userName}\\Temp`,
    programData: 'C:\\ProgramData',
    systemRoot: 'C:\\windows',
    programFiles: 'C:\\Program Files',
    programFilesX86: 'C:\\Program Files (x86)',
  };
  const folders = {};
  for (const name of folderNames) {
    folders[name] = makeFolder(toHost(wins[name]), wins[name]);
    await fs.mkdir(folders[name].host, { recursive: true });
  }
  return { root, prefix, folders, env: wineEnv(prefix), toWin, toHost, userName };
}

// A fresh profile for `build`. Its data folder (LOCALAPPDATA\Vantle) is not created:
// the program makes it. Call cleanup() when done (it also runs at exit).
export async function makeProfile(build) {
  const base = build.windows ? await makeWindowsProfile() : await makeNativeProfile();
  const dataDir = makeFolder(
    path.join(base.folders.localAppData.host, 'Vantle'),
    base.folders.localAppData.win + '\\Vantle',
  );
  const profile = {
    ...base,
    build,
    dataDir,
    statePath: path.join(dataDir.host, 'state.json'),
    immutable: [],
    cleanupSync() {
      if (base.prefix) killWineserver(base.prefix);
      // An immutable folder (see makeUnwritable) refuses even root's rm.
      for (const dir of profile.immutable) spawnSync('chattr', ['-i', dir], { stdio: 'ignore' });
      removeTree(base.root);
      liveProfiles.delete(profile);
    },
    async cleanup() {
      profile.cleanupSync();
    },
  };
  liveProfiles.add(profile);
  return profile;
}

// Seeds "state.json" (a string is written as is, anything else as JSON).
export async function writeState(profile, content) {
  await fs.mkdir(profile.dataDir.host, { recursive: true, mode: 0o755 });
  const text = typeof content === 'string' ? content : JSON.stringify(content);
  await fs.writeFile(profile.statePath, text, { mode: 0o644 });
}

export async function readState(profile) {
  return fs.readFile(profile.statePath, 'utf8');
}

// Makes a folder unwritable for the program. Host build: mode 0555, which holds for the
// unprivileged account the program then runs as. Windows build: Wine runs as this user,
// root in CI, whom permissions do not stop, so the folder is made immutable instead.
// Gives false when that is not possible here.
export async function makeUnwritable(profile, dir) {
  if (!profile.build.windows || !isRoot) {
    await fs.chmod(dir, 0o555);
    return true;
  }
  if (spawnSync('chattr', ['+i', dir], { stdio: 'ignore' }).status !== 0) return false;
  profile.immutable.push(dir);
  return true;
}

// ---------------------------------------------------------------------------------------
// Running the program.

// exe: another program of the build than the program itself (build.hold).
// launcher (host build): a command put in front, which runs the program in its own
// process (prlimit, for instance).
function spawnBuild(build, profile, args, { env = {}, user, exe: file = build.exe, launcher = [] } = {}) {
  let child;
  if (build.windows) {
    child = spawn(wineRun, [file, ...args], {
      env: { ...profile.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
  } else {
    const asUser = user ? ['setpriv', `--reuid=${user.uid}`, `--regid=${user.gid}`, '--clear-groups'] : [];
    let exe = file;
    if (user) {
      // The checkout may lie in a folder the other account cannot enter: run a copy that
      // sits in the profile, made once. Not rewritten for the next run: the kernel may keep
      // a program of many threads busy (ETXTBSY) for a moment after it has ended.
      exe = path.join(profile.root, path.basename(file));
      if (!existsSync(exe)) {
        copyFileSync(file, exe);
        chmodSync(exe, 0o755);
      }
      // Fails confusingly later otherwise: the program would see no profile at all.
      for (const p of [exe, profile.root]) {
        if (spawnSync(asUser[0], [...asUser.slice(1), 'test', '-x', p]).status !== 0) {
          throw new Error(`uid ${user.uid} cannot reach ${p}: check the modes of the folders above it`);
        }
      }
    }
    const command = [...launcher, ...asUser, exe, ...args];
    child = spawn(command[0], command.slice(1), {
      env: { ...profile.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
  }
  liveChildren.add(child);
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      liveChildren.delete(child);
      releasePipes(child);
      resolve({ code, signal });
    });
    child.on('error', (error) => {
      liveChildren.delete(child);
      resolve({ code: null, signal: null, error });
    });
  });
  return { child, exited };
}

// Wine's service processes inherit the program's pipes and can outlive it; once the
// program has ended, its pipes must not keep this test process alive.
function releasePipes(child) {
  const timer = setTimeout(() => {
    child.stdout?.destroy();
    child.stderr?.destroy();
  }, 2000);
  timer.unref();
  child.on('close', () => clearTimeout(timer));
}

// Runs the program to its end (or kills it after timeoutMs): exit status and output.
export async function runBuild(build, profile, args, { timeoutMs = 60_000, env, user, exe } = {}) {
  const { child, exited } = spawnBuild(build, profile, args, { env, user, exe });
  const out = [];
  const err = [];
  child.stdout.on('data', (d) => out.push(d));
  child.stderr.on('data', (d) => err.push(d));
  let timedOut = false;
  const timer = setTimeout(() => { timedOut = true; killGroup(child); }, timeoutMs);
  const { code, signal, error } = await exited;
  clearTimeout(timer);
  if (error) throw error;
  return {
    code,
    signal,
    timedOut,
    stdout: Buffer.concat(out).toString('utf8'),
    stderr: Buffer.concat(err).toString('utf8'),
  };
}

const urlLine = /^Vantle dev server: http:\/\/127\.0\.0\.1:(\d+)\/\?t=([^\r\n]*)\r?\n/;

// Starts the program (by default "-dev -port 0") and waits for its URL line.
export async function startBuild(build, profile, { args = ['-dev', '-port', '0'], env, user, exe, launcher } = {}) {
  const { child, exited } = spawnBuild(build, profile, args, { env, user, exe, launcher });
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const line = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      killGroup(child);
      reject(new Error(`no URL line within ${startTimeoutMs} ms; stdout ${JSON.stringify(stdout)}, stderr ${JSON.stringify(stderr)}`));
    }, startTimeoutMs);
    child.stdout.on('data', (d) => {
      stdout += d;
      const nl = stdout.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(stdout.slice(0, nl + 1));
      }
    });
    exited.then(({ code, signal, error }) => {
      clearTimeout(timer);
      reject(error ?? new Error(`exited (${code ?? signal}) before its URL line; stdout ${JSON.stringify(stdout)}, stderr ${JSON.stringify(stderr)}`));
    });
  });
  const m = urlLine.exec(line);
  if (!m) {
    killGroup(child);
    throw new Error(`unexpected first line ${JSON.stringify(line)}`);
  }
  const port = Number(m[1]);
  const token = m[2];
  const base = `http://127.0.0.1:${port}`;
  const instance = {
    build,
    profile,
    child,
    exited,
    line,
    port,
    token,
    base,
    url: `${base}/?t=${token}`,
    host: `127.0.0.1:${port}`,
    get stdout() { return stdout; },
    get stderr() { return stderr; },
    // fetch() under the base URL with the token (token: null sends none).
    fetch(urlPath, { token: t = token, headers = {}, ...init } = {}) {
      const h = { ...headers };
      if (t !== null) h['X-Token'] = t;
      return fetch(base + urlPath, { ...init, headers: h });
    },
    // Sends exactly the given headers, Host included (fetch does not let Host be set).
    raw(urlPath, options = {}) {
      return rawRequest(port, urlPath, { host: instance.host, ...options });
    },
    // A JSON API call: {status, headers, text, json}.
    async api(urlPath, { method = 'GET', body, token: t = token, headers = {} } = {}) {
      const h = { ...headers };
      if (t !== null) h['X-Token'] = t;
      const init = { method, headers: h };
      if (body !== undefined) init.body = typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body);
      const res = await fetch(base + urlPath, init);
      const text = await res.text();
      let json;
      try { json = JSON.parse(text); } catch { json = undefined; }
      return { status: res.status, headers: res.headers, text, json };
    },
    // Whether the process ends within ms: true as soon as it does, false at the deadline.
    // For what must not happen (an exit after a refused restart): waits for the exit
    // itself, not a fixed time, so that a faulty exit is seen at once.
    async endsWithin(ms) {
      let timer;
      const deadline = new Promise((resolve) => { timer = setTimeout(() => resolve(false), ms); });
      const ended = await Promise.race([exited.then(() => true), deadline]);
      clearTimeout(timer);
      return ended;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) killGroup(child);
      await exited;
    },
  };
  return instance;
}

// Polls a job until it is no longer running; its last status.
export async function waitJob(app, name, { timeoutMs = 60_000, everyMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const res = await app.api(`/api/job/${name}`);
    if (res.status !== 200) throw new Error(`GET /api/job/${name}: ${res.status} ${res.text}`);
    if (!res.json.running) return res.json;
    if (Date.now() > deadline) throw new Error(`job ${name} still running after ${timeoutMs} ms: ${res.text}`);
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

// One HTTP/1.1 request over a fresh connection with exactly these headers.
// host: the Host header (null: none at all).
export function rawRequest(port, urlPath, { method = 'GET', host, headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const h = { ...headers };
    if (host !== null && host !== undefined) h.Host = host;
    // As a browser does; without it Node would send an empty chunked body.
    if (body !== undefined || !['GET', 'HEAD'].includes(method)) h['Content-Length'] = Buffer.byteLength(body ?? '');
    const req = http.request({
      host: '127.0.0.1',
      port,
      method,
      path: urlPath,
      headers: h,
      setHost: false,
      agent: false,
    }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => {
        const buf = Buffer.concat(chunks);
        resolve({ status: res.statusCode, headers: res.headers, body: buf, text: buf.toString('utf8') });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// A port that something else holds: listens until close() is called.
export async function occupyPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Runs a Windows program (reg.exe, say) under Wine in the profile's prefix: its status
// and output.
export function wineTool(profile, args) {
  const r = spawnSync(wineRun, args, { env: profile.env, encoding: 'utf8', timeout: 60_000 });
  return { status: r.status, stdout: r.stdout ?? '', stderr: r.stderr ?? '' };
}

// Hands the whole profile to another account (host build), for tests that run the
// program as that account and need it to write there.
export function chownProfile(profile, user) {
  spawnSync('chown', ['-R', `${user.uid}:${user.gid}`, profile.root]);
}
