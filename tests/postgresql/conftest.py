"""The PostgreSQL extension on a running throwaway server (started by
tests/postgresql/with-server, which sets PGHOST, PGPORT, PGUSER, PGDATABASE
and PG_BINDIR), and what to check it against: the C routines and the
continuing module (TWOPOLE_LIBRARY, TWOPOLE_STREAM_LIBRARY), and the SQLite
extension (TWOPOLE_SQLITE), all from the release build.

Every query goes through psql; every real travels as its bit pattern
(float4send), every state as hex, so that no decimal printing stands
between the server's bits and the check.
"""
import ctypes
import os
import random
import sqlite3
import struct
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
ROUTINES = {"supersmoother": ("SuperSmoother", 2), "highpass": ("Highpass", 1)}
PERIODS = {"supersmoother": 20, "highpass": 48}


def built(variable):
    value = os.environ.get(variable)
    if not value or not Path(value).exists():
        pytest.fail(f"${variable} must name the built file (tests/postgresql/run sets it), not {value!r}")
    return Path(value)


# ---- the reference: the C routines and the continuing module, by bit pattern ----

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

    def words(self, function, period, words):
        """The C routine's outputs on a series of binary32 bit patterns."""
        n = len(words)
        series = (ctypes.c_uint32 * max(n, 1))(*words)
        output = (ctypes.c_uint32 * max(n, 1))()
        floats = ctypes.POINTER(ctypes.c_float)
        getattr(self._routines, ROUTINES[function][0])(ctypes.cast(series, floats), period, n,
                                                       ctypes.cast(output, floats))
        return list(output)[:n]

    def saved(self, function, period, words):
        """TwoPoleSave's bytes after the series (NULLs left out), as hex."""
        words = [w for w in words if w is not None]
        state = ctypes.create_string_buffer(64)
        assert self._stream.TwoPoleStart(state, ROUTINES[function][1], period, 0) == 0
        if words:
            series = (ctypes.c_uint32 * len(words))(*words)
            out = (ctypes.c_float * len(words))()
            self._stream.TwoPoleAdvance(state, ctypes.cast(series, ctypes.POINTER(ctypes.c_float)), len(words), out)
        saved = ctypes.create_string_buffer(64)
        self._stream.TwoPoleSave(state, saved)
        return saved.raw.hex()

    def over_rows(self, function, period, words, first=lambda i: 0):
        """Each row's expected output (hex, None for a NULL row): the routine
        over the non-NULL rows from first(i) to i, at its last one."""
        expected = []
        for i, word in enumerate(words):
            frame = [w for w in words[first(i):i + 1] if w is not None]
            expected.append(None if word is None else f"{self.words(function, period, frame)[-1]:08x}")
        return expected


@pytest.fixture(scope="session")
def reference():
    return Reference()


def float_word(value):
    """A Python float rounded once to binary32, as its bit pattern."""
    return struct.unpack("<I", struct.pack("<f", value))[0]


def crc32c(data):
    """CRC-32C (Castagnoli, reflected), as a version-2 state carries it."""
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = crc >> 1 ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def resealed(saved):
    """Edited saved bytes with their checksum made to match again (a
    version-2 state's, over bytes 0-11 and 16-63), so that a test of one
    field reaches that field's check; a version-1 state is left as it is."""
    if len(saved) != 64 or saved[4:6] != b"\x02\x00":
        return saved
    return saved[:12] + struct.pack("<I", crc32c(saved[:12] + saved[16:])) + saved[16:]


def as_version_1(saved):
    """A state in layout version 1, as older modules saved it (zero at 12)."""
    return saved[:4] + b"\x01\x00" + saved[6:12] + bytes(4) + saved[16:]


# ---- psql ----

PSQL = str(Path(os.environ.get("PG_BINDIR", "/usr/lib/postgresql/15/bin")) / "psql")


def psql(sql, stop_on_error=True):
    """Runs `sql` in one session; returns (exit status, stdout, stderr)."""
    args = [PSQL, "-X", "-q", "-A", "-t", "-F", "|", "-v", "VERBOSITY=verbose"]
    if stop_on_error:
        args += ["-v", "ON_ERROR_STOP=1"]
    done = subprocess.run(args, input=sql, text=True, capture_output=True, timeout=300)
    if stop_on_error and done.returncode != 0:
        pytest.fail(f"psql failed on\n{sql}\n{done.stderr}")
    return done.returncode, done.stdout, done.stderr


def rows(sql):
    return [line.split("|") for line in psql(sql)[1].splitlines() if line]


def value(cell):
    return cell if cell != "" else None


def bits(expression):
    return f"encode(float4send({expression}), 'hex')"


# ---- the table: several partitions, rows inserted shuffled ----

class Bars:
    """bars(symbol, t, x real, x8 double precision, xi integer, xb bigint,
    xn numeric): five symbols of different lengths (one of a single row, one
    that opens with two NULL rows), NULL rows here and there, stored in a
    shuffled order.  by_symbol[symbol] is [(t, decimal text or None)]."""

    # What each column's x becomes in binary32: real from the decimal once
    # (as float4in does), double precision through the double, integer,
    # bigint and numeric each rounded to nearest once.
    CONVERSIONS = {
        "x": lambda x: _strtof(x),
        "x8": float,
        "xi": lambda x: float(whole_integer(x)),
        "xb": lambda x: bigint_to_float(big_integer(x)),
        "xn": lambda x: _strtof(x),
    }

    def __init__(self):
        rng = random.Random(20261225)
        self.rows = []
        for symbol, count in (("AAA", 300), ("BBB", 240), ("CCC", 7), ("DDD", 1), ("EEE", 60)):
            price = rng.uniform(20, 400)
            for t in range(count):
                price *= 1 + rng.gauss(0, 0.02)
                missing = rng.random() < 0.06 or (symbol == "EEE" and t < 2)
                self.rows.append((symbol, t * 3 + 1, None if missing else f"{price:.9f}"))
        self.shuffled = self.rows[:]
        rng.shuffle(self.shuffled)
        self.by_symbol = {}
        for s, t, x in self.rows:
            self.by_symbol.setdefault(s, []).append((t, x))

    def words(self, symbol, column):
        return [None if x is None else float_word(self.CONVERSIONS[column](x)) for _, x in self.by_symbol[symbol]]

    def values_sql(self):
        def literal(v):
            return "NULL" if v is None else str(v)
        return ",\n".join(
            f"('{s}', {t}, {literal(x)}, {literal(x)}, {literal(x and whole_integer(x))}, {literal(x and big_integer(x))}, {literal(x)})"
            for s, t, x in self.shuffled)


_libc = ctypes.CDLL(None)
_libc.strtof.restype = ctypes.c_float
_libc.strtof.argtypes = [ctypes.c_char_p, ctypes.c_void_p]


def _strtof(text):
    return _libc.strtof(text.encode(), None)


def whole_integer(x):
    # Integers above 2^24, where binary32 rounds them.
    return round(float(x) * 1e5) + 16777217


def big_integer(x):
    # Integers near 2^60 just above halfway between two binary32 values:
    # rounded once they go up, but through a double they would first lose
    # the final 1, land on the halfway point and go to the even one.
    return (2**23 + round(float(x) * 1000)) * 2**37 + 2**36 + 1


def bigint_to_float(n):
    """n rounded once to binary32, to nearest even, as C's (float) of an int64."""
    sign = -1 if n < 0 else 1
    n = abs(n)
    shift = max(n.bit_length() - 24, 0)
    mantissa, rest = n >> shift, n & ((1 << shift) - 1)
    half = 1 << (shift - 1) if shift else 0
    if shift and (rest > half or (rest == half and mantissa & 1)):
        mantissa += 1
    return sign * float(mantissa << shift)


@pytest.fixture(scope="session")
def bars():
    table = Bars()
    psql(f"""
DROP EXTENSION IF EXISTS twopole CASCADE;
CREATE EXTENSION twopole;
DROP TABLE IF EXISTS bars;
CREATE TABLE bars (symbol text, t integer, x real, x8 double precision, xi integer, xb bigint, xn numeric);
INSERT INTO bars VALUES {table.values_sql()};
""")
    return table


# ---- the SQLite extension, for the same bits in both engines ----

@pytest.fixture
def sqlite_db():
    connection = sqlite3.connect(":memory:")
    connection.enable_load_extension(True)
    connection.load_extension(str(built("TWOPOLE_SQLITE")))
    connection.enable_load_extension(False)
    yield connection
    connection.close()


def double_word(value):
    """An SQLite result (a binary32 value as a double) as binary32 bits, hex."""
    if value is None:
        return None
    assert struct.unpack("<f", struct.pack("<f", value))[0] == value or value != value, value
    return f"{float_word(value):08x}"
