// The two entry points: Node's (index.js, which reads twopole.wasm) and the
// one for browsers and bundlers (browser.js, with the module embedded), and
// how either behaves where an engine will not compile synchronously.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import * as browser from "../browser.js";
import * as node from "../index.js";

const bitsOf = (floats) => Array.from(new Uint32Array(floats.buffer, floats.byteOffset, floats.length));
const prices = Float32Array.from({ length: 300 }, (_, i) => 50 + 5 * Math.cos(i / 11) + (i % 7) * 0.1);

test("both entries export the same names, are ready at once, and give the same bits", async () => {
  assert.deepEqual(Object.keys(browser).sort(), Object.keys(node).sort());
  await Promise.all([browser.ready, node.ready]);
  assert.deepEqual(bitsOf(browser.highpass(prices, 30)), bitsOf(node.highpass(prices, 30)));
  const saved = node.Filter.load(new browser.Filter("SuperSmoother", 9).save());
  assert.equal(saved.routine, "SuperSmoother");
});

test("the embedded module is twopole.wasm, byte for byte", async () => {
  const { base64 } = await import("../wasm-embedded.js");
  assert.ok(Buffer.from(base64, "base64").equals(readFileSync(new URL("../twopole.wasm", import.meta.url))));
});

test("the browser entry imports nothing from node:", () => {
  for (const file of ["browser.js", "api.js", "checks.js"]) {
    const source = readFileSync(new URL(`../${file}`, import.meta.url), "utf8");
    assert.doesNotMatch(source, /from\s+["']node:|import\(\s*["']node:/, file);
  }
});

test("where the engine refuses to compile synchronously, calls wait for `ready`, with a message until then", () => {
  // An engine that refuses new WebAssembly.Module on this thread, as some
  // browsers do on a page's main thread for larger modules.
  const script = `
    const Original = WebAssembly.Module;
    WebAssembly.Module = function () { throw new RangeError("synchronous compilation refused"); };
    const twopole = await import(${JSON.stringify(new URL("../browser.js", import.meta.url).href)});
    let early;
    try { twopole.highpass([1, 2, 3], 3); } catch (error) { early = error.message; }
    await twopole.ready;
    const late = Array.from(twopole.highpass([1, 2, 3, 4], 3));
    console.log(JSON.stringify({ early, late }));
  `;
  const printed = JSON.parse(execFileSync(process.execPath, ["--input-type=module", "-e", script], { encoding: "utf8" }));
  assert.equal(printed.early, "twopole: the WebAssembly module is still loading; await twopole's `ready` before the first call");
  assert.deepEqual(printed.late, Array.from(node.highpass([1, 2, 3, 4], 3)));
});

// require() of an ES module refuses one with a top-level await, as a
// bundler's CommonJS wrap cannot run one.
test("both entries load through require(), having no top-level await", { skip: !process.features?.require_module && "this Node has no require() of ES modules" }, () => {
  for (const file of ["index.js", "browser.js"]) {
    const entry = fileURLToPath(new URL(`../${file}`, import.meta.url));
    const printed = execFileSync(process.execPath, ["-e", `const t = require(${JSON.stringify(entry)}); console.log(t.highpass([1, 2, 3, 4], 3)[3])`], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    assert.equal(Number(printed), node.highpass([1, 2, 3, 4], 3)[3], file);
  }
});
