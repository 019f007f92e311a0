// Drives the system's Chromium (found on PATH; nothing is downloaded) against the real
// program started by the end-to-end harness. Headless, and closed to the network.
//
// Tests use the page as a person does: clicks, keys, what is on screen, and answers of
// the service stood in for with page.route() where a case needs data the program cannot
// make. The one way into the page's code is its core module, imported in the page
// (`await import('/js/core.js')` inside page.evaluate) for the rules no click reaches
// on its own: the formatting, the count-up, api(), poll() and the confirmation box.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe } from 'node:test';
import { chromium } from 'playwright-core';

import { builds, isRoot, makeProfile, repoRoot, startBuild } from '../e2e/harness.mjs';

export const shotDir = path.join(repoRoot, 'build', 'screenshots');

// describe() for one build ("native" or "windows"), skipped when its binary is missing;
// the body gets the build and an object whose `browser` is launched for it.
export function onBuild(name, body) {
  const build = builds.find((b) => b.name === name);
  const skip = existsSync(build.exe) ? false : `${build.exe} not found: build it (make ${name})`;
  describe(`${name} build`, { skip }, () => {
    const shared = {};
    before(async () => { shared.browser = await launchBrowser(); });
    after(async () => { await shared.browser?.close(); });
    body(build, shared);
  });
}

// The program in a fresh profile: `seed(profile)` runs first, `env` (an object, or a
// function of the profile) adds to its environment, `user` runs it as that account, `exe`
// is another program of the build to run (build.hold). stop() ends it and removes the profile.
export async function startApp(build, { seed, env, user, exe } = {}) {
  const profile = await makeProfile(build);
  const run = { profile, app: null };
  run.stop = async () => {
    await run.app?.stop();
    await profile.cleanup();
  };
  try {
    if (seed) await seed(profile);
    run.app = await startBuild(build, profile, { env: typeof env === 'function' ? env(profile) : env, user, exe });
  } catch (e) {
    await run.stop();
    throw e;
  }
  return run;
}

// startApp() for the tests of the enclosing describe(): the returned object holds
// `profile` and `app` once they have started.
export function withApp(build, options) {
  const run = {};
  before(async () => Object.assign(run, await startApp(build, options)));
  after(async () => { await run.stop?.(); });
  return run;
}

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter).filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('chromium is not on PATH: run scripts/install-deps.sh');
  return chromium.launch({
    executablePath,
    headless: true,
    args: [
      ...(isRoot ? ['--no-sandbox'] : []),
      '--disable-background-networking', '--disable-component-update', '--no-first-run',
    ],
  });
}

// A fresh page (own context) on the program's page. Motion is reduced unless asked for,
// so figures show their final values at once. The page records its API requests, the
// bodies of its POSTs, the hosts it talked to, its script errors and its console errors,
// which include every breach of its Content-Security-Policy (a refused inline style or
// script, markup written past its Trusted Types policy, a module that did not load).
export async function openPage(browser, app, {
  hash = '', width = 1280, height = 820, scale = 1, motion = 'reduce', token = app.token, clock, beforeLoad,
} = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: scale, reducedMotion: motion, locale: 'en-US',
  });
  const page = await context.newPage();
  page.requests = [];
  page.posts = [];
  page.foreign = [];
  page.errors = [];
  page.consoleErrors = [];
  page.on('request', (req) => {
    const url = new URL(req.url());
    if (url.origin !== app.base) page.foreign.push(req.url());
    else if (url.pathname.startsWith('/api/')) {
      page.requests.push(`${req.method()} ${url.pathname}`);
      if (req.method() === 'POST') page.posts.push({ path: url.pathname, body: req.postDataJSON() });
    }
  });
  page.on('pageerror', (e) => page.errors.push(e));
  page.on('console', (m) => {
    // An API call the service refuses is logged too; the page shows it as a toast.
    const apiRefusal = m.text().startsWith('Failed to load resource')
      && new URL(m.location().url || app.base).pathname.startsWith('/api/');
    if (m.type() === 'error' && !apiRefusal) page.consoleErrors.push(m.text());
  });
  await page.addInitScript(() => document.addEventListener('securitypolicyviolation', (e) => {
    console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`);
  }));
  if (clock) await page.clock.install(clock === true ? {} : { time: clock });
  if (beforeLoad) await beforeLoad(page);
  page.loaded = await page.goto(`${app.base}/?t=${encodeURIComponent(token)}${hash}`);
  return page;
}

export async function closePage(page) {
  assert.deepEqual(page.errors.map(String), [], 'script errors on the page');
  assert.deepEqual(page.consoleErrors, [], 'console errors on the page');
  assert.deepEqual(page.foreign, [], 'requests outside the program');
  await page.context().close();
}

const waitMs = 20_000;

// Waits until the element's text is `want` (a string, or a RegExp it must match); fails
// with the text it last had.
export async function waitText(page, selector, want, timeout = waitMs) {
  const isRe = want instanceof RegExp;
  try {
    await page.waitForFunction(([sel, w, re]) => {
      const t = document.querySelector(sel)?.textContent;
      return t !== undefined && (re ? new RegExp(w[0], w[1]).test(t) : t === w);
    }, [selector, isRe ? [want.source, want.flags] : want, isRe], { timeout });
  } catch {
    const now = await page.locator(selector).first().textContent().catch(() => '(no element)');
    assert.fail(`${selector}: wanted ${want}, has ${JSON.stringify(now)}`);
  }
}

export async function texts(page, selector) {
  return page.locator(selector).allTextContents();
}

// The toasts on screen, as "kind: text".
export async function toasts(page) {
  return page.locator('#toasts .toast').evaluateAll((els) =>
    els.map((e) => `${[...e.classList].filter((c) => c !== 'toast').join(' ') || 'plain'}: ${e.textContent}`));
}

export async function waitToast(page, want, timeout = waitMs) {
  try {
    await page.waitForFunction((w) => [...document.querySelectorAll('#toasts .toast')].some((e) =>
      `${[...e.classList].filter((c) => c !== 'toast').join(' ') || 'plain'}: ${e.textContent}` === w), want, { timeout });
  } catch {
    assert.fail(`no toast ${JSON.stringify(want)}; toasts: ${JSON.stringify(await toasts(page))}`);
  }
}

// The views shown and the navigation links highlighted.
export async function routed(page) {
  return page.evaluate(() => ({
    pages: [...document.querySelectorAll('section.on')].map((s) => s.dataset.page),
    links: [...document.querySelectorAll('nav a.on')].map((a) => a.dataset.nav),
  }));
}

// Written as name-WIDTH.png, or name-SIZE.png when `size` names the size.
export async function screenshot(page, name, size = page.viewportSize().width) {
  mkdirSync(shotDir, { recursive: true });
  // Animations run to their end first: a box caught fading in would show the page through it.
  await page.screenshot({ path: path.join(shotDir, `${name}-${size}.png`), animations: 'disabled' });
}

// Polls a condition of the test's own (such as requests seen) until it holds.
export async function until(cond, what, timeout = waitMs) {
  const deadline = Date.now() + timeout;
  while (!(await cond())) {
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Bytes and counts as the page shows them (en-US); core.test.mjs pins the page's own rules.
export function fmtB(b) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let v = b;
  let u = 0;
  while (v >= 1024 && u < 4) { v /= 1024; u++; }
  return u === 0 ? `${Math.floor(v)} B` : `${v.toFixed(v >= 100 ? 0 : v >= 10 ? 1 : 2)} ${units[u]}`;
}

export const fmtN = (n) => n.toLocaleString('en-US');
export const count = (n, one) => `${fmtN(n)} ${n === 1 ? one : `${one}s`}`;

// Answers the page's requests for `pattern` with `json` instead of the service.
export function standIn(page, pattern, json) {
  return page.route(pattern, (route) => route.fulfill({ json }));
}

// The host build shows a file in its folder through xdg-open: a stand-in on the program's
// PATH notes each folder it is asked to open. Gives the environment to add.
export function fakeOpener(profile) {
  const bin = path.join(profile.root, 'bin');
  mkdirSync(bin, { recursive: true });
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${path.join(profile.root, 'opened.log')}'\n`,
    { mode: 0o755 });
  return { PATH: `${bin}${path.delimiter}${process.env.PATH}` };
}

// The folders the stand-in opener was asked to open, in order.
export function opened(profile) {
  try {
    return readFileSync(path.join(profile.root, 'opened.log'), 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}
