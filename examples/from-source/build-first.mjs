// Builds js/twopole.wasm (node js/build.mjs, which runs scripts/build-wasm)
// when a clone has not built it yet, so that a fresh clone runs the examples
// as they stand.  The build's lines go to stderr, keeping the example's
// output clean; a build that fails ends the run with status 1.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

const wasm = fileURLToPath(new URL("../../js/twopole.wasm", import.meta.url));
const build = fileURLToPath(new URL("../../js/build.mjs", import.meta.url));

if (!existsSync(wasm)) {
  console.error("twopole: this clone has not built the package yet: building it first (node js/build.mjs)");
  const run = spawnSync(process.execPath, [build], { stdio: ["ignore", 2, 2] });
  if (run.error || run.status !== 0 || !existsSync(wasm)) {
    console.error(
      `twopole: the package could not be built${run.error ? ` (${run.error.message})` : " (the lines above say why)"}; ` +
        "once node js/build.mjs succeeds, run the example again",
    );
    process.exit(1);
  }
}
