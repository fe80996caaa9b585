// Reading CSVs with other delimiters and decimal commas: what is detected,
// and the faults, with the tool's hints put as the page's choices; the dates,
// the column shown first, and the columns that split a file into series.
import assert from "node:assert/strict";
import { test } from "node:test";

import { columnValues, detectLayout, numericColumns, parseCsv, preferredColumn, seriesColumns, seriesOf, timeAxis } from "../src/csv.js";
import { dateSeconds, slashOrder } from "../src/dates.js";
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

test("dates are read in the forms that say what they are, slashes in the order the file shows", () => {
  const utc = (y, m, d, h = 0, min = 0, s = 0) => Date.UTC(y, m - 1, d, h, min, s) / 1000;
  const cases = [
    ["2024-12-25", undefined, utc(2024, 12, 25)],
    ["2024-12-25T14:30", undefined, utc(2024, 12, 25, 14, 30)],
    ["2024-12-25 14:30:15.5", undefined, utc(2024, 12, 25, 14, 30, 15) + 0.5],
    ["2024-12-25T14:30:00Z", undefined, utc(2024, 12, 25, 14, 30)],
    ["2024-12-25T14:30:00+01:00", undefined, utc(2024, 12, 25, 13, 30)],
    ["25.12.2024", undefined, utc(2024, 12, 25)],
    ["01.02.2024", undefined, utc(2024, 2, 1)], // 1 February, never 2 January
    ["1.2.2024 09:30", undefined, utc(2024, 2, 1, 9, 30)],
    ["29.02.2024", undefined, utc(2024, 2, 29)],
    ["01/02/2024", "dmy", utc(2024, 2, 1)],
    ["01/02/2024", "mdy", utc(2024, 1, 2)],
    ["12/25/2024", "mdy", utc(2024, 12, 25)],
    ["01/02/2024", undefined, NaN], // no order, no reading
    ["12/25/2024", "dmy", NaN],
    ["29.02.2023", undefined, NaN],
    ["2024-13-01", undefined, NaN],
    ["2024-12-25T24:00", undefined, NaN],
    ["12/25/24", "mdy", NaN],
    ["20241225", undefined, NaN],
    ["1", undefined, NaN], // which Date.parse takes for 2001
    ["Dec 25, 2024", undefined, NaN],
  ];
  for (const [text, order, expected] of cases) assert.ok(Object.is(dateSeconds(text, order), expected), `${text} (${order}): ${dateSeconds(text, order)}`);

  const cells = (...texts) => texts.map((text, i) => ({ text, line: i + 2 }));
  assert.deepEqual(slashOrder(cells("2024-01-02")), { order: undefined });
  assert.deepEqual(slashOrder(cells("01/02/2024", "25/02/2024")), { order: "dmy" });
  assert.deepEqual(slashOrder(cells("01/02/2024", "02/25/2024")), { order: "mdy" });
  assert.deepEqual(slashOrder(cells("01/02/2024", "12/11/2024")), { ambiguous: true });
  assert.deepEqual(slashOrder(cells("25/01/2024", "01/02/2024", "01/25/2024")), { conflict: [2, 4] });
});

test("the time axis reads the date column, or says why it shows row numbers", () => {
  const axis = (text, order) => timeAxis(parseCsv(text, "d.csv"), order);
  let read = axis("symbol,Datum,Schluss\nA,25.12.2024,1\nA,27.12.2024,2\n");
  assert.deepEqual([read.index, read.dated, read.values, read.note], [1, true, [1735084800, 1735257600], ""]);
  read = axis("date,close\n01/02/2024,1\n03/04/2024,2\n");
  assert.deepEqual([read.dated, read.values, read.ambiguous], [false, [0, 1], true]);
  assert.equal(read.note, 'd.csv: the dates in column "date" may be day/month/year or month/day/year, as no field is above 12: choose the date order (the axis shows row numbers until then)');
  assert.deepEqual(axis("date,close\n01/02/2024,1\n03/04/2024,2\n", "mdy").values, [1704153600, 1709510400]);
  read = axis("date,close\n25/01/2024,1\n01/25/2024,2\n");
  assert.equal(read.note, 'd.csv: column "date" has a first field above 12 on line 2 and a second on line 3, so its dates are neither all day/month/year nor all month/day/year (the axis shows row numbers)');
  read = axis("date,close\n2024-01-02,1\n2024-02-30,2\n");
  assert.deepEqual([read.dated, read.note], [false, 'd.csv:3: column "date": "2024-02-30" is not a date such as 2024-12-25, 25.12.2024 or 25/12/2024 (the axis shows row numbers)']);
  assert.deepEqual(axis("day,close\n1,10\n2,11\n"), { index: -1, note: "", dated: false, values: [0, 1] });
  read = axis('close,Date\n10,"Dec 24, 2024"\n11,"Dec 27, 2024"\n');
  assert.deepEqual([read.index, read.note], [1, 'd.csv:2: column "Date": "Dec 24, 2024" is not a date such as 2024-12-25, 25.12.2024 or 25/12/2024 (the axis shows row numbers)']);
});

test("the close-like column comes first in any of the exports' languages, then the last that is no volume; text columns that change split the file", () => {
  const named = (...names) => names.map((name, index) => ({ name, index }));
  const cases = [
    [["open", "Close", "volume"], "Close"],
    [["Open", "Adj Close", "Volume"], "Adj Close"],
    [["open", "adj_close", "volume"], "adj_close"],
    [["Adj. Close", "close", "volume"], "close"],
    [["open", "LAST", "volume"], "LAST"],
    [["Price", "last"], "last"],
    [["open", "price", "volume"], "price"],
    [["open", "high", "volume"], "high"], // a volume is never the price
    [["open", "high", "Vol.", "Change %"], "high"],
    [["volume"], "volume"], // unless nothing else holds numbers
    // Exports in other languages.
    [["Eröffnung", "Hoch", "Tief", "Schluss", "Volumen"], "Schluss"],
    [["Eröffnung", "Schlusskurs", "Volumen"], "Schlusskurs"],
    [["Erster", "Hoch", "Tief", "Schlußkurs", "Stücke"], "Schlußkurs"],
    [["Zuletzt", "Eröffn.", "Hoch", "Tief", "Vol.", "+/- %"], "Zuletzt"],
    [["Ouverture", "Plus haut", "Plus bas", "Clôture", "Volume"], "Clôture"],
    [["Ouverture", "CLOTURE", "Volume"], "CLOTURE"],
    [["Apertura", "Máximo", "Mínimo", "Cierre", "Cierre ajustado", "Volumen"], "Cierre"],
    [["Último", "Apertura", "Máximo", "Mínimo", "Vol.", "% var."], "Último"],
    [["Apertura", "Massimo", "Minimo", "Chiusura", "Volume"], "Chiusura"],
    [["Openingskoers", "Hoog", "Laag", "Slot", "Volume"], "Slot"],
    [["Abertura", "Máxima", "Mínima", "Fechamento", "Volume"], "Fechamento"],
    [["Abertura", "Preço", "Volume"], "Preço"],
    [["始値", "高値", "安値", "終値", "出来高"], "終値"],
    [["始値", "高値", "安値", "調整後終値", "出来高"], "調整後終値"],
    [["Eröffnung", "Hoch", "Tief", "Volumen"], "Tief"], // no close-like name: the last that is not a volume
    [["Apertura", "Volumen", "Máximo", "出来高"], "Máximo"],
  ];
  for (const [names, expected] of cases) assert.equal(preferredColumn(named(...names)).name, expected, names.join());

  const table = parseCsv("date,exchange,name,ticker,close\n2024-01-02,X,Aa,A,1\n2024-01-02,X,Bb,B,2\n2024-01-03,X,Aa,A,3\n", "s.csv");
  const dateIndex = timeAxis(table).index;
  assert.deepEqual(seriesColumns(table, numericColumns(table), dateIndex).map(({ name }) => name), ["ticker", "name"]);
  assert.deepEqual(seriesOf(table, 3), [{ key: "A", rows: [0, 2] }, { key: "B", rows: [1] }]);
  const none = [
    "Date,Time,Close\n2024-01-02,09:30,1\n2024-01-02,09:31,2\n2024-01-03,09:30,3\n", // intraday bars: the time is no symbol
    "date,note,close\n2024-01-02,a,1\n2024-01-03,b,2\n2024-01-04,c,3\n", // no value repeats
    "date,symbol,close\n2024-01-02,A,1\n2024-01-03,A,2\n", // one symbol throughout
    'symbol,Date,close\nA,"Dec 24, 2024",1\nB,"Dec 24, 2024",2\nA,"Dec 27, 2024",3\n', // the dates unread, and never symbols
  ];
  for (const text of none) {
    const read = parseCsv(text, "n.csv");
    assert.deepEqual(seriesColumns(read, numericColumns(read), timeAxis(read).index).map(({ name }) => name), text.startsWith("symbol") ? ["symbol"] : [], text);
  }
});
