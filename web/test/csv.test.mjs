// Reading CSVs with other delimiters and decimal commas: what is detected,
// and the faults, with the tool's hints put as the page's choices.
import assert from "node:assert/strict";
import { test } from "node:test";

import { columnValues, detectLayout, parseCsv } from "../src/csv.js";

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
