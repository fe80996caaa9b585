"""Saved states across engines: a state saved in DuckDB continues in SQLite
and in Python, and one saved there continues in DuckDB, to the bits of one
run over both days.  (PostgreSQL: postgresql_states.py, on a server.)"""
import os
import sqlite3
import subprocess

import pytest

from conftest import ROOT, bits, blob, built, run

PRICES = [round(100 + 0.37 * k + (k * 7919 % 13) / 4, 2) for k in range(120)]
SPLIT = 70


def sqlite_connection():
    connection = sqlite3.connect(":memory:")
    connection.enable_load_extension(True)
    connection.load_extension(str(built("TWOPOLE_SQLITE")))
    connection.execute("CREATE TABLE bars(day INTEGER, close REAL)")
    connection.executemany("INSERT INTO bars VALUES (?, ?)", list(enumerate(PRICES)))
    return connection


def duckdb_lists(function, prices, period, state=None):
    values = ", ".join(repr(p) for p in prices)
    third = "" if state is None else f", {blob(state)}"
    [outputs, saved] = run(f"SELECT {function}([{values}]::DOUBLE[], {period}{third});\n"
                           f"SELECT {function}_state([{values}]::DOUBLE[], {period}{third});")
    return outputs.value(), saved.value()


def python_filter(code):
    """Runs Python code that uses the twopole module of this tree."""
    environment = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    finished = subprocess.run(["/usr/bin/python3", "-c", code], capture_output=True, text=True, env=environment)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout.strip()


@pytest.mark.parametrize("function, period", [("supersmoother", 20), ("highpass", 48)])
def test_duckdb_to_sqlite_and_back(reference, function, period):
    whole = reference.outputs(function, PRICES, period)
    _, state = duckdb_lists(function, PRICES[:SPLIT], period)
    connection = sqlite_connection()
    continued = connection.execute(
        f"SELECT {function}(close, ?, ?) OVER (ORDER BY day) FROM bars WHERE day >= ? ORDER BY day",
        (period, state, SPLIT)).fetchall()
    assert [bits(v) for (v,) in continued] == whole[SPLIT:]
    [(sqlite_state,)] = connection.execute(
        f"SELECT {function}_state(close, ?) FROM (SELECT close FROM bars WHERE day < ? ORDER BY day)",
        (period, SPLIT)).fetchall()
    assert sqlite_state == state
    outputs, _ = duckdb_lists(function, PRICES[SPLIT:], period, sqlite_state)
    assert outputs == whole[SPLIT:]


@pytest.mark.parametrize("function, routine, period", [("supersmoother", "SuperSmoother", 20),
                                                       ("highpass", "Highpass", 48)])
def test_duckdb_to_python_and_back(reference, function, routine, period):
    whole = reference.outputs(function, PRICES, period)
    _, state = duckdb_lists(function, PRICES[:SPLIT], period)
    continued = python_filter(f"""
import numpy as np, twopole
live = twopole.Filter.load(bytes.fromhex('{state.hex()}'))
print(live.update(np.array({PRICES[SPLIT:]!r}, dtype=np.float32)).view(np.uint32).tolist())""")
    assert eval(continued) == whole[SPLIT:]
    saved = python_filter(f"""
import numpy as np, twopole
live = twopole.Filter('{routine}', {period})
live.update(np.array({PRICES[:SPLIT]!r}, dtype=np.float32))
print(live.save().hex())""")
    assert bytes.fromhex(saved) == state
    outputs, _ = duckdb_lists(function, PRICES[SPLIT:], period, bytes.fromhex(saved))
    assert outputs == whole[SPLIT:]
