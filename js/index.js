// twopole for Node: the module's bytes read from twopole.wasm beside this
// file, compiled and instantiated during import (synchronously: no
// top-level await, so the package also loads through require()).
import { readFileSync } from "node:fs";

import { useModule } from "./api.js";

export const ready = useModule(readFileSync(new URL("./twopole.wasm", import.meta.url)));
export { Filter, FilterBank, highpass, lanes, superSmoother, warmup } from "./api.js";
