// Every JavaScript sample in the package's README runs as a user would run
// it, importing "twopole" by name, and prints what its comments say.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const packageDir = fileURLToPath(new URL("../", import.meta.url));
const readme = readFileSync(join(packageDir, "README.md"), "utf8");
const samples = [...readme.matchAll(/```js\n([\s\S]*?)```/g)].map((m) => m[1]);

test("the README's samples run and print what their comments say", (t) => {
  assert.ok(samples.length >= 4, "the README has its samples");
  const project = mkdtempSync(join(tmpdir(), "twopole-readme-"));
  t.after(() => rmSync(project, { recursive: true, force: true }));
  mkdirSync(join(project, "node_modules"));
  symlinkSync(packageDir, join(project, "node_modules/twopole"));
  samples.forEach((sample, k) => {
    const file = join(project, `sample-${k}.mjs`);
    writeFileSync(file, sample);
    const printed = execFileSync(process.execPath, [file], { cwd: project, encoding: "utf8" }).trimEnd().split("\n");
    const logs = [...sample.matchAll(/^.*console\.log\(.*$/gm)].map((m) => m[0].match(/\);\s*\/\/\s*(.*)$/)?.[1]);
    assert.equal(printed.length, logs.length, `sample ${k} prints one line per console.log`);
    logs.forEach((comment, i) => {
      if (comment !== undefined) assert.equal(printed[i], comment, `sample ${k}, line ${i + 1}`);
    });
  });
});
