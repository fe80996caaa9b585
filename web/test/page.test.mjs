// The built page in a real headless Chromium (the system's), served from a
// local static server: the sample loads, the charts draw, moving a period
// slider plots what the library gives, a file opened by the picker or by
// dropping it replaces the sample (or says what is wrong with it), a file of
// many symbols is charted one symbol at a time, dates are read as the file
// writes them, the y-axes fit their labels, and the console stays free of
// errors.  Saves screenshots as artifacts.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";
import { highpass, superSmoother } from "twopole";

import { columnValues, parseCsv } from "../src/csv.js";
import { startServer } from "../serve.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const artifacts = process.env.TWOPOLE_ARTIFACTS ?? join(root, "build/web");
const browserPath = process.env.TWOPOLE_CHROMIUM ?? "/usr/bin/chromium";
const sampleCsv = readFileSync(join(root, "examples/data/djia-daily-close-1980-1989.csv"), "utf8");
const closes = columnValues(parseCsv(sampleCsv, "sample"), 1);

let server;
let context;
let page;
let profile;
const consoleErrors = [];

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  server = await startServer(0);
  profile = mkdtempSync(join(tmpdir(), "twopole-chromium-"));
  const isRoot = process.getuid?.() === 0;
  context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    // Chromium's sandbox cannot run as root; anyone else keeps it.
    chromiumSandbox: !isRoot,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1100, height: 1150 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") consoleErrors.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => consoleErrors.push(`page error: ${error.message}`));
  page.on("requestfailed", (request) => consoleErrors.push(`request failed: ${request.url()}`));
  // Offline: any request that does not go to the local server fails the test.
  await context.route(/.*/, (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === "127.0.0.1") return route.continue();
    consoleErrors.push(`outside request: ${url}`);
    return route.abort();
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  // The page fetches its sample after the script has run.
  await page.waitForFunction(() => window.twopolePage !== undefined);
  await page.evaluate(() => window.twopolePage.ready);
});

after(async () => {
  await context?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const plotted = () => page.evaluate(() => window.twopolePage.plotted());

// The plotted numbers against the library's binary32 results, bit for bit.
function assertPlots(series, expected, what) {
  assert.equal(series.length, expected.length, what);
  for (let i = 0; i < expected.length; ++i) {
    if (!Object.is(series[i], expected[i])) assert.fail(`${what}: index ${i} plots ${series[i]}, the library gives ${expected[i]}`);
  }
}

test("the sample loads and both filters are drawn with the library's values", async () => {
  const shown = await plotted();
  assert.equal(shown.column, "close");
  assert.deepEqual(shown.periods, { superSmoother: 20, highpass: 48 });
  assertPlots(shown.price, Array.from(closes), "price");
  assertPlots(shown.superSmoother, Array.from(superSmoother(closes, 20)), "SuperSmoother(20)");
  assertPlots(shown.highpass, Array.from(highpass(closes, 48)), "Highpass(48)");

  // Three charts, each with ink on its canvas.
  const inked = await page.evaluate(() =>
    Array.from(document.querySelectorAll(".chart canvas"), (canvas) => {
      const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let count = 0;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) ++count;
      return count;
    }),
  );
  assert.equal(inked.length, 3);
  for (const count of inked) assert.ok(count > 1000, `a chart canvas has only ${count} drawn pixels`);
  await page.screenshot({ path: join(artifacts, "page.png"), fullPage: true });
});

test("moving a period slider plots what the library gives for the new period", async () => {
  await page.focus("#super-smoother-period");
  for (let i = 0; i < 3; ++i) await page.keyboard.press("ArrowRight");
  await page.focus("#highpass-period");
  await page.keyboard.press("ArrowLeft");
  const shown = await plotted();
  assert.deepEqual(shown.periods, { superSmoother: 23, highpass: 47 });
  assert.equal(await page.textContent("#super-smoother-value"), "23");
  assertPlots(shown.superSmoother, Array.from(superSmoother(closes, 23)), "SuperSmoother(23)");
  assertPlots(shown.highpass, Array.from(highpass(closes, 47)), "Highpass(47)");
});

test("a file from the picker or dropped on the page replaces the sample; a bad one is refused with its fault", async () => {
  const csv = "day,open,last\n1,10,11\n2,10.5,12\n3,x11,12.5\n4,11.5,12\n5,12,13.5\n";
  await page.setInputFiles("#file", { name: "mine.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
  await page.waitForFunction(() => window.twopolePage.plotted().price.length === 5);
  let shown = await plotted();
  assert.equal(shown.column, "last");
  assertPlots(shown.superSmoother, Array.from(superSmoother([11, 12, 12.5, 12, 13.5], 23)), "SuperSmoother of mine.csv");
  await page.selectOption("#column", { label: "open" });
  assert.equal(await page.textContent("#status"), 'mine.csv:4: column "open": "x11" is not a number');
  shown = await plotted();
  assert.deepEqual([shown.column, shown.columnShown], ["last", "last"], "the column on show stays, and the list says so");

  const bad = "date,close\n2024-01-02,100\n2024-01-03,12,5x\n";
  await page.setInputFiles("#file", { name: "bad.csv", mimeType: "text/csv", buffer: Buffer.from(bad) });
  await page.waitForFunction(() => document.getElementById("status").textContent !== "");
  assert.equal(await page.textContent("#status"), "bad.csv:3: 3 fields, but the header has 2");
  shown = await plotted();
  assert.equal(shown.price.length, 5, "the refused file leaves the open one on show");
  assert.equal(shown.source, "mine.csv: 5 rows, delimiter ',', decimal point", "and says so");
  assert.equal(shown.picked, "", "the picker no longer names the refused file");

  await page.evaluate((text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], "dropped.csv", { type: "text/csv" }));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, sampleCsv);
  await page.waitForFunction(() => window.twopolePage.plotted().price.length > 5);
  shown = await plotted();
  assertPlots(shown.superSmoother, Array.from(superSmoother(closes, 23)), "SuperSmoother of the dropped file");
  assert.equal(await page.textContent("#status"), "");
});

test("semicolon and tab files with decimal commas are detected, or read as chosen, with the tool's hint", async () => {
  const rows = [[10.5, "10,5"], [11.25, "11,25"], [10.75, "10,75"], [12, "12"], [12.5, "12,5"]];
  const semicolons = `Datum;Schluss\n${rows.map(([, text], i) => `2024-01-0${i + 2};${text}`).join("\n")}\n`;
  const expected = Array.from(superSmoother(rows.map(([value]) => value), 23));
  const open = (name, text) => page.setInputFiles("#file", { name, mimeType: "text/csv", buffer: Buffer.from(text) });

  await open("kurse.csv", semicolons);
  await page.waitForFunction(() => window.twopolePage.plotted().source.startsWith("kurse.csv"));
  let shown = await plotted();
  assert.equal(shown.source, "kurse.csv: 5 rows, delimiter ';', decimal comma");
  assertPlots(shown.superSmoother, expected, "SuperSmoother of kurse.csv");

  await open("tabs.tsv", semicolons.replaceAll(";", "\t"));
  await page.waitForFunction(() => window.twopolePage.plotted().source.startsWith("tabs.tsv"));
  shown = await plotted();
  assert.equal(shown.source, "tabs.tsv: 5 rows, delimiter tab, decimal comma");
  assertPlots(shown.superSmoother, expected, "SuperSmoother of tabs.tsv");

  // Chosen by hand: a comma refuses the file with the tool's hint, leaves
  // the last file on show and clears the picker; choosing ';' then reads it.
  await page.selectOption("#delimiter", ",");
  await open("kurse.csv", semicolons);
  await page.waitForFunction(() => document.getElementById("status").textContent !== "");
  assert.equal(
    await page.textContent("#status"),
    "kurse.csv:2: 2 fields, but the header has 1 (the header is a single column, but the lines hold ';': choose delimiter ';', and decimal comma for numbers such as 10,5)",
  );
  shown = await plotted();
  assert.deepEqual([shown.source, shown.picked], ["tabs.tsv: 5 rows, delimiter tab, decimal comma", ""]);
  await page.selectOption("#decimal", "point");
  await page.selectOption("#delimiter", ";");
  assert.equal(await page.textContent("#status"), "kurse.csv: no column holds numbers (a decimal comma: choose decimal comma, with a delimiter other than ',')");
  await page.selectOption("#decimal", "comma");
  shown = await plotted();
  assert.equal(shown.source, "kurse.csv: 5 rows, delimiter ';', decimal comma");
  assertPlots(shown.superSmoother, expected, "SuperSmoother of kurse.csv, chosen by hand");
  assert.equal(await page.textContent("#status"), "");
  await page.selectOption("#delimiter", "auto");
  await page.selectOption("#decimal", "auto");
});

const openCsv = async (name, text) => {
  await page.setInputFiles("#file", { name, mimeType: "text/csv", buffer: Buffer.from(text) });
  await page.waitForFunction((opened) => window.twopolePage.plotted().source.startsWith(`${opened}:`), name);
  return plotted();
};
const utcSeconds = (y, m, d) => Date.UTC(y, m - 1, d) / 1000;

// The charted series against the library's filters of exactly `closes`, at
// the periods on show.
function assertSeries(shown, closes, what) {
  const { superSmoother: s, highpass: h } = shown.periods;
  assertPlots(shown.price, Array.from(Float32Array.from(closes)), `${what}: price`);
  assertPlots(shown.superSmoother, Array.from(superSmoother(closes, s)), `${what}: SuperSmoother(${s})`);
  assertPlots(shown.highpass, Array.from(highpass(closes, h)), `${what}: Highpass(${h})`);
}

test("a file of many symbols is charted one symbol at a time, each filtered alone, as the tool's --by does", async () => {
  const days = [2, 3, 4, 5, 8];
  const aaa = [10, 11.5, 11, 12.25, 13];
  const bbb = [510, 505.5, 520, 515, 530];
  const rows = [...days.map((d, i) => `2024-01-0${d},AAA,${aaa[i]}`), ...days.map((d, i) => `2024-01-0${d},BBB,${bbb[i]}`)];
  let shown = await openCsv("long.csv", `date,symbol,close\n${rows.join("\n")}\n`);
  assert.deepEqual([shown.by, shown.symbols, shown.symbol, shown.column], ["symbol", ["AAA", "BBB"], "AAA", "close"]);
  assertSeries(shown, aaa, "AAA");
  assert.deepEqual([shown.dated, shown.x, shown.note], [true, days.map((d) => utcSeconds(2024, 1, d)), ""]);

  await page.selectOption("#symbol", { label: "BBB (5 rows)" });
  shown = await plotted();
  assert.equal(shown.symbol, "BBB");
  assertSeries(shown, bbb, "BBB");
  assert.deepEqual(shown.x, days.map((d) => utcSeconds(2024, 1, d)));
  await page.screenshot({ path: join(artifacts, "page-symbols.png"), fullPage: true });

  // One series across the symbols, as asked: the dates go back where BBB
  // starts, and the page says so rather than draw them.
  await page.selectOption("#by", "-1");
  shown = await plotted();
  assert.deepEqual([shown.by, shown.symbols, shown.dated], [null, [], false]);
  assertSeries(shown, [...aaa, ...bbb], "both symbols as one series");
  assert.equal(shown.note, 'long.csv:7: the dates in column "date" go back in time (the filters take the rows in file order, oldest first; the axis shows row numbers)');
  assert.equal(await page.isVisible("#note"), true);

  // Interleaved rows, a ticker named otherwise: each symbol's rows in file order.
  const interleaved = days.map((d, i) => `AAA;0${d}.01.2024;${aaa[i]}\nBBB;0${d}.01.2024;${bbb[i]}`).join("\n");
  shown = await openCsv("mixed.csv", `Ticker;Datum;Schluss\n${interleaved}\n`);
  assert.deepEqual([shown.by, shown.symbols, shown.symbol, shown.note], ["Ticker", ["AAA", "BBB"], "AAA", ""]);
  assertSeries(shown, aaa, "AAA of mixed.csv");

  shown = await openCsv("one.csv", `date,symbol,close\n${days.map((d, i) => `2024-01-0${d},AAA,${aaa[i]}`).join("\n")}\n`);
  assert.deepEqual([shown.by, shown.symbols], [null, []], "one symbol throughout is one series");
  assert.deepEqual([await page.isVisible("#by"), await page.isVisible("#symbol"), await page.isVisible("#note")], [false, false, false]);
});

test("without a column named close, a close-like one is shown first, in the exports' languages, never the volume", async () => {
  const csv = "Date,Open,High,Low,Adj Close,Volume\n2024-01-02,10,11,9,10.5,120000\n2024-01-03,10.5,12,10,11.75,98000\n2024-01-04,11,12,10.5,11.25,101000\n";
  const shown = await openCsv("export.csv", csv);
  assert.equal(shown.column, "Adj Close");
  assertSeries(shown, [10.5, 11.75, 11.25], "Adj Close");

  // Exports in other languages: the close by its own name, and never the volume.
  const days = "2024-01-02;10;11;9;10,5;120000\n2024-01-03;10,5;12;10;11,75;98000\n2024-01-04;11;12;10,5;11,25;101000\n";
  for (const [name, header, column, values] of [
    ["kurse.csv", "Datum;Eröffnung;Hoch;Tief;Schluss;Volumen", "Schluss", [10.5, 11.75, 11.25]],
    ["cours.csv", "Date;Ouverture;Plus haut;Plus bas;Clôture;Volume", "Clôture", [10.5, 11.75, 11.25]],
    ["kabuka.csv", "日付;始値;高値;安値;終値;出来高", "終値", [10.5, 11.75, 11.25]],
    ["unnamed.csv", "Datum;A;B;C;D;Volumen", "D", [10.5, 11.75, 11.25]],
  ]) {
    const shown = await openCsv(name, `${header}\n${days}`);
    assert.equal(shown.column, column, name);
    assertSeries(shown, values, `${column} of ${name}`);
  }
});

test("dates read as the file writes them; where day and month cannot be told apart the page says so, and reads the order chosen", async () => {
  const closes = [10, 11, 12];
  const file = (dates, sep = ",") => `date${sep}close\n${dates.map((d, i) => `${d}${sep}${closes[i]}`).join("\n")}\n`;
  const cases = [
    ["dotted.csv", file(["23.12.2024", "24.12.2024", "27.12.2024"], ";"), [[2024, 12, 23], [2024, 12, 24], [2024, 12, 27]]],
    ["dotted-early.csv", file(["01.02.2024", "02.02.2024", "05.02.2024"], ";"), [[2024, 2, 1], [2024, 2, 2], [2024, 2, 5]]],
    ["day-first.csv", file(["11/12/2024", "12/12/2024", "13/12/2024"]), [[2024, 12, 11], [2024, 12, 12], [2024, 12, 13]]],
    ["month-first.csv", file(["12/11/2024", "12/12/2024", "12/13/2024"]), [[2024, 12, 11], [2024, 12, 12], [2024, 12, 13]]],
  ];
  for (const [name, text, expected] of cases) {
    const shown = await openCsv(name, text);
    assert.deepEqual([shown.dated, shown.x, shown.note], [true, expected.map((ymd) => utcSeconds(...ymd)), ""], name);
    assertSeries(shown, closes, name);
  }

  let shown = await openCsv("unclear.csv", file(["01/02/2024", "02/02/2024", "05/02/2024"]));
  assert.deepEqual([shown.dated, shown.x], [false, [0, 1, 2]]);
  assert.equal(shown.note, 'unclear.csv: the dates in column "date" may be day/month/year or month/day/year, as no field is above 12: choose the date order (the axis shows row numbers until then)');
  assert.equal(await page.isVisible("#note"), true);
  assert.equal(await page.textContent("#status"), "", "the file is read; only its dates wait");
  await page.selectOption("#date-order", "dmy");
  shown = await plotted();
  assert.deepEqual([shown.dated, shown.x, shown.note], [true, [[2024, 2, 1], [2024, 2, 2], [2024, 2, 5]].map((ymd) => utcSeconds(...ymd)), ""]);
  await page.selectOption("#date-order", "mdy");
  shown = await plotted();
  assert.deepEqual(shown.x, [[2024, 1, 2], [2024, 2, 2], [2024, 5, 2]].map((ymd) => utcSeconds(...ymd)));
  await page.selectOption("#date-order", "auto");

  shown = await openCsv("bad-date.csv", file(["2024-01-02", "2024-01-03", "2024-01-32"]));
  assert.deepEqual([shown.dated, shown.note], [false, 'bad-date.csv:4: column "date": "2024-01-32" is not a date such as 2024-12-25, 25.12.2024 or 25/12/2024 (the axis shows row numbers)']);
  assertSeries(shown, closes, "bad-date.csv");
});

test("the y-axes are as wide as their labels: five-digit prices and more are not cut off, and the dates line up", async () => {
  // Ink in a canvas's first two pixel columns is a label that begins left
  // of the chart, cut off.
  const inkAtLeftEdge = () =>
    page.evaluate(() =>
      Array.from(document.querySelectorAll("#prices-chart canvas, #cycles-chart canvas, #response-chart canvas"), (canvas) => {
        const pixels = canvas.getContext("2d").getImageData(0, 0, 2, canvas.height).data;
        let count = 0;
        for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) ++count;
        return count;
      }),
    );
  const wave = (base, step) => Array.from({ length: 300 }, (_, i) => base + step * Math.round(40 * Math.sin(i / 9) + i / 3));
  const cases = [
    ["five-digits.csv", wave(12345.5, 0.01)], // labels such as 12,345.2
    ["millions.csv", wave(1234567, 25)],
    ["small.csv", wave(0.5, 0.001)],
    // Labels of one digit, and Highpass labels wider than the prices'.
    ["one-digit.csv", Array.from({ length: 300 }, (_, i) => Math.round(20 * (5 + 3 * Math.sin(i / 2))) / 20)],
  ];
  for (const [name, closes] of cases) {
    const shown = await openCsv(name, `close\n${closes.join("\n")}\n`);
    assertSeries(shown, closes, name);
    assert.deepEqual(await inkAtLeftEdge(), [0, 0, 0], `${name}: labels cut off at the left edge`);
    const [pricesLeft, cyclesLeft] = shown.plotLefts;
    assert.equal(pricesLeft, cyclesLeft, `${name}: the prices and Highpass charts start at one x, so that their dates line up`);
  }
  await page.screenshot({ path: join(artifacts, "page-wide-labels.png"), fullPage: true });
});

test("the package's browser entry imports in the browser as it stands, without a bundler", async () => {
  const packageServer = await startServer(0, join(root, "js"));
  try {
    await page.goto(`http://127.0.0.1:${packageServer.address().port}/package.json`);
    const bits = await page.evaluate(async () => {
      const { highpass, Filter } = await import("/browser.js");
      const prices = Float32Array.from({ length: 200 }, (_, i) => 100 + Math.sin(i / 5) * 3);
      const whole = highpass(prices, 20);
      const live = new Filter("Highpass", 20).update(prices);
      return [Array.from(new Uint32Array(whole.buffer)), Array.from(new Uint32Array(live.buffer))];
    });
    const prices = Float32Array.from({ length: 200 }, (_, i) => 100 + Math.sin(i / 5) * 3);
    const expected = Array.from(new Uint32Array(highpass(prices, 20).buffer));
    assert.deepEqual(bits, [expected, expected]);
  } finally {
    packageServer.close();
  }
});

test("the console stays free of errors and warnings, and nothing is fetched from outside", () => {
  assert.deepEqual(consoleErrors, []);
});

