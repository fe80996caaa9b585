"""The aggregates that filter a group's rows in date order
(supersmoother_by_date, highpass_by_date and their _state forms), bit for
bit against the C routines: rows stored shuffled, several symbols with NULL
closes, every date type and price type, dates close together and far
apart, many symbols on several threads, continuing saved states; and the
refusals (two rows of one date, a NULL date, bad periods and states), after
each of which the connection goes on working."""
import pytest

from conftest import SYMBOLS, bars_table, blob, daily_bars, f32, run

# A date column of each type DuckDB hands the aggregate, made from the bars'
# day (1, 2, ...), rising with it.  Minute bars with a gap every 7 bars, and
# integers far apart (day² · 1000003), sort along other paths than days.
DATES = {
    "DATE": "DATE '2023-12-31' + day",
    "TIMESTAMP": "TIMESTAMP '2024-01-02 09:30:00' + to_minutes(day + (day // 7) * 30)",
    "TIMESTAMPTZ": "to_timestamp(1704187800 + day * 60)",
    "INTEGER": "day",
    "BIGINT": "day::BIGINT * day * 1000003",
}


def rows_of(function, date, price="close", table="bars"):
    """Each symbol's dates (checked in SQL against its dates in order) and
    values, from the aggregate over the table's rows as stored."""
    return f"""
        SELECT symbol, [e.date FOR e IN s] = dates, [e.value FOR e IN s]
        FROM (SELECT symbol, {function}({date}, {price}, period) AS s, list({date} ORDER BY day) AS dates
              FROM {table} GROUP BY symbol) ORDER BY symbol;"""


@pytest.mark.parametrize("function", ["supersmoother", "highpass"])
def test_every_date_type_in_date_order(tmp_path, reference, function):
    bars = daily_bars()
    queries = [rows_of(f"{function}_by_date", date) for date in DATES.values()]
    queries.append(rows_of(f"{function}_by_date", DATES["DATE"], "close::FLOAT"))
    queries.append(rows_of(f"{function}_by_date", DATES["DATE"], "(close * 100)::BIGINT"))
    queries.append(f"""SELECT symbol, {function}_state_by_date({DATES['TIMESTAMP']}, close, period)
                       FROM bars GROUP BY symbol ORDER BY symbol;""")
    [_, *results, states] = run(bars_table(tmp_path, bars) + "".join(queries))
    prices = {"DOUBLE": lambda c: c, "FLOAT": f32, "BIGINT": lambda c: round(c * 100)}
    for result, (name, cast) in zip(results, [(d, "DOUBLE") for d in DATES] + [("DATE", "FLOAT"),
                                                                                ("DATE", "BIGINT")]):
        assert result.error is None, (name, cast, result.error)
        assert [row[0] for row in result.rows] == sorted(bars)
        for symbol, in_order, values in result.rows:
            closes = [None if c is None else prices[cast](c) for c in bars[symbol]]
            assert in_order == "true", (name, symbol)
            assert values == reference.outputs(function, closes, SYMBOLS[symbol]), (name, cast, symbol)
    for symbol, state in states.rows:
        assert state == reference.saved(function, bars[symbol], SYMBOLS[symbol]), symbol


def test_the_per_symbol_query_and_tomorrow(tmp_path, reference):
    """The page's query (one unnest to rows of date and value), then day one's
    states, and day two continued from them to the bits of one run over both
    days; a symbol with no state yet (LEFT JOIN, a NULL state) starts afresh."""
    bars = daily_bars()
    split = 170
    [_, rows, _, day_two, moved] = run(bars_table(tmp_path, bars) + f"""
        SELECT * FROM (SELECT symbol, unnest(supersmoother_by_date(day, close, 20), recursive := true)
                       FROM bars GROUP BY symbol) ORDER BY symbol, date;
        CREATE TABLE states AS SELECT symbol, supersmoother_state_by_date(day, close, 20) AS state
        FROM bars WHERE day <= {split} AND symbol <> 'ABC' GROUP BY symbol;
        SELECT symbol, [e.value FOR e IN s] FROM (
            SELECT symbol, supersmoother_by_date(day, close, 20, state) AS s
            FROM bars LEFT JOIN states USING (symbol) WHERE day > {split} GROUP BY symbol) ORDER BY symbol;
        SELECT symbol, supersmoother_state_by_date(day, close, 20, state)
        FROM bars LEFT JOIN states USING (symbol) WHERE day > {split} GROUP BY symbol ORDER BY symbol;""")
    expected = []
    for symbol in sorted(bars):
        outputs = reference.outputs("supersmoother", bars[symbol], 20)
        expected += [[symbol, day, value] for day, value in enumerate(outputs, 1)]
    assert rows.rows == expected
    # ABC has no state: its second part is filtered afresh.  JKL has no day two.
    assert [row[0] for row in day_two.rows] == ["ABC", "DEF", "GHI"]
    for (symbol, values), (_, state) in zip(day_two.rows, moved.rows):
        if symbol == "ABC":
            assert values == reference.outputs("supersmoother", bars[symbol][split:], 20)
            assert state == reference.saved("supersmoother", bars[symbol][split:], 20)
        else:
            assert values == reference.outputs("supersmoother", bars[symbol], 20)[split:], symbol
            assert state == reference.saved("supersmoother", bars[symbol], 20), symbol


def test_many_symbols_on_several_threads(tmp_path, reference):
    """300,000 rows of 1,500 symbols, stored shuffled: DuckDB gathers them on
    four threads and combines the threads' parts, in no order; each symbol is
    still its own series in date order, with its own period, whether it
    goes to the filter alone (a NULL close, a length of its own) or side by
    side with others of its length (in SIMD lanes), and so is its state."""
    def closes(k):
        days = 150 if k % 5 == 1 else 200
        return [None if k % 3 == 0 and (d * 13 + k) % 41 == 0 else round(100 + (k % 17) + ((d * 7919 + k) % 101) / 10, 2)
                for d in range(days)]
    bars = {f"S{k:04d}": closes(k) for k in range(1500)}
    period = lambda symbol: 5 + int(symbol[1:]) % 37
    table = bars_table(tmp_path, bars)
    values = ", ".join(f"('{s}', {period(s)})" for s in bars)
    [_, _, _, _, ss, hp, st] = run("SET threads = 4;\n" + table + f"""
        CREATE TABLE periods AS SELECT * FROM (VALUES {values}) v(symbol, p);
        CREATE TABLE joined AS SELECT symbol, day, close, p AS period FROM bars JOIN periods USING (symbol)
        ORDER BY hash(symbol, day);""" + rows_of("supersmoother_by_date", DATES["DATE"], table="joined") +
        rows_of("highpass_by_date", DATES["BIGINT"], "close::FLOAT", table="joined") + """
        SELECT symbol, highpass_state_by_date(day, close, period) FROM joined GROUP BY symbol ORDER BY symbol;""")
    assert len(ss.rows) == len(hp.rows) == len(st.rows) == 1500
    for (symbol, in_order, smoothed), (_, in_order_too, cycle), (_, state) in zip(ss.rows, hp.rows, st.rows):
        assert in_order == in_order_too == "true", symbol
        assert smoothed == reference.outputs("supersmoother", bars[symbol], period(symbol)), symbol
        rounded = [None if c is None else f32(c) for c in bars[symbol]]
        assert cycle == reference.outputs("highpass", rounded, period(symbol)), symbol
        assert state == reference.saved("highpass", bars[symbol], period(symbol)), symbol


def test_empty_groups_and_groups_of_nulls(reference):
    fresh = reference.saved("highpass", [], 20)
    [none, none_state, filtered, nulls, nulls_state] = run("""
        SELECT highpass_by_date(range::INTEGER, range::DOUBLE, 20) FROM range(5) WHERE false;
        SELECT highpass_state_by_date(range::INTEGER, range::DOUBLE, 20) FROM range(5) WHERE false;
        SELECT g, highpass_by_date(range, range::DOUBLE, 20) FILTER (WHERE g = 0) IS NULL,
               highpass_state_by_date(range, range::DOUBLE, 20) FILTER (WHERE g = 0) IS NULL
        FROM (SELECT range, range % 2 AS g FROM range(6)) GROUP BY g ORDER BY g;
        SELECT [e.value FOR e IN highpass_by_date(range, NULL::DOUBLE, 20)] FROM range(3);
        SELECT highpass_state_by_date(range, NULL::DOUBLE, 20) FROM range(3);""")
    # No rows: NULL, as list() gives; rows whose prices are all NULL: NULL
    # values, and the state a fresh filter has.
    assert none.value() is None and none_state.value() is None
    assert filtered.rows == [[0, "false", "false"], [1, "true", "true"]]
    assert nulls.value() == [None, None, None]
    assert nulls_state.value() == fresh


def test_each_refusal_and_the_connection_goes_on(reference):
    ss = reference.saved("supersmoother", [10.5, 11.25, 10.75], 20)
    hp = reference.saved("highpass", [10.5, 11.25, 10.75], 20)
    def two(a, b):
        return f"(VALUES (1, {a}, 1.5), (2, {b}, 2.5)) t(k, d, x)"
    day = "DATE '2024-01-02'"
    moment = "TIMESTAMP '2024-01-02 09:30:00.25'"
    cases = []
    for function in ("supersmoother_by_date", "highpass_state_by_date"):
        routine = function.split("_")[0]
        cases += [
            (f"SELECT {function}(d, x, 20) FROM {two(day, day)};",
             f"{function}: date: must be different on every row of a group, got 2024-01-02 twice "
             "(rows of one date have no order)"),
            (f"SELECT {function}(d, x, 20) FROM "
             f"{two(moment, moment)};",
             f"{function}: date: must be different on every row of a group, got 2024-01-02 09:30:00.250000 twice "
             "(rows of one date have no order)"),
            # Far apart, sorted by comparison: the tie is found there too.
            (f"SELECT {function}(d, 1.0, 20) FROM (SELECT range * range * 1000003 AS d FROM range(50) "
             "UNION ALL SELECT 49::BIGINT * 49 * 1000003);",
             f"{function}: date: must be different on every row of a group, got 2401007203 twice "
             "(rows of one date have no order)"),
            (f"SELECT {function}(d, x, 20) FROM {two('NULL::DATE', day)};",
             f"{function}: date: must not be NULL: a row without a date has no place in the series"),
            (f"SELECT {function}(range, 1.5, NULL) FROM range(3);", f"{function}: period: must be a whole number, got NULL"),
            (f"SELECT {function}(range, 1.5, 2.5) FROM range(3);", f"{function}: period: must be a whole number, got 2.5"),
            (f"SELECT {function}(range, 1.5, 2147483648) FROM range(3);",
             f"{function}: period: must be a whole number from -2147483648 to 2147483647, got 2147483648"),
            (f"SELECT {function}(range, 1.5, 20 + (range = 2)::INTEGER) FROM range(3);",
             f"{function}: period: must be the same on every row of a group, got 21 after 20"),
            (f"SELECT {function}(range, '185.64', 20) FROM range(3);", f"{function}: x: must be a number, got text"),
            (f"SELECT {function}(range, 1.5, 20, {blob(ss[:63])}) FROM range(3);",
             f"{function}: state: must be 64 bytes, got 63"),
            (f"SELECT {function}(range, 1.5, 21, {blob(ss if routine == 'supersmoother' else hp)}) FROM range(3);",
             f"{function}: state: was saved with period 20, but period is 21"),
            (f"SELECT {function}(range, 1.5, 20, {blob(hp if routine == 'supersmoother' else ss)}) FROM range(3);",
             f"{function}: state: was saved by {'highpass' if routine == 'supersmoother' else 'supersmoother'}, "
             f"not {routine}"),
            (f"SELECT {function}(range, 1.5, 20, CASE WHEN range = 1 THEN NULL ELSE "
             f"{blob(ss if routine == 'supersmoother' else hp)} END) FROM range(3);",
             f"{function}: state: must be the same on every row of a group"),
        ]
    # One bad group among good ones refuses the whole statement, on threads.
    cases.append(("SELECT g, supersmoother_by_date(d, 1.0, 20) FROM (SELECT range % 100 AS g, range // 100 AS d "
                  "FROM range(200000) UNION ALL SELECT 42, 7) GROUP BY g;",
                  "supersmoother_by_date: date: must be different on every row of a group, got 7 twice "
                  "(rows of one date have no order)"))
    script = "SET threads = 4;\n" + "".join(sql + "\nSELECT 'alive';\n" for sql, _ in cases)
    [_, *results] = run(script)
    assert len(results) == 2 * len(cases)
    for (sql, message), refused, after in zip(cases, results[0::2], results[1::2]):
        assert refused.error == f"Invalid Input Error: {message}", sql
        assert refused.rows == [], sql
        assert after.value() == "alive", sql
