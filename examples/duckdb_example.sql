-- The filters in DuckDB: daily bars of two symbols, both filters over each
-- symbol's rows, the per-symbol query as a table macro, and a state kept in
-- a table on day one (and looked into) and continued on day two.  From the
-- source tree, after the release build:
--     duckdb -unsigned < examples/duckdb_example.sql
LOAD 'build/release/lib/twopole.duckdb_extension';

CREATE TABLE prices(symbol VARCHAR, date DATE, close DOUBLE);
INSERT INTO prices VALUES
    ('AAA', '2024-01-02', 185.64), ('AAA', '2024-01-03', 184.25), ('AAA', '2024-01-04', 181.91),
    ('AAA', '2024-01-05', 181.18), ('AAA', '2024-01-08', 185.56), ('AAA', '2024-01-09', 185.14),
    ('BBB', '2024-01-02', 370.87), ('BBB', '2024-01-03', 370.60), ('BBB', '2024-01-04', 367.94),
    ('BBB', '2024-01-05', 367.75), ('BBB', '2024-01-08', 374.69), ('BBB', '2024-01-09', 375.79);

-- Each symbol on its own, in date order: the functions take each symbol's
-- bars as list() gathers them, in no order, and give each date with its
-- value.
SELECT symbol, unnest(ss).date AS date, unnest(ss).value AS smoothed, unnest(hp).value AS cycle
FROM (SELECT symbol, supersmoother_by_date(bars, 4) AS ss, highpass_by_date(bars, 4) AS hp
      FROM (SELECT symbol, list({'date': date, 'close': close}) AS bars FROM prices GROUP BY symbol))
ORDER BY symbol, date;

-- The per-symbol query, with a period of 20: one unnest gives the columns
-- date and value.
SELECT symbol, unnest(supersmoother_by_date(list({'date': date, 'close': close}), 20), recursive := true)
FROM prices GROUP BY symbol;

-- Its rows in order, the value named.
SELECT symbol, date, value AS ss20
FROM (SELECT symbol, unnest(supersmoother_by_date(list({'date': date, 'close': close}), 20), recursive := true)
      FROM prices GROUP BY symbol)
ORDER BY symbol, date;

-- The same over each symbol's ordered list, filtered by the list function.
SELECT symbol, unnest(dates) AS date, unnest(supersmoother(closes, 20)) AS ss20
FROM (SELECT symbol, list(date ORDER BY date) AS dates, list(close ORDER BY date) AS closes
      FROM prices GROUP BY symbol);

-- And over one ordered list of (date, close) structs, which keeps each date
-- with its own close.
SELECT symbol, unnest(bars).date AS date, unnest(supersmoother([b.close FOR b IN bars], 20)) AS ss20
FROM (SELECT symbol, list({'date': date, 'close': close} ORDER BY date) AS bars
      FROM prices GROUP BY symbol);

-- The per-symbol query as a table macro.
CREATE MACRO supersmoother_by_symbol(prices, period) AS TABLE
    SELECT symbol, unnest(supersmoother_by_date(list({'date': date, 'close': close}), period), recursive := true)
    FROM query_table(prices) GROUP BY symbol;

SELECT * FROM supersmoother_by_symbol(prices, 20) ORDER BY symbol, date;

-- Day one ends: keep each symbol's state after its last bar.
CREATE TABLE states AS
SELECT symbol, supersmoother_state_by_date(list({'date': date, 'close': close}), 20) AS state
FROM prices GROUP BY symbol;

-- What the kept states hold, and which of them cannot be loaded (none).
SELECT symbol, twopole_state_info(state).refused FROM states
WHERE twopole_state_info(state).refused IS NOT NULL;
SELECT symbol, i.* FROM (SELECT symbol, twopole_state_info(state) AS i FROM states) ORDER BY symbol;

-- Day two: only the new bars, continued from the saved states.
CREATE TABLE new_bars(symbol VARCHAR, date DATE, close DOUBLE);
INSERT INTO new_bars VALUES
    ('AAA', '2024-01-10', 186.19), ('AAA', '2024-01-11', 185.59), ('AAA', '2024-01-12', 185.92),
    ('BBB', '2024-01-10', 382.77), ('BBB', '2024-01-11', 384.63), ('BBB', '2024-01-12', 388.47);

SELECT symbol, unnest(supersmoother_by_date(list({'date': date, 'close': close}), 20, any_value(state)), recursive := true)
FROM new_bars LEFT JOIN states USING (symbol) GROUP BY symbol;

-- The same bits as one run over both days' bars.
CREATE VIEW both_days AS SELECT * FROM prices UNION ALL SELECT * FROM new_bars;
SELECT count(*) AS differences
FROM (SELECT symbol, unnest(supersmoother_by_date(list({'date': date, 'close': close}), 20, any_value(state)), recursive := true)
      FROM new_bars LEFT JOIN states USING (symbol) GROUP BY symbol) AS continued
JOIN supersmoother_by_symbol(both_days, 20) AS whole USING (symbol, date)
WHERE continued.value IS DISTINCT FROM whole.value;

-- And the states move on past day two, ready for day three.
UPDATE states SET state = moved.state
FROM (SELECT symbol, supersmoother_state_by_date(list({'date': date, 'close': close}), 20, any_value(states.state)) AS state
      FROM new_bars JOIN states USING (symbol) GROUP BY symbol) AS moved
WHERE states.symbol = moved.symbol;
SELECT symbol, octet_length(state) AS bytes, hex(state[1:8]) AS header FROM states ORDER BY symbol;
