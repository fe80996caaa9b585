"""Each function as a window, bit for bit against the C routines on the same
series: partitions given as shuffled rows, both routines, NULL rows, frames
from the partition's start and moving frames, peers and plain aggregates."""
import subprocess

import pytest

from conftest import SYMBOLS, connect, daily_bars, f32, load_bars, same_bits

FUNCTIONS = ["supersmoother", "highpass"]
GROWING = ["", "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW", "RANGE UNBOUNDED PRECEDING"]


def by_symbol(rows):
    series = {}
    for symbol, day, close in sorted(rows, key=lambda row: (row[0], row[1])):
        series.setdefault(symbol, []).append((day, close))
    return series


def over_frame(reference, function, period, frame_rows, state=False):
    """What a function gives for a frame: the routine over its prices, at its
    last row; NULL for an empty frame or a last row without a price."""
    if not frame_rows:
        return None
    prices = [f32(close) for _, close in frame_rows if close is not None]
    if state:
        return reference.state(function, prices, period)
    if frame_rows[-1][1] is None:
        return None
    return reference.outputs(function, prices, period)[-1]


@pytest.mark.parametrize("frame", GROWING)
@pytest.mark.parametrize("function", FUNCTIONS)
def test_partitions_of_shuffled_rows_give_the_routine(db, reference, function, frame):
    rows = daily_bars()
    load_bars(db, rows)
    window = f"OVER (PARTITION BY symbol ORDER BY day {frame})"
    got = {(symbol, day): (value, state) for symbol, day, value, state in db.execute(
        f"SELECT symbol, day, {function}(close, period) {window}, {function}_state(close, period) {window} "
        "FROM bars")}
    for symbol, series in by_symbol(rows).items():
        period = SYMBOLS[symbol]
        prices = [f32(close) for _, close in series if close is not None]
        outputs = iter(reference.outputs(function, prices, period))
        taken = 0
        for day, close in series:
            value, state = got[(symbol, day)]
            if close is None:
                assert value is None, (symbol, day)
            else:
                taken += 1
                assert same_bits(value, next(outputs)), (symbol, day)
            assert state == reference.state(function, prices[:taken], period), (symbol, day)


MOVING = {
    "ROWS BETWEEN 9 PRECEDING AND CURRENT ROW": lambda i, days: range(max(0, i - 9), i + 1),
    "ROWS BETWEEN 4 PRECEDING AND 2 FOLLOWING": lambda i, days: range(max(0, i - 4), min(len(days), i + 3)),
    "ROWS BETWEEN 3 PRECEDING AND 1 PRECEDING": lambda i, days: range(max(0, i - 3), i),
    "RANGE BETWEEN 6 PRECEDING AND CURRENT ROW":
        lambda i, days: [j for j in range(len(days)) if days[i] - 6 <= days[j] <= days[i]],
}


@pytest.mark.parametrize("frame", MOVING)
@pytest.mark.parametrize("function", FUNCTIONS)
def test_moving_frames_restart_the_filter_at_the_frames_first_row(db, reference, function, frame):
    # Every third day missing, so that RANGE frames differ from ROWS frames.
    rows = [row for row in daily_bars(days=90) if row[1] % 3]
    load_bars(db, rows)
    window = f"OVER (PARTITION BY symbol ORDER BY day {frame})"
    got = {(symbol, day): (value, state) for symbol, day, value, state in db.execute(
        f"SELECT symbol, day, {function}(close, period) {window}, {function}_state(close, period) {window} "
        "FROM bars")}
    for symbol, series in by_symbol(rows).items():
        days = [day for day, _ in series]
        for i, day in enumerate(days):
            frame_rows = [series[j] for j in MOVING[frame](i, days)]
            value, state = got[(symbol, day)]
            assert same_bits(value, over_frame(reference, function, SYMBOLS[symbol], frame_rows)), (symbol, day)
            expected_state = over_frame(reference, function, SYMBOLS[symbol], frame_rows, state=True)
            assert state == expected_state, (symbol, day)


def test_peers_all_report_the_value_after_the_last_of_them(db, reference):
    # Days 2 and 4 come twice, with one price each, so that the peers' own
    # order does not matter; a RANGE frame includes every peer.
    db.execute("CREATE TABLE bars(day, close)")
    db.executemany("INSERT INTO bars VALUES (?, ?)", [(1, 10.0), (2, 11.5), (2, 11.5), (3, 12.25), (4, 11.0), (4, 11.0)])
    got = db.execute("SELECT day, supersmoother(close, 10) OVER (ORDER BY day) FROM bars ORDER BY day").fetchall()
    outputs = reference.outputs("supersmoother", [10.0, 11.5, 11.5, 12.25, 11.0, 11.0], 10)
    expected = [outputs[0], outputs[2], outputs[2], outputs[3], outputs[5], outputs[5]]
    assert [day for day, _ in got] == [1, 2, 2, 3, 4, 4]
    assert all(same_bits(value, want) for (_, value), want in zip(got, expected))
    # ROWS, or a unique ORDER BY, gives each row its own value.
    got = db.execute("SELECT supersmoother(close, 10) OVER (ORDER BY day ROWS UNBOUNDED PRECEDING) FROM bars "
                     "ORDER BY day").fetchall()
    assert all(same_bits(value, want) for (value,), want in zip(got, outputs))


@pytest.mark.parametrize("function", FUNCTIONS)
def test_as_a_plain_aggregate_each_gives_the_last_rows_value(db, reference, function):
    rows = [row for row in daily_bars(days=60) if row[0] == "ABC" and row[2] is not None]
    load_bars(db, rows)
    prices = [f32(close) for _, _, close in rows]
    value, state = db.execute(f"SELECT {function}(close, 10), {function}_state(close, 10) "
                              "FROM (SELECT close FROM bars ORDER BY day)").fetchone()
    assert same_bits(value, reference.outputs(function, prices, 10)[-1])
    assert state == reference.state(function, prices, 10)
    # No rows: NULL, as for sum(); a last row without a price: NULL too.
    assert db.execute(f"SELECT {function}(close, 10), {function}_state(close, 10) FROM bars WHERE 0").fetchone() == (
        None, None)
    assert db.execute(f"SELECT {function}(x, 10) FROM (SELECT 1.5 AS x UNION ALL SELECT NULL)").fetchone() == (None,)


def test_prices_are_rounded_to_binary32_once(db):
    # 2^62 + 2^38 + 1 is just above halfway between two binary32 values: taken
    # straight to binary32 it rounds up; through a double it would first
    # lose the 1 and then round to even, down.  SuperSmoother's first output
    # is its first price.
    big = 2**62 + 2**38 + 1
    assert db.execute("SELECT supersmoother(?, 20)", (big,)).fetchone() == (float(2**62 + 2**39),)
    assert db.execute("SELECT supersmoother(0.1, 20)").fetchone() == (f32(0.1),)
    assert db.execute("SELECT supersmoother(100, 20.0)").fetchone() == (100.0,)


def test_loads_without_an_entry_point_named(extension):
    # SQLite finds sqlite3_twopolesqlite_init from the file name alone, also
    # when the name is given without its suffix.
    for path in (extension, extension.with_suffix("")):
        connection = connect(extension)
        connection.enable_load_extension(True)
        connection.load_extension(str(path))
        assert connection.execute("SELECT highpass(1.0, 20)").fetchone() == (0.0,)
        connection.close()


def test_the_module_exports_its_entry_point_and_links_no_sqlite(extension):
    symbols = subprocess.run(["nm", "-D", "--defined-only", str(extension)], check=True, capture_output=True,
                             text=True).stdout.split()
    assert symbols[2::3] == ["sqlite3_twopolesqlite_init"]
    dynamic = subprocess.run(["readelf", "-d", str(extension)], check=True, capture_output=True, text=True).stdout
    assert "NEEDED" in dynamic and "sqlite" not in dynamic.lower()
