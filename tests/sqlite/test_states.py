"""A state saved in a table on day one and continued on day two, in another
connection: the same bits as one run over both days."""
import pytest

from conftest import SYMBOLS, connect, daily_bars, f32, load_bars, same_bits

SAVE = """INSERT INTO states(symbol, function, state)
          SELECT DISTINCT symbol, '{f}', {f}_state(close, period{given})
                 OVER (PARTITION BY symbol ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)
          FROM bars {join} WHERE day > {since}"""


@pytest.mark.parametrize("function", ["supersmoother", "highpass"])
def test_a_state_saved_on_day_one_continues_on_day_two(extension, reference, tmp_path, function):
    rows = daily_bars(days=300)
    database = tmp_path / "prices.db"
    # Day one: the first 100 days, filtered and their states kept.
    first = connect(extension, database)
    load_bars(first, [row for row in rows if row[1] <= 100])
    first.execute("CREATE TABLE states(symbol TEXT, function TEXT, state BLOB, PRIMARY KEY(symbol, function))")
    first.execute(SAVE.format(f=function, given="", join="", since=0))
    first.commit()
    first.close()

    # Day two, in a new connection: the next 100 days, continued from the
    # states, and the states after them saved in their place.
    second = connect(extension, database)
    load_bars(second, [row for row in rows if 100 < row[1] <= 200])
    day_two = {(symbol, day): value for symbol, day, value in second.execute(
        f"SELECT symbol, day, {function}(close, period, s.state) "
        "       OVER (PARTITION BY symbol ORDER BY day) "
        "FROM bars JOIN states AS s USING (symbol) WHERE s.function = ? AND day > 100", (function,))}
    states = dict(second.execute(
        f"SELECT symbol, {function}_state(close, period, s.state) "
        "FROM (SELECT * FROM bars ORDER BY day) JOIN states AS s USING (symbol) "
        "WHERE s.function = ? AND day > 100 GROUP BY symbol", (function,)))
    second.close()

    for symbol, period in SYMBOLS.items():
        series = sorted((day, close) for s, day, close in rows if s == symbol and day <= 200)
        prices = [f32(close) for _, close in series if close is not None]
        outputs = iter(reference.outputs(function, prices, period))
        for day, close in series:
            expected = None if close is None else next(outputs)
            if day > 100:
                assert same_bits(day_two[(symbol, day)], expected), (symbol, day)
        assert states[symbol] == reference.state(function, prices, period), symbol


def test_a_missing_state_starts_afresh(db, reference):
    # A symbol with no saved state yet (NULL from a LEFT JOIN) starts from
    # its first row, as the two-argument form does.
    rows = [row for row in daily_bars(days=50) if row[0] == "ABC"]
    load_bars(db, rows)
    db.execute("CREATE TABLE states(symbol TEXT, state BLOB)")
    got = [value for value, in db.execute(
        "SELECT supersmoother(close, period, s.state) OVER (PARTITION BY symbol ORDER BY day) "
        "FROM bars LEFT JOIN states AS s USING (symbol) ORDER BY day")]
    assert got == [value for value, in db.execute(
        "SELECT supersmoother(close, period) OVER (ORDER BY day) FROM bars ORDER BY day")]


def test_a_state_continues_a_frame_that_grows_past_the_partition(db, reference):
    # ROWS ... UNBOUNDED FOLLOWING starts at the partition's first row too,
    # and so continues the state; each row reports the partition's end.
    prices = [100.0, 101.5, 99.25, 102.0, 103.5]
    saved = reference.state("highpass", [f32(p) for p in prices[:2]], 30)
    db.execute("CREATE TABLE bars(day, close)")
    db.executemany("INSERT INTO bars VALUES (?, ?)", list(enumerate(prices[2:])))
    got = db.execute("SELECT highpass(close, 30, ?) OVER (ORDER BY day ROWS BETWEEN UNBOUNDED PRECEDING AND "
                     "UNBOUNDED FOLLOWING) FROM bars", (saved,)).fetchall()
    assert all(same_bits(value, reference.outputs("highpass", prices, 30)[-1]) for value, in got)
