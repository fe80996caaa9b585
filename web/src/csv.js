// Reading the CSV a user opens: RFC 4180 quoting, CRLF or LF line ends, a
// UTF-8 byte-order mark, a header row.  Faults come back as messages that
// name the file, the line and the column.

export class CsvError extends Error {}

// Rows of fields, each with the line it starts on.
export function parseCsv(text, fileName) {
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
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
    } else if (c === ",") {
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
      throw new CsvError(`${fileName}:${at}: ${fields.length} fields, but the header has ${header.length}`);
    }
  }
  if (body.length === 0) throw new CsvError(`${fileName}: there are no rows below the header`);
  return { fileName, header, rows: body };
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const MISSING = new Set(["", "nan", "NaN", "NA", "null"]);

function numberIn(text) {
  const value = text.trim();
  if (MISSING.has(value)) return NaN;
  if (DECIMAL.test(value)) return Number(value);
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
      return filled !== undefined && numberIn(filled.fields[index]) !== undefined && !Number.isNaN(numberIn(filled.fields[index]));
    });
}

// The column's values as binary32 (through binary64: Number() reads the
// decimal text).  Empty and "nan" cells are missing values, NaN.
export function columnValues(table, index) {
  const values = new Float32Array(table.rows.length);
  table.rows.forEach(({ line, fields }, r) => {
    const value = numberIn(fields[index]);
    if (value === undefined) {
      throw new CsvError(`${table.fileName}:${line}: column "${table.header[index]}": "${fields[index]}" is not a number`);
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
