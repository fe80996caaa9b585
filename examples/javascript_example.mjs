// The twopole package from Node: whole series, a live feed, a saved state
// and a sweep over periods.  In a clone of the project, from its root:
//   node examples/javascript_example.mjs [CSV]
// ("twopole" is then the package in js/, built first if the clone has not
// built it yet: see examples/package.json).  In a project that has installed
// the package, the same file runs as it stands.
import { readFileSync } from "node:fs";

import { Filter, FilterBank, highpass, superSmoother } from "twopole";

const file = process.argv[2] ?? "examples/data/djia-daily-close-1980-1989.csv";
const [header, ...lines] = readFileSync(file, "utf8").trim().split(/\r?\n/);
// The close by its name, as the page picks it: Close before Adj Close (a
// Yahoo file), then last or price, never the Open or the Volume.
const names = header.split(",").map((name) => name.trim().toLowerCase().replace(/[\s._-]/g, ""));
const column = ["close", "adjclose", "adjustedclose", "last", "price"].map((n) => names.indexOf(n)).find((k) => k >= 0);
if (column === undefined) {
  console.error(`${file}: no column named close, adj close, last or price in: ${header}`);
  process.exit(1);
}
const closes = lines.map((line) => Number(line.split(",")[column] || NaN)); // oldest first; empty is missing

const smoothed = superSmoother(closes, 20); // Float32Array, one value per close
const cycles = highpass(closes, 48);

const live = new Filter("SuperSmoother", 20, { nan: "skip" });
live.update(closes.slice(0, -1)); // the history, then one bar at a time
const forming = live.peek(closes.at(-1)); // a bar still forming: the filter is unchanged
const saved = live.save(); // 64 bytes, the C module's layout: resume here or natively
const [last] = Filter.load(saved).update([closes.at(-1)]);

const periods = [10, 20, 48];
const sweep = new FilterBank("Highpass", periods);
const rows = new Float32Array(periods.length * closes.length); // n × T, row-major
periods.forEach((_, k) => rows.set(closes, k * closes.length));
const swept = sweep.update(rows);

console.log(`last close ${closes.at(-1)}: SuperSmoother(20) ${smoothed.at(-1)}, Highpass(48) ${cycles.at(-1)}`);
console.log(`live ${last} (peeked ${forming}), Highpass(10) ${swept[closes.length - 1]}`);
