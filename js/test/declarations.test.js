// index.d.ts declares what index.js exports: the same functions and classes,
// and the same members on each class.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import * as twopole from "../index.js";

const declarations = readFileSync(new URL("../index.d.ts", import.meta.url), "utf8");

function declaredMembers(className) {
  const body = declarations.match(new RegExp(`export class ${className} \\{([\\s\\S]*?)\\n\\}`))[1];
  const members = new Set();
  for (const [, isStatic, name] of body.matchAll(/^\s+(static )?(?:readonly )?(\w+)[(:]/gm)) {
    members.add(isStatic ? `static ${name}` : name);
  }
  return [...members].filter((m) => m !== "constructor").sort();
}

function actualMembers(value) {
  const instance = Object.getOwnPropertyNames(value.prototype).filter((m) => m !== "constructor");
  const statics = Object.getOwnPropertyNames(value).filter((m) => !["length", "name", "prototype"].includes(m));
  return [...instance, ...statics.map((m) => `static ${m}`)].sort();
}

test("the declarations name every export and every class member, and nothing else", () => {
  const declared = [...declarations.matchAll(/^export (?:function|class|const) (\w+)/gm)].map((m) => m[1]);
  assert.deepEqual([...new Set(declared)].sort(), Object.keys(twopole).sort());
  for (const className of ["Filter", "FilterBank"]) {
    assert.deepEqual(declaredMembers(className), actualMembers(twopole[className]), className);
  }
});
