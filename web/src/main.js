// The page: a CSV's column of prices with SuperSmoother over it, Highpass
// below, and both filters' amplitude response, redrawn as the periods move.
// Every filtered value comes from the twopole package (the library's own
// arithmetic in WebAssembly); this file only reads, arranges and draws.
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import "./page.css";
import { Filter } from "twopole";

import { CsvError, columnValues, delimiterName, detectLayout, noNumbersFault, numericColumns, parseCsv, timeAxis } from "./csv.js";
import { CYCLE_LENGTHS, amplitudeResponse } from "./response.js";

const SAMPLE = new URL("./data/djia-daily-close-1980-1989.csv", import.meta.url);
const COLORS = { price: "#8a8a8a", superSmoother: "#1e5ac8", highpass: "#c8501e" };

const $ = (id) => document.getElementById(id);
const controls = {
  file: $("file"),
  delimiter: $("delimiter"),
  decimal: $("decimal"),
  column: $("column"),
  showSuperSmoother: $("show-super-smoother"),
  showHighpass: $("show-highpass"),
  superSmootherPeriod: $("super-smoother-period"),
  highpassPeriod: $("highpass-period"),
};

let table = null; // the open CSV
let axis = null; // x values and whether they are dates
let prices = null; // the chosen column, binary32
let columnIndex = -1; // its index in the table
let charts = null;
let shownFile = null; // { text, name } of the file on show
let refusedFile = null; // the last file refused since, read again when the layout choices change

// Missing cells (NaN) are skipped by the filters, so a gap in the prices
// does not end the filtered series; with no gaps this is exactly the routine.
function filtered(routine, period) {
  return new Filter(routine, period, { nan: "skip" }).update(prices);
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

function makeCharts() {
  const sync = uPlot.sync("twopole");
  const cursor = { sync: { key: sync.key } };
  const x = { time: axis.dated };
  const pricesChart = new uPlot(
    {
      width: chartWidth(),
      height: 340,
      cursor,
      scales: { x },
      series: [
        { label: axis.dated ? "date" : "row" },
        { label: "price", stroke: COLORS.price, width: 1 },
        { label: "SuperSmoother", stroke: COLORS.superSmoother, width: 2 },
      ],
      axes: [{}, { size: 60 }],
    },
    [[], [], []],
    $("prices-chart"),
  );
  const cyclesChart = new uPlot(
    {
      width: chartWidth(),
      height: 200,
      cursor,
      scales: { x },
      series: [{ label: axis.dated ? "date" : "row" }, { label: "Highpass", stroke: COLORS.highpass, width: 1.5 }],
      axes: [{}, { size: 60 }],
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
      axes: [{ label: "cycle length (samples)" }, { label: "amplitude", size: 60 }],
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

  charts.prices.setData([axis.values, plottable(prices), plottable(filtered("SuperSmoother", superSmoother))]);
  charts.prices.setSeries(2, { show: showSuperSmoother });
  setLegendLabel(charts.prices, 2, `SuperSmoother(${superSmoother})`);

  charts.cycles.setData([axis.values, plottable(filtered("Highpass", highpass))]);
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

function chooseColumn(index) {
  const values = columnValues(table, index); // throws, naming the cell, before anything changes
  prices = values;
  columnIndex = index;
  controls.column.value = String(index);
  setLegendLabel(charts.prices, 1, table.header[index]);
  drawFilters();
}

// The delimiter and decimal mark chosen in the page, each detected from the
// file where the choice is "detect".
function layoutOf(text) {
  const chosen = controls.delimiter.value;
  const detected = detectLayout(text, chosen === "auto" ? undefined : chosen === "tab" ? "\t" : chosen);
  const decimal = controls.decimal.value;
  return { delimiter: detected.delimiter, decimalComma: decimal === "auto" ? detected.decimalComma : decimal === "comma" };
}

// Opens a CSV: everything is read and checked first, and only a file that
// reads cleanly replaces the one on show.  A refused file leaves the page as
// it was, with the fault in the status line and the file picker cleared.
function open(text, fileName) {
  try {
    const next = parseCsv(text, fileName, layoutOf(text));
    const columns = numericColumns(next);
    if (columns.length === 0) throw noNumbersFault(next);
    const preferred = columns.find((c) => c.name.toLowerCase() === "close") ?? columns[columns.length - 1];
    const values = columnValues(next, preferred.index);

    table = next;
    axis = timeAxis(next);
    prices = values;
    columnIndex = preferred.index;
    controls.column.replaceChildren(
      ...columns.map(({ name, index }) => new Option(name || `column ${index + 1}`, String(index))),
    );
    controls.column.value = String(preferred.index);
    if (charts) for (const chart of Object.values(charts)) chart.destroy();
    charts = makeCharts();
    setLegendLabel(charts.prices, 1, preferred.name);
    drawFilters();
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
for (const control of [controls.delimiter, controls.decimal]) {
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
    source: $("source").textContent,
    picked: controls.file.value,
    columnShown: table.header[Number(controls.column.value)],
    periods: periods(),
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
