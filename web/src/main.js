// The page: a CSV's column of prices with SuperSmoother over it, Highpass
// below, and both filters' amplitude response, redrawn as the periods move;
// a file of many symbols one symbol at a time.
// Every filtered value comes from the twopole package (the library's own
// arithmetic in WebAssembly); this file only reads, arranges and draws.
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import "./page.css";
import { Filter } from "twopole";

import {
  CsvError,
  columnValues,
  delimiterName,
  detectLayout,
  noNumbersFault,
  numericColumns,
  parseCsv,
  preferredColumn,
  seriesColumns,
  seriesOf,
  timeAxis,
} from "./csv.js";
import { CYCLE_LENGTHS, amplitudeResponse } from "./response.js";

const SAMPLE = new URL("./data/djia-daily-close-1980-1989.csv", import.meta.url);
const COLORS = { price: "#8a8a8a", superSmoother: "#1e5ac8", highpass: "#c8501e" };

const $ = (id) => document.getElementById(id);
const controls = {
  file: $("file"),
  delimiter: $("delimiter"),
  decimal: $("decimal"),
  column: $("column"),
  by: $("by"),
  symbol: $("symbol"),
  dateOrder: $("date-order"),
  showSuperSmoother: $("show-super-smoother"),
  showHighpass: $("show-highpass"),
  superSmootherPeriod: $("super-smoother-period"),
  highpassPeriod: $("highpass-period"),
};

let table = null; // the open CSV
let dates = null; // its dates (timeAxis), for every row
let columnAll = null; // the chosen column, binary32, every row
let columnIndex = -1; // its index in the table
let groups = null; // with a series column, each value's rows (seriesOf); else null
let symbolAt = 0; // the series on show, an index into groups
let view = null; // what is charted: { prices, x, dated, note }
let charts = null;
let shownFile = null; // { text, name } of the file on show
let refusedFile = null; // the last file refused since, read again when the layout choices change

// Missing cells (NaN) are skipped by the filters, so a gap in the prices
// does not end the filtered series; with no gaps this is exactly the routine.
function filtered(routine, period) {
  return new Filter(routine, period, { nan: "skip" }).update(view.prices);
}

// uPlot draws null as a gap.
const plottable = (values) => Array.from(values, (v) => (Number.isFinite(v) ? v : null));

const periods = () => ({
  superSmoother: Number(controls.superSmootherPeriod.value),
  highpass: Number(controls.highpassPeriod.value),
});

function showStatus(message, isError = false) {
  $("status").textContent = message;
  $("status").classList.toggle("error", isError);
}

function chartWidth() {
  return Math.max(320, document.querySelector("main").clientWidth);
}

// A y-axis as wide as its longest label, with its ticks and the gap beside
// them, so that five-digit prices and more are not cut off at the left.
// Measured on a canvas of its own: the charts' own contexts keep the font
// that they last set.
const measure = document.createElement("canvas").getContext("2d");

function labelsWidth(chart, axisIndex, values) {
  const axis = chart.axes[axisIndex];
  measure.font = axis.font[0];
  const widest = Math.max(0, ...(values ?? []).map((text) => measure.measureText(String(text ?? "")).width));
  return Math.ceil(axis.ticks.size + axis.gap + widest / uPlot.pxRatio + 2);
}

// uPlot asks again with the new labels until the sizes settle.
function fitLabels(self, values, axisIndex, cycleNum) {
  const axis = self.axes[axisIndex];
  if (cycleNum > 1 && axis._size !== undefined) return axis._size;
  return labelsWidth(self, axisIndex, values);
}

// The prices and Highpass charts give their y-axes one width, the wider
// one's, so that a date stands at the same place in both.
const fitLabelsBeside = (other) => (self, values, axisIndex, cycleNum) => {
  const own = fitLabels(self, values, axisIndex, cycleNum);
  const beside = other()?.axes[1]._values;
  return beside ? Math.max(own, labelsWidth(other(), 1, beside)) : own;
};

// The dates as written in the file: seconds since 1970 read as UTC, and
// shown as UTC, so that the axis shows a file's day whatever the browser's
// time zone.
const asWritten = (seconds) => uPlot.tzDate(new Date(seconds * 1000), "Etc/UTC");

function makeCharts() {
  const sync = uPlot.sync("twopole");
  const cursor = { sync: { key: sync.key } };
  const x = { time: view.dated };
  let pricesChart = null;
  let cyclesChart = null;
  pricesChart = new uPlot(
    {
      width: chartWidth(),
      height: 340,
      cursor,
      tzDate: asWritten,
      scales: { x },
      series: [
        { label: view.dated ? "date" : "row" },
        { label: "price", stroke: COLORS.price, width: 1 },
        { label: "SuperSmoother", stroke: COLORS.superSmoother, width: 2 },
      ],
      axes: [{}, { size: fitLabelsBeside(() => cyclesChart) }],
    },
    [[], [], []],
    $("prices-chart"),
  );
  cyclesChart = new uPlot(
    {
      width: chartWidth(),
      height: 200,
      cursor,
      tzDate: asWritten,
      scales: { x },
      series: [{ label: view.dated ? "date" : "row" }, { label: "Highpass", stroke: COLORS.highpass, width: 1.5 }],
      axes: [{}, { size: fitLabelsBeside(() => pricesChart) }],
      // The prices chart is drawn first, before the Highpass labels are
      // known: where they need more room, it is laid out again.
      hooks: {
        draw: [
          () => {
            if (pricesChart.axes[1]._size !== cyclesChart.axes[1]._size) pricesChart.redraw(false, true);
          },
        ],
      },
    },
    [[], []],
    $("cycles-chart"),
  );
  const responseChart = new uPlot(
    {
      width: chartWidth(),
      height: 260,
      scales: { x: { time: false, distr: 3, range: [2, 400] }, y: { range: [0, 1.1] } },
      series: [
        { label: "cycle length (samples)", value: (u, v) => (v == null ? "" : v.toFixed(1)) },
        { label: "Highpass", stroke: COLORS.highpass, width: 2 },
        { label: "SuperSmoother", stroke: COLORS.superSmoother, width: 2 },
        { label: "0.707", stroke: "#999", dash: [4, 4], width: 1, points: { show: false } },
      ],
      axes: [{ label: "cycle length (samples)" }, { label: "amplitude", size: fitLabels }],
    },
    [[], [], [], []],
    $("response-chart"),
  );
  return { prices: pricesChart, cycles: cyclesChart, response: responseChart };
}

function setLegendLabel(chart, seriesIndex, text) {
  const label = chart.root.querySelectorAll(".u-legend .u-series")[seriesIndex]?.querySelector(".u-label");
  if (label) label.textContent = text;
}

// Redraws everything that depends on the periods or the routines shown.
function drawFilters() {
  const { superSmoother, highpass } = periods();
  $("super-smoother-value").textContent = String(superSmoother);
  $("highpass-value").textContent = String(highpass);
  const showSuperSmoother = controls.showSuperSmoother.checked;
  const showHighpass = controls.showHighpass.checked;

  charts.prices.setData([view.x, plottable(view.prices), plottable(filtered("SuperSmoother", superSmoother))]);
  charts.prices.setSeries(2, { show: showSuperSmoother });
  setLegendLabel(charts.prices, 2, `SuperSmoother(${superSmoother})`);

  charts.cycles.setData([view.x, plottable(filtered("Highpass", highpass))]);
  $("cycles-chart").hidden = !showHighpass;
  setLegendLabel(charts.cycles, 1, `Highpass(${highpass})`);

  const run = (routine, period) => (input) => new Filter(routine, period).update(input);
  charts.response.setData([
    CYCLE_LENGTHS,
    amplitudeResponse(run("Highpass", highpass), highpass),
    amplitudeResponse(run("SuperSmoother", superSmoother), superSmoother),
    CYCLE_LENGTHS.map(() => Math.SQRT1_2),
  ]);
  charts.response.setSeries(1, { show: showHighpass });
  charts.response.setSeries(2, { show: showSuperSmoother });
  setLegendLabel(charts.response, 1, `Highpass(${highpass})`);
  setLegendLabel(charts.response, 2, `SuperSmoother(${superSmoother})`);
}

// What is charted: the series on show (all rows, or one symbol's) of the
// chosen column, against its dates, or against its row numbers where the
// file has none, they cannot be read, or they go back in time (the filters
// take the rows in file order, and a chart needs its x to rise).
function seriesView() {
  const rows = groups === null ? null : groups[symbolAt].rows;
  const pick = (values) => (rows === null ? Array.from(values) : rows.map((r) => values[r]));
  const shown = Float32Array.from(pick(columnAll));
  const rowNumbers = Array.from(shown, (_, i) => i);
  if (!dates.dated) return { prices: shown, x: rowNumbers, dated: false, note: dates.note };
  const x = pick(dates.values);
  const back = x.findIndex((t, i) => i > 0 && t < x[i - 1]);
  if (back < 0) return { prices: shown, x, dated: true, note: "" };
  const line = table.rows[rows === null ? back : rows[back]].line;
  const of = groups === null ? "" : ` for ${symbolLabel(groups[symbolAt].key)}`;
  const note = `${table.fileName}:${line}: the dates in column "${table.header[dates.index]}" go back in time${of} (the filters take the rows in file order, oldest first; the axis shows row numbers)`;
  return { prices: shown, x: rowNumbers, dated: false, note };
}

const symbolLabel = (key) => (key === "" ? "(empty)" : key);

// Draws the series on show afresh: new charts, as the x axis may change
// between dates and row numbers.
function showSeries() {
  view = seriesView();
  $("note").textContent = view.note;
  if (charts) for (const chart of Object.values(charts)) chart.destroy();
  charts = makeCharts();
  const symbol = groups === null ? "" : `${symbolLabel(groups[symbolAt].key)} `;
  setLegendLabel(charts.prices, 1, `${symbol}${table.header[columnIndex]}`);
  drawFilters();
}

function chooseColumn(index) {
  columnAll = columnValues(table, index); // throws, naming the cell, before anything changes
  columnIndex = index;
  controls.column.value = String(index);
  showSeries();
}

// One series per value of the column `index` (-1: the whole file as one
// series), each offered in the symbol list, the first on show.
function chooseSeriesColumn(index) {
  groups = index < 0 ? null : seriesOf(table, index);
  symbolAt = 0;
  controls.by.value = String(index);
  controls.symbol.replaceChildren(
    ...(groups ?? []).map(({ key, rows }, k) => new Option(`${symbolLabel(key)} (${rows.length} rows)`, String(k))),
  );
  $("symbol-choice").hidden = groups === null;
  showSeries();
}

// The delimiter and decimal mark chosen in the page, each detected from the
// file where the choice is "detect".
function layoutOf(text) {
  const chosen = controls.delimiter.value;
  const detected = detectLayout(text, chosen === "auto" ? undefined : chosen === "tab" ? "\t" : chosen);
  const decimal = controls.decimal.value;
  return { delimiter: detected.delimiter, decimalComma: decimal === "auto" ? detected.decimalComma : decimal === "comma" };
}

const dateOrder = () => (controls.dateOrder.value === "auto" ? undefined : controls.dateOrder.value);

// Opens a CSV: everything is read and checked first, and only a file that
// reads cleanly replaces the one on show.  A refused file leaves the page as
// it was, with the fault in the status line and the file picker cleared.
// A file of many symbols (a text column whose value changes between rows)
// is charted one symbol at a time, as the tool's --by filters it.
function open(text, fileName) {
  try {
    const next = parseCsv(text, fileName, layoutOf(text));
    const columns = numericColumns(next);
    if (columns.length === 0) throw noNumbersFault(next);
    const preferred = preferredColumn(columns);
    const values = columnValues(next, preferred.index);
    const nextDates = timeAxis(next, dateOrder());
    const bys = seriesColumns(next, columns, nextDates.index);

    table = next;
    dates = nextDates;
    columnAll = values;
    columnIndex = preferred.index;
    controls.column.replaceChildren(
      ...columns.map(({ name, index }) => new Option(name || `column ${index + 1}`, String(index))),
    );
    controls.column.value = String(preferred.index);
    controls.by.replaceChildren(
      new Option("none: one series", "-1"),
      ...bys.map(({ name, index }) => new Option(name || `column ${index + 1}`, String(index))),
    );
    $("by-choice").hidden = bys.length === 0;
    chooseSeriesColumn(bys.length === 0 ? -1 : bys[0].index);
    const { delimiter, decimalComma } = next.layout;
    $("source").textContent = `${fileName}: ${table.rows.length} rows, delimiter ${delimiterName(delimiter)}, decimal ${decimalComma ? "comma" : "point"}`;
    shownFile = { text, name: fileName };
    refusedFile = null;
    showStatus("");
  } catch (error) {
    if (!(error instanceof CsvError)) throw error;
    refusedFile = { text, name: fileName };
    controls.file.value = "";
    showStatus(error.message, true);
  }
}

async function openFile(file) {
  open(await file.text(), file.name);
}

controls.file.addEventListener("change", () => {
  if (controls.file.files.length > 0) openFile(controls.file.files[0]);
});
for (const control of [controls.delimiter, controls.decimal, controls.dateOrder]) {
  control.addEventListener("change", () => {
    const file = refusedFile ?? shownFile;
    if (file) open(file.text, file.name);
  });
}
controls.column.addEventListener("change", () => {
  try {
    chooseColumn(Number(controls.column.value));
    showStatus("");
  } catch (error) {
    if (!(error instanceof CsvError)) throw error;
    controls.column.value = String(columnIndex); // the column on show stays, and the list says so
    showStatus(error.message, true);
  }
});
controls.by.addEventListener("change", () => chooseSeriesColumn(Number(controls.by.value)));
controls.symbol.addEventListener("change", () => {
  symbolAt = Number(controls.symbol.value);
  showSeries();
});
for (const control of [controls.superSmootherPeriod, controls.highpassPeriod]) {
  control.addEventListener("input", () => charts && drawFilters());
}
for (const control of [controls.showSuperSmoother, controls.showHighpass]) {
  control.addEventListener("change", () => charts && drawFilters());
}

// Drag and drop anywhere on the page.
let dragDepth = 0;
document.addEventListener("dragenter", (event) => {
  event.preventDefault();
  ++dragDepth;
  $("drop-hint").hidden = false;
});
document.addEventListener("dragleave", () => {
  if (--dragDepth <= 0) $("drop-hint").hidden = true;
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", (event) => {
  event.preventDefault();
  dragDepth = 0;
  $("drop-hint").hidden = true;
  const file = event.dataTransfer?.files[0];
  if (file) openFile(file);
});

window.addEventListener("resize", () => {
  if (!charts) return;
  for (const chart of Object.values(charts)) chart.setSize({ width: chartWidth(), height: chart.height });
});

// What the page shows, for its test.
window.twopolePage = {
  plotted: () => ({
    column: table.header[columnIndex],
    by: groups === null ? null : table.header[Number(controls.by.value)],
    symbols: (groups ?? []).map(({ key }) => key),
    symbol: groups === null ? null : groups[symbolAt].key,
    dated: view.dated,
    x: charts.prices.data[0],
    note: $("note").textContent,
    source: $("source").textContent,
    picked: controls.file.value,
    columnShown: table.header[Number(controls.column.value)],
    periods: periods(),
    plotLefts: [charts.prices.bbox.left, charts.cycles.bbox.left],
    price: charts.prices.data[1],
    superSmoother: charts.prices.data[2],
    highpass: charts.cycles.data[1],
  }),
  ready: (async () => {
    const response = await fetch(SAMPLE);
    if (!response.ok) throw new Error(`cannot load the sample ${SAMPLE}: HTTP ${response.status}`);
    open(await response.text(), "djia-daily-close-1980-1989.csv");
  })(),
};
