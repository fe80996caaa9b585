-- The filters in SQLite: daily bars of two symbols, both filters over each
-- symbol's window, and a state kept in a table on day one and continued on
-- day two.  From the source tree, after the release build:
--     sqlite3 < examples/sqlite_example.sql
.load build/release/lib/twopole_sqlite
.headers on
.mode column

CREATE TABLE bars(symbol TEXT, date TEXT, close REAL);
INSERT INTO bars VALUES
    ('AAA', '2024-01-02', 185.64), ('AAA', '2024-01-03', 184.25), ('AAA', '2024-01-04', 181.91),
    ('AAA', '2024-01-05', 181.18), ('AAA', '2024-01-08', 185.56), ('AAA', '2024-01-09', 185.14),
    ('BBB', '2024-01-02', 370.87), ('BBB', '2024-01-03', 370.60), ('BBB', '2024-01-04', 367.94),
    ('BBB', '2024-01-05', 367.75), ('BBB', '2024-01-08', 374.69), ('BBB', '2024-01-09', 375.79);

-- Each symbol on its own, in date order.
SELECT symbol, date, close,
       supersmoother(close, 4) OVER w AS smoothed,
       highpass(close, 4) OVER w AS cycle
FROM bars
WINDOW w AS (PARTITION BY symbol ORDER BY date)
ORDER BY symbol, date;

-- Day one ends: keep each symbol's state after its last bar.
CREATE TABLE states(symbol TEXT PRIMARY KEY, state BLOB);
INSERT INTO states
SELECT DISTINCT symbol,
       supersmoother_state(close, 4) OVER (PARTITION BY symbol ORDER BY date
                                           ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)
FROM bars;

-- Day two: only the new bars, continued from the saved states.
CREATE TABLE new_bars(symbol TEXT, date TEXT, close REAL);
INSERT INTO new_bars VALUES
    ('AAA', '2024-01-10', 186.19), ('AAA', '2024-01-11', 185.59), ('AAA', '2024-01-12', 185.92),
    ('BBB', '2024-01-10', 382.77), ('BBB', '2024-01-11', 384.63), ('BBB', '2024-01-12', 388.47);

SELECT symbol, date, close,
       supersmoother(close, 4, state) OVER (PARTITION BY symbol ORDER BY date) AS smoothed
FROM new_bars JOIN states USING (symbol)
ORDER BY symbol, date;

-- The same bits as one run over both days' bars.
SELECT count(*) AS differences
FROM (SELECT symbol, date, supersmoother(close, 4, state) OVER (PARTITION BY symbol ORDER BY date) AS smoothed
      FROM new_bars JOIN states USING (symbol)) AS continued
JOIN (SELECT symbol, date, supersmoother(close, 4) OVER (PARTITION BY symbol ORDER BY date) AS smoothed
      FROM (SELECT * FROM bars UNION ALL SELECT * FROM new_bars)) AS whole USING (symbol, date)
WHERE continued.smoothed IS NOT whole.smoothed;

-- And the states move on past day two, ready for day three.
INSERT OR REPLACE INTO states
SELECT DISTINCT symbol,
       supersmoother_state(close, 4, state) OVER (PARTITION BY symbol ORDER BY date
                                                  ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)
FROM new_bars JOIN states USING (symbol);
SELECT symbol, length(state) AS bytes, hex(substr(state, 1, 8)) AS header FROM states ORDER BY symbol;
