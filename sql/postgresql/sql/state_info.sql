-- twopole_state_info(state): what a kept state holds, or, for one that
-- cannot be loaded, why, in a row that a query over a table of states lists.
CREATE EXTENSION twopole;
CREATE TABLE states(symbol text, state bytea);
INSERT INTO states SELECT 'AAA', supersmoother_state(x, 20 ORDER BY t)
    FROM (VALUES (1, 100.0), (2, 101.5), (3, 99.25)) AS bars(t, x);
INSERT INTO states SELECT 'BBB', highpass_state(x, -48) FROM (VALUES (NULL::real)) AS bars(x);
-- A state that a module of layout version 1 kept.
INSERT INTO states VALUES ('CCC', '\x545073740100020014000000000000000300000000000000788ae286543ab43f4506087237fff83fd95dec74b985e4bf06bfcc420000cb420080c6420000cb42');
INSERT INTO states VALUES ('NUL', NULL);
INSERT INTO states SELECT 'short', substring(state FROM 1 FOR 63) FROM states WHERE symbol = 'AAA';
INSERT INTO states SELECT 'tag', overlay(state PLACING 'X' FROM 1) FROM states WHERE symbol = 'AAA';
INSERT INTO states SELECT 'layout', overlay(state PLACING '\x0900' FROM 5) FROM states WHERE symbol = 'AAA';

-- (The version that this module saves and reads shown as N.)
SELECT symbol, info.version = get_byte(state, 4) + 256 * get_byte(state, 5) AS version_of_the_bytes,
       routine, period, nan, samples, regexp_replace(refused, 'versions up to [0-9]+$', 'versions up to N') AS refused
FROM states, LATERAL twopole_state_info(state) AS info
ORDER BY symbol;
SELECT version FROM states, twopole_state_info(state) WHERE symbol = 'CCC';
-- As docs/sql.md shows it, over the states whose fields are the same for
-- every layout version this module may save.
CREATE TEMPORARY TABLE states AS SELECT * FROM public.states WHERE symbol IN ('CCC', 'NUL', 'short', 'tag');
SELECT symbol, info.* FROM states, LATERAL twopole_state_info(state) AS info ORDER BY symbol;
SELECT symbol FROM states WHERE (twopole_state_info(state)).refused IS NOT NULL ORDER BY symbol;
DROP TABLE states;
-- The refused ones of them all, found without stopping at the first.
SELECT symbol FROM states WHERE (twopole_state_info(state)).refused IS NOT NULL ORDER BY symbol;
DROP EXTENSION twopole;
