// The package as a user gets it: `npm pack`, installed from the tarball into
// an empty project, imported by name there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { highpass } from "../index.js";

const packageDir = fileURLToPath(new URL("../", import.meta.url));
const npm = (args, cwd) => execFileSync("npm", [...args, "--no-audit", "--no-fund", "--loglevel=error"], { cwd, encoding: "utf8" });

test("the packed tarball installs into a new project and works there", (t) => {
  const scratch = mkdtempSync(join(tmpdir(), "twopole-js-"));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));

  const [packed] = JSON.parse(npm(["pack", "--json", "--pack-destination", scratch], packageDir));
  assert.deepEqual(packed.files.map((f) => f.path).sort(), ["README.md", "index.d.ts", "index.js", "package.json", "twopole.wasm"]);

  const project = join(scratch, "project");
  execFileSync("mkdir", [project]);
  writeFileSync(join(project, "package.json"), JSON.stringify({ name: "user", private: true, type: "module" }));
  npm(["install", "--offline", join(scratch, packed.filename)], project);
  writeFileSync(
    join(project, "use.js"),
    `import { highpass, superSmoother, Filter, FilterBank } from "twopole";
     const prices = Array.from({ length: 300 }, (_, i) => 100 + Math.sin(i / 9) * 5);
     const bank = new FilterBank("SuperSmoother", [10, 20]);
     const filter = Filter.load(new Filter("Highpass", 48).save());
     console.log(JSON.stringify({
       highpass: Array.from(new Uint32Array(highpass(prices, 48).buffer)),
       same: filter.update(prices).every((v, i) => Object.is(v, highpass(prices, 48)[i])),
       smoothed: superSmoother(prices, 10).length,
       bank: bank.update([1, 2]).length,
     }));`,
  );
  const result = JSON.parse(execFileSync(process.execPath, ["use.js"], { cwd: project, encoding: "utf8" }));
  const prices = Array.from({ length: 300 }, (_, i) => 100 + Math.sin(i / 9) * 5);
  assert.deepEqual(result, {
    highpass: Array.from(new Uint32Array(highpass(prices, 48).buffer)),
    same: true,
    smoothed: 300,
    bank: 2,
  });
});
