"""The SQLite extension under test, and the C routines and the continuing
module's C API to check it against, all from the build ($TWOPOLE_SQLITE,
$TWOPOLE_LIBRARY, $TWOPOLE_STREAM_LIBRARY, $TWOPOLE_SQLITE_SHELL)."""
import ctypes
import os
import random
import sqlite3
import struct
from pathlib import Path

import pytest

SUPER_SMOOTHER, HIGHPASS = 2, 1
ROUTINES = {"supersmoother": SUPER_SMOOTHER, "highpass": HIGHPASS}


def _built(variable):
    value = os.environ.get(variable)
    if not value or not Path(value).exists():
        pytest.fail(f"${variable} must name the built file (ctest sets it), not {value!r}")
    return Path(value)


def f32(number):
    """A price as the extension takes it: rounded once to binary32."""
    return struct.unpack("<f", struct.pack("<f", number))[0]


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
    saved = bytes(saved)
    if len(saved) != 64 or saved[4:6] != b"\x02\x00":
        return saved
    return saved[:12] + struct.pack("<I", crc32c(saved[:12] + saved[16:])) + saved[16:]


def as_version_1(saved):
    """A state in layout version 1, as older modules saved it (zero at 12)."""
    return saved[:4] + b"\x01\x00" + saved[6:12] + bytes(4) + saved[16:]


def same_bits(a, b):
    """Equal to the bit (NULL only matching NULL)."""
    if a is None or b is None:
        return a is b
    return struct.pack("<d", a) == struct.pack("<d", b)


class Reference:
    """The C routines and TwoPoleStart/Advance/Save, called directly."""

    def __init__(self, routines_path, stream_path):
        self._routines = ctypes.CDLL(str(routines_path))
        self._stream = ctypes.CDLL(str(stream_path))
        floats = ctypes.POINTER(ctypes.c_float)
        for name in ("Highpass", "SuperSmoother"):
            function = getattr(self._routines, name)
            function.argtypes = [floats, ctypes.c_int32, ctypes.c_int32, floats]
            function.restype = None
        self._stream.TwoPoleStart.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
        self._stream.TwoPoleAdvance.argtypes = [ctypes.c_void_p, floats, ctypes.c_int32, floats]
        self._stream.TwoPoleSave.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self._stream.TwoPoleAdvance.restype = self._stream.TwoPoleSave.restype = None

    def outputs(self, function, prices, period):
        """The routine's outputs over `prices` (no NULLs), as Python floats."""
        count = len(prices)
        series = (ctypes.c_float * max(count, 1))(*prices)
        output = (ctypes.c_float * max(count, 1))()
        name = "SuperSmoother" if ROUTINES[function] == SUPER_SMOOTHER else "Highpass"
        getattr(self._routines, name)(series, period, count, output)
        return list(output)[:count]

    def state(self, function, prices, period):
        """The 64 saved bytes after `prices`, from a fresh state."""
        state = ctypes.create_string_buffer(64)
        assert self._stream.TwoPoleStart(state, ROUTINES[function], period, 0) == 0
        if prices:
            series = (ctypes.c_float * len(prices))(*prices)
            output = (ctypes.c_float * len(prices))()
            self._stream.TwoPoleAdvance(state, series, len(prices), output)
        saved = ctypes.create_string_buffer(64)
        self._stream.TwoPoleSave(state, saved)
        return saved.raw


@pytest.fixture(scope="session")
def extension():
    return _built("TWOPOLE_SQLITE")


@pytest.fixture(scope="session")
def shell():
    return _built("TWOPOLE_SQLITE_SHELL")


@pytest.fixture(scope="session")
def reference():
    return Reference(_built("TWOPOLE_LIBRARY"), _built("TWOPOLE_STREAM_LIBRARY"))


def connect(extension, database=":memory:"):
    connection = sqlite3.connect(database)
    connection.enable_load_extension(True)
    connection.load_extension(str(extension))
    connection.enable_load_extension(False)
    return connection


@pytest.fixture
def db(extension):
    connection = connect(extension)
    yield connection
    connection.close()


# Daily bars of three symbols, each with its own period: a random walk of
# prices with two decimals (not binary32 values, so each is rounded once), a
# few whole-number prices stored as INTEGER, and NULL closes, the first row
# of one symbol among them.  (`close` has no type, so that INTEGER prices
# stay INTEGER.)
SYMBOLS = {"ABC": 10, "DEF": 20, "GHI": 48}


def daily_bars(days=240, seed=20260101):
    generator = random.Random(seed)
    rows = []
    for symbol in SYMBOLS:
        price = generator.uniform(20, 200)
        for day in range(1, days + 1):
            price *= 1 + generator.gauss(0, 0.02)
            close = round(price, 2)
            if generator.random() < 0.05 or (symbol == "DEF" and day == 1):
                close = None
            elif generator.random() < 0.05:
                close = int(price)
            rows.append((symbol, day, close))
    return rows


def load_bars(connection, rows, table="bars", seed=7):
    """The rows, shuffled, into a table of (symbol, day, close, period)."""
    shuffled = list(rows)
    random.Random(seed).shuffle(shuffled)
    connection.execute(f"CREATE TABLE IF NOT EXISTS {table}(symbol TEXT, day INTEGER, close, period INTEGER)")
    connection.executemany(f"INSERT INTO {table} VALUES (?, ?, ?, ?)",
                           [(s, d, c, SYMBOLS[s]) for s, d, c in shuffled])
