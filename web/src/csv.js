// Reading the CSV a user opens: RFC 4180 quoting, CRLF or LF line ends, a
// UTF-8 byte-order mark, a header row; fields split at commas, semicolons,
// tabs or bars, and numbers with a decimal point or a decimal comma, as the
// command-line tool reads them with --delimiter and --decimal-comma.
// Faults come back as messages that name the file, the line and the column,
// with the tool's hints put as the page's choices.

import { dateSeconds, looksLikeDate, slashOrder } from "./dates.js";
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

// The column to show first: a close-like one, in the order close, adjusted
// close, last, price, each as the exports of several languages name it
// (any letter case and accents, with or without spaces, dots, dashes,
// underscores or brackets: "Adj. Close", "Clôture", "終値"), else the last
// column that is not named like a volume, a count of trades or a change
// ("Volume", "Volumen", "Vol.", "出来高", "% var."): a volume is never a
// price.  Only a file whose every number column is such a one shows it.
const CLOSE_LIKE = [
  ["close", "closing", "closeprice", "closingprice", "schluss", "schluß", "schlusskurs", "schlußkurs", "cloture",
    "coursdecloture", "cierre", "preciodecierre", "chiusura", "prezzodichiusura", "slot", "slotkoers", "fechamento",
    "fecho", "precodefechamento", "終値", "收盘", "收盘价", "收盤價"],
  ["adjclose", "adjustedclose", "adjclosingprice", "adjschluss", "angepschluss", "clotureajustee", "cierreajustado",
    "chiusuraaggiustata", "chiusurarettificata", "aangepastslot", "fechamentoajustado", "調整後終値", "終値調整後"],
  ["last", "lastprice", "letzter", "letzterkurs", "zuletzt", "dernier", "dernierprix", "ultimo", "ultimoprezzo",
    "laatste", "laatsteprijs", "現在値"],
  ["price", "kurs", "prix", "cours", "precio", "prezzo", "prijs", "koers", "preco", "価格", "株価"],
];
const NOT_A_PRICE = /^(vol|umsatz|stuck|omzet|aantal|quantit|qty|shares|turnover|trades|openinterest|出来高|売買高|成交|%|change|chg)|%$/;
export const squeezed = (name) => name.normalize("NFKD").replace(/\p{M}/gu, "").toLowerCase().replace(/[\s._\-()[\]（）]/g, "");

export function preferredColumn(columns) {
  for (const names of CLOSE_LIKE) {
    const found = columns.find((column) => names.includes(squeezed(column.name)));
    if (found) return found;
  }
  const prices = columns.filter((column) => !NOT_A_PRICE.test(squeezed(column.name)));
  return (prices.length > 0 ? prices : columns).at(-1);
}

// The date column: the first whose first filled cell looks like a date,
// else one named like a date or time (whose cells then get a note).
const DATE_NAME = /date|time/i;

function dateColumn(table) {
  const byShape = table.header.findIndex((_, index) => {
    const filled = table.rows.find((row) => row.fields[index].trim() !== "");
    return filled !== undefined && looksLikeDate(filled.fields[index]);
  });
  return byShape >= 0 ? byShape : table.header.findIndex((name) => DATE_NAME.test(name));
}

// Seconds since 1970 for each row where a column holds dates (dates.js reads
// them), else the row numbers, with a note that says why where a date column
// could not be read.  `order` ("dmy" or "mdy") reads dates with slashes;
// without it the file must show which they are.
export function timeAxis(table, order) {
  const rowNumbers = { dated: false, values: table.rows.map((_, r) => r) };
  const index = dateColumn(table);
  if (index < 0) return { index, note: "", ...rowNumbers };
  const name = table.header[index];
  const cells = table.rows.map(({ fields, line }) => ({ text: fields[index], line }));
  if (order === undefined) {
    const shown = slashOrder(cells);
    if (shown.ambiguous) {
      const note = `${table.fileName}: the dates in column "${name}" may be day/month/year or month/day/year, as no field is above 12: choose the date order (the axis shows row numbers until then)`;
      return { index, note, ambiguous: true, ...rowNumbers };
    }
    if (shown.conflict) {
      const [dayFirst, monthFirst] = shown.conflict;
      const note = `${table.fileName}: column "${name}" has a first field above 12 on line ${dayFirst} and a second on line ${monthFirst}, so its dates are neither all day/month/year nor all month/day/year (the axis shows row numbers)`;
      return { index, note, ...rowNumbers };
    }
    order = shown.order;
  }
  const values = [];
  for (const { text, line } of cells) {
    const value = dateSeconds(text, order);
    if (Number.isNaN(value)) {
      const note = `${table.fileName}:${line}: column "${name}": "${text}" is not a date such as 2024-12-25, 25.12.2024 or 25/12/2024 (the axis shows row numbers)`;
      return { index, note, ...rowNumbers };
    }
    values.push(value);
  }
  return { index, note: "", dated: true, values };
}

// The columns that can split a long file into one series per value, as the
// tool's --by does: columns of names (text with a letter in it, not numbers,
// not the dates, nor named like a date or a time, which a file of intraday
// bars may keep apart from its dates) whose value changes between rows, and
// repeats; one named like a symbol or ticker first.
export function seriesColumns(table, numeric, dateIndex) {
  const numbers = new Set(numeric.map(({ index }) => index));
  const first = table.rows[0].fields;
  const columns = table.header
    .map((name, index) => ({ name, index }))
    .filter(({ name, index }) => index !== dateIndex && !numbers.has(index) && !DATE_NAME.test(name))
    .filter(({ index }) => /\p{L}/u.test(first[index]))
    .filter(({ index }) => {
      const values = new Set(table.rows.map(({ fields }) => fields[index]));
      return values.size > 1 && values.size < table.rows.length;
    });
  const named = columns.filter(({ name }) => /symbol|ticker/i.test(name));
  return [...named, ...columns.filter((column) => !named.includes(column))];
}

// The rows of each value of a column, values in the order they first come,
// rows in file order: the series that --by makes.
export function seriesOf(table, index) {
  const groups = new Map();
  table.rows.forEach(({ fields }, r) => {
    const key = fields[index].trim();
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(r);
  });
  return Array.from(groups, ([key, rows]) => ({ key, rows }));
}
