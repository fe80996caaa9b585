// Reading CSVs with other delimiters and decimal commas: what is detected,
// and the faults, with the tool's hints put as the page's choices.
import assert from "node:assert/strict";
import { test } from "node:test";

import { columnValues, detectLayout, parseCsv } from "../src/csv.js";
import { binary32 } from "../src/decimal.js";

test("the delimiter and decimal mark are detected from the header and the leading rows", () => {
  const cases = [
    ["date,close\n2024-01-02,10.5\n", { delimiter: ",", decimalComma: false }],
    ["Datum;Schluss\n2024-01-02;10,5\n", { delimiter: ";", decimalComma: true }],
    ["Datum;Schluss\n2024-01-02;10.5\n", { delimiter: ";", decimalComma: false }],
    ["Datum;Schluss\n2024-01-02;10\n", { delimiter: ";", decimalComma: false }],
    ["\uFEFFdate\tclose\r\n2024-01-02\t10,5\r\n", { delimiter: "\t", decimalComma: true }],
    ["date|close|volume\n1|2,5|3\n", { delimiter: "|", decimalComma: true }],
    ['"a;b",close\n"x;y",1\n', { delimiter: ",", decimalComma: false }],
    ["close\n10.5\n", { delimiter: ",", decimalComma: false }],
  ];
  for (const [text, layout] of cases) assert.deepEqual(detectLayout(text), layout, JSON.stringify(text));
});

test("values read with the chosen layout, and the faults give the tool's hint", () => {
  const semicolons = "Datum;Schluss\n2024-01-02;10,5\n2024-01-03;11\n";
  assert.deepEqual(Array.from(columnValues(parseCsv(semicolons, "k.csv"), 1)), [10.5, 11]);
  const faults = [
    [() => parseCsv(semicolons, "k.csv", { delimiter: ",", decimalComma: false }),
      "k.csv:2: 2 fields, but the header has 1 (the header is a single column, but the lines hold ';': choose delimiter ';', and decimal comma for numbers such as 10,5)"],
    [() => parseCsv("a\tb\n1\t2\n", "t.csv", { delimiter: ",", decimalComma: true }), "t.csv: a decimal comma needs a delimiter other than a comma, e.g. ';'"],
    [() => columnValues(parseCsv("d;c\n1;2\n2;2,5\n", "k.csv", { delimiter: ";", decimalComma: false }), 1),
      `k.csv:3: column "c": "2,5" is not a number (a decimal comma: choose decimal comma, with a delimiter other than ',')`],
    [() => columnValues(parseCsv("d;c\n1;2,5\n2;2.5\n", "k.csv", { delimiter: ";", decimalComma: true }), 1), 'k.csv:3: column "c": "2.5" is not a number'],
    [() => parseCsv("d,c\n1\n", "one.csv"), "one.csv:2: 1 field, but the header has 2"],
  ];
  for (const [call, message] of faults) assert.throws(call, { message });
});

test("decimals are rounded once to the nearest binary32, as the tool reads them, not twice through binary64", () => {
  const halfway = "1.000000059604644775390625"; // 1 + 2^-24, halfway between 1 and 1 + 2^-23
  const tiny = "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46"; // 2^-150
  const top = "340282356779733661637539395458142568448"; // 2^128 - 2^103, above the largest float
  const cases = [
    [`${halfway}01`, 1 + 2 ** -23], // binary64 gives the halfway point, and fround then goes to 1
    [`${halfway.slice(0, -1)}49`, 1],
    [halfway, 1], // a true tie: to even
    [`-${halfway}01`, -(1 + 2 ** -23)],
    [`${tiny.slice(0, -4)}1e-46`, 2 ** -149],
    [tiny, 0],
    [`${top}.1`, Infinity],
    [`${top.slice(0, -1)}7.9`, 3.4028234663852886e38],
    ["104.49", Math.fround(104.49)],
    ["0.1", Math.fround(0.1)],
    ["-0", -0],
  ];
  for (const [text, expected] of cases) assert.ok(Object.is(binary32(text), expected), `${text}: ${binary32(text)}, not ${expected}`);

  const table = parseCsv(`date,close\n1,${halfway}01\n2,1e39\n`, "r.csv");
  assert.throws(() => columnValues(table, 1), { message: 'r.csv:3: column "close": "1e39" is beyond the single-precision range' });
  assert.equal(columnValues(parseCsv(`close\n${halfway}01\n`, "r.csv"), 0)[0], 1 + 2 ** -23);
});
