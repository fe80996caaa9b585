// What examples/javascript_example.mjs prints for a CSV of dates and closes,
// from the package's own calls.
import { readFileSync } from "node:fs";

import { Filter, highpass, superSmoother } from "../../index.js";

// `column`: the close's place in each line, which the example finds by name.
export const csvCloses = (csvPath, column = 1) =>
  readFileSync(csvPath, "utf8").trim().split("\n").slice(1).map((line) => Number(line.split(",")[column] || NaN));

export function exampleOutput(csvPath, column = 1) {
  const closes = csvCloses(csvPath, column);
  const smoothed = superSmoother(closes, 20);
  const live = new Filter("SuperSmoother", 20, { nan: "skip" }).update(closes);
  return (
    `last close ${closes.at(-1)}: SuperSmoother(20) ${smoothed.at(-1)}, Highpass(48) ${highpass(closes, 48).at(-1)}\n` +
    `live ${live.at(-1)} (peeked ${live.at(-1)}), Highpass(10) ${highpass(closes, 10).at(-1)}\n`
  );
}
