// The app window of the host build in Debian's Chromium: started by the program itself
// (no -dev), it must reach the interface with the token although the token is on no
// command line, keep pinging, and end the program when it is closed.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { chromium } from 'playwright-core';

import { findChromium, until } from './browser.mjs';
import { builds, chownProfile, isRoot, makeProfile, nobody, runBuild } from '../e2e/harness.mjs';

const build = builds.find((b) => b.name === 'native');
const real = findChromium();

// Run as root, the program is elevated and takes no browser from a folder like the
// profile's: it runs as a standard user then, as a user starts it.
test('the app window reaches the interface through its start page', {
  skip: (!existsSync(build.exe) && `${build.exe} not found: build it (make native)`) || (!real && 'chromium is not on PATH'),
}, async () => {
  const profile = await makeProfile(build);
  try {
    const bin = path.join(profile.root, 'bin');
    const argsFile = path.join(profile.root, 'browser-args');
    // Records what the program started it with (what `ps` shows everyone), then is the
    // real browser, headless and reachable over its debugging port.
    mkdirSync(bin, { recursive: true });
    writeFileSync(path.join(bin, 'chromium'), `#!/bin/sh
printf '%s\\n' "$@" > '${argsFile}'
exec '${realpathSync(real)}' --headless --no-sandbox --disable-gpu --remote-debugging-port=0 "$@"
`, { mode: 0o755 });
    if (isRoot) chownProfile(profile, nobody);
    const env = { PATH: `${bin}${path.delimiter}${process.env.PATH}` };
    const ended = runBuild(build, profile, [], { env, user: isRoot ? nobody : undefined, timeoutMs: 180_000 });

    const ui = path.join(profile.dataDir.host, 'ui');
    let port;
    await until(() => {
      try {
        port = readFileSync(path.join(ui, 'DevToolsActivePort'), 'utf8').split('\n')[0];
        return Boolean(port);
      } catch {
        return false;
      }
    }, 'the browser to open its debugging port');
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    try {
      const args = readFileSync(argsFile, 'utf8').split('\n').filter(Boolean);
      const startPage = path.join(ui, 'start.html');
      assert.equal(args[0], `--app=file://${startPage}`);
      const target = /content="0; url=([^"]*)"/.exec(readFileSync(startPage, 'utf8'))[1];
      assert.match(target, /^http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]{32}$/);
      const token = new URL(target).searchParams.get('t');
      assert.ok(args.every((a) => !a.includes(token)), `the token is on the command line: ${args}`);

      let page;
      await until(() => {
        page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url() === target);
        return Boolean(page);
      }, `a page at ${target}`);
      await page.locator('nav a[data-nav="home"]').waitFor();
      const ping = await page.waitForResponse((r) => new URL(r.url()).pathname === '/api/ping', { timeout: 15_000 });
      assert.equal(ping.status(), 200);

      const session = await browser.newBrowserCDPSession();
      await session.send('Browser.close').catch(() => {});
    } finally {
      await browser.close().catch(() => {});
    }
    const { code, timedOut, stderr } = await ended;
    assert.equal(timedOut, false);
    assert.equal(code, 0, stderr);
  } finally {
    await profile.cleanup();
  }
});
