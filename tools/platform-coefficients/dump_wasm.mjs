// Prints the coefficient bits that WebAssembly's build gives (wasi-libc's
// exp() and cos()), for every period in [-LIMIT, LIMIT]:
//
//   PERIOD DECAY FEEDBACK1 FEEDBACK2        (binary64 bit patterns in hex)
//
//   node tools/platform-coefficients/dump_wasm.mjs [--limit N] [PROBE]
//
// PROBE is build/wasm/coefficients-probe.wasm by default: scripts/build-wasm
// makes it from wasm_probe.cpp beside this file, with the same
// coefficients.cpp and libm as twopole.wasm.  The lines are those of the
// native platform-coefficients dump, for the README's platform table.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

function usage(problem) {
  console.error(`dump_wasm: ${problem}\nusage: node tools/platform-coefficients/dump_wasm.mjs [--limit N] [PROBE]`);
  process.exit(2);
}

let limit = 10000;
let probePath = fileURLToPath(new URL("../../build/wasm/coefficients-probe.wasm", import.meta.url));
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--limit") {
    limit = Number(args[++i]);
    if (!Number.isInteger(limit) || limit < 1 || limit > 2147483647) usage("--limit takes a positive 32-bit integer");
  } else if (args[i].startsWith("-")) {
    usage(`unknown option ${args[i]}`);
  } else {
    probePath = args[i];
  }
}

let bytes;
try {
  bytes = readFileSync(probePath);
} catch (error) {
  usage(`cannot read ${probePath} (${error.code}); scripts/build-wasm makes it`);
}
const { instance } = await WebAssembly.instantiate(bytes, {});
const { memory, TwoPoleProbeCoefficients: probe } = instance.exports;

const hex = (view, index) => view.getBigUint64(index * 8, true).toString(16).toUpperCase().padStart(16, "0");
const lines = [];
for (let period = -limit; period <= limit; ++period) {
  const pointer = probe(period) >>> 0;
  const view = new DataView(memory.buffer, pointer, 24);
  lines.push(`${period} ${hex(view, 0)} ${hex(view, 1)} ${hex(view, 2)}`);
}
process.stdout.write(lines.join("\n") + "\n");
