import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { isBlank, safeFileName, yamlPlainUnsafe } from '../../web/src/text.js';

describe('blank texts', () => {
  const cases = [
    ['', true], [' ', true], ['\n\t \r\n', true], ['\u3000', true], ['\u00a0', true],
    ['x', false], [' x ', false], ['\n#\n', false], ['\0', false],
  ];
  for (const [value, expected] of cases) {
    test(JSON.stringify(value), () => assert.equal(isBlank(value), expected));
  }
});

describe('values that plain YAML would misread', () => {
  const cases = [
    ['Steve', false], ['https://example.org', false], ['1.0.0', false], ['a-b', false], ['', false],
    ['a: b', true], ['a:', true], ['x #y', true], ['#x', true], ['*x', true], ['&x', true], ['!x', true],
    ['"x', true], ["'x", true], ['[x]', true], ['{x}', true], ['- x', true], ['|', true], ['>x', true],
    ['@x', true], ['%x', true], ['`x', true],
  ];
  for (const [value, expected] of cases) {
    test(JSON.stringify(value), () => assert.equal(yamlPlainUnsafe(value), expected));
  }
});

describe('file names offered for saving', () => {
  const cases = [
    ['Demo.jar', 'Demo.jar'],
    ['../Demo.jar', '_Demo.jar'],
    ['a/b\\c.jar', 'a_b_c.jar'],
    ['a:b*c?.jar', 'a_b_c_.jar'],
    ['..', 'fallback.jar'],
    ['', 'fallback.jar'],
    [null, 'fallback.jar'],
    ['插件.jar', '插件.jar'],
  ];
  for (const [name, expected] of cases) {
    test(JSON.stringify(name), () => assert.equal(safeFileName(name, 'fallback.jar'), expected));
  }
});
