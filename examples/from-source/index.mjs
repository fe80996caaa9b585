// "twopole" for the examples beside this folder, run in a clone of the
// project (examples/package.json gives the folder the package's name, and
// Node resolves a package's own name inside it): the package's Node entry in
// js/, built first where the clone has not built it yet.  In a project that
// has installed the package, the same examples import it from node_modules.
import "./build-first.mjs"; // evaluated before the entry below reads twopole.wasm

export * from "../../js/index.js";
