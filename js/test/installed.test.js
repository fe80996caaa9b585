// The package as a user gets it: `npm pack`, installed from the tarball into
// an empty project, imported by name there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { Filter, superSmoother } from "../index.js";
import { csvCloses, exampleOutput } from "./support/example_output.js";

const packageDir = fileURLToPath(new URL("../", import.meta.url));
const root = fileURLToPath(new URL("../../", import.meta.url));
const sample = "examples/data/djia-daily-close-1980-1989.csv";
const npm = (args, cwd) => execFileSync("npm", [...args, "--no-audit", "--no-fund", "--loglevel=error"], { cwd, encoding: "utf8" });

test("the packed tarball installs into a new project and works there", (t) => {
  const scratch = mkdtempSync(join(tmpdir(), "twopole-js-"));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));

  const [packed] = JSON.parse(npm(["pack", "--json", "--pack-destination", scratch], packageDir));
  assert.deepEqual(packed.files.map((f) => f.path).sort(), ["LICENSE", "README.md", "api.js", "browser.js", "checks.js", "index.d.ts", "index.js", "package.json", "twopole.wasm", "wasm-embedded.js"]);

  const project = join(scratch, "project");
  execFileSync("mkdir", [project]);
  writeFileSync(join(project, "package.json"), JSON.stringify({ name: "user", private: true, type: "module" }));
  npm(["install", "--offline", join(scratch, packed.filename)], project);
  // The README's example, run there as a user runs it.
  copyFileSync(join(root, "examples/javascript_example.mjs"), join(project, "example.mjs"));
  const printed = execFileSync(process.execPath, ["example.mjs", join(root, sample)], { cwd: project, encoding: "utf8" });

  assert.equal(printed, exampleOutput(join(root, sample)));
  // The live filter's last value, which the example prints, is the routine's.
  const closes = csvCloses(join(root, sample));
  assert.equal(new Filter("SuperSmoother", 20).update(closes).at(-1), superSmoother(closes, 20).at(-1));
});
