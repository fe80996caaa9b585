// Builds the page into dist/: the script bundled with the chart library and
// the twopole package, the WebAssembly module beside it (the package finds
// it by URL relative to the script), the page, and the sample CSV.  The
// result is static files that work offline from any local web server.
import { build } from "esbuild";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, "dist");
const require = createRequire(import.meta.url);

rmSync(dist, { recursive: true, force: true });
mkdirSync(join(dist, "data"), { recursive: true });

await build({
  entryPoints: [join(here, "src/main.js")],
  bundle: true,
  format: "esm",
  target: "es2022",
  outdir: dist,
  minify: true,
  sourcemap: true,
  // Only Node reads the module from a file: URL; a browser never takes
  // that branch.
  external: ["node:*"],
  logLevel: "warning",
});
copyFileSync(join(here, "src/index.html"), join(dist, "index.html"));
copyFileSync(require.resolve("twopole/twopole.wasm"), join(dist, "twopole.wasm"));
copyFileSync(join(here, "../examples/data/djia-daily-close-1980-1989.csv"), join(dist, "data/djia-daily-close-1980-1989.csv"));
console.log(`twopole page: built ${dist}`);
