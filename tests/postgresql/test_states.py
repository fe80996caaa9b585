"""Saved states: TwoPoleSave's bytes after every row, a state kept in a table
on day one and continued on day two in another session, a NULL state, and
states that go from PostgreSQL to SQLite and back."""
from conftest import bits, double_word, psql, rows, value

CUT = 150


def test_the_state_after_every_row_is_twopolesave_s(bars, reference):
    saved = {(r[0], int(r[1])): r[2:] for r in rows("""
SELECT symbol, t, encode(supersmoother_state(x, 20) OVER w, 'hex'), encode(highpass_state(x8, 48) OVER w, 'hex')
FROM bars WINDOW w AS (PARTITION BY symbol ORDER BY t ROWS UNBOUNDED PRECEDING)""")}
    wrong = []
    for symbol, series in bars.by_symbol.items():
        for k, (function, column, period) in enumerate((("supersmoother", "x", 20), ("highpass", "x8", 48))):
            words = bars.words(symbol, column)
            for i, (t, _) in enumerate(series):
                if saved[(symbol, t)][k] != reference.saved(function, period, words[:i + 1]):
                    wrong.append(f"{function} {symbol} t={t}")
    assert not wrong, wrong[:5]


def test_day_two_continues_day_one_in_another_session(bars, reference):
    # EEE has no saved state: it starts afresh from the LEFT JOIN's NULL.
    # BBB's day one ends on a NULL row, which leaves its state as the row
    # before left it.
    psql(f"""
DROP TABLE IF EXISTS day1, day2, saved;
CREATE TABLE day1 AS SELECT * FROM bars WHERE t < {CUT} AND symbol <> 'EEE';
CREATE TABLE day2 AS SELECT * FROM bars WHERE t >= {CUT} OR symbol = 'EEE';
UPDATE day1 SET x = NULL WHERE symbol = 'BBB' AND t = (SELECT max(t) FROM day1 WHERE symbol = 'BBB');
CREATE TABLE saved AS
  SELECT symbol, supersmoother_state(x, 20 ORDER BY t) AS smooth, highpass_state(x, 48 ORDER BY t) AS high
  FROM day1 GROUP BY symbol;
""")
    day_two = rows(f"""
SELECT d.symbol, d.t, {bits("supersmoother(d.x, 20, s.smooth) OVER w")}, {bits("highpass(d.x, 48, s.high) OVER w")},
       encode(supersmoother_state(d.x, 20, s.smooth) OVER w, 'hex')
FROM day2 d LEFT JOIN saved s USING (symbol)
WINDOW w AS (PARTITION BY d.symbol ORDER BY d.t)""")
    got = {(r[0], int(r[1])): [value(c) for c in r[2:]] for r in day_two}
    assert len(got) == sum(1 for s, t, _ in bars.rows if t >= CUT or s == "EEE")
    wrong = []
    for symbol, series in bars.by_symbol.items():
        words = bars.words(symbol, "x")
        if symbol == "BBB":
            words[max(i for i, (t, _) in enumerate(series) if t < CUT)] = None
        smooth = reference.over_rows("supersmoother", 20, words)
        high = reference.over_rows("highpass", 48, words)
        for i, (t, _) in enumerate(series):
            if (symbol, t) in got and got[(symbol, t)] != [smooth[i], high[i],
                                                           reference.saved("supersmoother", 20, words[:i + 1])]:
                wrong.append(f"{symbol} t={t}")
    assert not wrong, f"day two differs from one run over both days: {wrong[:5]}"


def test_a_null_state_starts_afresh(bars):
    fresh = rows(f"SELECT {bits('supersmoother(x, 20, NULL::bytea) OVER w')}, {bits('supersmoother(x, 20) OVER w')} "
                 "FROM bars WINDOW w AS (PARTITION BY symbol ORDER BY t)")
    assert all(a == b for a, b in fresh)


def test_a_null_state_goes_with_a_moving_frame(bars, reference):
    got = rows(f"""SELECT symbol, t, {bits("highpass(x8, 48, NULL::bytea) OVER (PARTITION BY symbol ORDER BY t "
                                            "ROWS BETWEEN 9 PRECEDING AND CURRENT ROW)")} FROM bars""")
    got = {(r[0], int(r[1])): value(r[2]) for r in got}
    for symbol, series in bars.by_symbol.items():
        expected = reference.over_rows("highpass", 48, bars.words(symbol, "x8"), lambda i: max(0, i - 9))
        assert [got[(symbol, t)] for t, _ in series] == expected, symbol


def test_states_go_between_postgresql_and_sqlite(bars, reference, sqlite_db):
    # Day one in PostgreSQL, day two in SQLite; then day one in SQLite, day
    # two in PostgreSQL: each day two is one run over both days.
    series = [(t, float(x)) for t, x in bars.by_symbol["AAA"] if x is not None]
    words = [w for w in bars.words("AAA", "x8") if w is not None]
    first, second = series[:CUT // 3], series[CUT // 3:]
    whole = [f"{w:08x}" for w in reference.words("supersmoother", 20, words)]
    day_one = "\nUNION ALL\n".join(f"SELECT {t}, {x!r}::float8" for t, x in first)
    [[from_postgresql]] = rows(f"SELECT encode(supersmoother_state(x, 20 ORDER BY t), 'hex') FROM ({day_one}) v(t, x)")

    sqlite_db.execute("CREATE TABLE bars(t INTEGER, x REAL)")
    sqlite_db.executemany("INSERT INTO bars VALUES (?, ?)", second)
    continued = [double_word(v) for (v,) in sqlite_db.execute(
        "SELECT supersmoother(x, 20, ?) OVER (ORDER BY t) FROM bars ORDER BY t", (bytes.fromhex(from_postgresql),))]
    assert continued == whole[len(first):]

    sqlite_db.execute("DELETE FROM bars")
    sqlite_db.executemany("INSERT INTO bars VALUES (?, ?)", first)
    [(from_sqlite,)] = sqlite_db.execute(
        "SELECT supersmoother_state(x, 20) OVER (ORDER BY t ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) "
        "FROM bars ORDER BY t DESC LIMIT 1").fetchall()
    assert from_sqlite.hex() == from_postgresql
    day_two = "\nUNION ALL\n".join(f"SELECT {t}, {x!r}::float8" for t, x in second)
    resumed = bits(f"supersmoother(x, 20, decode('{from_sqlite.hex()}', 'hex')) OVER (ORDER BY t)")
    got = [r[0] for r in rows(f"SELECT {resumed} FROM ({day_two}) v(t, x) ORDER BY t")]
    assert got == whole[len(first):]
