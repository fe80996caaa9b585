// The package as web developers use it: a tiny app (app/) importing
// `twopole` by name, bundled by esbuild and by webpack with no options
// beyond the entry, as an ES module and as CommonJS, then opened in the
// system's headless Chromium from a local server.  The page must show the
// library's values, the ones the Node entry gives (which the native tests
// hold to the native modules' bits).
//
// Run by scripts/test-js after `npm ci` here; the package is the `npm pack`
// tarball of js/ (built by its npm test), unpacked into node_modules.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { gzipSync } from "node:zlib";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { Filter, FilterBank, highpass, superSmoother } from "../../index.js";

const here = fileURLToPath(new URL(".", import.meta.url));
const packageDir = fileURLToPath(new URL("../../", import.meta.url));
const chromium = process.env.TWOPOLE_CHROMIUM ?? "/usr/bin/chromium";
const require = createRequire(join(here, "package.json"));

let scratch;
let server;

before(async () => {
  for (const built of ["twopole.wasm", "wasm-embedded.js", "LICENSE"]) {
    if (!existsSync(join(packageDir, built))) throw new Error(`js/${built} is missing: run npm run build (or npm test) in js/ first`);
  }
  scratch = mkdtempSync(join(tmpdir(), "twopole-bundlers-"));
  // The tarball as npm would install it, in place of any earlier copy.
  const [packed] = JSON.parse(execFileSync("npm", ["pack", "--json", "--ignore-scripts", "--pack-destination", scratch], { cwd: packageDir, encoding: "utf8" }));
  const installed = join(here, "node_modules/twopole");
  rmSync(installed, { recursive: true, force: true });
  mkdirSync(installed, { recursive: true });
  execFileSync("tar", ["-xzf", join(scratch, packed.filename), "-C", installed, "--strip-components=1"]);
  mkdirSync(join(scratch, "site"));
  server = createServer((request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    if (!/^\/[\w-]+\/[\w.-]+$/.test(path)) return response.writeHead(404).end();
    try {
      const body = readFileSync(join(scratch, "site", path));
      const type = path.endsWith(".html") ? "text/html" : path.endsWith(".wasm") ? "application/wasm" : "text/javascript";
      response.writeHead(200, { "content-type": type }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
});

after(() => {
  server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// The values the app computes (app/show.js), from the Node entry.
function expected() {
  const prices = Array.from({ length: 120 }, (_, i) => 100 + 7 * Math.sin(i / 6) + (i % 4) * 0.25);
  const hex = (floats) => Array.from(new Uint32Array(Float32Array.from(floats).buffer), (w) => w.toString(16).padStart(8, "0"));
  const live = new Filter("SuperSmoother", 20);
  const bank = new FilterBank("Highpass", [10, 48]);
  return {
    highpass: hex(highpass(prices, 48)),
    superSmoother: hex(superSmoother(prices, 20)),
    live: hex(prices.map((x) => live.update(x))),
    bank: hex(bank.update([...prices, ...prices])),
    saved: Array.from(live.save(), (b) => b.toString(16).padStart(2, "0")).join(""),
  };
}

// The page's <pre id="result"> once loaded, from Chromium's --dump-dom.
// (Asynchronous: the page's server runs in this process.)
async function shown(name) {
  const profile = mkdtempSync(join(tmpdir(), "twopole-chromium-"));
  try {
    const flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
    // Chromium's sandbox cannot run as root; anyone else keeps it.
    if (process.getuid?.() === 0) flags.push("--no-sandbox");
    const url = `http://127.0.0.1:${server.address().port}/${name}/index.html`;
    const run = await new Promise((resolve) =>
      execFile(chromium, [...flags, "--dump-dom", url], { encoding: "utf8", timeout: 120_000, maxBuffer: 1 << 24 }, (error, stdout, stderr) => resolve({ error, stdout, stderr })),
    );
    if (run.error?.code === "ENOENT") throw new Error(`cannot run ${chromium} (scripts/test-js installs Debian's chromium)`);
    const result = run.stdout.match(/<pre id="result">([\s\S]*?)<\/pre>/);
    assert.ok(result, `${name}: no result on the page; Chromium said:\n${run.stderr}`);
    const text = result[1].replaceAll("&quot;", '"').replaceAll("&amp;", "&").replaceAll("&lt;", "<").replaceAll("&gt;", ">");
    assert.ok(text.startsWith("{"), `${name}: the page shows ${text}`);
    return JSON.parse(text);
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
}

function page(name, script, isModule) {
  const folder = join(scratch, "site", name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "index.html"),
    `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title><link rel="icon" href="data:,"></head>` +
      `<body><pre id="result">not run</pre><script${isModule ? ' type="module"' : ""} src="app.js"></script></body></html>`,
  );
  return folder;
}

const apps = [
  { entry: "imported.js", format: "esm", label: "an ES module importing it" },
  { entry: "required.js", format: "iife", label: "CommonJS requiring it" },
];

for (const app of apps) {
  test(`esbuild bundles ${app.label}, and the page shows the library's values`, async () => {
    const { build } = require("esbuild");
    const name = `esbuild-${app.format}`;
    const folder = page(name, "app.js", app.format === "esm");
    await build({ entryPoints: [join(here, "app", app.entry)], bundle: true, format: app.format, outfile: join(folder, "app.js"), logLevel: "error" });
    assert.deepEqual(await shown(name), expected());
  });

  test(`webpack 5 bundles ${app.label}, and the page shows the library's values`, async () => {
    const webpack = require("webpack");
    const name = `webpack-${app.format}`;
    const folder = page(name, "app.js", false);
    const stats = await new Promise((resolve, reject) =>
      webpack({ mode: "production", context: here, entry: `./app/${app.entry}`, output: { path: folder, filename: "app.js" } }, (error, result) => (error ? reject(error) : resolve(result))),
    );
    assert.ok(!stats.hasErrors(), stats.toString("errors-only"));
    const emitted = Object.keys(stats.compilation.assets).sort();
    assert.deepEqual(emitted, ["app.js"], "one file to deploy: the module is inside the bundle");
    assert.deepEqual(await shown(name), expected());
  });
}

// The sizes js/README.md states, against what is measured here: the .wasm
// and a one-line app bundled by esbuild (minified, the module embedded),
// each as a file and gzipped, in KB of 1000 bytes.  A stated figure more
// than 5% from the measure fails, so that the page keeps up with the module.
test("the sizes that js/README.md states are the module's and a one-line app's, measured", async () => {
  const { build } = require("esbuild");
  const kb = (bytes) => bytes / 1000;
  const sizes = (bytes) => [kb(bytes.length), kb(gzipSync(bytes, { level: 9 }).length)];
  const wasm = readFileSync(join(packageDir, "twopole.wasm"));
  const entry = join(scratch, "one-line.mjs");
  writeFileSync(entry, 'import { superSmoother } from "twopole"; console.log(superSmoother([1, 2, 3, 4], 2));\n');
  const bundled = await build({ entryPoints: [entry], nodePaths: [join(here, "node_modules")], bundle: true, format: "esm", minify: true, write: false, logLevel: "error" });
  const measured = { wasm: sizes(wasm), bundle: sizes(bundled.outputFiles[0].contents) };
  console.log(`measured (KB, then gzipped): twopole.wasm ${measured.wasm.map(Math.round).join(", ")}; a one-line app bundled ${measured.bundle.map(Math.round).join(", ")}`);
  const page = readFileSync(join(packageDir, "README.md"), "utf8").replace(/\s+/g, " ");
  const stated = page.match(/The `\.wasm` is (\d+) KB \((\d+) KB gzipped\), and a one-line app that imports the package bundles to (\d+) KB \((\d+) KB gzipped\)/);
  assert.ok(stated, "js/README.md states the sizes in the sentence this test reads");
  const [wasmKb, wasmGzip, bundleKb, bundleGzip] = stated.slice(1).map(Number);
  for (const [what, said, actual] of [
    ["the .wasm", wasmKb, measured.wasm[0]], ["the .wasm gzipped", wasmGzip, measured.wasm[1]],
    ["the bundle", bundleKb, measured.bundle[0]], ["the bundle gzipped", bundleGzip, measured.bundle[1]],
  ]) {
    assert.ok(Math.abs(said - actual) <= 0.05 * actual, `js/README.md says ${what} is ${said} KB; it measures ${actual.toFixed(1)} KB`);
  }
});
