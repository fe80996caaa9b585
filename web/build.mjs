// Builds the page into dist/:  npm run build  (after npm ci).
//   1. the twopole package in ../js (its build.mjs: the WebAssembly module
//      from the library's C++ sources, through scripts/build-wasm), which a
//      fresh clone does not have yet;
//   2. the script, bundled with the chart library and the package (whose
//      browser entry carries the module inside it), the page, and the
//      sample CSV.
// The result is static files that work offline from any local web server.
// Everything is written to a new folder beside dist/ that replaces dist/
// only once complete, so a failed build leaves no half-written page.  A
// fault ends with a message and status 1, not a stack trace.
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, renameSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, "dist");
const staging = join(here, `.dist-${process.pid}`);

class BuildError extends Error {}

function buildPackage() {
  const script = join(here, "../js/build.mjs");
  if (!existsSync(script)) throw new BuildError(`${script} is missing: the page builds from the project's source tree`);
  const run = spawnSync(process.execPath, [script], { stdio: "inherit" });
  if (run.error) throw new BuildError(`cannot run ${script}: ${run.error.message}`);
  if (run.status !== 0) {
    throw new BuildError(
      "cannot build the twopole package's WebAssembly module (the lines above say why). " +
        "It needs clang-15, lld-15, wasi-libc and libc++-14-dev-wasm32, which scripts/build-wasm installs with apt-get when run as root (Debian or Ubuntu).",
    );
  }
}

async function bundle() {
  let esbuild;
  try {
    esbuild = await import("esbuild");
  } catch {
    throw new BuildError("esbuild is not installed: run npm ci in web/ first");
  }
  mkdirSync(join(staging, "data"), { recursive: true });
  try {
    await esbuild.build({
      entryPoints: [join(here, "src/main.js")],
      bundle: true,
      format: "esm",
      target: "es2022",
      outdir: staging,
      minify: true,
      sourcemap: true,
      logLevel: "silent",
    });
  } catch (error) {
    const faults = (error.errors ?? []).map((e) => `  ${e.location ? `${e.location.file}:${e.location.line}: ` : ""}${e.text}`);
    throw new BuildError(`esbuild could not bundle the page:\n${faults.join("\n") || error.message}`);
  }
  copyFileSync(join(here, "src/index.html"), join(staging, "index.html"));
  copyFileSync(join(here, "../examples/data/djia-daily-close-1980-1989.csv"), join(staging, "data/djia-daily-close-1980-1989.csv"));
}

try {
  buildPackage();
  await bundle();
  rmSync(dist, { recursive: true, force: true });
  renameSync(staging, dist);
  console.log(`twopole page: built ${dist}`);
} catch (error) {
  rmSync(staging, { recursive: true, force: true });
  console.error(`twopole page: ${error instanceof BuildError ? error.message : `the build failed: ${error.message}`}`);
  process.exitCode = 1;
}
