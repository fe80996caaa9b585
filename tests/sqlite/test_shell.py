"""The extension in the sqlite3 shell, as a user types it: `.load
./twopole_sqlite` from its folder, a window over a table that Python filled
with the C routine's outputs, and an error that leaves the shell going."""
import sqlite3
import subprocess

from conftest import SYMBOLS, daily_bars, f32, load_bars


def test_the_shell_loads_it_and_gives_the_routines_bits(extension, shell, reference, tmp_path):
    rows = daily_bars(days=120)
    database = tmp_path / "bars.db"
    connection = sqlite3.connect(database)
    load_bars(connection, rows)
    connection.execute("CREATE TABLE expected(symbol TEXT, day INTEGER, value REAL, state BLOB)")
    for symbol, period in SYMBOLS.items():
        series = sorted((day, close) for s, day, close in rows if s == symbol)
        prices = [f32(close) for _, close in series if close is not None]
        outputs = iter(reference.outputs("supersmoother", prices, period))
        for day, close in series:
            connection.execute("INSERT INTO expected VALUES (?, ?, ?, NULL)",
                               (symbol, day, None if close is None else next(outputs)))
        connection.execute("INSERT INTO expected VALUES (?, NULL, NULL, ?)",
                           (symbol, reference.state("highpass", prices, period)))
    connection.commit()
    connection.close()

    script = f"""
.load ./{extension.stem}
SELECT 'mismatches', count(*) FROM (
    SELECT symbol, day, supersmoother(close, period) OVER (PARTITION BY symbol ORDER BY day) AS value FROM bars
) AS got JOIN expected USING (symbol, day) WHERE got.value IS NOT expected.value;
SELECT 'states', count(*) FROM (
    SELECT DISTINCT symbol, highpass_state(close, period) OVER (PARTITION BY symbol ORDER BY day
        ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS state FROM bars
) AS got JOIN expected USING (symbol) WHERE expected.day IS NULL AND got.state = expected.state;
SELECT supersmoother(close, 2.5) OVER (ORDER BY day) FROM bars;
SELECT 'still', 'answering';
"""
    run = subprocess.run([str(shell), "-batch", str(database)], input=script, cwd=extension.parent,
                         capture_output=True, text=True, timeout=60)
    assert run.stdout.splitlines() == ["mismatches|0", "states|3", "still|answering"], run.stderr
    assert "supersmoother: period: must be a whole number, got 2.5" in run.stderr
