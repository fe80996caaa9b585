"""Times the PostgreSQL extension's window functions against the server's own
sum() over the same window, on the same table, in the same run:

    tests/postgresql/with-server /usr/bin/python3 bench/postgresql_window.py [ROWS] [ROUNDS]

(after make -C sql/postgresql; bench/run-postgresql does both).  Two tables
of ROWS rows (default 1,000,000) of (t integer, x real): one stored in t's
order, where the window's sort is quick and the window itself is most of
the time, and one stored shuffled, where the sort is most of it.  Each query
runs one window and an outer aggregate reads every row's result, so the
server computes them all and sends one row.  The queries take turns, ROUNDS
rounds (default 9), with JIT off and on; each figure is the server's own
execution time (EXPLAIN ANALYZE, no client transfer).  Printed for each
query: the median and the fastest time in ns a row, the median of its
rounds' ratios to the sum() of the same window in the same round (the
steadiest figure on a busy machine, where the load drifts from round to
round), and the ratio of the fastest times.
"""
import json
import os
import statistics
import subprocess
import sys

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
PSQL = os.path.join(os.environ["PG_BINDIR"], "psql")
SETTINGS = "SET work_mem = '1GB'; SET max_parallel_workers_per_gather = 0;"

WINDOWS = {
    "OVER (ORDER BY t)": "ORDER BY t",
    "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW": "ORDER BY t ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW",
    "ROWS BETWEEN 9 PRECEDING AND CURRENT ROW": "ORDER BY t ROWS BETWEEN 9 PRECEDING AND CURRENT ROW",
}
FUNCTIONS = {
    "OVER (ORDER BY t)": ["sum(x)", "supersmoother(x, 20)", "highpass(x, 20)", "supersmoother_state(x, 20)",
                          "highpass_state(x, 20)"],
    "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW": ["sum(x)", "supersmoother(x, 20)"],
    "ROWS BETWEEN 9 PRECEDING AND CURRENT ROW": ["sum(x)", "supersmoother(x, 20)", "highpass(x, 20)"],
}


def psql(sql):
    done = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1"], input=sql, text=True,
                          capture_output=True)
    if done.returncode != 0:
        sys.exit(f"postgresql_window.py: {done.stderr}")
    return done.stdout


def expression(function, window):
    value = f"{function} OVER ({WINDOWS[window]})"
    # A state is read through its length: max() takes no bytea.
    return f"length({value})" if "_state" in function else value


def nanoseconds_a_row(table, function, window, jit):
    plan = psql(f"{SETTINGS} SET jit = {jit}; EXPLAIN (ANALYZE, FORMAT JSON, TIMING OFF) "
                f"SELECT max(v) FROM (SELECT {expression(function, window)} AS v FROM {table}) w;")
    return json.loads(plan)[0]["Execution Time"] * 1e6 / ROWS


psql(f"""CREATE EXTENSION IF NOT EXISTS twopole;
CREATE TABLE ordered AS SELECT t, (100 + 10 * sin(t / 50.0) + random())::real AS x
    FROM generate_series(1, {ROWS}) t;
CREATE TABLE shuffled AS SELECT * FROM ordered ORDER BY random();
VACUUM ANALYZE ordered, shuffled;""")

print(f"PostgreSQL {psql('SHOW server_version;').strip()}, {ROWS:,} rows, {ROUNDS} rounds; ns a row: median, "
      f"fastest; x sum(): median of the rounds' ratios, ratio of the fastest")
cases = [(window, function) for window in WINDOWS for function in FUNCTIONS[window]]
for table in ("ordered", "shuffled"):
    for jit in ("off", "on"):
        times = {case: [] for case in cases}
        for _ in range(ROUNDS):
            for case in cases:
                times[case].append(nanoseconds_a_row(table, case[1], case[0], jit))
        print(f"table stored {table}, jit = {jit}")
        for window, function in cases:
            t, base = times[(window, function)], times[(window, "sum(x)")]
            ratios = [a / b for a, b in zip(t, base)]
            label = window if function == "sum(x)" else ""
            print(f"  {label:50} {function:27} {statistics.median(t):6.0f} {min(t):6.0f}   "
                  f"{statistics.median(ratios):5.2f} {min(t) / min(base):5.2f}")
