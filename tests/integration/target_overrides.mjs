// The studio's target choice, run from the integration tests with node:
//
//   node target_overrides.mjs files OUT_DIR FIELDS_JSON TARGET_ID [DEPENDENCY_ID...]
//       writes OUT_DIR/pom.xml and OUT_DIR/plugin.yml, the files the studio sends
//   node target_overrides.mjs jdk-hint OUTPUT_FILE TARGET_ID
//       prints the JDK that the failed build's output asks for, or "none"

import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { dependencyById, jdkHintFor, overridesFor, targetById } from '../../web/src/targets.js';

const [mode, ...args] = process.argv.slice(2);

function fail(message) {
  process.stderr.write(`target_overrides: ${message}\n`);
  process.exit(2);
}

if (mode === 'files') {
  const [outDir, fieldsJson, targetId, ...dependencyIds] = args;
  if (!targetById(targetId)) fail(`unknown target ${targetId}`);
  for (const id of dependencyIds) if (!dependencyById(id)) fail(`unknown dependency ${id}`);
  const files = overridesFor(JSON.parse(fieldsJson), { target: targetId, dependencies: dependencyIds });
  if (!files) fail('the default choice sends no files');
  writeFileSync(path.join(outDir, 'pom.xml'), files.pomXml);
  writeFileSync(path.join(outDir, 'plugin.yml'), files.pluginYml);
} else if (mode === 'jdk-hint') {
  const [outputFile, targetId] = args;
  const target = targetById(targetId);
  if (!target) fail(`unknown target ${targetId}`);
  const hint = jdkHintFor(readFileSync(outputFile, 'utf8'), target);
  process.stdout.write(hint ? `${hint.jdk}\n` : 'none\n');
} else {
  fail('usage: files OUT_DIR FIELDS_JSON TARGET_ID [DEPENDENCY_ID...] | jdk-hint OUTPUT_FILE TARGET_ID');
}
