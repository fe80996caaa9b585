"""The PostgreSQL extension against the C routines, bit for bit, on a running
server (started by tests/sql/postgresql/with-server, which sets PGHOST and the rest).

    /usr/bin/python3 test_postgresql.py REFERENCE_LIB_DIR EXTENSION_SO

Every query goes through psql; every real travels as its bit pattern
(float4send), every state as hex.  The expected values come from the C
routines (libtwopole: Highpass, SuperSmoother) on the same series, and the
expected states from the continuing module (libtwopole_stream: TwoPoleSave).
"""
import ctypes
import itertools
import os
import random
import re
import struct
import subprocess
import sys
from pathlib import Path

REFERENCE, EXTENSION = Path(sys.argv[1]), Path(sys.argv[2])
BINDIR = Path(os.environ["PG_BINDIR"])
ROOT = Path(__file__).resolve().parents[3]
PSQL = str(BINDIR / "psql")
ROUTINES = {"supersmoother": ("SuperSmoother", 2), "highpass": ("Highpass", 1)}
PERIODS = {"supersmoother": 20, "highpass": 48}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}", file=sys.stderr)


# ---- the reference ----

class State(ctypes.Structure):
    _fields_ = [("gain", ctypes.c_double), ("feedback1", ctypes.c_double), ("feedback2", ctypes.c_double),
                ("samples", ctypes.c_int64), ("previousOutput", ctypes.c_float), ("olderOutput", ctypes.c_float),
                ("lastInput", ctypes.c_float), ("inputBefore", ctypes.c_float), ("routine", ctypes.c_int32),
                ("period", ctypes.c_int32), ("nanPolicy", ctypes.c_int32), ("reserved", ctypes.c_uint32)]


routines = ctypes.CDLL(str(REFERENCE / "libtwopole.so.1"))
stream = ctypes.CDLL(str(REFERENCE / "libtwopole_stream.so.1"))
libc = ctypes.CDLL(None)
libc.strtof.restype = ctypes.c_float
libc.strtof.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
for name in ("Highpass", "SuperSmoother"):
    getattr(routines, name).argtypes = [ctypes.POINTER(ctypes.c_float), ctypes.c_int32, ctypes.c_int32,
                                        ctypes.POINTER(ctypes.c_float)]
stream.TwoPoleStart.argtypes = [ctypes.POINTER(State), ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
stream.TwoPoleAdvance.argtypes = [ctypes.POINTER(State), ctypes.POINTER(ctypes.c_float), ctypes.c_int32,
                                  ctypes.POINTER(ctypes.c_float)]
stream.TwoPoleSave.argtypes = [ctypes.POINTER(State), ctypes.c_char_p]


def float_word(value):
    """A Python float rounded once to binary32, as its bit pattern."""
    return struct.unpack("<I", struct.pack("<f", value))[0]


def routine_words(function, period, words):
    """The C routine's outputs on a series of binary32 bit patterns."""
    n = len(words)
    series = (ctypes.c_uint32 * n)(*words)
    output = (ctypes.c_uint32 * n)()
    as_floats = ctypes.POINTER(ctypes.c_float)
    getattr(routines, ROUTINES[function][0])(ctypes.cast(series, as_floats), period, n,
                                             ctypes.cast(output, as_floats))
    return list(output)


def saved_after(function, period, words):
    """The continuing module's saved bytes after the series, as hex."""
    state = State()
    stream.TwoPoleStart(ctypes.byref(state), ROUTINES[function][1], period, 0)
    if words:
        series = (ctypes.c_uint32 * len(words))(*words)
        out = (ctypes.c_float * len(words))()
        stream.TwoPoleAdvance(ctypes.byref(state), ctypes.cast(series, ctypes.POINTER(ctypes.c_float)),
                              len(words), out)
    saved = ctypes.create_string_buffer(64)
    stream.TwoPoleSave(ctypes.byref(state), saved)
    return saved.raw.hex()


def over_rows(function, period, words, first=lambda i: 0):
    """Each row's expected output (hex, None for a NULL row): the routine over
    the non-NULL rows from first(i) to i, its last output."""
    expected = []
    for i, word in enumerate(words):
        if word is None:
            expected.append(None)
            continue
        frame = [w for w in words[first(i):i + 1] if w is not None]
        expected.append(f"{routine_words(function, period, frame)[-1]:08x}")
    return expected


# ---- psql ----

def psql(sql, stop_on_error=True):
    """Runs `sql` in one session; returns (exit status, stdout, stderr)."""
    args = [PSQL, "-X", "-q", "-A", "-t", "-F", "|", "-v", "VERBOSITY=verbose"]
    if stop_on_error:
        args += ["-v", "ON_ERROR_STOP=1"]
    done = subprocess.run(args, input=sql, text=True, capture_output=True)
    if stop_on_error and done.returncode != 0:
        sys.exit(f"test_postgresql.py: psql failed on\n{sql}\n{done.stderr}")
    return done.returncode, done.stdout, done.stderr


def rows(sql):
    return [line.split("|") for line in psql(sql)[1].splitlines() if line]


def value(cell):
    return cell if cell != "" else None


def bits(expression):
    return f"encode(float4send({expression}), 'hex')"


# ---- the table: several partitions, rows inserted shuffled ----

rng = random.Random(20261225)
bars = []  # (symbol, t, x as decimal text or None)
for symbol, count in (("AAA", 300), ("BBB", 240), ("CCC", 7), ("DDD", 1), ("EEE", 60)):
    price = rng.uniform(20, 400)
    for t in range(count):
        price *= 1 + rng.gauss(0, 0.02)
        # NULL rows here and there, and a partition that opens with two.
        missing = rng.random() < 0.06 or (symbol == "EEE" and t < 2)
        bars.append((symbol, t * 3 + 1, None if missing else f"{price:.9f}"))
shuffled = bars[:]
rng.shuffle(shuffled)


def literal(text):
    return "NULL" if text is None else text


values = ",\n".join(f"('{s}', {t}, {literal(x)}, {literal(x)}, {literal(x and str(round(float(x) * 1e5) + 16777217))}, "
                    f"{literal(x)})" for s, t, x in shuffled)
psql(f"""
DROP EXTENSION IF EXISTS twopole CASCADE;
CREATE EXTENSION twopole;
CREATE TABLE bars (symbol text, t integer, x real, x8 double precision, xi integer, xn numeric);
INSERT INTO bars VALUES {values};
""")
by_symbol = {}
for s, t, x in bars:
    by_symbol.setdefault(s, []).append((t, x))

# What each type of x becomes in binary32: real from the decimal once (as
# PostgreSQL's float4in does), double precision via the double, integer and
# numeric exactly, each rounded to nearest once.
conversions = {
    "x": lambda x: libc.strtof(x.encode(), None),
    "x8": lambda x: float(x),
    "xi": lambda x: float(round(float(x) * 1e5) + 16777217),
    "xn": lambda x: libc.strtof(x.encode(), None),
}


def words_of(symbol, column):
    return [None if x is None else float_word(conversions[column](x)) for _, x in by_symbol[symbol]]


# ---- every routine, every type of x, both kinds of frame ----

frames = {
    "running": ("", lambda i: 0),
    "rows": ("ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW", lambda i: 0),
    "moving": ("ROWS BETWEEN 9 PRECEDING AND CURRENT ROW", lambda i: max(0, i - 9)),
}
columns, expectations = [], []
for function in ROUTINES:
    for column in conversions:
        for frame, (clause, first) in frames.items():
            columns.append(bits(f"{function}({column}, {PERIODS[function]}) "
                                f"OVER (PARTITION BY symbol ORDER BY t {clause})"))
            expectations.append((function, column, frame, first))
result = {(r[0], int(r[1])): r[2:] for r in rows(f"SELECT symbol, t, {', '.join(columns)} FROM bars")}
for k, (function, column, frame, first) in enumerate(expectations):
    wrong = []
    for symbol, series in by_symbol.items():
        expected = over_rows(function, PERIODS[function], words_of(symbol, column), first)
        got = [value(result[(symbol, t)][k]) for t, _ in series]
        wrong += [f"{symbol} t={t}" for (t, _), e, g in zip(series, expected, got) if e != g]
    check(not wrong, f"{function}({column}) over a {frame} frame: rows differ from the routine: {wrong[:5]}")

# The whole partition as the frame, and the plain aggregate: the last row's.
last_rows = rows(f"""
SELECT symbol, {bits("supersmoother(x, 20) OVER (PARTITION BY symbol ORDER BY t "
                     "ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)")}, t FROM bars
UNION ALL
SELECT symbol, {bits("supersmoother(x, 20 ORDER BY t)")}, NULL FROM bars GROUP BY symbol""")
for symbol in by_symbol:
    expected = over_rows("supersmoother", 20, words_of(symbol, "x"))[-1]
    got = {value(r[1]) for r in last_rows if r[0] == symbol}
    check(got == {expected}, f"{symbol}: the whole-partition frame and the aggregate give {got}, not {expected}")

# Peers: with the default RANGE frame, every row of a group of ties gets the
# value after the group's last row (in whichever order the sort left the
# peers); with ROWS and a unique order, each row its own.
ties = rows(f"""
WITH tied AS (SELECT * FROM (VALUES (1, 10::real), (2, 11::real), (2, 12::real), (2, 13::real), (3, 14::real)) v(t, x))
SELECT t, {bits("supersmoother(x, 10) OVER (ORDER BY t)")},
       {bits("supersmoother(x, 10) OVER (ORDER BY t, x ROWS UNBOUNDED PRECEDING)")} FROM tied ORDER BY t, x""")
peer_values = {r[1] for r in ties if r[0] == "2"}
after_peers = {over_rows("supersmoother", 10, [float_word(v) for v in (10,) + order])[-1]
               for order in itertools.permutations((11, 12, 13))}
check(len(peer_values) == 1 and peer_values <= after_peers, f"ties: the peers give {peer_values}, not one value after all three")
expected_rows = over_rows("supersmoother", 10, [float_word(v) for v in (10, 11, 12, 13, 14)])
check([r[2] for r in ties] == expected_rows, "ties: ROWS with a unique order gives each row its own output")

# ---- saved states: at every row, and from day one to day two ----

saved_rows = rows("""SELECT symbol, t, encode(supersmoother_state(x, 20) OVER w, 'hex'),
                            encode(highpass_state(x8, 48) OVER w, 'hex')
                     FROM bars WINDOW w AS (PARTITION BY symbol ORDER BY t ROWS UNBOUNDED PRECEDING)""")
saved = {(r[0], int(r[1])): r[2:] for r in saved_rows}
wrong = []
for symbol, series in by_symbol.items():
    for routine_index, (function, column) in enumerate((("supersmoother", "x"), ("highpass", "x8"))):
        words = words_of(symbol, column)
        for i, (t, _) in enumerate(series):
            taken = [w for w in words[:i + 1] if w is not None]
            if saved[(symbol, t)][routine_index] != saved_after(function, PERIODS[function], taken):
                wrong.append(f"{function} {symbol} t={t}")
check(not wrong, f"the saved state at each row differs from TwoPoleSave's bytes: {wrong[:5]}")

# Day one keeps each symbol's state in a table; day two, in a second session,
# continues it.  EEE has no saved state: it starts afresh.  BBB's day one
# ends on a NULL row, which leaves its state as the row before left it.
cut = 150
psql(f"""
CREATE TABLE day1 AS SELECT * FROM bars WHERE t < {cut} AND symbol <> 'EEE';
CREATE TABLE day2 AS SELECT * FROM bars WHERE t >= {cut} OR symbol = 'EEE';
UPDATE day1 SET x = NULL WHERE symbol = 'BBB' AND t = (SELECT max(t) FROM day1 WHERE symbol = 'BBB');
CREATE TABLE saved AS
  SELECT symbol, supersmoother_state(x, 20 ORDER BY t) AS smooth, highpass_state(x, 48 ORDER BY t) AS high
  FROM day1 GROUP BY symbol;
""")
day_two = rows(f"""
SELECT d.symbol, d.t, {bits("supersmoother(d.x, 20, s.smooth) OVER w")}, {bits("highpass(d.x, 48, s.high) OVER w")},
       encode(supersmoother_state(d.x, 20, s.smooth) OVER w, 'hex')
FROM day2 d LEFT JOIN saved s USING (symbol)
WINDOW w AS (PARTITION BY d.symbol ORDER BY d.t ROWS UNBOUNDED PRECEDING)""")
got = {(r[0], int(r[1])): [value(c) for c in r[2:]] for r in day_two}
wrong = []
for symbol, series in by_symbol.items():
    words = words_of(symbol, "x")
    if symbol == "BBB":
        last_day_one = max(i for i, (t, _) in enumerate(series) if t < cut)
        words[last_day_one] = None
    smooth = over_rows("supersmoother", 20, words)
    high = over_rows("highpass", 48, words)
    for i, (t, _) in enumerate(series):
        if (symbol, t) not in got:
            continue
        taken = [w for w in words[:i + 1] if w is not None]
        if got[(symbol, t)] != [smooth[i], high[i], saved_after("supersmoother", 20, taken)]:
            wrong.append(f"{symbol} t={t}")
check(len(got) == sum(1 for s, t, _ in bars if t >= cut or s == "EEE"), "day two: every row comes back")
check(not wrong, f"day two, continued from day one's saved states, differs from the routine on both days: {wrong[:5]}")

# ---- the rounding fixtures: a build that fuses or keeps x87 intermediates fails these ----

text = (ROOT / "tests/support/rounding_fixtures.hpp").read_text()
fixtures = re.findall(r"\{Filter::(Highpass|SuperSmoother), (\d+), \{([^}]*)\}, 0x([0-9A-Fa-f]+)U\}", text)
check(len(fixtures) == 8, f"found {len(fixtures)} rounding fixtures, not 8")
queries = []
for k, (routine, period, inputs, _) in enumerate(fixtures):
    series = ", ".join(f"({i}, {float.fromhex(v.strip().rstrip('f'))!r}::real)" for i, v in enumerate(inputs.split(",")))
    queries.append(f"SELECT {k}, {bits(f'{routine.lower()}(x, {period} ORDER BY i)')} FROM (VALUES {series}) v(i, x)")
for k, word in rows("\nUNION ALL\n".join(queries)):
    check(int(word, 16) == int(fixtures[int(k)][3], 16),
          f"rounding fixture {k} ({fixtures[int(k)][0]}): last output {word}, not {fixtures[int(k)][3].lower()}")

# ---- the catalog: never SECURITY DEFINER, PARALLEL SAFE, not STRICT where NULL x must count ----

catalog = rows("""SELECT p.proname, p.prosecdef, p.proparallel, p.proisstrict, p.prokind FROM pg_proc p
                  JOIN pg_depend d ON d.objid = p.oid AND d.deptype = 'e'
                  JOIN pg_extension e ON e.oid = d.refobjid AND e.extname = 'twopole'""")
check(len([r for r in catalog if r[4] == "a"]) == 32, "32 aggregates: 4 functions x 4 types of x x 2 forms")
check(all(r[1] == "f" for r in catalog), "no function is SECURITY DEFINER")
check(all(r[2] == "s" for r in catalog), "every function is PARALLEL SAFE")
check(all(r[3] == "f" for r in catalog if r[0].endswith("_step")), "no transition function is STRICT")

# ---- the library's exports: the SQL-callable functions only ----

exported = subprocess.run(["nm", "-D", "--defined-only", str(EXTENSION)], capture_output=True, text=True,
                          check=True).stdout.split()[2::3]
stray = [name for name in exported if not re.fullmatch(r"Pg_magic_func|(pg_finfo_)?twopole_\w+", name)]
check(not stray, f"the extension exports more than its SQL functions: {stray}")

# ---- every bad argument: an SQL error naming function, argument and fault; the server stays up ----

good = saved_after("supersmoother", 20, [float_word(v) for v in (10.0, 11.0, 12.5)])


def altered(offset, data):
    state = bytes.fromhex(good)
    return (state[:offset] + data + state[offset + len(data):]).hex()


def with_state(state_hex, function="supersmoother", period=20):
    return f"SELECT {function}(x, {period}, decode('{state_hex}', 'hex')) OVER (ORDER BY t) FROM bars"


errors = [
    # (what, statement, SQLSTATE, message)
    ("text x", "SELECT supersmoother('12.5'::text, 20) OVER () FROM bars",
     "42883", "function supersmoother(text, integer) does not exist"),
    ("bytea x", "SELECT highpass_state('\\x00'::bytea, 20) OVER () FROM bars",
     "42883", "function highpass_state(bytea, integer) does not exist"),
    ("text period", "SELECT supersmoother(x, '20'::text) OVER () FROM bars",
     "42883", "function supersmoother(real, text) does not exist"),
    ("NULL period", "SELECT supersmoother(x, NULL) OVER (ORDER BY t) FROM bars",
     "22004", "supersmoother: period: must not be NULL"),
    ("fraction", "SELECT supersmoother(x, 2.5) OVER (ORDER BY t) FROM bars",
     "22023", "supersmoother: period: must be a whole number, got 2.5"),
    ("NaN period", "SELECT highpass(x8, 'NaN'::float8) OVER (ORDER BY t) FROM bars",
     "22023", "highpass: period: must be a whole number, got NaN"),
    ("period beyond 32 bits", "SELECT highpass_state(xi, 3000000000) OVER (ORDER BY t) FROM bars",
     "22003", "highpass_state: period: must be from -2147483648 to 2147483647, got 3000000000"),
    ("period changing", "SELECT supersmoother(x, CASE WHEN t < 100 THEN 20 ELSE 30 END) "
     "OVER (PARTITION BY symbol ORDER BY t) FROM bars",
     "22023", "supersmoother: period: must be the same on every row of a partition, got 30 after 20"),
    ("period turning NULL", "SELECT highpass(x, CASE WHEN t < 100 THEN 20 END) OVER (PARTITION BY symbol ORDER BY t) "
     "FROM bars", "22004", "highpass: period: must not be NULL"),
    ("period turning fractional", "SELECT highpass(x, CASE WHEN t < 100 THEN 20 ELSE 20.5 END) "
     "OVER (PARTITION BY symbol ORDER BY t) FROM bars",
     "22023", "highpass: period: must be a whole number, got 20.5"),
    ("state of 63 bytes", with_state(good[:-2]), "22P03", "supersmoother: state: must be 64 bytes, got 63"),
    ("state of 65 bytes", with_state(good + "00"), "22P03", "supersmoother: state: must be 64 bytes, got 65"),
    ("empty state", with_state(""), "22P03", "supersmoother: state: must be 64 bytes, got 0"),
    ("bad tag", with_state(altered(0, b"TPsu")), "22P03",
     "supersmoother: state: is not a saved twopole state (it does not begin with \"TPst\")"),
    ("version 2", with_state(altered(4, b"\x02\x00")), "22P03",
     "supersmoother: state: has layout version 2, and this extension reads version 1"),
    ("routine 3", with_state(altered(6, b"\x03")), "22P03",
     "supersmoother: state: has routine 3, which is neither 1 (highpass) nor 2 (supersmoother)"),
    ("NaN policy 2", with_state(altered(7, b"\x02")), "22P03",
     "supersmoother: state: has NaN policy 2, which is neither 0 (propagate) nor 1 (skip)"),
    ("negative count", with_state(altered(16, struct.pack("<q", -3))), "22P03",
     "supersmoother: state: has a negative sample count, -3"),
    ("reserved field", with_state(altered(12, b"\x00\x00\x01\x00")), "22P03",
     "supersmoother: state: has non-zero bytes at offsets 12 to 15, which are always zero"),
    ("routine mismatch", with_state(good, "highpass"), "22023",
     "highpass: state: is a supersmoother state, not a highpass one"),
    ("period mismatch", with_state(good, "supersmoother", 30), "22023",
     "supersmoother: state: was saved with period 20, and period is 30"),
    ("state changing", "SELECT supersmoother_state(x, 20, CASE WHEN t < 100 THEN s.smooth END) "
     "OVER (PARTITION BY b.symbol ORDER BY t) FROM bars b JOIN saved s USING (symbol)",
     "22023", "supersmoother_state: state: must be the same on every row of a partition"),
]
for what, statement, sqlstate, message in errors:
    status, out, err = psql(f"{statement};\nSELECT 'still answering';\n", stop_on_error=False)
    match = re.search(r"ERROR:  (\w{5}): (.*)", err)
    check(match is not None and match.groups() == (sqlstate, message),
          f"{what}: expected {sqlstate} {message!r}, got {err.strip()!r}")
    # No rows before the error, and the session goes on to the next statement.
    check(out.strip() == "still answering", f"{what}: the session gave {out.strip()!r} after the error")
    check(rows("SELECT 1") == [["1"]], f"{what}: the server does not answer a new connection")

# A NULL state is no state yet: the 3-argument form starts afresh.
fresh = rows(f"SELECT {bits('supersmoother(x, 20, NULL::bytea) OVER w')}, {bits('supersmoother(x, 20) OVER w')} "
             "FROM bars WINDOW w AS (PARTITION BY symbol ORDER BY t)")
check(all(a == b for a, b in fresh), "a NULL state starts the filter afresh")

if failures:
    sys.exit(f"test_postgresql.py: {len(failures)} check(s) failed")
print(f"test_postgresql.py: all checks passed ({len(errors)} bad arguments among them)")
