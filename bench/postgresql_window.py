"""Times the PostgreSQL extension's window functions against the server's own
sum() over the same window, on the same table, in the same run:

    tests/postgresql/with-server /usr/bin/python3 bench/postgresql_window.py [ROWS] [REPEATS]

(after make -C sql/postgresql; bench/run-postgresql does both).  Two tables
of ROWS rows (default 1,000,000) of (t integer, x real): one stored in t's
order, where the window's sort is quick and the window itself is most of
the time, and one stored shuffled, where the sort is most of it.  Each query
runs one window, OVER (ORDER BY t), and an outer aggregate reads every row's
result, so the server computes them all and sends one row.  The queries
take turns, REPEATS rounds (default 9), with JIT off and on; the figures are
each query's median and fastest time, from the server's EXPLAIN ANALYZE (no
client transfer), and their ratios to sum()'s.  On a busy machine the
fastest times are the steadier.
"""
import json
import os
import statistics
import subprocess
import sys

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
REPEATS = int(sys.argv[2]) if len(sys.argv) > 2 else 9
PSQL = os.path.join(os.environ["PG_BINDIR"], "psql")
SETTINGS = "SET work_mem = '1GB'; SET max_parallel_workers_per_gather = 0;"

QUERIES = {
    "sum(x)": "sum(x) OVER (ORDER BY t)",
    "supersmoother(x, 20)": "supersmoother(x, 20) OVER (ORDER BY t)",
    "highpass(x, 20)": "highpass(x, 20) OVER (ORDER BY t)",
    "supersmoother_state(x, 20)": "length(supersmoother_state(x, 20) OVER (ORDER BY t))",
    "supersmoother, ROWS frame": "supersmoother(x, 20) OVER (ORDER BY t ROWS UNBOUNDED PRECEDING)",
    "sum(x), ROWS frame": "sum(x) OVER (ORDER BY t ROWS UNBOUNDED PRECEDING)",
}


def psql(sql):
    done = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1"], input=sql, text=True,
                          capture_output=True)
    if done.returncode != 0:
        sys.exit(f"postgresql_window.py: {done.stderr}")
    return done.stdout


psql(f"""CREATE EXTENSION IF NOT EXISTS twopole;
CREATE TABLE ordered AS SELECT t, (100 + 10 * sin(t / 50.0) + random())::real AS x
    FROM generate_series(1, {ROWS}) t;
CREATE TABLE shuffled AS SELECT * FROM ordered ORDER BY random();
VACUUM ANALYZE ordered, shuffled;""")


def milliseconds(table, expression, jit):
    plan = psql(f"{SETTINGS} SET jit = {jit}; EXPLAIN (ANALYZE, FORMAT JSON, TIMING OFF) "
                f"SELECT max(v) FROM (SELECT {expression} AS v FROM {table}) w;")
    return json.loads(plan)[0]["Execution Time"]


print(f"PostgreSQL {psql('SHOW server_version;').strip()}, {ROWS:,} rows, OVER (ORDER BY t), "
      f"{REPEATS} rounds, ms: median, fastest, and each as a multiple of sum()'s")
for table in ("ordered", "shuffled"):
    for jit in ("off", "on"):
        times = {name: [] for name in QUERIES}
        for _ in range(REPEATS):
            for name, expression in QUERIES.items():
                times[name].append(milliseconds(table, expression, jit))
        print(f"table stored {table}, jit = {jit}")
        for name, t in times.items():
            base = times["sum(x), ROWS frame" if "ROWS" in name else "sum(x)"]
            print(f"  {name:28} {statistics.median(t):7.1f} {min(t):7.1f}   "
                  f"{statistics.median(t) / statistics.median(base):5.2f}x {min(t) / min(base):5.2f}x")
