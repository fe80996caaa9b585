// The extension loaded by Node's @duckdb/node-api (DuckDB's own engine, as
// tests/duckdb/package-lock.json pins it): refused without
// allow_unsigned_extensions, then the idiom's per-symbol query, each
// output checked to the bit against the fixture's columns (the C
// routines' outputs), the same over each symbol's bars in no order, errors in the extension's words, and the connection still working
// after them.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { DuckDBInstance } from "@duckdb/node-api";

const here = path.dirname(fileURLToPath(import.meta.url));
const extension = process.env.TWOPOLE_DUCKDB;
const fixture = path.join(here, "../data/djia-SuperSmoother20-Highpass48.csv");

function bitsOf(value) {
    const view = new DataView(new ArrayBuffer(4));
    view.setFloat32(0, value);
    return view.getUint32(0);
}

test("the extension is refused without allow_unsigned_extensions", async () => {
    assert.ok(extension, "TWOPOLE_DUCKDB names the built extension (tests/duckdb/run sets it)");
    const instance = await DuckDBInstance.create(":memory:");
    const db = await instance.connect();
    await assert.rejects(db.run(`LOAD '${extension}'`), /unsigned extensions are disabled by configuration/);
    assert.deepEqual((await db.runAndReadAll("SELECT 42")).getRows(), [[42]]);
});

test("the per-symbol query over the fixture, bit for bit", async () => {
    const instance = await DuckDBInstance.create(":memory:", { allow_unsigned_extensions: "true" });
    const db = await instance.connect();
    await db.run(`LOAD '${extension}'`);
    const lines = readFileSync(fixture, "utf8").trim().split("\n").slice(1).map((line) => line.split(","));
    // Two symbols of the same series, stored in reverse: each filtered on its own, in date order.
    await db.run(`CREATE TABLE prices AS SELECT * FROM read_csv('${fixture}', header = true,
                  columns = {'date': 'DATE', 'close': 'DOUBLE', 'ss': 'VARCHAR', 'hp': 'VARCHAR'})`);
    await db.run(`CREATE TABLE bars AS SELECT s.symbol, date, close FROM prices, (VALUES ('A'), ('B')) s(symbol)
                  ORDER BY date DESC`);
    const reader = await db.runAndReadAll(`
        SELECT symbol, unnest(dates)::VARCHAR AS date, unnest(supersmoother(closes, 20)) AS ss,
               unnest(highpass(closes, 48)) AS hp
        FROM (SELECT symbol, list(date ORDER BY date) AS dates, list(close ORDER BY date) AS closes
              FROM bars GROUP BY symbol)
        ORDER BY symbol, date`);
    const rows = reader.getRows();
    assert.equal(rows.length, 2 * lines.length);
    rows.forEach(([symbol, date, ss, hp], index) => {
        const [day, , expectedSs, expectedHp] = lines[index % lines.length];
        assert.equal(symbol, index < lines.length ? "A" : "B");
        assert.equal(date, day);
        assert.equal(bitsOf(ss), bitsOf(Number(expectedSs)), `${symbol} ${day} supersmoother`);
        assert.equal(bitsOf(hp), bitsOf(Number(expectedHp)), `${symbol} ${day} highpass`);
    });
    // Each symbol's bars in no order, sorted by the function, one unnest to
    // rows of (date, value): the same bits.
    const aggregated = (await db.runAndReadAll(`
        SELECT symbol, date::VARCHAR, value FROM (
            SELECT symbol, unnest(supersmoother_by_date(list({'date': date, 'close': close}), 20), recursive := true)
            FROM bars GROUP BY symbol)
        ORDER BY symbol, date`)).getRows();
    assert.deepEqual(aggregated.map(([symbol, date, value]) => [symbol, date, bitsOf(value)]),
                     rows.map(([symbol, date, ss]) => [symbol, date, bitsOf(ss)]));
    await assert.rejects(db.run("SELECT highpass_by_date([{'date': DATE '2024-01-02', 'close': 1.5}, " +
                                "{'date': DATE '2024-01-02', 'close': 2.5}], 20)"),
                         { message: "Invalid Input Error: highpass_by_date: x: must have a different date on every bar, " +
                                    "got 2024-01-02 twice (bars of one date have no order)" });
    await assert.rejects(db.run("SELECT supersmoother([1.5]::DOUBLE[], 2.5)"),
                         { message: "Invalid Input Error: supersmoother: period: must be a whole number, got 2.5" });
    assert.deepEqual((await db.runAndReadAll("SELECT twopole_version() IS NOT NULL")).getRows(), [[true]]);
});
