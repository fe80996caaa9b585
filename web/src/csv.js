// Reading the CSV a user opens: RFC 4180 quoting, CRLF or LF line ends, a
// UTF-8 byte-order mark, a header row; fields split at commas, semicolons,
// tabs or bars, and numbers with a decimal point or a decimal comma, as the
// command-line tool reads them with --delimiter and --decimal-comma.
// Faults come back as messages that name the file, the line and the column,
// with the tool's hints put as the page's choices.

import { binary32 } from "./decimal.js";

export class CsvError extends Error {}

export const DELIMITERS = [",", ";", "\t", "|"];
export const delimiterName = (c) => (c === "\t" ? "tab" : `'${c}'`);

// The delimiter a file's header uses: the candidate it holds most of (a
// header of one column gives ','), unless one is given; and the decimal mark
// its numbers use: a comma where the delimiter is not one and the leading
// rows hold numbers such as 10,5 and none such as 10.5.
export function detectLayout(text, given) {
  const lines = text.replace(/^\uFEFF/, "").split(/\r?\n|\r/).filter((line) => line.trim() !== "");
  const header = (lines[0] ?? "").replace(/"[^"]*"/g, "");
  let delimiter = given ?? ",";
  let most = 0;
  for (const candidate of given === undefined ? DELIMITERS : []) {
    const count = header.split(candidate).length - 1;
    if (count > most) [delimiter, most] = [candidate, count];
  }
  let commas = 0;
  let points = 0;
  if (delimiter !== ",") {
    for (const line of lines.slice(1, 200)) {
      for (const cell of line.split(delimiter)) {
        const value = cell.trim().replace(/^"|"$/g, "");
        if (/^[+-]?\d*,\d+$/.test(value)) ++commas;
        else if (/^[+-]?\d*\.\d+$/.test(value)) ++points;
      }
    }
  }
  return { delimiter, decimalComma: commas > 0 && points === 0 };
}

// The tool's hint for a file read with the wrong delimiter: its header is
// one field, and its lines hold another candidate.
function delimiterHint(header, line, layout) {
  if (header.length !== 1) return "";
  for (const candidate of DELIMITERS) {
    if (candidate === layout.delimiter || !(header[0].includes(candidate) || line.includes(candidate))) continue;
    const comma = candidate !== "," && !layout.decimalComma ? ", and decimal comma for numbers such as 10,5" : "";
    return ` (the header is a single column, but the lines hold ${delimiterName(candidate)}: choose delimiter ${delimiterName(candidate)}${comma})`;
  }
  return "";
}

// Rows of fields, each with the line it starts on.  `layout` is
// { delimiter, decimalComma } (detectLayout's guess by default).
export function parseCsv(text, fileName, layout = detectLayout(text)) {
  const { delimiter } = layout;
  if (layout.decimalComma && delimiter === ",") {
    throw new CsvError(`${fileName}: a decimal comma needs a delimiter other than a comma, e.g. ';'`);
  }
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  const lineTexts = text.split(/\r?\n|\r/);
  const rows = [];
  let row = [];
  let field = "";
  let line = 1;
  let rowLine = 1;
  let quoted = false;
  let quoteLine = 0;
  let i = 0;
  const endField = () => {
    row.push(field);
    field = "";
  };
  const endRow = () => {
    endField();
    if (!(row.length === 1 && row[0] === "")) rows.push({ line: rowLine, fields: row });
    row = [];
  };
  while (i < text.length) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        if (c === "\n") ++line;
        field += c;
      }
      ++i;
      continue;
    }
    if (c === '"' && field === "") {
      quoted = true;
      quoteLine = line;
    } else if (c === delimiter) {
      endField();
    } else if (c === "\n" || c === "\r") {
      if (c === "\r" && text[i + 1] === "\n") ++i;
      endRow();
      ++line;
      rowLine = line;
    } else {
      field += c;
    }
    ++i;
  }
  if (quoted) throw new CsvError(`${fileName}:${quoteLine}: a quoted field is never closed`);
  if (field !== "" || row.length > 0) endRow();
  if (rows.length === 0) throw new CsvError(`${fileName}: the file is empty`);

  const header = rows[0].fields.map((name) => name.trim());
  const body = rows.slice(1);
  for (const { line: at, fields } of body) {
    if (fields.length !== header.length) {
      const hint = delimiterHint(header, lineTexts[at - 1] ?? "", layout);
      throw new CsvError(`${fileName}:${at}: ${fields.length} ${fields.length === 1 ? "field" : "fields"}, but the header has ${header.length}${hint}`);
    }
  }
  if (body.length === 0) throw new CsvError(`${fileName}: there are no rows below the header`);
  return { fileName, header, rows: body, layout, lineTexts };
}

// A decimal beyond the binary32 range, which the tool refuses too.
const OUT_OF_RANGE = Symbol("out of range");

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const MISSING = new Set(["", "nan", "NaN", "NA", "null"]);

function numberIn(text, decimalComma) {
  let value = text.trim();
  if (MISSING.has(value)) return NaN;
  if (decimalComma) {
    if (value.includes(".")) return undefined;
    value = value.replace(",", ".");
  }
  if (DECIMAL.test(value)) {
    const number = binary32(value);
    return Number.isFinite(number) ? number : OUT_OF_RANGE;
  }
  if (/^[+]?inf(inity)?$/i.test(value)) return Infinity;
  if (/^-inf(inity)?$/i.test(value)) return -Infinity;
  return undefined;
}

// The columns worth offering: those whose first filled cell is a number.
export function numericColumns(table) {
  return table.header
    .map((name, index) => ({ name, index }))
    .filter(({ index }) => {
      const filled = table.rows.find((row) => row.fields[index].trim() !== "");
      const value = filled === undefined ? undefined : numberIn(filled.fields[index], table.layout.decimalComma);
      return value !== undefined && !Number.isNaN(value);
    });
}

// Why a file offers no column: none holds numbers, with the tool's hint
// when the first row's cells are numbers with a decimal comma read as
// point, or the header is one field of a file with another delimiter.
export function noNumbersFault(table) {
  const first = table.rows[0];
  let hint = delimiterHint(table.header, table.lineTexts[first.line - 1] ?? "", table.layout);
  if (hint === "" && !table.layout.decimalComma && first.fields.some((cell) => cell.includes(",") && numberIn(cell, true) !== undefined)) {
    hint = " (a decimal comma: choose decimal comma, with a delimiter other than ',')";
  }
  return new CsvError(`${table.fileName}: no column holds numbers${hint}`);
}

// The column's values as binary32, each decimal rounded once (decimal.js),
// as the tool reads them.  Empty and "nan" cells are missing values, NaN.
export function columnValues(table, index) {
  const values = new Float32Array(table.rows.length);
  table.rows.forEach(({ line, fields }, r) => {
    const value = numberIn(fields[index], table.layout.decimalComma);
    if (value === undefined) {
      let hint = delimiterHint(table.header, table.lineTexts[line - 1] ?? "", table.layout);
      if (hint === "" && !table.layout.decimalComma && fields[index].includes(",") && numberIn(fields[index], true) !== undefined) {
        hint = " (a decimal comma: choose decimal comma, with a delimiter other than ',')";
      }
      throw new CsvError(`${table.fileName}:${line}: column "${table.header[index]}": "${fields[index]}" is not a number${hint}`);
    }
    if (value === OUT_OF_RANGE) {
      throw new CsvError(`${table.fileName}:${line}: column "${table.header[index]}": "${fields[index]}" is beyond the single-precision range`);
    }
    values[r] = value;
  });
  return values;
}

// Seconds since 1970 for each row when the first column holds dates, else
// the row numbers.
export function timeAxis(table) {
  const seconds = table.rows.map(({ fields }) => Date.parse(fields[0]) / 1000);
  const dated = /date|time|day/i.test(table.header[0]) && seconds.every(Number.isFinite);
  return { dated, values: dated ? seconds : table.rows.map((_, r) => r) };
}
