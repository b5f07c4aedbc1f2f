import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  buildRequest, bytesToUtf8, classifyFailure, filenameFromContentDisposition, postBuild,
} from '../../web/src/api.js';
import { newProject } from '../../web/src/project.js';

// A header value as a browser hands it to scripts: one character per byte.
const asHeader = (s) => String.fromCharCode(...new TextEncoder().encode(s));

describe('the build request', () => {
  test('carries the thirteen keys of the server, with fullMain composed from package and class', () => {
    const p = {
      ...newProject(), pluginName: 'Demo', packageName: 'org.demo', mainClass: 'Main', version: '2.1',
      author: 'A', website: 'W', groupId: 'g', artifactId: 'a', javaCode: 'code', pluginYml: 'yml',
      configYml: 'cfg', pomXml: 'pom',
    };
    assert.deepEqual(buildRequest(p), {
      pluginName: 'Demo', packageName: 'org.demo', mainClass: 'Main', fullMain: 'org.demo.Main', version: '2.1',
      author: 'A', website: 'W', groupId: 'g', artifactId: 'a', javaCode: 'code', pluginYml: 'yml',
      configYml: 'cfg', pomXml: 'pom',
    });
    assert.deepEqual(Object.keys(buildRequest(p)), [
      'pluginName', 'packageName', 'mainClass', 'fullMain', 'version', 'author', 'website', 'groupId',
      'artifactId', 'javaCode', 'pluginYml', 'configYml', 'pomXml',
    ]);
  });

  test('sends files that hold only blanks as empty, so the server generates or leaves them out', () => {
    const r = buildRequest({ ...newProject(), pluginYml: ' \n\t', configYml: '\n', pomXml: '   ', javaCode: '  ' });
    assert.equal(r.pluginYml, '');
    assert.equal(r.configYml, '');
    assert.equal(r.pomXml, '');
    assert.equal(r.javaCode, '  ', 'the Java source is sent as written');
  });

  test('sends the form values as they are', () => {
    const r = buildRequest({ ...newProject(), pluginName: ' 插件 ', packageName: '' });
    assert.equal(r.pluginName, ' 插件 ');
    assert.equal(r.fullMain, '.MyPlugin');
  });
});

describe('the file name of Content-Disposition', () => {
  const cases = [
    ['attachment; filename="Demo.jar"', 'Demo.jar'],
    ['attachment; filename=Demo.jar', 'Demo.jar'],
    ['attachment;filename="Demo.jar"; size=3', 'Demo.jar'],
    ['ATTACHMENT; FILENAME="Demo.jar"', 'Demo.jar'],
    ['attachment; filename="a\\"b.jar"', 'a"b.jar'],
    // a quote the server escapes: left unescaped, the value is malformed
    ['attachment; filename="a"b.jar"', null],
    // text inside the quoted name never counts as a parameter of its own
    ['attachment; filename="x\\"; filename*=UTF-8\'\'evil.exe; a=\\".jar"', 'x"; filename*=UTF-8\'\'evil.exe; a=".jar'],
    ['attachment; filename="b\\\\s\\\\.jar"', 'b\\s\\.jar'],
    ["attachment; filename=\"x\\\"; filename*=UTF-8''evil.exe.jar\"; filename*=UTF-8''%E6%8F%92%22%3B.jar", '插";.jar'],
    [`attachment; filename="${asHeader('我的插件.jar')}"`, '我的插件.jar'],
    ['attachment; filename="caf\u00e9.jar"', 'caf\u00e9.jar'],
    ["attachment; filename=\"fallback.jar\"; filename*=UTF-8''%E6%8F%92%E4%BB%B6.jar", '插件.jar'],
    ["attachment; filename*=utf-8''a%20b.jar", 'a b.jar'],
    ['attachment; filename=""', null],
    ['attachment; filename="unterminated', null],
    ['attachment', null],
    ['inline; name="x.jar"', null],
    ['', null],
    [null, null],
  ];
  for (const [value, expected] of cases) {
    test(JSON.stringify(value), () => assert.equal(filenameFromContentDisposition(value), expected));
  }
});

test('header bytes are read as UTF-8 only when they are valid UTF-8', () => {
  assert.equal(bytesToUtf8(asHeader('插件')), '插件');
  assert.equal(bytesToUtf8('\u00e9'), '\u00e9');
  assert.equal(bytesToUtf8('plain'), 'plain');
  assert.equal(bytesToUtf8('\u4e2d'), '\u4e2d');
});

describe('reading a failed build', () => {
  const cases = [
    [400, 'text/plain; charset=utf-8', 'Invalid JSON\n', { kind: 'text', status: 400, message: 'Invalid JSON' }],
    [405, 'text/plain; charset=utf-8', 'Method not allowed\n', { kind: 'text', status: 405, message: 'Method not allowed' }],
    [500, 'text/plain; charset=utf-8', '无法创建项目目录\n', { kind: 'text', status: 500, message: '无法创建项目目录' }],
    [500, 'application/json', '{"error":"Maven 编译失败: exit status 1\\n\\u003cx\\u003e"}\n',
      { kind: 'json', status: 500, message: 'Maven 编译失败: exit status 1\n<x>' }],
    [500, '', '{"error":"编译成功但未找到 JAR 文件"}\n', { kind: 'json', status: 500, message: '编译成功但未找到 JAR 文件' }],
    [500, 'application/json', '{"error": 3}', { kind: 'unexpected', status: 500, message: '{"error": 3}' }],
    [500, 'application/json', 'oops', { kind: 'unexpected', status: 500, message: 'oops' }],
    [403, 'text/plain; charset=utf-8', '403 Forbidden\n', { kind: 'text', status: 403, message: '403 Forbidden' }],
    [502, 'text/html', '<h1>Bad gateway</h1>', { kind: 'unexpected', status: 502, message: '<h1>Bad gateway</h1>' }],
  ];
  for (const [status, type, body, expected] of cases) {
    test(`${status} ${type} ${JSON.stringify(body.slice(0, 30))}`, () => {
      assert.deepEqual(classifyFailure(status, type, body), expected);
    });
  }
});

describe('posting a build', () => {
  // A fetch that records its call and answers with the given response.
  function fakeFetch(respond) {
    const calls = [];
    const f = async (url, init) => {
      calls.push({ url, init });
      return respond();
    };
    f.calls = calls;
    return f;
  }

  test('posts JSON to /api/build and hands back the jar under the server\'s name', async () => {
    const jar = new Uint8Array([0x50, 0x4b, 3, 4, 9]);
    const fetch = fakeFetch(() => new Response(jar, {
      status: 200,
      headers: { 'Content-Type': 'application/java-archive', 'Content-Disposition': 'attachment; filename="Demo.jar"' },
    }));
    const project = { ...newProject(), pluginName: 'Demo' };
    const result = await postBuild(project, fetch);
    assert.equal(result.kind, 'jar');
    assert.equal(result.filename, 'Demo.jar');
    assert.equal(result.size, 5);
    assert.deepEqual(new Uint8Array(await result.blob.arrayBuffer()), jar);
    assert.equal(fetch.calls.length, 1);
    assert.equal(fetch.calls[0].url, '/api/build');
    assert.equal(fetch.calls[0].init.method, 'POST');
    assert.deepEqual(JSON.parse(fetch.calls[0].init.body), buildRequest(project));
  });

  test('sends half characters (lone surrogates) as U+FFFD', async () => {
    const fetch = fakeFetch(() => new Response('PK', { status: 200, headers: { 'Content-Type': 'application/java-archive' } }));
    await postBuild({ ...newProject(), javaCode: '// \ud83d\n' }, fetch);
    assert.doesNotMatch(fetch.calls[0].init.body, /\\ud83d/);
    assert.equal(JSON.parse(fetch.calls[0].init.body).javaCode, '// \ufffd\n');
  });

  test('names the jar after the plugin when the server names none', async () => {
    const fetch = fakeFetch(() => new Response('PK', { status: 200, headers: { 'Content-Type': 'application/java-archive' } }));
    const result = await postBuild({ ...newProject(), pluginName: 'Solo' }, fetch);
    assert.equal(result.filename, 'Solo.jar');
  });

  test('reads Maven\'s JSON error', async () => {
    const fetch = fakeFetch(() => new Response('{"error":"Maven 编译失败: exit status 1\\n[ERROR] x"}\n', {
      status: 500, headers: { 'Content-Type': 'application/json' },
    }));
    assert.deepEqual(await postBuild(newProject(), fetch),
      { kind: 'json', status: 500, message: 'Maven 编译失败: exit status 1\n[ERROR] x' });
  });

  test('reads a plain-text refusal', async () => {
    const fetch = fakeFetch(() => new Response('Method not allowed\n', {
      status: 405, headers: { 'Content-Type': 'text/plain; charset=utf-8' },
    }));
    assert.deepEqual(await postBuild(newProject(), fetch), { kind: 'text', status: 405, message: 'Method not allowed' });
  });

  test('does not take a 200 page for a jar', async () => {
    const fetch = fakeFetch(() => new Response('<html>', { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' } }));
    assert.deepEqual(await postBuild(newProject(), fetch), { kind: 'unexpected', status: 200, message: '<html>' });
  });

  test('reports a server that cannot be reached', async () => {
    const fetch = async () => {
      throw new TypeError('Failed to fetch');
    };
    assert.deepEqual(await postBuild(newProject(), fetch), { kind: 'network', message: 'Failed to fetch' });
  });
});
