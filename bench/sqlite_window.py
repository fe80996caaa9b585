"""Times the SQLite extension's window functions against SQLite's own sum()
over the same window, on the same table, in the same run:

    /usr/bin/python3 bench/sqlite_window.py [EXTENSION] [--rows N] [--repeats N]

EXTENSION is the built module (default build/release/lib/twopole_sqlite.so).
The table holds N rows (default 1,000,000) of (t INTEGER PRIMARY KEY, x REAL),
a random walk, in memory.  Each query reads its window's every value through
an outer sum(), the same for all, so that SQLite computes every row and
Python touches none.  The queries run in rounds, each figure the best of
its rounds.  The target is at most 1.25x of sum() for one window,
OVER (ORDER BY t).
"""
import argparse
import random
import sqlite3
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

WINDOWS = {
    "OVER (ORDER BY t)": "OVER (ORDER BY t)",
    "moving: ROWS 9 PRECEDING": "OVER (ORDER BY t ROWS BETWEEN 9 PRECEDING AND CURRENT ROW)",
}
FUNCTIONS = ["sum(x)", "supersmoother(x, 20)", "highpass(x, 20)", "supersmoother_state(x, 20)", "highpass_state(x, 20)"]


def timed(connection, sql):
    start = time.perf_counter()
    connection.execute(sql).fetchall()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("extension", nargs="?", default=ROOT / "build" / "release" / "lib" / "twopole_sqlite.so")
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()

    connection = sqlite3.connect(":memory:")
    connection.enable_load_extension(True)
    connection.load_extension(str(arguments.extension))
    generator = random.Random(1)
    price = 100.0
    rows = []
    for t in range(arguments.rows):
        price *= 1 + generator.gauss(0, 0.01)
        rows.append((t, round(price, 2)))
    connection.execute("CREATE TABLE bars(t INTEGER PRIMARY KEY, x REAL)")
    connection.executemany("INSERT INTO bars VALUES (?, ?)", rows)

    queries = []
    for label, window in WINDOWS.items():
        for function in FUNCTIONS:
            # A _state blob is summed as its length, which SQLite reads without copying it.
            value = "length(v)" if "state" in function else "v"
            queries.append((label, function, f"SELECT sum({value}) FROM (SELECT {function} {window} AS v FROM bars)"))
    # Round after round of every query, so that a busy moment of the machine
    # weighs on all of them alike; each figure is the best of its rounds.
    best = {}
    for _ in range(arguments.repeats):
        for label, function, sql in queries:
            seconds = timed(connection, sql)
            best[(label, function)] = min(seconds, best.get((label, function), seconds))

    print(f"SQLite {sqlite3.sqlite_version}, {arguments.rows:,} rows, best of {arguments.repeats}")
    print(f"{'window':<28}{'function':<30}{'seconds':>9}{'ns/row':>9}{'x sum()':>9}")
    for label, function, _ in queries:
        seconds = best[(label, function)]
        baseline = best[(label, "sum(x)")]
        print(f"{label:<28}{function:<30}{seconds:>9.3f}{seconds / arguments.rows * 1e9:>9.0f}"
              f"{seconds / baseline:>8.2f}x")

if __name__ == "__main__":
    main()
