// javac and the stand-in plugin API, for the tests that compile generated Java.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// The sources of the stand-in Spigot API.
export const apiSources = path.join(repo, 'tests', 'fixtures', 'spigot-api', 'src');

// A test's skip option: false where javac runs, else why the test is skipped.
export function skipWithoutJavac() {
  try {
    execFileSync('javac', ['-version'], { stdio: 'ignore' });
    return false;
  } catch {
    return 'no javac';
  }
}
