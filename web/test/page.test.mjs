// The built page in a real headless Chromium (the system's), served from a
// local static server: the sample loads, the charts draw, moving a period
// slider plots what the library gives, a file opened by the picker or by
// dropping it replaces the sample (or says what is wrong with it), and the
// console stays free of errors.  Saves a screenshot as an artifact.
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

