// The page's build where it cannot build: a clear message, status 1, no
// stack trace, and the page built before left as it was.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const web = fileURLToPath(new URL("../", import.meta.url));

test("without the WebAssembly compiler the build says what is missing and keeps the built page", (t) => {
  // Every command of /usr/bin but the compiler and apt-get: a machine that
  // lacks the compilers and cannot install them.
  const bin = mkdtempSync(join(tmpdir(), "twopole-no-clang-"));
  t.after(() => rmSync(bin, { recursive: true, force: true }));
  for (const name of readdirSync("/usr/bin")) {
    if (!name.startsWith("clang") && name !== "apt-get") symlinkSync(join("/usr/bin", name), join(bin, name));
  }
  const before = readFileSync(join(web, "dist/main.js"));
  const run = spawnSync(process.execPath, [join(web, "build.mjs")], { encoding: "utf8", env: { ...process.env, PATH: bin } });
  assert.equal(run.status, 1, run.stderr);
  assert.match(run.stderr, /^twopole: missing packages: clang-15\b/m, "scripts/build-wasm names what it could not install");
  assert.match(run.stderr, /^twopole page: cannot build the twopole package's WebAssembly module .*clang-15.*scripts\/build-wasm installs with apt-get/m);
  assert.doesNotMatch(run.stderr, /^\s+at /m, "no stack trace");
  assert.ok(readFileSync(join(web, "dist/main.js")).equals(before), "dist/ is the page built before");
  assert.deepEqual(readdirSync(web).filter((name) => name.startsWith(".dist-")), [], "no half-written folder");
});
