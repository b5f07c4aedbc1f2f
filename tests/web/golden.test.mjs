// The studio against the golden files that the server's tests use too: the
// previews of the generated pom.xml and plugin.yml must be the server's files
// byte for byte, and the studio must refuse exactly the names the server
// refuses. Every case folder is picked up, so a new case needs no change here.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { studioFiles } from '../../web/src/files.js';
import { newProject, projectFromObject } from '../../web/src/project.js';
import { defaultPluginYml, defaultPomXml } from '../../web/src/templates.js';
import { lowerSimple } from '../../web/src/text.js';
import { checkServerName, validateProject } from '../../web/src/validate.js';

const golden = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'golden');
const read = (...parts) => readFileSync(path.join(golden, ...parts), 'utf8');

const cases = readdirSync(golden, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name).sort();

test('the golden folder holds cases', () => {
  assert.ok(cases.length >= 5, `only ${cases.length} case folders in ${golden}`);
});

for (const name of cases) {
  describe(`golden case ${name}`, () => {
    const request = JSON.parse(read(name, 'request.json'));
    // The request as the studio's project: the same members, fullMain dropped.
    const { project, error } = projectFromObject(request);

    test('its request reads as a project', () => {
      assert.equal(error, undefined);
      for (const [key, value] of Object.entries(request)) {
        if (key !== 'fullMain') assert.equal(project[key], value, key);
      }
    });

    test('the pom.xml preview is the server\'s file', () => {
      assert.equal(defaultPomXml(project), read(name, 'pom.xml'));
    });

    test('the plugin.yml preview is the server\'s file', () => {
      assert.equal(defaultPluginYml(project), read(name, 'plugin.yml'));
    });

    test('the studio\'s files show and build the server\'s files', () => {
      const files = studioFiles();
      for (const [id, file] of [['pomXml', 'pom.xml'], ['pluginYml', 'plugin.yml']]) {
        const expected = read(name, file);
        const sources = files.openingSources(project);
        assert.equal(sources[id], 'generated', `${file} of a request without one`);
        assert.equal(files.text(project, sources, id), expected, `${file} preview`);
        assert.equal(files.builtText(project, sources, id), expected, `${file} built`);
        // a file of the user's left blank is built from the same
        const blank = { ...project, [id]: ' \n' };
        assert.equal(files.builtText(blank, { ...sources, [id]: 'user' }, id), expected, `blank ${file}`);
      }
    });
  });
}

describe('names the server accepts and refuses', () => {
  const rows = JSON.parse(read('names.json'));

  test('the table has both kinds', () => {
    assert.ok(rows.some((r) => r.allowed) && rows.some((r) => !r.allowed));
  });

  // A row with "field" holds for that field only: the two have different length limits.
  for (const { name, allowed, field: only } of rows) {
    const shown = name.length > 40 ? `${JSON.stringify(name.slice(0, 12))}… (${name.length} characters)` : JSON.stringify(name);
    test(`${shown} ${allowed ? 'passes' : 'is refused'}${only ? ` as ${only}` : ''}`, () => {
      for (const field of only ? [only] : ['pluginName', 'mainClass']) {
        const reason = checkServerName(name, field);
        assert.equal(reason === null, allowed, `${field}: checkServerName gave ${reason}`);
        if (!allowed) {
          // the form stops the build before the server would refuse it
          const { errors } = validateProject({ ...newProject(), [field]: name });
          assert.ok(errors.some((e) => e.field === field && e.key === reason), `${field}: ${JSON.stringify(errors)}`);
        }
      }
    });
  }
});

describe('lower case as the server takes it', () => {
  for (const { text, lower } of JSON.parse(read('lowering.json'))) {
    test(JSON.stringify(text), () => assert.equal(lowerSimple(text), lower));
  }
});
