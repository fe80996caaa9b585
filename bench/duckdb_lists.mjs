// The DuckDB extension's speed: the per-symbol query, over each symbol's
// unordered list of (date, close) bars (supersmoother_by_date) and over
// ordered lists, against
// DuckDB's own sum(x) OVER (PARTITION BY symbol ORDER BY date) and against
// the list round trip alone (list + unnest, no filter), on the same table in
// the same session, best of ROUNDS each.
//
//   node bench/duckdb_lists.mjs EXTENSION [ROWS] [SYMBOLS] [THREADS] [ROUNDS]
//
// The table holds ROWS rows (default 10,000,000) of SYMBOLS symbols (1,000),
// one bar a symbol a day, stored shuffled.  Every query's rows are read by
// an outer aggregate, so that DuckDB computes each row and sends none.
// Needs the engine of tests/duckdb (cd tests/duckdb && npm ci).
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../tests/duckdb/package.json"));
const { DuckDBInstance } = require("@duckdb/node-api");

const [extension, rows = "10000000", symbols = "1000", threads = "4", rounds = "5"] = process.argv.slice(2);
if (!extension) {
    console.error("usage: node bench/duckdb_lists.mjs EXTENSION [ROWS] [SYMBOLS] [THREADS] [ROUNDS]");
    process.exit(2);
}

const instance = await DuckDBInstance.create(":memory:", { allow_unsigned_extensions: "true", threads });
const db = await instance.connect();
await db.run(`LOAD '${extension.replaceAll("'", "''")}'`);
const days = Math.ceil(Number(rows) / Number(symbols));
await db.run(`CREATE TABLE prices AS
    SELECT symbol, DATE '2000-01-01' + day::INTEGER AS date,
           (100 + symbol % 50 + sin(day / 17.0 + symbol) * 5 + random())::DOUBLE AS close
    FROM range(${symbols}) s(symbol), range(${days}) d(day)
    ORDER BY random()
    LIMIT ${rows}`);

const lists = `SELECT symbol, list(date ORDER BY date) AS dates, list(close ORDER BY date) AS closes
               FROM prices GROUP BY symbol`;
const queries = {
    "sum(close) OVER (PARTITION BY symbol ORDER BY date)":
        `SELECT sum(v) FROM (SELECT sum(close) OVER (PARTITION BY symbol ORDER BY date) AS v FROM prices)`,
    "list + unnest (the round trip, no filter)":
        `SELECT sum(v), max(d) FROM (SELECT symbol, unnest(dates) AS d, unnest(closes) AS v FROM (${lists}))`,
    "unnest(supersmoother(closes, 20))":
        `SELECT sum(v), max(d) FROM (SELECT symbol, unnest(dates) AS d, unnest(supersmoother(closes, 20)) AS v FROM (${lists}))`,
    "unnest(highpass(closes, 48))":
        `SELECT sum(v), max(d) FROM (SELECT symbol, unnest(dates) AS d, unnest(highpass(closes, 48)) AS v FROM (${lists}))`,
    // The same query over one ordered list of (date, close) structs, the
    // page's other form.
    "supersmoother over list({date, close} ORDER BY date)":
        `SELECT sum(v), max(d) FROM (SELECT symbol, unnest(l).d AS d, unnest(supersmoother([e.c for e in l], 20)) AS v
         FROM (SELECT symbol, list({'d': date, 'c': close} ORDER BY date) AS l FROM prices GROUP BY symbol))`,
    // The functions that sort each symbol's bars themselves, over DuckDB's
    // unordered list() of (date, close) structs: one unnest to rows of
    // (date, value).
    "unnest(supersmoother_by_date(list({date, close}), 20))":
        `SELECT sum(value), max(date) FROM (SELECT symbol,
             unnest(supersmoother_by_date(list({'date': date, 'close': close}), 20), recursive := true)
         FROM prices GROUP BY symbol)`,
    "unnest(highpass_by_date(list({date, close}), 48))":
        `SELECT sum(value), max(date) FROM (SELECT symbol,
             unnest(highpass_by_date(list({'date': date, 'close': close}), 48), recursive := true)
         FROM prices GROUP BY symbol)`,
    // What the ordering costs: the round trip without ORDER BY, whose lists
    // are in no date order and so no series (not an idiom: the cost alone).
    "list + unnest without ORDER BY (unordered: the sort's cost shown)":
        `SELECT sum(v), max(d) FROM (SELECT symbol, unnest(dates) AS d, unnest(closes) AS v
         FROM (SELECT symbol, list(date) AS dates, list(close) AS closes FROM prices GROUP BY symbol))`,
};

const best = {};
for (let round = 0; round < Number(rounds); ++round) {
    for (const [name, sql] of Object.entries(queries)) {
        const start = process.hrtime.bigint();
        await db.runAndReadAll(sql);
        const seconds = Number(process.hrtime.bigint() - start) / 1e9;
        best[name] = Math.min(best[name] ?? Infinity, seconds);
    }
}

const version = (await db.runAndReadAll("SELECT version()")).getRows()[0][0];
const window = best["sum(close) OVER (PARTITION BY symbol ORDER BY date)"];
const roundTrip = best["list + unnest (the round trip, no filter)"];
console.log(`DuckDB ${version}, ${rows} rows of ${symbols} symbols (shuffled), ${threads} threads, best of ${rounds}`);
console.log("| query | ms | × sum() OVER | × round trip |");
console.log("|---|---:|---:|---:|");
for (const [name, seconds] of Object.entries(best)) {
    console.log(`| \`${name}\` | ${(seconds * 1e3).toFixed(0)} | ${(seconds / window).toFixed(2)} | ${(seconds / roundTrip).toFixed(2)} |`);
}
