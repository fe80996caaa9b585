// twopole for browsers, bundlers and any other engine: the module's bytes
// come embedded in wasm-embedded.js (base64, written by embed-wasm.mjs from
// twopole.wasm), so a bundle carries everything and there is no second file
// to deploy or to fetch.  No node: import, no top-level await.
import { useModule } from "./api.js";
import { base64 } from "./wasm-embedded.js";

function decoded(text) {
  if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export const ready = useModule(decoded(base64));
export { Filter, FilterBank, highpass, lanes, superSmoother, warmup } from "./api.js";
