"""Each row's output, bit for bit the C routine's on the partition's series:
every routine, every type of x, every kind of frame, ties, NULLs, the plain
aggregate, the rounding fixtures, and the SQLite extension on the same rows."""
import itertools
import re

import pytest

from conftest import PERIODS, ROOT, ROUTINES, Bars, big_integer, bigint_to_float, bits, double_word, float_word, rows, value

FRAMES = {
    "default": ("", lambda i: 0),
    "rows from the start": ("ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW", lambda i: 0),
    "moving": ("ROWS BETWEEN 9 PRECEDING AND CURRENT ROW", lambda i: max(0, i - 9)),
    "moving, ends ahead": ("ROWS BETWEEN 3 PRECEDING AND 2 FOLLOWING", None),
}


def frame_slice(frame, words):
    """The frame of each row as (first, last) indices into the partition."""
    if frame == "moving, ends ahead":
        return [(max(0, i - 3), min(len(words) - 1, i + 2)) for i in range(len(words))]
    first = FRAMES[frame][1]
    return [(first(i), i) for i in range(len(words))]


def expected_over_frames(reference, function, period, words, frame):
    expected = []
    for first, last in frame_slice(frame, words):
        taken = [w for w in words[first:last + 1] if w is not None]
        expected.append(None if words[last] is None else f"{reference.words(function, period, taken)[-1]:08x}")
    return expected


@pytest.mark.parametrize("function", ROUTINES)
def test_every_type_of_x_over_every_frame(bars, reference, function):
    cases = [(column, frame) for column in Bars.CONVERSIONS for frame in FRAMES]
    columns = [bits(f"{function}({column}, {PERIODS[function]}) OVER (PARTITION BY symbol ORDER BY t {FRAMES[frame][0]})")
               for column, frame in cases]
    result = {(r[0], int(r[1])): r[2:] for r in rows(f"SELECT symbol, t, {', '.join(columns)} FROM bars")}
    for k, (column, frame) in enumerate(cases):
        wrong = []
        for symbol, series in bars.by_symbol.items():
            expected = expected_over_frames(reference, function, PERIODS[function], bars.words(symbol, column), frame)
            got = [value(result[(symbol, t)][k]) for t, _ in series]
            wrong += [f"{symbol} t={t}: {g} not {e}" for (t, _), e, g in zip(series, expected, got) if e != g]
        assert not wrong, f"{function}({column}) over a {frame} frame: {wrong[:5]}"


def test_bigint_is_rounded_once_not_through_a_double(bars):
    # Every xb is just above halfway between two binary32 values: through a
    # double it would land on the halfway point and round to even.
    [(integer, word)] = rows(f"SELECT xb, {bits('supersmoother(xb, 20 ORDER BY t)')} FROM bars WHERE symbol = 'DDD' GROUP BY xb")
    assert word == f"{float_word(bigint_to_float(int(integer))):08x}"
    assert word != f"{float_word(float(int(integer))):08x}"


def test_the_whole_partition_as_frame_and_the_plain_aggregate_give_the_last_row(bars, reference):
    last_rows = rows(f"""
SELECT symbol, {bits("supersmoother(x, 20) OVER (PARTITION BY symbol ORDER BY t "
                     "ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)")} FROM bars
UNION ALL
SELECT symbol, {bits("supersmoother(x, 20 ORDER BY t)")} FROM bars GROUP BY symbol""")
    for symbol in bars.by_symbol:
        words = [w for w in bars.words(symbol, "x") if w is not None]
        expected = f"{reference.words('supersmoother', 20, words)[-1]:08x}"
        if bars.by_symbol[symbol][-1][1] is None:
            expected = None  # the last row's x is NULL, so is its output
        got = {value(r[1]) for r in last_rows if r[0] == symbol}
        assert got == {expected}, symbol


def test_peers_of_the_default_frame_report_the_value_after_the_last_peer(bars, reference):
    ties = rows(f"""
WITH tied AS (SELECT * FROM (VALUES (1, 10::real), (2, 11::real), (2, 12::real), (2, 13::real), (3, 14::real)) v(t, x))
SELECT t, {bits("supersmoother(x, 10) OVER (ORDER BY t)")},
       {bits("supersmoother(x, 10) OVER (ORDER BY t, x ROWS UNBOUNDED PRECEDING)")} FROM tied ORDER BY t, x""")
    peer_values = {r[1] for r in ties if r[0] == "2"}
    after_peers = {reference.over_rows("supersmoother", 10, [float_word(v) for v in (10,) + order])[-1]
                   for order in itertools.permutations((11, 12, 13))}
    assert len(peer_values) == 1 and peer_values <= after_peers
    assert [r[2] for r in ties] == reference.over_rows("supersmoother", 10, [float_word(v) for v in (10, 11, 12, 13, 14)])


def test_null_rows_and_empty_frames(bars):
    got = rows(f"""
WITH v(t, x) AS (VALUES (1, NULL::real), (2, NULL), (3, 5), (4, NULL), (5, 7))
SELECT t, {bits("supersmoother(x, 10) OVER (ORDER BY t)")}, {bits("highpass(x, 10) OVER (ORDER BY t)")},
       encode(supersmoother_state(x, 10) OVER (ORDER BY t), 'hex'),
       encode(supersmoother_state(x, 10) OVER (ORDER BY t ROWS BETWEEN 1 PRECEDING AND 1 PRECEDING), 'hex'),
       supersmoother(x, 10) OVER (ORDER BY t ROWS BETWEEN 1 PRECEDING AND 1 PRECEDING) IS NULL
FROM v ORDER BY t""")
    five, seven = f"{float_word(5):08x}", f"{float_word(7):08x}"
    # The first prices that are not NULL are the seeds: 5 and 7 come back as they are.
    assert [value(r[1]) for r in got] == [None, None, five, None, seven]
    assert [value(r[2]) for r in got] == [None, None, "00000000", None, "00000000"]
    # A NULL row keeps the state as the row before left it.
    assert got[0][3] == got[1][3] and got[2][3] == got[3][3] != got[1][3]
    # An empty frame (the first row has no row before it) is NULL, state and all.
    assert value(got[0][4]) is None and got[0][5] == "t"


def test_nan_is_a_value_that_propagates(bars):
    got = rows(f"""
WITH v(t, x) AS (VALUES (1, 5::real), (2, 'NaN'), (3, 6))
SELECT {bits("supersmoother(x, 10) OVER (ORDER BY t)")} FROM v ORDER BY t""")
    assert got[0] == [f"{float_word(5):08x}"]
    assert all(int(r[0], 16) & 0x7F800000 == 0x7F800000 and int(r[0], 16) & 0x7FFFFF for r in got[1:])


def test_the_rounding_fixtures(bars):
    # A build that fuses multiply-adds or keeps x87 intermediates fails these.
    text = (ROOT / "tests/support/rounding_fixtures.hpp").read_text()
    fixtures = re.findall(r"\{Filter::(Highpass|SuperSmoother), (\d+), \{([^}]*)\}, 0x([0-9A-Fa-f]+)U\}", text)
    assert len(fixtures) == 8
    queries = []
    for k, (routine, period, inputs, _) in enumerate(fixtures):
        series = ", ".join(f"({i}, {float.fromhex(v.strip().rstrip('f'))!r}::real)" for i, v in enumerate(inputs.split(",")))
        queries.append(f"SELECT {k}, {bits(f'{routine.lower()}(x, {period} ORDER BY i)')} FROM (VALUES {series}) v(i, x)")
    for k, word in rows("\nUNION ALL\n".join(queries)):
        assert int(word, 16) == int(fixtures[int(k)][3], 16), f"fixture {k} ({fixtures[int(k)][0]})"


@pytest.mark.parametrize("frame", ["default", "moving"])
def test_the_same_bits_as_the_sqlite_extension(bars, sqlite_db, frame):
    sqlite_db.execute("CREATE TABLE bars(symbol TEXT, t INTEGER, x8 REAL, xb INTEGER)")
    sqlite_db.executemany("INSERT INTO bars VALUES (?, ?, ?, ?)",
                          [(s, t, x and float(x), x and big_integer(x)) for s, t, x in bars.shuffled])
    clause = FRAMES[frame][0]
    expressions = [f"{function}({column}, {PERIODS[function]}) OVER (PARTITION BY symbol ORDER BY t {clause})"
                   for function in ROUTINES for column in ("x8", "xb")]
    from_sqlite = {(s, t): [double_word(v) for v in values]
                   for s, t, *values in sqlite_db.execute(f"SELECT symbol, t, {', '.join(expressions)} FROM bars")}
    from_postgresql = {(r[0], int(r[1])): [value(c) for c in r[2:]]
                       for r in rows(f"SELECT symbol, t, {', '.join(bits(e) for e in expressions)} FROM bars")}
    assert from_postgresql == from_sqlite
