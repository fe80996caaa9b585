// Builds what the package ships beside its sources:  node build.mjs
// (npm run build, and before npm test and npm pack).
//   twopole.wasm       the library's arithmetic as WebAssembly (scripts/build-wasm),
//                      which the Node entry reads;
//   wasm-embedded.js   the same bytes as base64, for the browser entry;
//   LICENSE            the project's licence, for the tarball.
// Each is written whole or not at all.  A fault ends with a message and
// status 1, not a stack trace.
import { spawnSync } from "node:child_process";
import { copyFileSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = (name) => fileURLToPath(new URL(name, import.meta.url));

function fail(message) {
  console.error(`twopole package: ${message}`);
  process.exit(1);
}

function writeWhole(target, contents) {
  const temporary = `${target}.tmp-${process.pid}`;
  writeFileSync(temporary, contents);
  renameSync(temporary, target);
}

const built = spawnSync("bash", [here("../scripts/build-wasm"), here("twopole.wasm")], { stdio: "inherit" });
if (built.error) fail(`cannot run scripts/build-wasm: ${built.error.message}`);
if (built.status !== 0) {
  fail("could not build twopole.wasm (scripts/build-wasm says why above)");
}

const wasm = readFileSync(here("twopole.wasm"));
writeWhole(
  here("wasm-embedded.js"),
  "// Written by build.mjs from twopole.wasm: do not edit.\n" + `export const base64 =\n  "${wasm.toString("base64")}";\n`,
);

try {
  writeWhole(here("LICENSE"), readFileSync(here("../LICENSE")));
} catch (error) {
  fail(`cannot copy the project's LICENSE: ${error.message}`);
}
