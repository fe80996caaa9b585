"""The functions over ordered lists, bit for bit against the C routines:
the project's fixture, random series with NULLs of several symbols and
periods, each element type, the _state forms and their continuation."""
import math
import re
import struct

import pytest

from conftest import FIXTURE, ROOT, SYMBOLS, bars_table, bits, daily_bars, djia, f32, run, sql_text

LISTS = """SELECT symbol, any_value(period) AS period,
                  list(day ORDER BY day) AS days, list(close ORDER BY day) AS closes
           FROM bars GROUP BY symbol ORDER BY symbol"""


def test_the_fixture_series(tmp_path, reference):
    rows = djia()
    path = tmp_path / "djia.csv"
    path.write_text("date,close\n" + "".join(f"{d},{c!r}\n" for d, c in rows))
    expected = [line.split(",") for line in FIXTURE.read_text().splitlines()[1:]]
    closes = [c for _, c in rows]
    for cast in ("DOUBLE", "FLOAT"):
        [_, result] = run(f"""
            CREATE TABLE djia AS SELECT * FROM read_csv({sql_text(path)}, header = true,
                columns = {{'date': 'DATE', 'close': 'DOUBLE'}});
            SELECT supersmoother(list(close::{cast} ORDER BY date), 20), highpass(list(close::{cast} ORDER BY date), 48)
            FROM djia;""")
        smoothed, cycle = result.rows[0]
        assert smoothed == reference.outputs("supersmoother", closes, 20)
        assert cycle == reference.outputs("highpass", closes, 48)
        # The fixture's own columns, printed in the fewest digits of binary32.
        assert smoothed == [bits(float(line[2])) for line in expected]
        assert cycle == [bits(float(line[3])) for line in expected]


def test_the_rounding_fixtures():
    """Series whose last output lands a hair from a binary32 rounding
    boundary: an extension built with fused multiply-adds, or with x87
    intermediates, stores a different last output for each."""
    text = (ROOT / "tests" / "support" / "rounding_fixtures.hpp").read_text()
    fixtures = re.findall(r"\{Filter::(Highpass|SuperSmoother), (\d+), \{([^}]*)\}, 0x([0-9A-Fa-f]+)U\}", text)
    assert len(fixtures) == 8
    queries = []
    for routine, period, inputs, _ in fixtures:
        # Exact decimals of binary32 values, as DOUBLE literals (e0), so that
        # the cast to FLOAT[] is exact.
        prices = ", ".join(f"{float.fromhex(v.strip().rstrip('f'))!r}e0" for v in inputs.split(","))
        queries.append(f"SELECT {routine.lower()}([{prices}]::FLOAT[], {period})[-1];")
    results = run("\n".join(queries))
    for (routine, period, _, last), result in zip(fixtures, results):
        assert result.value() == int(last, 16), f"{routine} {period}"


@pytest.mark.parametrize("function", ["supersmoother", "highpass"])
@pytest.mark.parametrize("cast", ["DOUBLE", "FLOAT"])
def test_per_symbol_lists_with_nulls(tmp_path, reference, function, cast):
    bars = daily_bars()
    [_, lists, states] = run(bars_table(tmp_path, bars) + f"""
        SELECT symbol, {function}(list(close::{cast} ORDER BY day), any_value(period))
        FROM bars GROUP BY symbol ORDER BY symbol;
        SELECT symbol, {function}_state(list(close::{cast} ORDER BY day), any_value(period))
        FROM bars GROUP BY symbol ORDER BY symbol;""")
    assert [row[0] for row in lists.rows] == sorted(bars)
    for symbol, outputs in lists.rows:
        closes = bars[symbol]
        if cast == "FLOAT":
            closes = [None if c is None else f32(c) for c in closes]
        assert outputs == reference.outputs(function, closes, SYMBOLS[symbol]), symbol
    for symbol, state in states.rows:
        assert state == reference.saved(function, bars[symbol], SYMBOLS[symbol]), symbol


def test_the_query_of_the_idiom(tmp_path, reference):
    """unnest beside unnest: each date with its own output, every symbol."""
    bars = daily_bars()
    results = run(bars_table(tmp_path, bars) + f"""
        SELECT symbol, unnest(days) AS day, unnest(supersmoother(closes, period)) AS ss,
               unnest(highpass(closes, period)) AS hp
        FROM ({LISTS}) ORDER BY symbol, day;
        SELECT symbol, unnest(bars).day AS day, unnest(supersmoother([b.close for b in bars], period)) AS ss,
               unnest(highpass([b.close for b in bars], period)) AS hp
        FROM (SELECT symbol, any_value(period) AS period, list({{'day': day, 'close': close}} ORDER BY day) AS bars
              FROM bars GROUP BY symbol) ORDER BY symbol, day;""")
    [_, result, structs] = results
    # The page's other form, one ordered list of (day, close) structs: the same rows.
    assert structs.rows == result.rows
    expected = []
    for symbol in sorted(bars):
        ss = reference.outputs("supersmoother", bars[symbol], SYMBOLS[symbol])
        hp = reference.outputs("highpass", bars[symbol], SYMBOLS[symbol])
        expected += [[symbol, day, s, h] for day, s, h in zip(range(1, len(ss) + 1), ss, hp)]
    assert result.rows == expected


def test_many_symbols_across_chunks_and_threads(tmp_path, reference):
    """3,000 symbols of 40 bars, each with its own period: the lists come to
    the function in several chunks, on several threads, and lists of one
    length go to the filter side by side (in SIMD lanes); each is still its
    own series, whatever its element type, and so is its state."""
    periods = {f"S{k:04d}": 5 + k % 37 for k in range(3000)}
    bars = {symbol: [round(100 + (k % 17) + ((d * 7919 + k) % 101) / 10, 2) for d in range(40)]
            for k, symbol in enumerate(periods)}
    table = bars_table(tmp_path, bars)
    path = tmp_path / "periods.csv"
    path.write_text("symbol,p\n" + "".join(f"{s},{p}\n" for s, p in periods.items()))
    [_, _, _, ss, hp, st] = run("SET threads = 4;\n" + table + f"""
        CREATE TABLE periods AS SELECT * FROM read_csv('{path}', header = true);
        SELECT symbol, supersmoother(list(close ORDER BY day), any_value(p))
        FROM bars JOIN periods USING (symbol) GROUP BY symbol ORDER BY symbol;
        SELECT symbol, highpass(list(close::FLOAT ORDER BY day), any_value(p))
        FROM bars JOIN periods USING (symbol) GROUP BY symbol ORDER BY symbol;
        SELECT symbol, supersmoother_state(list(close ORDER BY day), any_value(p))
        FROM bars JOIN periods USING (symbol) GROUP BY symbol ORDER BY symbol;""")
    assert len(ss.rows) == len(hp.rows) == len(st.rows) == 3000
    for (symbol, smoothed), (_, cycle), (_, state) in zip(ss.rows, hp.rows, st.rows):
        closes, period = bars[symbol], periods[symbol]
        assert smoothed == reference.outputs("supersmoother", closes, period), symbol
        assert cycle == reference.outputs("highpass", [f32(c) for c in closes], period), symbol
        assert state == reference.saved("supersmoother", closes, period), symbol


def test_continuing_from_a_saved_state(tmp_path, reference):
    """Today's state continues tomorrow's list to the bits of one run over
    both; the three-argument _state gives the state after both."""
    bars = daily_bars()
    split = 170
    [_, _, result] = run(bars_table(tmp_path, bars) + f"""
        CREATE TABLE states AS SELECT symbol, any_value(period) AS period,
            supersmoother_state(list(close ORDER BY day) FILTER (WHERE day <= {split}), any_value(period)) AS state
        FROM bars GROUP BY symbol;
        SELECT symbol, supersmoother(list(close ORDER BY day), any_value(states.period), any_value(state)),
               supersmoother_state(list(close ORDER BY day), any_value(states.period), any_value(state))
        FROM bars JOIN states USING (symbol) WHERE day > {split} GROUP BY symbol ORDER BY symbol;""")
    for symbol, outputs, state in result.rows:
        whole = reference.outputs("supersmoother", bars[symbol], SYMBOLS[symbol])
        assert outputs == whole[split:], symbol
        assert state == reference.saved("supersmoother", bars[symbol], SYMBOLS[symbol])
    # JKL has one bar, all on day one: it has no row on day two.
    assert [row[0] for row in result.rows] == ["ABC", "DEF", "GHI"]


def test_continuing_lists_of_one_length_side_by_side(tmp_path, reference):
    """States of 300 symbols, each with its own period, continue lists of one
    length that go to the filter side by side."""
    bars = {f"S{k:03d}": [round(50 + k / 7 + ((d * 31 + k) % 23) / 8, 2) for d in range(30)] for k in range(300)}
    period = lambda symbol: 3 + int(symbol[1:]) % 41
    values = ", ".join(f"('{s}', {period(s)})" for s in bars)
    [_, _, _, result] = run(bars_table(tmp_path, bars) + f"""
        CREATE TABLE periods AS SELECT * FROM (VALUES {values}) v(symbol, p);
        CREATE TABLE states AS SELECT symbol, any_value(p) AS p,
            highpass_state(list(close ORDER BY day) FILTER (WHERE day <= 20), any_value(p)) AS state
        FROM bars JOIN periods USING (symbol) GROUP BY symbol;
        SELECT symbol, highpass(list(close ORDER BY day), any_value(p), any_value(state)),
               highpass_state(list(close ORDER BY day), any_value(p), any_value(state))
        FROM bars JOIN states USING (symbol) WHERE day > 20 GROUP BY symbol ORDER BY symbol;""")
    assert len(result.rows) == 300
    for symbol, outputs, state in result.rows:
        assert outputs == reference.outputs("highpass", bars[symbol], period(symbol))[20:], symbol
        assert state == reference.saved("highpass", bars[symbol], period(symbol)), symbol


def test_empty_null_and_missing(reference):
    fresh = reference.saved("highpass", [], 20)
    [empty, empty_state, null, null_state, null_state_arg, all_null, skipped, nan] = run("""
        SELECT highpass([]::DOUBLE[], 20);
        SELECT highpass_state([]::DOUBLE[], 20);
        SELECT highpass(NULL::DOUBLE[], 20);
        SELECT highpass_state(NULL::FLOAT[], 20);
        SELECT highpass([1.5, 2.5]::DOUBLE[], 20, NULL);
        SELECT highpass_state(list(NULL::DOUBLE), 20) FROM range(2);
        SELECT supersmoother([NULL, 3.5, NULL, 4.5, 5.5]::DOUBLE[], 20);
        SELECT supersmoother([1.0, 'nan'::DOUBLE, 2.0], 20);""")
    assert empty.value() == [] and empty_state.value() == fresh
    assert null.value() is None and null_state.value() is None
    assert null_state_arg.value() == reference.outputs("highpass", [1.5, 2.5], 20)
    assert all_null.value() == fresh
    assert skipped.value() == reference.outputs("supersmoother", [None, 3.5, None, 4.5, 5.5], 20)
    # NaN is a value, as in C: it enters the arithmetic and propagates.
    first, *rest = nan.value()
    assert first == bits(1.0) and all(math.isnan(struct.unpack("<f", struct.pack("<I", word))[0]) for word in rest)


def test_integers_go_straight_to_binary32():
    # 2^54 + 2^30 + 1: straight to binary32 it rounds up; through a double
    # (2^54 + 2^30, a tie) it would round to even, down.
    [integer, double] = run("""
        SELECT supersmoother([18014399583223809]::BIGINT[], 20);
        SELECT supersmoother([18014399583223809::DOUBLE]::DOUBLE[], 20);""")
    assert integer.value() == [0x5A800001] and double.value() == [0x5A800000]


def test_the_documented_macro(tmp_path, reference):
    """docs/duckdb.md's CREATE MACRO, as written there, gives the idiom's rows."""
    page = (ROOT / "docs" / "duckdb.md").read_text()
    [macro] = [block for block in re.findall(r"```sql\n(.*?)```", page, re.S) if "CREATE MACRO" in block]
    bars = daily_bars()
    [_, _, _, result] = run(bars_table(tmp_path, bars) + macro + """
        CREATE VIEW prices AS SELECT symbol, day AS date, close FROM bars;
        SELECT symbol, date, value FROM supersmoother_by_symbol(prices, 20) ORDER BY symbol, date;""")
    expected = []
    for symbol in sorted(bars):
        expected += [[symbol, day, v] for day, v in enumerate(reference.outputs("supersmoother", bars[symbol], 20), 1)]
    assert result.rows == expected


def test_version():
    version = re.search(r"project\(twopole\s+VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    [result] = run("SELECT twopole_version();")
    assert result.value() == version


# Literals that DuckDB may hand over as constant vectors: lists of NULLs
# alone (whose cast makes one constant NULL of their elements), and one
# list repeated on every row of many chunks.  (literal, its prices, rows)
LITERALS = [
    ("[NULL, NULL]::DOUBLE[]", [None, None], 1),
    ("[NULL, NULL]::FLOAT[]", [None, None], 1),
    ("[NULL, NULL]::BIGINT[]", [None, None], 1),
    ("[NULL]::FLOAT[]", [None], 1),
    ("[NULL, NULL, NULL]", [None, None, None], 1),
    ("[NULL, NULL]::DOUBLE[]", [None, None], 3000),
    ("[NULL, NULL]::FLOAT[]", [None, None], 3000),
    ("[1.0, 2.0, NULL]::DOUBLE[]", [1.0, 2.0, None], 3000),
    ("[NULL, 2.5, 3.25]::DOUBLE[]", [None, 2.5, 3.25], 3000),
    ("[NULL, 2.5, NULL, 4.0]::FLOAT[]", [None, 2.5, None, 4.0], 3000),
    ("[100.25, 101.5, 99.75, 100.0]::DOUBLE[]", [100.25, 101.5, 99.75, 100.0], 3000),
]


@pytest.mark.parametrize("function", ["supersmoother", "highpass"])
def test_constant_literals(reference, function):
    queries = []
    for literal, _, rows in LITERALS:
        # Every row's result, counted by its distinct values: one, the right one.
        queries.append(f"SELECT count(*), count(DISTINCT y), any_value(y) FROM "
                       f"(SELECT {function}({literal}, 3) AS y FROM range({rows}));")
        queries.append(f"SELECT count(*), count(DISTINCT s), any_value(s) FROM "
                       f"(SELECT {function}_state({literal}, 3) AS s FROM range({rows}));")
    results = run("\n".join(queries))
    for index, (literal, prices, rows) in enumerate(LITERALS):
        outputs, states = results[2 * index], results[2 * index + 1]
        assert outputs.error is None and states.error is None, literal
        assert outputs.rows == [[rows, 1, reference.outputs(function, prices, 3)]], literal
        assert states.rows == [[rows, 1, reference.saved(function, prices, 3)]], literal
