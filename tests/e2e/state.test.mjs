// Settings, statistics reset and "state.json": its exact bytes, what survives a restart
// and what a damaged file turns into. One profile per build; the program is restarted
// between the cases that need another file at start-up.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, readdir, rm } from 'node:fs/promises';
import { after, before, test } from 'node:test';

import { eachBuild, makeProfile, readState, startBuild, waitJob, writeState } from './harness.mjs';

const emptyFile = `{
  "totalFreed": 0,
  "cleans": 0,
  "lastScan": 0,
  "lastJunk": 0,
  "lastClean": 0,
  "selected": {},
  "oldTempOnly": false
}`;

const emptyRecord = {
  totalFreed: 0, cleans: 0, lastScan: 0, lastJunk: 0, lastClean: 0, selected: {}, oldTempOnly: false,
};
const recordKeys = Object.keys(emptyRecord);

function assertRecord(res, want) {
  assert.equal(res.status, 200, res.text);
  assert.equal(res.headers.get('content-type'), 'application/json');
  assert.equal(res.headers.get('cache-control'), 'no-store');
  assert.ok(res.text.endsWith('}\n'), JSON.stringify(res.text));
  assert.deepEqual(Object.keys(res.json), recordKeys, 'members in field order');
  assert.deepEqual(res.json, { ...emptyRecord, ...want });
}

const badRequest = (res, what) => {
  assert.equal(res.status, 400, what);
  assert.equal(res.text, '{"error":"bad request"}\n', what);
  assert.equal(res.headers.get('content-type'), 'application/json', what);
  assert.equal(res.headers.get('cache-control'), null, what);
};

eachBuild((build) => {
  let profile;
  let app;

  // Stops the running instance, puts `content` (or no file) in place and starts again.
  async function restartWith(content) {
    await app?.stop();
    app = undefined;
    await rm(profile.statePath, { force: true });
    if (content !== undefined) await writeState(profile, content);
    app = await startBuild(build, profile);
  }

  const settings = (body) => app.api('/api/settings', { method: 'POST', body });

  before(async () => {
    profile = await makeProfile(build);
  });
  after(async () => {
    await app?.stop();
    await profile?.cleanup();
  });

  test('first start: no file until the first change, which writes the nine-line file', async () => {
    await restartWith(undefined);
    const ping = await app.api('/api/ping');
    assert.equal(ping.status, 200);
    assert.equal(existsSync(profile.statePath), false, 'state.json before any change');

    assertRecord(await settings({}), {});
    assert.equal(await readState(profile), emptyFile);
    assert.deepEqual(await readdir(profile.dataDir.host).then((names) => names.filter((n) => n.endsWith('.tmp'))),
      [], 'no temporary file left');
  });

  test('settings: given, null, extra members and bodies that are refused', async () => {
    const withTrue = emptyFile.replace('"oldTempOnly": false', '"oldTempOnly": true');

    assertRecord(await settings({ oldTempOnly: true, x: 1, selected: { a: true }, cleans: 9 }), { oldTempOnly: true });
    assert.equal(await readState(profile), withTrue);

    assertRecord(await settings({ oldTempOnly: null }), { oldTempOnly: true });
    assertRecord(await settings({}), { oldTempOnly: true });

    const pad = 'a'.repeat(1024 * 1024);
    const refused = [
      ['a text', '{"oldTempOnly":"x"}'],
      ['a number', '{"oldTempOnly":0}'],
      ['an empty body', ''],
      ['not JSON', 'oldTempOnly=false'],
      ['a list', '[false]'],
      ['a body over 1 MiB', `{"oldTempOnly":false,"pad":"${pad}"}`],
    ];
    for (const [what, body] of refused) {
      badRequest(await settings(body), what);
      assert.equal(await readState(profile), withTrue, `${what} changed the file`);
    }
    // Just under the limit is still read.
    const under = `{"pad":"${'a'.repeat(1024 * 1024 - 40)}","oldTempOnly":true}`;
    assert.ok(Buffer.byteLength(under) <= 1024 * 1024);
    assertRecord(await settings(under), { oldTempOnly: true });
  });

  test('oldTempOnly true survives a restart; member names match in any case', async () => {
    await app.stop();
    app = await startBuild(build, profile);
    assertRecord(await settings({}), { oldTempOnly: true });

    assertRecord(await settings({ OLDTEMPONLY: false }), {});
    assert.equal(await readState(profile), emptyFile);
  });

  test('stats reset zeroes the clean statistics and keeps the scan and the choices', async () => {
    await restartWith({
      totalFreed: 1234, cleans: 3, lastScan: 1700000000000, lastJunk: 999, lastClean: 1700000001000,
      selected: { 'user-temp': true, 'b<&>': false }, oldTempOnly: true,
    });
    const res = await app.api('/api/stats/reset', { method: 'POST' });
    assert.equal(res.status, 200);
    assert.equal(res.text, '{"ok":true}\n');
    assert.equal(res.headers.get('cache-control'), 'no-store');
    assert.equal(await readState(profile), `{
  "totalFreed": 0,
  "cleans": 0,
  "lastScan": 1700000000000,
  "lastJunk": 999,
  "lastClean": 0,
  "selected": {
    "b\\u003c\\u0026\\u003e": false,
    "user-temp": true
  },
  "oldTempOnly": true
}`);
    const after = await settings({});
    assert.ok(after.text.includes('"selected":{"b\\u003c\\u0026\\u003e":false,"user-temp":true}'), after.text);
    assertRecord(after, {
      lastScan: 1700000000000, lastJunk: 999, selected: { 'user-temp': true, 'b<&>': false }, oldTempOnly: true,
    });
  });

  test('stats reset ignores its body', async () => {
    const res = await app.api('/api/stats/reset', { method: 'POST', body: 'not json' });
    assert.equal(res.status, 200);
    assert.equal(res.text, '{"ok":true}\n');
  });

  test('a damaged file gives what could be read and is replaced by the next save', async () => {
    const cases = [
      ['not JSON', '{"totalFreed": 5,', {}],
      ['empty', '', {}],
      ['a list', '[1,2]', {}],
      ['members of the wrong type', '{"cleans":"x","totalFreed":5}', { totalFreed: 5 }],
      ['selected null', '{"selected":null,"lastJunk":7}', { lastJunk: 7 }],
      ['selected of the wrong type', '{"selected":[true],"oldTempOnly":true}', { oldTempOnly: true }],
      ['names in another case, unknown members', '{"TOTALFREED":9,"LastScan":4,"nope":{"a":1}}', { totalFreed: 9, lastScan: 4 }],
    ];
    for (const [what, content, want] of cases) {
      await restartWith(content);
      try {
        assertRecord(await settings({}), want);
        const file = JSON.parse(await readState(profile));
        assert.deepEqual(file, { ...emptyRecord, ...want });
        assert.deepEqual(Object.keys(file), recordKeys);
      } catch (e) {
        e.message = `${what}: ${e.message}`;
        throw e;
      }
    }
    // The selection that was null is written back as an empty object.
    await restartWith('{"selected":null}');
    await settings({});
    assert.equal(await readState(profile), emptyFile);
  });

  test('two instances on one data folder keep each other\'s counts, and the file is always whole', async () => {
    await restartWith(undefined);
    const second = await startBuild(build, profile);
    const torn = [];
    let written = false;
    let reading = true;
    const reader = (async () => {
      while (reading) {
        try {
          const text = await readFile(profile.statePath, 'utf8');
          written = true;
          JSON.parse(text);
        } catch (e) {
          if (written || e.code !== 'ENOENT') torn.push(e.message);
        }
      }
    })();
    const cleans = async (instance, count) => {
      for (let done = 0; done < count;) {
        const res = await instance.api('/api/clean', { method: 'POST', body: { ids: ['nope'] } });
        if (res.status === 409) continue;  // the other one is cleaning
        assert.equal(res.status, 200, res.text);
        assert.equal((await waitJob(instance, 'clean', { everyMs: 10 })).error, '');
        done += 1;
      }
    };
    try {
      await Promise.all([cleans(app, 15), cleans(second, 15)]);
    } finally {
      reading = false;
      await reader;
      await second.stop();
    }
    assert.equal(JSON.parse(await readState(profile)).cleans, 30);
    assert.deepEqual(torn, [], 'a reader found no whole file');
    assert.equal((await settings({})).json.cleans, 30, 'the other\'s counts, at the next change');
  });
});
