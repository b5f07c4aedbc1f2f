import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  commandLine, DEFAULT_SETTINGS, EULA_LINK, loadSettings, normalizeSettings, normalizeStatus, readStartAnswer, saveSettings,
  serverDownload, startUrl, testServerApi,
} from '../../web/src/test-server.js';

// A fetch that records each request and answers from a table:
// answers[method + ' ' + path] = { status, type, body } or an Error to throw.
function fakeFetch(answers) {
  const calls = [];
  const impl = async (url, init = {}) => {
    calls.push({ url, ...init });
    const answer = answers[`${init.method ?? 'GET'} ${url.split('?')[0]}`];
    if (answer instanceof Error) throw answer;
    const { status = 200, type = 'application/json', body = '' } = answer ?? { status: 404, type: 'text/plain', body: 'not found' };
    return { status, headers: { get: (n) => (n.toLowerCase() === 'content-type' ? type : null) }, text: async () => body };
  };
  return { impl, calls };
}

describe('the request that starts the test server', () => {
  // [what, parameters, the address]
  const cases = [
    ['the first start: no agreement sent', { projectId: 'p1', minecraft: '1.20.4' },
      '/api/testserver/start?project=p1&minecraft=1.20.4&memory=2G'],
    ['after the user agreed to the EULA', { projectId: 'p1', minecraft: '1.20.4', agreed: true },
      '/api/testserver/start?project=p1&minecraft=1.20.4&eula=agree&memory=2G'],
    ['online mode off and more memory', { projectId: 'my-plugin_2', minecraft: '26.1.2', settings: { onlineMode: false, memory: 4 } },
      '/api/testserver/start?project=my-plugin_2&minecraft=26.1.2&onlineMode=false&memory=4G'],
    ['settings from a damaged store are the defaults', { projectId: 'p', minecraft: '1.8.8', settings: { onlineMode: 'no', memory: 1e9 } },
      '/api/testserver/start?project=p&minecraft=1.8.8&memory=2G'],
    ['the plugin\'s name, for the server\'s MOTD', { projectId: 'p1', minecraft: '1.20.4', name: ' 回血 Heal ' },
      '/api/testserver/start?project=p1&minecraft=1.20.4&name=%E5%9B%9E%E8%A1%80+Heal&memory=2G'],
    ['an empty name is left out', { projectId: 'p1', minecraft: '1.20.4', name: '' },
      '/api/testserver/start?project=p1&minecraft=1.20.4&memory=2G'],
    ['a project id is encoded', { projectId: 'a&eula=agree', minecraft: '1.20.1' },
      '/api/testserver/start?project=a%26eula%3Dagree&minecraft=1.20.1&memory=2G'],
  ];
  for (const [what, params, url] of cases) test(what, () => assert.equal(startUrl(params), url));

  test('the jar goes as the body, as a Java archive', async () => {
    const { impl, calls } = fakeFetch({ 'POST /api/testserver/start': { status: 202, body: '{}' } });
    const jar = new Blob([new Uint8Array([0x50, 0x4b, 3, 4])], { type: 'application/java-archive' });
    const answer = await testServerApi(impl).start({ projectId: 'p1', minecraft: '1.20.1', agreed: true }, jar);
    assert.deepEqual(answer, { ok: true });
    assert.equal(calls.length, 1);
    assert.equal(calls[0].method, 'POST');
    assert.equal(calls[0].url, '/api/testserver/start?project=p1&minecraft=1.20.1&eula=agree&memory=2G');
    assert.equal(calls[0].headers['Content-Type'], 'application/java-archive');
    assert.equal(calls[0].body, jar);
  });
});

describe('the answer to a start', () => {
  const json = 'application/json';
  // [what, status, type, body, answer]
  const cases = [
    ['taken', 202, json, '{}', { ok: true }],
    ['the EULA not agreed to', 409, json, '{"error":"eula","message":"需要同意","link":"https://aka.ms/MinecraftEULA"}',
      { ok: false, status: 409, reason: 'eula', message: '需要同意', link: 'https://aka.ms/MinecraftEULA' }],
    ['an EULA link that is not https is not shown', 409, json, '{"error":"eula","message":"m","link":"javascript:alert(1)"}',
      { ok: false, status: 409, reason: 'eula', message: 'm', link: EULA_LINK }],
    ['a JDK missing', 409, json, '{"error":"jdk","major":21,"message":"需要 Java 21"}',
      { ok: false, status: 409, reason: 'jdk', message: '需要 Java 21', major: 21 }],
    ['a JDK answer without a usable major is a plain refusal', 409, json, '{"error":"jdk","major":"21","message":"x"}',
      { ok: false, status: 409, reason: 'refused', message: 'x' }],
    ['another server running', 409, json, '{"error":"running","message":"另一个项目的服务器正在运行"}',
      { ok: false, status: 409, reason: 'running', message: '另一个项目的服务器正在运行' }],
    ['not a jar', 400, 'text/plain; charset=utf-8', '请求体不是 jar 文件\n', { ok: false, status: 400, reason: 'refused', message: '请求体不是 jar 文件' }],
    ['another JSON error names its error', 500, json, '{"error":"文件夹只读"}', { ok: false, status: 500, reason: 'refused', message: '文件夹只读' }],
    ['broken JSON is read as text', 409, json, '{"error":', { ok: false, status: 409, reason: 'refused', message: '{"error":' }],
    ['a Host refused', 403, 'text/plain', 'Forbidden', { ok: false, status: 403, reason: 'refused', message: 'Forbidden' }],
  ];
  for (const [what, status, type, body, answer] of cases) test(what, () => assert.deepEqual(readStartAnswer(status, type, body), answer));

  test('the program not reached', async () => {
    const { impl } = fakeFetch({ 'POST /api/testserver/start': new TypeError('Failed to fetch') });
    const answer = await testServerApi(impl).start({ projectId: 'p', minecraft: '1.20.1' }, new Blob([]));
    assert.deepEqual(answer, { ok: false, status: 0, reason: 'network', message: 'Failed to fetch' });
  });
});

describe('the server\'s state', () => {
  test('the members the studio knows, each of its type', () => {
    const body = {
      state: 'ready', minecraft: '1.20.4', address: 'localhost:25565', project: 'p1', paperBuild: 496, clientVersion: '1.20.4',
      javaMajor: 17, extra: 'ignored',
    };
    assert.deepEqual(normalizeStatus(body), {
      state: 'ready', minecraft: '1.20.4', address: 'localhost:25565', project: 'p1', paperBuild: 496, clientVersion: '1.20.4',
      javaMajor: 17, error: null,
    });
    assert.deepEqual(normalizeStatus({ state: 'exploded', minecraft: 5, paperBuild: '1', error: 'crashed: OOM' }), {
      state: 'stopped', minecraft: null, address: null, project: null, paperBuild: null, clientVersion: null, javaMajor: null,
      error: 'crashed: OOM',
    });
    assert.equal(normalizeStatus(null).state, 'stopped');
  });

  test('asking: the state, no test server, or no answer', async () => {
    const ask = (answers) => testServerApi(fakeFetch(answers).impl).status();
    assert.deepEqual(await ask({ 'GET /api/testserver': { body: '{"state":"starting"}' } }), { body: { state: 'starting' } });
    assert.deepEqual(await ask({}), { missing: true });
    assert.deepEqual(await ask({ 'GET /api/testserver': { status: 503, body: '' } }), { unreachable: true });
    assert.deepEqual(await ask({ 'GET /api/testserver': { body: '<html>' } }), { unreachable: true });
    assert.deepEqual(await ask({ 'GET /api/testserver': new TypeError('offline') }), { unreachable: true });
  });

  test('commands and stop', async () => {
    const { impl, calls } = fakeFetch({
      'POST /api/testserver/command': { status: 202, body: '{}' },
      'POST /api/testserver/stop': { status: 409, type: 'text/plain', body: '服务器没有在运行\n' },
    });
    const api = testServerApi(impl);
    assert.deepEqual(await api.command('heal Steve'), { ok: true, status: 202, message: '{}' });
    assert.deepEqual(await api.stop(), { ok: false, status: 409, message: '服务器没有在运行' });
    assert.deepEqual(calls.map((c) => [c.method, c.url, c.headers?.['Content-Type'] ?? null, c.body ?? null]), [
      ['POST', '/api/testserver/command', 'text/plain; charset=utf-8', 'heal Steve'],
      ['POST', '/api/testserver/stop', null, null],
    ]);
  });
});

describe('a console command as it is sent', () => {
  const cases = [
    ['heal', 'heal'],
    ['/heal Steve', 'heal Steve'],
    ['  say hi  ', 'say hi'],
    ['list\nstop', 'list'],
    ['op x\r\nstop', 'op x'],
    ['/', ''],
    ['say 你好', 'say 你好'],
  ];
  for (const [typed, sent] of cases) test(JSON.stringify(typed), () => assert.equal(commandLine(typed), sent));
});

describe('the server jar\'s download among the toolchain downloads', () => {
  const downloads = [
    { id: 'a', what: 'jdk-21', state: 'running' },
    { id: 'b', what: 'paper-1.20.4-400', state: 'done' },
    { id: 'c', what: 'paper-1.20.4-496', state: 'running' },
    { id: 'd', what: 'paper-1.20.41-1', state: 'running' },
  ];
  test('the build\'s own when it is known', () => assert.equal(serverDownload(downloads, '1.20.4', 400).id, 'b'));
  test('else the running one of the version, never another version\'s', () => {
    assert.equal(serverDownload(downloads, '1.20.4', null).id, 'c');
    assert.equal(serverDownload(downloads, '1.20', null), null);
  });
  test('nothing to find', () => {
    assert.equal(serverDownload(undefined, '1.20.4', 1), null);
    assert.equal(serverDownload(downloads, null, null), null);
  });
});

describe('the server settings', () => {
  const memoryStorage = () => {
    const items = new Map();
    return { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, String(v)) };
  };
  test('default: online mode on, 2 GiB', () => {
    assert.deepEqual(loadSettings(memoryStorage()), DEFAULT_SETTINGS);
    assert.deepEqual(DEFAULT_SETTINGS, { onlineMode: true, memory: 2 });
  });
  test('remembered', () => {
    const storage = memoryStorage();
    saveSettings({ onlineMode: false, memory: 4 }, storage);
    assert.deepEqual(loadSettings(storage), { onlineMode: false, memory: 4 });
  });
  test('a damaged or refused store gives the defaults', () => {
    const storage = memoryStorage();
    storage.setItem('quillhaven.testServer', '{not json');
    assert.deepEqual(loadSettings(storage), DEFAULT_SETTINGS);
    const refusing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('denied'); } };
    assert.deepEqual(loadSettings(refusing), DEFAULT_SETTINGS);
    assert.doesNotThrow(() => saveSettings({ onlineMode: false, memory: 1 }, refusing));
    assert.deepEqual(normalizeSettings({ onlineMode: false, memory: 5 }), { onlineMode: false, memory: 2 });
  });
});
