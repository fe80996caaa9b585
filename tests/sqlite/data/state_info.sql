-- Kept states looked into, as docs/sql.md shows it: one state that loads,
-- one cut short.
CREATE TABLE bars(symbol TEXT, day INTEGER, close REAL);
INSERT INTO bars VALUES ('AAA', 1, 185.64), ('AAA', 2, 184.25), ('AAA', 3, 181.91);
CREATE TABLE states(symbol TEXT PRIMARY KEY, state BLOB);
INSERT INTO states SELECT symbol, supersmoother_state(close, 4) FROM (SELECT * FROM bars ORDER BY day) GROUP BY symbol;
INSERT INTO states SELECT 'BBB', substr(state, 1, 63) FROM states WHERE symbol = 'AAA';
SELECT symbol, twopole_state_info(state) ->> 'samples' AS bars_seen FROM states ORDER BY symbol;
SELECT symbol, twopole_state_info(state) ->> 'refused' AS why
FROM states WHERE twopole_state_info(state) ->> 'refused' IS NOT NULL;
