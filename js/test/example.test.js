// The JavaScript example in a clone, run as a newcomer runs it:
// `node examples/javascript_example.mjs` from the clone's root, with
// "twopole" resolved to the package's sources in js/ (examples/package.json).
// A clone that has not built the package builds it first; one that cannot
// says so and stops, with nothing on stdout.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { exampleOutput } from "./support/example_output.js";

const root = fileURLToPath(new URL("../../", import.meta.url));
const sample = join(root, "examples/data/djia-daily-close-1980-1989.csv");
const runExample = (cwd, env = process.env) =>
  spawnSync(process.execPath, ["examples/javascript_example.mjs"], { cwd, env, encoding: "utf8" });

test("node examples/javascript_example.mjs runs from the clone's root", () => {
  const run = runExample(root);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, exampleOutput(sample));
  assert.equal(run.stderr, "", "the package built by npm test is used as it is");
});

test("the example filters the close column found by its name, and refuses a file without one", (t) => {
  const folder = mkdtempSync(join(tmpdir(), "twopole-example-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const rows = ["1,2,0.5,1.5,1.4,100", "1.5,2,1,1.75,1.7,120", "2,3,1,2.5,2.4,90", "2,3,1,,2.3,95", "2,3,1,2.75,2.6,80"];
  // [header of five fields after the date, the close's field]; null: refused.
  const cases = [
    ["Open,High,Low,Close,Adj Close,Volume", 4], // a Yahoo file: the Close, not the Open
    ["open,high,low,adj_close,CLOSE,volume", 5],
    ["Open,High,Low,Last,Adj. Close,Volume", 5],
    ["Open,High,Low,Price,x,Volume", 4],
    ["Open,High,Low,Mid,Bid,Volume", null],
  ];
  for (const [header, column] of cases) {
    const file = join(folder, "prices.csv");
    writeFileSync(file, `Date,${header}\n${rows.map((row, i) => `2024-01-0${i + 2},${row}`).join("\n")}\n`);
    const run = spawnSync(process.execPath, ["examples/javascript_example.mjs", file], { cwd: root, encoding: "utf8" });
    if (column === null) {
      assert.deepEqual([run.status, run.stdout], [1, ""], header);
      assert.equal(run.stderr, `${file}: no column named close, adj close, last or price in: Date,${header}\n`);
      continue;
    }
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout, exampleOutput(file, column), header);
    // An empty close is a missing day (field 4 of the fourth row): the whole series says so, on stderr.
    if (column === 4) assert.match(run.stderr, /TwoPoleWarning: superSmoother: x\[3\] is NaN/, header);
    else assert.equal(run.stderr, "", header);
  }
});

// A copy of the clone's parts that the example and the package's build read,
// without js/twopole.wasm: the sources by link, the files that the build
// writes beside as copies.
function unbuiltClone() {
  const clone = mkdtempSync(join(tmpdir(), "twopole-clone-"));
  for (const shared of ["src", "include", "tools", "LICENSE"]) symlinkSync(join(root, shared), join(clone, shared));
  for (const folder of ["js", "scripts", "examples/from-source"]) mkdirSync(join(clone, folder), { recursive: true });
  const built = new Set(["twopole.wasm", "wasm-embedded.js", "LICENSE"]);
  for (const name of readdirSync(join(root, "js"))) {
    if (!built.has(name) && statSync(join(root, "js", name)).isFile()) copyFileSync(join(root, "js", name), join(clone, "js", name));
  }
  for (const name of ["build-wasm", "ensure-packages"]) copyFileSync(join(root, "scripts", name), join(clone, "scripts", name));
  for (const name of ["package.json", "javascript_example.mjs", "from-source/index.mjs", "from-source/build-first.mjs"]) {
    copyFileSync(join(root, "examples", name), join(clone, "examples", name));
  }
  symlinkSync(join(root, "examples/data"), join(clone, "examples/data"));
  return clone;
}

test("a clone that has not built the package builds it first, and one that cannot says so", (t) => {
  const clone = unbuiltClone();
  const bin = mkdtempSync(join(tmpdir(), "twopole-no-clang-"));
  t.after(() => {
    rmSync(clone, { recursive: true, force: true });
    rmSync(bin, { recursive: true, force: true });
  });
  const wasm = join(clone, "js/twopole.wasm");

  // Every command of /usr/bin but the compilers and apt-get: a machine that
  // lacks them and cannot install them.
  for (const name of readdirSync("/usr/bin")) {
    if (!name.startsWith("clang") && name !== "apt-get") symlinkSync(join("/usr/bin", name), join(bin, name));
  }
  let run = runExample(clone, { ...process.env, PATH: bin });
  assert.equal(run.status, 1, run.stderr);
  assert.equal(run.stdout, "");
  assert.match(run.stderr, /^twopole: this clone has not built the package yet: building it first \(node js\/build\.mjs\)$/m);
  assert.match(run.stderr, /^twopole: missing packages: clang-15\b/m);
  assert.match(run.stderr, /^twopole: the package could not be built \(the lines above say why\); once node js\/build\.mjs succeeds, run the example again$/m);
  assert.doesNotMatch(run.stderr, /^\s+at |ERR_MODULE_NOT_FOUND/m, "no stack trace");
  assert.equal(existsSync(wasm), false);

  run = runExample(clone);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, exampleOutput(sample), "the build's lines stay off stdout");
  assert.match(run.stderr, /building it first/);
  assert.ok(existsSync(wasm));

  run = runExample(clone);
  assert.deepEqual([run.status, run.stdout, run.stderr], [0, exampleOutput(sample), ""], "built once, then used as it is");
});
