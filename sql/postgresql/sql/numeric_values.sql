-- numeric prices round once, to nearest, straight from their digits to
-- binary32, as double precision ones do: beyond binary32's range to an
-- infinity, below it to a subnormal or zero, never an error.  numeric
-- periods are checked as the decimals they are.
CREATE EXTENSION twopole;

-- Each price alone: supersmoother's first output is its price as binary32.
-- The two largest are either side of the half-way point between the
-- largest binary32 and 2^128.
SELECT shown, float4send(supersmoother(x, 20) OVER (PARTITION BY x)) AS from_numeric,
       float4send(supersmoother(x::double precision, 20) OVER (PARTITION BY x)) AS from_double
FROM (VALUES ('185.64', 185.64), ('-0.5', -0.5), ('1e-40', 1e-40), ('1e-50', 1e-50), ('-1e-50', -1e-50),
             ('3.5e38', 3.5e38), ('-3.5e38', -3.5e38),
             ('2^128 - 2^103 - 1', 340282356779733661637539395458142568447),
             ('2^128 - 2^103', 340282356779733661637539395458142568448)) AS v(shown, x)
ORDER BY x;
-- Beyond double precision, and the values no double holds at all.
SELECT shown, float4send(supersmoother(x, 20) OVER (PARTITION BY x)) AS from_numeric
FROM (VALUES ('1e400', 1e400), ('-1e400', -1e400), ('1e-400', 1e-400), ('NaN', 'NaN'::numeric),
             ('Infinity', 'Infinity'::numeric), ('-Infinity', '-Infinity'::numeric),
             -- Just above the half-way point between 1 and the next binary32:
             -- once it rounds up; through a double it would round to 1.
             ('1.00000005960464477539062500001', 1.00000005960464477539062500001)) AS v(shown, x)
ORDER BY x;
-- A series with them in it runs on past them.
SELECT t, float4send(highpass(x, 10) OVER (ORDER BY t)) AS output
FROM (VALUES (1, 1.5), (2, 1e-50), (3, 2.5), (4, 3.5e38), (5, 2.5)) AS bars(t, x);

-- A numeric period is checked as a decimal, not as the double it rounds to.
SELECT supersmoother(x, 20.000000000000001) OVER (ORDER BY t)
FROM (VALUES (1, 185.64), (2, 184.25)) AS bars(t, x);
SELECT supersmoother(x, 2147483648.0) OVER (ORDER BY t) FROM (VALUES (1, 185.64)) AS bars(t, x);
SELECT highpass(x, -2147483649) OVER (ORDER BY t) FROM (VALUES (1, 185.64)) AS bars(t, x);
SELECT highpass(x, 'NaN'::numeric) OVER (ORDER BY t) FROM (VALUES (1, 185.64)) AS bars(t, x);
SELECT highpass(x, 1e60 + 0.5) OVER (ORDER BY t) FROM (VALUES (1, 185.64)) AS bars(t, x);
SELECT highpass(x, p) OVER (ORDER BY t)
FROM (VALUES (1, 185.64, 20.0), (2, 184.25, 20.00), (3, 181.91, 20.5)) AS bars(t, x, p);
SELECT highpass(x, p) OVER (ORDER BY t)
FROM (VALUES (1, 185.64, 20.0), (2, 184.25, 21)) AS bars(t, x, p);
SELECT supersmoother(x, NULL::numeric) OVER (ORDER BY t) FROM (VALUES (1, 185.64)) AS bars(t, x);
-- A whole numeric period, its fraction zero, is the same period as the
-- integer: the same bits on every row, and a state saved with 20 goes on
-- with 20.000.
SELECT count(*) FILTER (WHERE float4send(a) <> float4send(b)) AS differences, count(*) AS rows,
       bool_and(sa = sb) AS same_states
FROM (SELECT supersmoother(x, 20) OVER w AS a, supersmoother(x, 20.000) OVER w AS b,
             highpass_state(x, -7) OVER w AS sa, highpass_state(x, -7.0) OVER w AS sb
      FROM (SELECT t, round((100 + 10 * sin(t / 7.0))::numeric, 4) AS x FROM generate_series(1, 200) AS t) AS bars
      WINDOW w AS (ORDER BY t)) AS compared;
WITH kept AS (SELECT supersmoother_state(x, 20 ORDER BY t) AS state
              FROM (VALUES (1, 185.64), (2, 184.25)) AS day_one(t, x))
SELECT t, float4send(supersmoother(x, 20, state) OVER w) = float4send(supersmoother(x, 20.000, state) OVER w) AS same
FROM (VALUES (3, 181.91), (4, 181.18)) AS day_two(t, x), kept
WINDOW w AS (ORDER BY t);
DROP EXTENSION twopole;
