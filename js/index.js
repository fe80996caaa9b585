// twopole for Node: the module's bytes read from twopole.wasm beside this
// file, compiled and instantiated during import (synchronously: no
// top-level await, so the package also loads through require()).
import { readFileSync } from "node:fs";

import { useModule, useWarnings } from "./api.js";

// Node's own channel: printed on stderr by default, and seen by
// process.on("warning") and silenced by --no-warnings like any other.
useWarnings((message) => process.emitWarning(message, { type: "TwoPoleWarning", code: "TWOPOLE_NAN_PROPAGATES" }));
export const ready = useModule(readFileSync(new URL("./twopole.wasm", import.meta.url)));
export { Filter, FilterBank, highpass, lanes, superSmoother, warmup } from "./api.js";
