"""The DuckDB extension under test ($TWOPOLE_DUCKDB), run in DuckDB's own
engine (the npm package's libduckdb.so) by the small C host $TWOPOLE_DUCKDB_HOST,
and what to check it against: the C routines and the continuing module
($TWOPOLE_LIBRARY, $TWOPOLE_STREAM_LIBRARY), the SQLite extension
($TWOPOLE_SQLITE) and the Python module (python/ of this tree).  Every
FLOAT travels as its bit pattern and every state as hex (see host.c), so
that no decimal printing stands between the engine's bits and the check.
tests/duckdb/run sets the variables.
"""
import ctypes
import os
import random
import struct
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
ROUTINES = {"supersmoother": ("SuperSmoother", 2), "highpass": ("Highpass", 1)}
FIXTURE = ROOT / "tests" / "data" / "djia-SuperSmoother20-Highpass48.csv"


def built(variable):
    value = os.environ.get(variable)
    if not value or not Path(value).exists():
        pytest.fail(f"${variable} must name the built file (tests/duckdb/run sets it), not {value!r}")
    return Path(value)


def f32(number):
    """A price as the extension takes it: rounded once to binary32."""
    return struct.unpack("<f", struct.pack("<f", number))[0]


def bits(number):
    return struct.unpack("<I", struct.pack("<f", number))[0]


def sql_text(text):
    return "'" + str(text).replace("'", "''") + "'"


def blob(data):
    return f"from_hex('{data.hex()}')"


# ---- the engine, through the C host ----

class Statement:
    """One statement's rows (lists of values) and its error, if it failed."""

    def __init__(self, rows, error):
        self.rows, self.error = rows, error

    def value(self):
        assert self.error is None, self.error
        assert len(self.rows) == 1 and len(self.rows[0]) == 1, self.rows
        return self.rows[0][0]


def _parse(text):
    if text == "NULL":
        return None
    if text.startswith("["):
        return _parse_list(text)
    if text.startswith("f") and len(text) == 9:
        return int(text[1:], 16)
    if text.startswith("x"):
        return bytes.fromhex(text[1:])
    try:
        return int(text)
    except ValueError:
        return text


def _parse_list(text):
    inner = text[1:-1]
    return [] if inner == "" else [_parse(item) for item in inner.split(",")]


def run(sql, unsigned=True, extension=None, database=None):
    """Runs the script in a new database with the extension loaded first
    (extension=False: not loaded); one Statement for each statement."""
    host = built("TWOPOLE_DUCKDB_HOST")
    script = sql
    if extension is not False:
        script = f"LOAD {sql_text(extension or built('TWOPOLE_DUCKDB'))};\n" + sql
    command = [str(host)] + (["--unsigned"] if unsigned else []) + ([str(database)] if database else [])
    finished = subprocess.run(command, input=script, capture_output=True, text=True, timeout=300)
    assert finished.returncode == 0, finished.stderr
    statements, rows = [], []
    for line in finished.stdout.splitlines():
        if line == "ok":
            statements.append(Statement(rows, None))
            rows = []
        elif line.startswith("error: "):
            statements.append(Statement(rows, line[len("error: "):].replace("\\n", "\n")))
            rows = []
        else:
            rows.append([_parse(value) for value in line.split("\t")])
    assert not rows, f"rows after the last statement: {rows}"
    if extension is not False:
        assert statements[0].error is None, statements[0].error
        statements = statements[1:]
    return statements


# ---- the reference: the C routines and the continuing module ----

class Reference:
    def __init__(self):
        self._routines = ctypes.CDLL(str(built("TWOPOLE_LIBRARY")))
        self._stream = ctypes.CDLL(str(built("TWOPOLE_STREAM_LIBRARY")))
        floats = ctypes.POINTER(ctypes.c_float)
        for name in ("Highpass", "SuperSmoother"):
            getattr(self._routines, name).argtypes = [floats, ctypes.c_int32, ctypes.c_int32, floats]
        self._stream.TwoPoleStart.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
        self._stream.TwoPoleAdvance.argtypes = [ctypes.c_void_p, floats, ctypes.c_int32, floats]
        self._stream.TwoPoleSave.argtypes = [ctypes.c_void_p, ctypes.c_char_p]

    def outputs(self, function, prices, period):
        """The routine's output bits over the prices, each rounded once to
        binary32; None where a price is None, left out of the series."""
        series = [f32(p) for p in prices if p is not None]
        n = len(series)
        data = (ctypes.c_float * max(n, 1))(*series)
        output = (ctypes.c_uint32 * max(n, 1))()
        getattr(self._routines, ROUTINES[function][0])(data, period, n,
                                                       ctypes.cast(output, ctypes.POINTER(ctypes.c_float)))
        results = iter(list(output)[:n])
        return [None if p is None else next(results) for p in prices]

    def saved(self, function, prices, period):
        """TwoPoleSave's bytes after the prices (Nones left out), from a fresh state."""
        series = [f32(p) for p in prices if p is not None]
        state = ctypes.create_string_buffer(64)
        assert self._stream.TwoPoleStart(state, ROUTINES[function][1], period, 0) == 0
        if series:
            data = (ctypes.c_float * len(series))(*series)
            output = (ctypes.c_float * len(series))()
            self._stream.TwoPoleAdvance(state, data, len(series), output)
        saved = ctypes.create_string_buffer(64)
        self._stream.TwoPoleSave(state, saved)
        return saved.raw


@pytest.fixture(scope="session")
def reference():
    return Reference()


# ---- data ----

def djia():
    """The fixture's (date, close) rows and its two columns of outputs."""
    lines = FIXTURE.read_text().splitlines()[1:]
    return [(line.split(",")[0], float(line.split(",")[1])) for line in lines]


# Daily bars of four symbols, each with its own period: a random walk of
# prices with two decimals (so each is rounded once to binary32), NULL
# closes here and there (the first bar of one symbol, two in a row in
# another), one symbol of a single bar.
SYMBOLS = {"ABC": 10, "DEF": 20, "GHI": 48, "JKL": 5}


def daily_bars(days=300, seed=20270104):
    generator = random.Random(seed)
    bars = {}
    for symbol in SYMBOLS:
        price = generator.uniform(20, 200)
        closes = []
        for day in range(1, (1 if symbol == "JKL" else days) + 1):
            price *= 1 + generator.gauss(0, 0.02)
            close = round(price, 2)
            if generator.random() < 0.05 or (symbol == "DEF" and day in (1, 2)) or (symbol == "GHI" and day in (7, 8)):
                close = None
            closes.append(close)
        bars[symbol] = closes
    return bars


def bars_table(tmp_path, bars, table="bars", seed=7):
    """SQL that makes a table (symbol, day, close, period) of the bars, its
    rows stored shuffled (from a CSV file, whose decimals DuckDB reads
    exactly as Python writes them)."""
    rows = [(s, day, close) for s, closes in bars.items() for day, close in enumerate(closes, 1)]
    random.Random(seed).shuffle(rows)
    path = tmp_path / f"{table}.csv"
    path.write_text("symbol,day,close,period\n" + "".join(
        f"{s},{d},{'' if c is None else repr(c)},{SYMBOLS.get(s, 20)}\n" for s, d, c in rows))
    return (f"CREATE TABLE {table} AS SELECT * FROM read_csv({sql_text(path)}, header = true, "
            f"columns = {{'symbol': 'VARCHAR', 'day': 'INTEGER', 'close': 'DOUBLE', 'period': 'INTEGER'}});\n")
