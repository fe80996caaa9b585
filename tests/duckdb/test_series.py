"""The functions over a list of (date, close) bars in any order
(supersmoother_by_date, highpass_by_date and their _state forms), bit for
bit against the C routines: each symbol's bars from DuckDB's unordered
list(), rows stored shuffled, NULL closes, every date type and close type,
dates close together and far apart, many symbols on several threads,
continuing saved states; and the refusals (two bars of one date, a bar
without a date, bad periods and states), after each of which the
connection goes on working."""
from conftest import SYMBOLS, bars_table, blob, daily_bars, f32, run

# A date column of each type the functions take, made from the bars' day
# (1, 2, ...), rising with it.  Minute bars with a gap every 7 bars, and
# integers far apart (day² · 1000003), sort along other paths than days.
DATES = {
    "DATE": "DATE '2023-12-31' + day",
    "TIMESTAMP": "TIMESTAMP '2024-01-02 09:30:00' + to_minutes(day + (day // 7) * 30)",
    "TIMESTAMPTZ": "to_timestamp(1704187800 + day * 60)",
    "INTEGER": "day",
    "BIGINT": "day::BIGINT * day * 1000003",
}


def bars_of(date, price="close"):
    """Each symbol's bars as DuckDB's list() gathers them: in no order."""
    return f"list({{'date': {date}, 'close': {price}}})"


def rows_of(function, date, price="close", table="bars"):
    """Each symbol's dates (checked in SQL against its dates in order) and
    values, from the function over its unordered bars."""
    return f"""
        SELECT symbol, [e.date FOR e IN s] = dates, [e.value FOR e IN s]
        FROM (SELECT symbol, {function}({bars_of(date, price)}, any_value(period)) AS s,
                     list({date} ORDER BY day) AS dates
              FROM {table} GROUP BY symbol) ORDER BY symbol;"""


def test_every_date_type_in_date_order(tmp_path, reference):
    bars = daily_bars()
    queries = []
    for function in ("supersmoother", "highpass"):
        queries += [rows_of(f"{function}_by_date", date) for date in DATES.values()]
        queries.append(rows_of(f"{function}_by_date", DATES["DATE"], "close::FLOAT"))
        queries.append(rows_of(f"{function}_by_date", DATES["DATE"], "(close * 100)::BIGINT"))
        queries.append(f"""SELECT symbol, {function}_state_by_date({bars_of(DATES['TIMESTAMP'])}, any_value(period))
                           FROM bars GROUP BY symbol ORDER BY symbol;""")
    [_, *results] = run(bars_table(tmp_path, bars) + "".join(queries))
    prices = {"DOUBLE": lambda c: c, "FLOAT": f32, "BIGINT": lambda c: round(c * 100)}
    casts = [(d, "DOUBLE") for d in DATES] + [("DATE", "FLOAT"), ("DATE", "BIGINT")]
    for index, function in enumerate(("supersmoother", "highpass")):
        *lists, states = results[index * (len(casts) + 1):(index + 1) * (len(casts) + 1)]
        for result, (name, cast) in zip(lists, casts):
            assert result.error is None, (function, name, cast, result.error)
            assert [row[0] for row in result.rows] == sorted(bars)
            for symbol, in_order, values in result.rows:
                closes = [None if c is None else prices[cast](c) for c in bars[symbol]]
                assert in_order == "true", (function, name, symbol)
                assert values == reference.outputs(function, closes, SYMBOLS[symbol]), (function, name, cast, symbol)
        for symbol, state in states.rows:
            assert state == reference.saved(function, bars[symbol], SYMBOLS[symbol]), (function, symbol)


def test_long_lists_of_dates_on_no_grid(tmp_path, reference):
    """3,000 bars whose dates lie on no grid (sorted digit by digit), stored
    shuffled, with NULL closes; and the same with one date twice."""
    closes = [None if d % 97 == 5 else round(100 + ((d * 7919) % 1013) / 100, 2) for d in range(3000)]
    date = "day::BIGINT * day * day * 1000003 + day % 7"
    [_, result, tie] = run(bars_table(tmp_path, {"LONG": closes}) + rows_of("supersmoother_by_date", date) + f"""
        SELECT supersmoother_by_date(list({{'date': {date}, 'close': close}}), 20)
        FROM (SELECT * FROM bars UNION ALL SELECT * FROM bars WHERE day = 1234);""")
    [[symbol, in_order, values]] = result.rows
    assert in_order == "true"
    assert values == reference.outputs("supersmoother", closes, 20)
    assert tie.error == ("Invalid Input Error: supersmoother_by_date: x: must have a different date on every bar, "
                         f"got {1234 ** 3 * 1000003 + 1234 % 7} twice (bars of one date have no order)")


def test_the_per_symbol_query_and_tomorrow(tmp_path, reference):
    """The page's query (one unnest to rows of date and value), then day one's
    states, and day two continued from them to the bits of one run over both
    days; a symbol with no state yet (LEFT JOIN, a NULL state) starts afresh."""
    bars = daily_bars()
    split = 170
    ordered = "list({'date': day, 'close': close} ORDER BY day)"
    [_, rows, same, _, day_two, moved] = run(bars_table(tmp_path, bars) + f"""
        SELECT * FROM (SELECT symbol, unnest(supersmoother_by_date({bars_of('day')}, 20), recursive := true)
                       FROM bars GROUP BY symbol) ORDER BY symbol, date;
        SELECT count(*) FROM (SELECT symbol, supersmoother_by_date({ordered}, 20) AS a,
                                     supersmoother_by_date({bars_of('day')}, 20) AS b FROM bars GROUP BY symbol)
        WHERE a IS NOT DISTINCT FROM b;
        CREATE TABLE states AS SELECT symbol, supersmoother_state_by_date({bars_of('day')}, 20) AS state
        FROM bars WHERE day <= {split} AND symbol <> 'ABC' GROUP BY symbol;
        SELECT symbol, [e.value FOR e IN s] FROM (
            SELECT symbol, supersmoother_by_date({bars_of('day')}, 20, any_value(state)) AS s
            FROM bars LEFT JOIN states USING (symbol) WHERE day > {split} GROUP BY symbol) ORDER BY symbol;
        SELECT symbol, supersmoother_state_by_date({bars_of('day')}, 20, any_value(state))
        FROM bars LEFT JOIN states USING (symbol) WHERE day > {split} GROUP BY symbol ORDER BY symbol;""")
    expected = []
    for symbol in sorted(bars):
        outputs = reference.outputs("supersmoother", bars[symbol], 20)
        expected += [[symbol, day, value] for day, value in enumerate(outputs, 1)]
    assert rows.rows == expected
    # An ordered list gives the same: the order of the bars does not matter.
    assert same.value() == len(bars)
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
    """300,000 rows of 1,500 symbols, stored shuffled: DuckDB gathers the
    lists on four threads, in no order; each symbol is still its own series
    in date order, with its own period, whether it goes to the filter alone
    (a NULL close, a length of its own) or side by side with others of its
    length (in SIMD lanes), and so is its state."""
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
        rows_of("highpass_by_date", DATES["BIGINT"], "close::FLOAT", table="joined") + f"""
        SELECT symbol, highpass_state_by_date({bars_of('day')}, any_value(period)) FROM joined
        GROUP BY symbol ORDER BY symbol;""")
    assert len(ss.rows) == len(hp.rows) == len(st.rows) == 1500
    for (symbol, in_order, smoothed), (_, in_order_too, cycle), (_, state) in zip(ss.rows, hp.rows, st.rows):
        assert in_order == in_order_too == "true", symbol
        assert smoothed == reference.outputs("supersmoother", bars[symbol], period(symbol)), symbol
        rounded = [None if c is None else f32(c) for c in bars[symbol]]
        assert cycle == reference.outputs("highpass", rounded, period(symbol)), symbol
        assert state == reference.saved("highpass", bars[symbol], period(symbol)), symbol


def test_empty_null_and_closes_of_nulls(reference):
    fresh = reference.saved("highpass", [], 20)
    given = reference.saved("highpass", [1.5, 2.5], 20)
    typed = "::STRUCT(date DATE, close DOUBLE)[]"
    [null, null_state, empty, empty_state, empty_given, grouped, nulls, nulls_state] = run(f"""
        SELECT highpass_by_date(NULL{typed}, 20);
        SELECT highpass_state_by_date(NULL{typed}, 20);
        SELECT highpass_by_date([]{typed}, 20);
        SELECT highpass_state_by_date([]{typed}, 20);
        SELECT highpass_state_by_date([]{typed}, 20, {blob(given)});
        SELECT highpass_by_date(list({{'date': range, 'close': range::DOUBLE}}) FILTER (WHERE range < 0), 20) IS NULL
        FROM range(5);
        SELECT [e.value FOR e IN highpass_by_date(list({{'date': range, 'close': NULL::DOUBLE}}), 20)] FROM range(3);
        SELECT highpass_state_by_date(list({{'date': range, 'close': NULL::DOUBLE}}), 20) FROM range(3);""")
    # A NULL list (as list() gives for a group of no rows): NULL; an empty
    # list: [] and the state it started from; closes all NULL: NULL values,
    # and the state of a fresh filter.
    assert null.value() is None and null_state.value() is None
    assert empty.value() == [] and empty_state.value() == fresh and empty_given.value() == given
    assert grouped.value() == "true"
    assert nulls.value() == [None, None, None]
    assert nulls_state.value() == fresh


def test_each_refusal_and_the_connection_goes_on(reference):
    ss = reference.saved("supersmoother", [10.5, 11.25, 10.75], 20)
    hp = reference.saved("highpass", [10.5, 11.25, 10.75], 20)
    day = "DATE '2024-01-02'"
    moment = "TIMESTAMP '2024-01-02 09:30:00.25'"
    three = "(SELECT list({'date': range, 'close': 1.5}) AS x FROM range(3))"
    cases = []
    for function in ("supersmoother_by_date", "highpass_state_by_date"):
        routine = function.split("_")[0]
        own, other = (ss, hp) if routine == "supersmoother" else (hp, ss)
        tie = f"{function}: x: must have a different date on every bar, got {{}} twice (bars of one date have no order)"
        cases += [
            (f"SELECT {function}([{{'date': {day}, 'close': 1.5}}, {{'date': {day}, 'close': 2.5}}], 20);",
             tie.format("2024-01-02")),
            (f"SELECT {function}([{{'date': {moment}, 'close': 1.5}}, {{'date': {moment}, 'close': 2.5}}], 20);",
             tie.format("2024-01-02 09:30:00.250000")),
            # Far apart, sorted by comparison: the tie is found there too.
            (f"SELECT {function}(list({{'date': d, 'close': 1.0}}), 20) FROM (SELECT range * range * 1000003 AS d "
             "FROM range(50) UNION ALL SELECT 49::BIGINT * 49 * 1000003);", tie.format("2401007203")),
            (f"SELECT {function}([{{'date': NULL::DATE, 'close': 1.5}}, {{'date': {day}, 'close': 2.5}}], 20);",
             f"{function}: x: must have a date on every bar, got NULL (a bar without a date has no place in the "
             "series)"),
            (f"SELECT {function}([NULL, {{'date': {day}, 'close': 2.5}}], 20);",
             f"{function}: x: must have a date on every bar, got NULL (a bar without a date has no place in the "
             "series)"),
            (f"SELECT {function}(x, NULL) FROM {three};", f"{function}: period: must be a whole number, got NULL"),
            (f"SELECT {function}(x, 2.5) FROM {three};", f"{function}: period: must be a whole number, got 2.5"),
            (f"SELECT {function}(x, 2147483648) FROM {three};",
             f"{function}: period: must be a whole number from -2147483648 to 2147483647, got 2147483648"),
            (f"SELECT {function}([{{'date': 1, 'close': '185.64'}}], 20);",
             f"{function}: x: must have a number for close, got text"),
            (f"SELECT {function}(x, 20, {blob(ss[:63])}) FROM {three};", f"{function}: state: must be 64 bytes, got 63"),
            (f"SELECT {function}(x, 21, {blob(own)}) FROM {three};",
             f"{function}: state: was saved with period 20, but period is 21"),
            (f"SELECT {function}(x, 20, {blob(other)}) FROM {three};",
             f"{function}: state: was saved by {'highpass' if routine == 'supersmoother' else 'supersmoother'}, "
             f"not {routine}"),
        ]
    # One bad symbol among good ones refuses the whole statement, on threads.
    cases.append(("SELECT g, supersmoother_by_date(list({'date': d, 'close': 1.0}), 20) FROM (SELECT range % 100 AS g, "
                  "range // 100 AS d FROM range(200000) UNION ALL SELECT 42, 7) GROUP BY g;",
                  "supersmoother_by_date: x: must have a different date on every bar, got 7 twice "
                  "(bars of one date have no order)"))
    script = "SET threads = 4;\n" + "".join(sql + "\nSELECT 'alive';\n" for sql, _ in cases)
    [_, *results] = run(script)
    assert len(results) == 2 * len(cases)
    for (sql, message), refused, after in zip(cases, results[0::2], results[1::2]):
        assert refused.error == f"Invalid Input Error: {message}", sql
        assert refused.rows == [], sql
        assert after.value() == "alive", sql


def test_periods_and_states_may_differ_from_row_to_row(reference):
    """Each row's list is a series of its own: its own period and state.
    (Closes written 2e0, DOUBLE: for INTEGER dates and DECIMAL closes DuckDB
    finds two overloads equally near, and asks for a cast.)"""
    state = reference.saved("supersmoother", [4.0, 5.0], 30)
    [result] = run(f"""SELECT [e.value FOR e IN supersmoother_by_date(x, p, s)] FROM (VALUES
        ([{{'date': 2, 'close': 2e0}}, {{'date': 1, 'close': 1e0}}, {{'date': 3, 'close': 4e0}}], 3, NULL),
        ([{{'date': 3, 'close': 4e0}}, {{'date': 1, 'close': 1e0}}, {{'date': 2, 'close': 2e0}}], 30, {blob(state)}))
        t(x, p, s) ORDER BY p;""")
    assert result.rows == [[reference.outputs("supersmoother", [1.0, 2.0, 4.0], 3)],
                           [reference.outputs("supersmoother", [4.0, 5.0, 1.0, 2.0, 4.0], 30)[2:]]]
