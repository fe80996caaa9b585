// The package as a user gets it: `npm pack`, installed from the tarball into
// an empty project, imported by name there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { Filter, highpass, superSmoother } from "../index.js";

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

  const csv = readFileSync(join(root, sample), "utf8");
  const closes = csv.trim().split("\n").slice(1).map((line) => Number(line.split(",")[1]));
  const smoothed = superSmoother(closes, 20);
  const live = new Filter("SuperSmoother", 20).update(closes);
  assert.equal(
    printed,
    `last close ${closes.at(-1)}: SuperSmoother(20) ${smoothed.at(-1)}, Highpass(48) ${highpass(closes, 48).at(-1)}\n` +
      `live ${live.at(-1)} (peeked ${live.at(-1)}), Highpass(10) ${highpass(closes, 10).at(-1)}\n`,
  );
  assert.equal(live.at(-1), smoothed.at(-1));
});
