// The dates of a CSV's date column, read only in forms that say what they
// are: ISO (2024-12-25, with a time as 2024-12-25T14:30:00 or
// 2024-12-25 14:30, and a zone after it), 25.12.2024, and with slashes
// 25/12/2024 or 12/25/2024.  Slashes go day first or month first as the file
// shows, by a first or second field above 12 somewhere in the column; where
// every field is 12 or less the file cannot tell, and the page says so (and
// lets the user choose) rather than guess.  A date read with the wrong order
// is off by months without a word, which is worse than no dates at all.
// Times carry no zone unless they say so, and are shown as written (UTC).

const TIME = String.raw`(?:[T ](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:?\d{2})?)?`;
const ISO = new RegExp(String.raw`^(\d{4})-(\d{2})-(\d{2})${TIME}$`);
const DOTTED = new RegExp(String.raw`^(\d{1,2})\.(\d{1,2})\.(\d{4})${TIME}$`);
const SLASHED = new RegExp(String.raw`^(\d{1,2})/(\d{1,2})/(\d{4})${TIME}$`);

// Does the text have the shape of a date in one of the forms read here?
export const looksLikeDate = (text) => [ISO, DOTTED, SLASHED].some((form) => form.test(text.trim()));

const DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const isLeap = (year) => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const daysIn = (year, month) => (month === 2 && isLeap(year) ? 29 : DAYS[month - 1]);

// Seconds since 1970 (UTC) for valid fields, else NaN.
function seconds(year, month, day, match) {
  const [hour = "0", minute = "0", second = "0", fraction = "", zone] = match.slice(4);
  const [h, m, s] = [Number(hour), Number(minute), Number(second)];
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || h > 23 || m > 59 || s > 59) return NaN;
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  date.setUTCHours(h, m, s);
  let offset = 0;
  if (zone !== undefined && zone !== "Z") {
    const [, sign, zh, zm] = zone.match(/^([+-])(\d{2}):?(\d{2})$/);
    if (Number(zh) > 23 || Number(zm) > 59) return NaN;
    offset = (sign === "-" ? -1 : 1) * (Number(zh) * 3600 + Number(zm) * 60);
  }
  return date.getTime() / 1000 + Number(`0.${fraction || "0"}`) - offset;
}

// One cell's seconds, or NaN where it is no date of the forms read here;
// `order` ("dmy" or "mdy") reads the slashed form.
export function dateSeconds(text, order) {
  const value = text.trim();
  let match = value.match(ISO);
  if (match) return seconds(Number(match[1]), Number(match[2]), Number(match[3]), match);
  match = value.match(DOTTED);
  if (match) return seconds(Number(match[3]), Number(match[2]), Number(match[1]), match);
  match = value.match(SLASHED);
  if (match && order !== undefined) {
    const [first, second] = [Number(match[1]), Number(match[2])];
    return order === "dmy" ? seconds(Number(match[3]), second, first, match) : seconds(Number(match[3]), first, second, match);
  }
  return NaN;
}

// The order of a column's slashed dates: { order } where the cells show it,
// else { ambiguous: true } (no field above 12) or { conflict: [lineA, lineB] }
// (a first field above 12 on one line and a second on another).  A column
// without slashed dates needs no order: { order: undefined }.
export function slashOrder(cells) {
  let dayFirst = null;
  let monthFirst = null;
  let slashed = false;
  for (const { text, line } of cells) {
    const match = text.trim().match(SLASHED);
    if (!match) continue;
    slashed = true;
    if (dayFirst === null && Number(match[1]) > 12) dayFirst = line;
    if (monthFirst === null && Number(match[2]) > 12) monthFirst = line;
  }
  if (!slashed) return { order: undefined };
  if (dayFirst !== null && monthFirst !== null) return { conflict: [dayFirst, monthFirst] };
  if (dayFirst !== null) return { order: "dmy" };
  if (monthFirst !== null) return { order: "mdy" };
  return { ambiguous: true };
}
