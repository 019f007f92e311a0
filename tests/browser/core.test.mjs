// The page's core in a real browser against the real program: the formatting rules run in
// the page, the markup template under the page's policy, boot and heartbeat, routing,
// the confirmation box, keyboard reach, motion, and a failing API shown as toasts.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import {
  closePage, onBuild, openPage, routed, startApp, toasts, until, waitText, waitToast, withApp,
} from './browser.mjs';

const views = ['home', 'clean', 'startup', 'disk', 'settings'];

onBuild('native', (build, shared) => {
  const run = withApp(build);
  let app, browser;
  before(() => { app = run.app; browser = shared.browser; });

  test('the formatting rules, run in the page', async () => {
    const page = await openPage(browser, app);
    const bytes = [
      [0, '0 B'], [1023, '1023 B'], [1024, '1.00 KB'], [1536, '1.50 KB'], [10_240, '10.0 KB'],
      [102_400, '100 KB'], [1_048_575, '1024 KB'], [1_048_576, '1.00 MB'], [5 * 1024 ** 3, '5.00 GB'],
      [1024 ** 4, '1.00 TB'], [2048 * 1024 ** 4, '2048 TB'], ['lots', '0 B'], [null, '0 B'], [undefined, '0 B'],
      [512.7, '512 B'],
    ];
    const counts = [[1_234_567, '1,234,567'], [0, '0'], [undefined, '0'], [999, '999']];
    // A count with its noun: singular for one only.
    const nouns = [[0, 'file', '0 files'], [1, 'file', '1 file'], [2, 'file', '2 files'], [1234, 'file', '1,234 files'],
      [1, 'locked folder', '1 locked folder'], [3, 'locked folder', '3 locked folders'], [undefined, 'file', '0 files']];
    // Seconds back from now (negative: in the future); null: the value itself is 0 or missing.
    const ages = [
      [59, 'just now'], [60, '1 min ago'], [3599, '59 min ago'], [3600, '1 h ago'], [86_399, '23 h ago'],
      [86_400, '1 d ago'], [12 * 86_400 + 5, '12 d ago'], [-3600, 'just now'], [null, 'never'],
    ];
    const uptimes = [[59, '0m'], [42 * 60, '42m'], [3600, '1h 0m'], [5 * 3600 + 12 * 60 + 7, '5h 12m'],
      [90_061, '1d 1h'], [2 * 86_400 + 5 * 3600 + 59 * 60, '2d 5h']];
    const got = await page.evaluate(async ({ bytes, counts, nouns, ages, uptimes }) => {
      const { fmtB, fmtN, count, ago, uptime } = await import('/js/core.js');
      return {
        bytes: bytes.map(([v]) => fmtB(v)),
        counts: counts.map(([v]) => fmtN(v)),
        nouns: nouns.map(([n, one]) => count(n, one)),
        ages: ages.map(([s]) => ago(s === null ? 0 : Date.now() - s * 1000)),
        missingAge: ago(undefined),
        uptimes: uptimes.map(([v]) => uptime(v)),
      };
    }, { bytes, counts, nouns, ages, uptimes });
    assert.deepEqual(got.bytes, bytes.map(([, w]) => w));
    assert.deepEqual(got.counts, counts.map(([, w]) => w));
    assert.deepEqual(got.nouns, nouns.map(([, , w]) => w));
    assert.deepEqual(got.ages, ages.map(([, w]) => w));
    assert.equal(got.missingAge, 'never');
    assert.deepEqual(got.uptimes, uptimes.map(([, w]) => w));
    await closePage(page);
  });

  test('the markup template escapes every value, nests its own markup, and refuses values out of place', async () => {
    const page = await openPage(browser, app);
    const bad = `<img src=x onerror="alert('x')">&`;
    const got = await page.evaluate(async (bad) => {
      const { html, render, style } = await import('/js/html.js');
      const refused = (f) => { try { f(); return 'made'; } catch (e) { return e.message; } };
      const el = document.createElement('div');
      render(el, html`<p><i ${style({ width: '40%', background: 'red' })}></i>${[html`<b>1</b>`, html`<b>2</b>`]}</p>`);
      const i = el.querySelector('i');
      // An inline style in markup is refused by the page's policy.
      const inline = document.createElement('div');
      document.body.append(inline);
      render(inline, html`<b style="display:block;width:5px">x</b>`);
      return {
        inlineWidth: inline.firstChild.getBoundingClientRect().width,
        made: [
          html`<b>${bad}</b>`, html`<i title="${bad}"></i>`, html`<i title='${bad}'></i>`,
          html`<b>${null}${undefined}${false}${0}${42}</b>`, html`<p>${html`<b>${bad}</b>`}</p>`,
          html`<ul>${['a', 'b'].map((x) => html`<li>${x}</li>`)}</ul>`,
          html`<input ${true && html`checked`} ${false && html`disabled`}>`,
          html`<div class="x">
              <b>one</b>
              two
              three
            </div><a
              href="y">${'z'}
            </a>`,
        ].map((m) => m.text),
        refused: [
          () => html`<i title=${'x'}>`, () => html`<i ${'onclick=alert(1)'}>`, () => html`<i title="${html`<b>`}">`,
          () => html`<p>${style({ width: '1px' })}</p>`, () => render(el, '<b>plain</b>'),
          () => { el.innerHTML = '<b>plain</b>'; },
        ].map(refused),
        styled: [i.style.width, i.style.background.startsWith('red'), i.hasAttribute('data-style'), el.querySelectorAll('b').length],
      };
    }, bad);
    const escaped = '&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;';
    assert.deepEqual(got.made, [
      `<b>${escaped}</b>`, `<i title="${escaped}"></i>`, `<i title='${escaped}'></i>`, '<b>042</b>',
      `<p><b>${escaped}</b></p>`, '<ul><li>a</li><li>b</li></ul>', '<input checked >',
      '<div class="x"><b>one</b>two three</div><a href="y">z</a>',
    ]);
    assert.deepEqual(got.refused.slice(0, 5), ['html: quote attribute values',
      'html: only markup, style() or nothing inside a tag: string', 'html: only text in an attribute value',
      'html: style() belongs inside a tag', 'render: markup must come from html``']);
    // The page's Trusted Types policy refuses markup that did not come through render().
    assert.match(got.refused[5], /TrustedHTML/);
    assert.deepEqual(got.styled, ['40%', true, false, 2]);
    assert.notEqual(got.inlineWidth, 5);
    // Both refusals were reported, and were the only errors.
    // Both refusals were reported, and were the only errors.
    const reported = () => page.consoleErrors.filter((e) => e.startsWith('policy violation:')).sort();
    await until(() => reported().length === 2, 'the two violations reported');
    assert.deepEqual(reported().map((e) => e.split(' ')[2]), ['require-trusted-types-for', 'style-src-attr']);
    page.consoleErrors = page.consoleErrors.filter((e) => !/policy violation:|inline style|TrustedHTML/.test(e));
    await closePage(page);
  });

  test('count-up eases to its target in whole bytes and starts the next count from there', async () => {
    const page = await openPage(browser, app, { motion: 'no-preference' });
    // Each count is followed to its end, however slowly a loaded machine draws frames.
    const seen = await page.evaluate(async () => {
      const { countUp, fmtB } = await import('/js/core.js');
      return new Promise((resolve) => {
        const el = document.createElement('b');
        document.body.append(el);
        const shown = [];
        let first = null;
        new MutationObserver(() => {
          shown.push(el.textContent);
          if (!first && el.textContent === '1000 B') {
            first = shown.splice(0);
            countUp(el, 500, fmtB, 800);
          } else if (first && el.textContent === '500 B') {
            resolve({ first, second: shown });
          }
        }).observe(el, { childList: true });
        countUp(el, 1000, fmtB, 1000);
      });
    });
    for (const run of [seen.first, seen.second]) {
      assert.ok(run.length >= 2, `frames between: ${run}`);
      assert.ok(run.every((t) => /^\d+ B$/.test(t)), `whole bytes only: ${run}`);
    }
    const first = seen.first.map((t) => parseInt(t, 10));
    assert.deepEqual(first, [...first].sort((a, b) => a - b), 'rises only');
    assert.equal(seen.first.at(-1), '1000 B');
    const second = seen.second.map((t) => parseInt(t, 10));
    assert.ok(second[0] <= 1000 && second[0] > 500, `starts from the last target: ${second[0]}`);
    assert.equal(seen.second.at(-1), '500 B');
    await closePage(page);
  });

  test('api: the service\'s error text, else the status text; a POST sends JSON with the token', async () => {
    const page = await openPage(browser, app);
    const got = await page.evaluate(async () => {
      const { api } = await import('/js/core.js');
      return Promise.all([
        api('/api/job/Scan'), api('/api/nothing'), api('/api/settings', { oldTempOnly: false }), api('/api/scan', {}),
      ].map((p) => p.then((v) => ({ ok: v }), (e) => ({ err: e.message }))));
    });
    assert.deepEqual(got.map((g) => g.err ?? typeof g.ok), ['no such job', 'Not Found', 'object', 'Pick at least one item.']);
    assert.equal(got[2].ok.oldTempOnly, false);
    await closePage(page);
  });

  test('poll asks at once, then 180 ms after each answer, until the job is no longer running', async () => {
    const page = await openPage(browser, app);
    const asked = [];
    await page.route('**/api/job/disk', (route) => {
      asked.push(Date.now());
      return route.fulfill({ json: { running: asked.length < 4, phase: `p${asked.length}`, files: asked.length } });
    });
    const got = await page.evaluate(async () => {
      const { poll } = await import('/js/core.js');
      const ticks = [];
      const last = await poll('disk', (s) => ticks.push(s.phase));
      return { ticks, last: last.phase };
    });
    assert.deepEqual(got, { ticks: ['p1', 'p2', 'p3', 'p4'], last: 'p4' });
    const gaps = asked.slice(1).map((t, i) => t - asked[i]);
    assert.ok(gaps.every((g) => g >= 175 && g < 600), `gaps ${gaps}`);
    // A failed request ends it with that request's error.
    await page.route('**/api/job/scan', (route) => route.fulfill({ status: 404, json: { error: 'no such job' } }));
    assert.equal(await page.evaluate(async () => (await import('/js/core.js')).poll('scan')
      .then(() => 'ended', (e) => e.message)), 'no such job');
    await closePage(page);
  });

  test('reduced motion stops the spinning and shows counts at once', async () => {
    for (const [motion, spin] of [['reduce', 'none'], ['no-preference', 'spin']]) {
      const page = await openPage(browser, app, { motion });
      const got = await page.evaluate(async () => {
        const { countUp } = await import('/js/core.js');
        const el = document.createElement('b');
        document.body.append(el);
        countUp(el, 4096);
        const spinner = document.createElement('div');
        spinner.className = 'spinner';
        document.body.append(spinner);
        return {
          text: el.textContent,
          orb: getComputedStyle(document.querySelector('#orbBtn .arc')).animationName,
          ring: getComputedStyle(spinner, '::before').animationName,
        };
      });
      assert.equal(got.orb, spin, motion);
      assert.equal(got.ring, spin, motion);
      assert.equal(got.text, motion === 'reduce' ? '4.00 KB' : '', motion);
      await closePage(page);
    }
  });

  test('boot pings at once and every 5 s, and routes to the address', async () => {
    const t0 = Date.now();
    // Paused before the page loads, however long a loaded machine takes to load it.
    const page = await openPage(browser, app, {
      hash: '#settings', clock: t0, beforeLoad: (p) => p.clock.pauseAt(t0 + 1000),
    });
    await page.waitForFunction(() => document.querySelector('section.on'));
    const pings = () => page.requests.filter((r) => r === 'GET /api/ping').length;
    assert.equal(pings(), 1);
    assert.deepEqual(await routed(page), { pages: ['settings'], links: ['settings'] });
    await page.clock.runFor(3900);
    assert.equal(pings(), 1);
    await page.clock.runFor(1200);
    await until(() => pings() === 2, 'a second ping');
    await page.clock.runFor(10_000);
    await until(() => pings() === 4, 'two more pings');
    // The information is asked for once by boot and once by the settings view itself.
    assert.equal(page.requests.filter((r) => r === 'GET /api/info').length, 2);
    await closePage(page);
  });

  test('routing: every link shows its one view under the page\'s policy; an unknown hash shows none', async () => {
    const page = await openPage(browser, app);
    const headers = page.loaded.headers();
    assert.equal(headers['content-security-policy'], "default-src 'self'; base-uri 'none'; form-action 'none'; "
      + "frame-ancestors 'none'; object-src 'none'; require-trusted-types-for 'script'; trusted-types vantle");
    assert.equal(headers['referrer-policy'], 'no-referrer');
    assert.equal(headers['x-content-type-options'], 'nosniff');
    await page.waitForFunction(() => document.querySelector('section.on'));
    assert.deepEqual(await routed(page), { pages: ['home'], links: ['home'] });
    for (const view of views) {
      await page.click(`nav a[data-nav="${view}"]`);
      await page.locator(`section[data-page="${view}"].on`).waitFor();
      assert.deepEqual(await routed(page), { pages: [view], links: [view] });
      assert.equal(new URL(page.url()).hash, `#${view}`);
    }
    await page.evaluate(() => { location.hash = '#nothing'; });
    await page.waitForFunction(() => !document.querySelector('section.on'));
    assert.deepEqual(await routed(page), { pages: [], links: [] });
    // The page without its script: the sidebar and no view at all.
    const bare = await browser.newPage({ javaScriptEnabled: false });
    await bare.goto(app.url);
    assert.deepEqual(await routed(bare), { pages: [], links: [] });
    assert.equal(await bare.locator('.side').isVisible(), true);
    await bare.close();
    await closePage(page);
  });

  test('the confirmation box: Escape answers no, OK yes, the backdrop nothing', async () => {
    const page = await openPage(browser, app);
    const ask = () => page.evaluate(async () => {
      const { confirmBox } = await import('/js/core.js');
      window.answer = undefined;
      confirmBox('Title <b>', 'Line one\nLine two').then((v) => { window.answer = v; });
    });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#modal').isHidden(), true);
    await ask();
    assert.equal(await page.locator('#modal').isVisible(), true);
    assert.equal(await page.textContent('#mTitle'), 'Title <b>');
    assert.equal(await page.textContent('#mYes'), 'Continue');
    const lines = await page.locator('#mText').evaluate((e) => e.getClientRects().length && e.offsetHeight
      / parseFloat(getComputedStyle(e).lineHeight));
    assert.ok(Math.round(lines) === 2, `two lines shown: ${lines}`);
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('#modal').isVisible(), true);
    // Tab stays inside the box.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mNo');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mYes');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mNo');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.answer === false);
    assert.equal(await page.locator('#modal').isHidden(), true);
    await ask();
    await page.click('#mYes');
    await page.waitForFunction(() => window.answer === true);
    assert.equal(await page.locator('#modal').isHidden(), true);
    await closePage(page);
  });

  test('keyboard: Tab walks the sidebar with a visible focus ring; icon-only buttons have names', async () => {
    const page = await openPage(browser, app);
    await page.waitForFunction(() => document.querySelector('section.on'));
    const reached = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => {
        const el = document.activeElement;
        const cs = getComputedStyle(el);
        return `${el.dataset.nav || el.id} ${cs.outlineStyle} ${parseFloat(cs.outlineWidth) >= 2}`;
      }));
    }
    assert.deepEqual(reached, [...views, 'orbBtn'].map((v) => `${v} solid true`));
    // The orb, gone with the dashboard, hands the focus to the Cleaner's first control,
    // which has it again when the scan ends.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => location.hash === '#clean');
    await page.locator('#resultPanel .total').first().waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'scanBtn');
    assert.equal(await page.getAttribute('#orbBtn', 'aria-label'), 'Scan for junk');
    // So does the dashboard's startup card, to the search field.
    await page.click('nav a[data-nav="home"]');
    await page.locator('section[data-page="home"].on').waitFor();
    await page.focus('a.cell');
    await page.keyboard.press('Enter');
    await page.locator('section[data-page="startup"].on').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'suSearch');
    await closePage(page);
  });

  test('a refused API shows its message as error toasts and still routes; a failing heartbeat stays silent', async () => {
    const page = await openPage(browser, app, {
      hash: '#clean', clock: true,
      beforeLoad: async (p) => {
        for (const name of ['info', 'targets', 'ping']) {
          await p.route(`**/api/${name}`, (route) => route.fulfill({ status: 500, json: { error: 'Something broke.' } }));
        }
      },
    });
    await page.waitForFunction(() => document.querySelector('section.on'));
    assert.deepEqual(await routed(page), { pages: ['clean'], links: ['clean'] });
    // One from boot's information load, one from the Cleaner's list.
    await waitToast(page, 'err: Something broke.');
    await page.waitForFunction(() => document.querySelectorAll('#toasts .toast').length === 2);
    assert.deepEqual(await toasts(page), ['err: Something broke.', 'err: Something broke.']);
    // Toasts leave after 4.2 s and a .4 s fade; the failing ping added none.
    await page.clock.runFor(5100);
    // The clock ran with the machine until now: more than one ping may be past already.
    await until(() => page.requests.filter((r) => r === 'GET /api/ping').length >= 2, 'a second ping');
    assert.deepEqual(await toasts(page), []);
    assert.equal(await page.locator('#banner').isHidden(), true);
    await closePage(page);
  });

  test('the service gone or the page\'s token unknown: a banner instead of failures, and nothing on the page acts', async () => {
    const stopped = 'Vantle has stopped. Close this window and start it again.';
    const expired = 'This page has expired. Start Vantle again.';
    // [what happens, the banner, how: given the page and the program, which it may stop]
    const cases = [
      ['the program ends, then an action', stopped, async (page, own) => {
        await page.locator('#targetList .item').first().waitFor();
        await own.stop();
        await page.click('#scanBtn');
      }],
      ['the program ends, then the heartbeat', stopped, async (page, own) => {
        await page.locator('#targetList .item').first().waitFor();
        await own.stop();
        await page.clock.runFor(5000);
      }],
      ['a token of another start', expired, null, 'a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5'],
      ['no token', expired, null, ''],
    ];
    for (const [what, banner, act, token] of cases) {
      const own = act && await startApp(build);
      try {
        const page = await openPage(browser, own ? own.app : app, { hash: '#clean', clock: true, token: own ? undefined : token });
        await act?.(page, own);
        await waitText(page, '#banner', banner);
        assert.equal(await page.locator('#banner').isVisible(), true, what);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'banner', what);
        // Not a toast of "Failed to fetch" or "forbidden", and no control left to use.
        assert.deepEqual(await toasts(page), [], what);
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('button, input, a[href], [tabindex="0"]')]
          .filter((e) => !e.closest('[inert]')).map((e) => e.id || e.textContent)), [], what);
        const settings = await page.locator('nav a[data-nav="settings"]').boundingBox();
        await page.mouse.click(settings.x + 10, settings.y + 10);
        await page.keyboard.press('Escape');
        assert.deepEqual(await routed(page), { pages: ['clean'], links: ['clean'] }, what);
        assert.deepEqual(await toasts(page), [], what);
        await closePage(page);
      } finally {
        await own?.stop();
      }
    }
  });

  test('the context menu is suppressed except on text fields', async () => {
    const page = await openPage(browser, app, { hash: '#startup' });
    const prevented = await page.evaluate(() => ['h1', '#suSearch'].map((sel) => {
      const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.querySelector(sel).dispatchEvent(ev);
      return ev.defaultPrevented;
    }));
    assert.deepEqual(prevented, [true, false]);
    await closePage(page);
  });
});
