"""Writes the table of cases the JavaScript package is checked against, each
output computed by the native modules (libtwopole.so.1, libtwopole_stream.so.1).

    /usr/bin/python3 native_cases.py LIBRARY_DIR OUTPUT.json

Every float travels as its binary32 bit pattern in hex (8 digits), every
double as its binary64 pattern (16 digits), and saved states as hex bytes,
so that NaN payloads, signalling NaNs and negative zeros survive the trip.
"""
import ctypes
import csv
import json
import random
import re
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
ROUTINES = {"Highpass": 1, "SuperSmoother": 2}
NAN_POLICIES = {"propagate": 0, "skip": 1}

# Periods for the whole-series and continuing cases: the usual ones, the
# shortest, the edges of the 32-bit range, 0 and negative ones.
PERIODS = [1, 2, 3, 5, 10, 14, 20, 48, 100, 1000, 4999, 0, -1, -20, 2147483647, -2147483648]
COEFFICIENT_PERIODS = range(1, 5001)


class State(ctypes.Structure):
    _fields_ = [("gain", ctypes.c_double), ("feedback1", ctypes.c_double), ("feedback2", ctypes.c_double),
                ("samples", ctypes.c_int64), ("previousOutput", ctypes.c_float), ("olderOutput", ctypes.c_float),
                ("lastInput", ctypes.c_float), ("inputBefore", ctypes.c_float), ("routine", ctypes.c_int32),
                ("period", ctypes.c_int32), ("nanPolicy", ctypes.c_int32), ("reserved", ctypes.c_uint32)]


def load_libraries(directory):
    routines = ctypes.CDLL(str(Path(directory) / "libtwopole.so.1"))
    stream = ctypes.CDLL(str(Path(directory) / "libtwopole_stream.so.1"))
    floats = ctypes.POINTER(ctypes.c_float)
    state = ctypes.POINTER(State)
    for name in ("Highpass", "SuperSmoother"):
        getattr(routines, name).argtypes = [floats, ctypes.c_int32, ctypes.c_int32, floats]
    stream.TwoPoleStart.argtypes = [state, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
    stream.TwoPoleAdvance.argtypes = [state, floats, ctypes.c_int32, floats]
    stream.TwoPolePeek.argtypes = [state, ctypes.c_float]
    stream.TwoPolePeek.restype = ctypes.c_float
    stream.TwoPoleAdvanceMany.argtypes = [state, ctypes.c_int32, floats, ctypes.c_ssize_t, ctypes.c_int32, floats,
                                          ctypes.c_ssize_t]
    stream.TwoPoleSave.argtypes = [state, ctypes.c_char_p]
    assert stream.TwoPoleStateSize() == ctypes.sizeof(State) == 64
    return routines, stream


def float_bits(words):
    """A ctypes float array from binary32 bit patterns (bits kept exactly)."""
    array = (ctypes.c_uint32 * len(words))(*words)
    return ctypes.cast(array, ctypes.POINTER(ctypes.c_float)), array


def bits_of(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def hex32(words):
    return [f"{w:08x}" for w in words]


def hex64(value):
    return f"{struct.unpack('<Q', struct.pack('<d', value))[0]:016x}"


class Native:
    def __init__(self, directory):
        self.routines, self.stream = load_libraries(directory)

    def routine(self, name, period, words):
        source, keep = float_bits(words)
        out = (ctypes.c_uint32 * max(len(words), 1))()
        getattr(self.routines, name)(source, period, len(words), ctypes.cast(out, ctypes.POINTER(ctypes.c_float)))
        return list(out)[:len(words)]

    def start(self, name, period, nan):
        state = State()
        assert self.stream.TwoPoleStart(ctypes.byref(state), ROUTINES[name], period, NAN_POLICIES[nan]) == 0
        return state

    def advance(self, state, words):
        source, keep = float_bits(words)
        out = (ctypes.c_uint32 * max(len(words), 1))()
        self.stream.TwoPoleAdvance(ctypes.byref(state), source, len(words), ctypes.cast(out, ctypes.POINTER(ctypes.c_float)))
        return list(out)[:len(words)]

    def advance_many(self, states, words, count):
        source, keep = float_bits(words)
        out = (ctypes.c_uint32 * max(len(words), 1))()
        self.stream.TwoPoleAdvanceMany(states, len(states), source, count, count,
                                       ctypes.cast(out, ctypes.POINTER(ctypes.c_float)), count)
        return list(out)[:len(words)]

    def peek(self, state, value):
        return bits_of(self.stream.TwoPolePeek(ctypes.byref(state), value))

    def save(self, state):
        saved = ctypes.create_string_buffer(64)
        self.stream.TwoPoleSave(ctypes.byref(state), saved)
        return saved.raw.hex()


def djia_closes():
    with open(ROOT / "examples/data/djia-daily-close-1980-1989.csv", newline="") as f:
        return [bits_of(float(row["close"])) for row in csv.DictReader(f)]


def random_walk(rng, count):
    price, words = 100.0, []
    for _ in range(count):
        price += rng.gauss(0.0, 1.0)
        words.append(bits_of(price))
    return words


def rounding_fixtures():
    """The rounding fixtures, read from the native suite's own table."""
    text = (ROOT / "tests/support/rounding_fixtures.hpp").read_text()
    pattern = re.compile(r"\{(?:Filter::)?(Highpass|SuperSmoother), (\d+), \{([^}]*)\}, 0x([0-9A-Fa-f]+)U\}")
    fixtures = []
    for routine, period, values, _ in pattern.findall(text):
        words = [bits_of(float.fromhex(v.strip().rstrip("f"))) for v in values.split(",")]
        fixtures.append((routine, int(period), words))
    if len(fixtures) != 8:
        sys.exit(f"native_cases.py: found {len(fixtures)} rounding fixtures in tests/support/rounding_fixtures.hpp, not 8")
    return fixtures


QUIET_NAN, SIGNALLING_NAN, NEGATIVE_NAN = 0x7FC00000, 0x7FA00001, 0xFFC12345
INFINITY, NEGATIVE_INFINITY, NEGATIVE_ZERO, SUBNORMAL = 0x7F800000, 0xFF800000, 0x80000000, 0x00000003


def edge_series():
    """Short series and the values whose bits must come through untouched."""
    one, two, three = bits_of(1.0), bits_of(2.0), bits_of(3.0)
    return {
        "empty": [],
        "one": [one],
        "two": [one, two],
        "three": [one, two, three],
        "signalling seeds": [SIGNALLING_NAN, NEGATIVE_NAN, one, two],
        "infinities": [one, INFINITY, two, NEGATIVE_INFINITY, three],
        "zeros and subnormals": [NEGATIVE_ZERO, SUBNORMAL, NEGATIVE_ZERO, 0, SUBNORMAL, one],
        "nan later": [one, two, three, QUIET_NAN, one, two],
    }


def with_gaps(rng, words):
    """NaNs at the start, in runs and alone, for the skip policy."""
    out = [QUIET_NAN, SIGNALLING_NAN] + list(words)
    for i in rng.sample(range(2, len(out)), len(out) // 10):
        out[i] = rng.choice([QUIET_NAN, SIGNALLING_NAN, NEGATIVE_NAN])
    return out


def split_points(rng, length):
    """Piece sizes that cover `length`: zeros, ones, the seeds cut apart, long runs."""
    sizes, left = [0, 1, 1, 0], length - 2
    while left > 0:
        size = min(left, rng.choice([0, 1, 2, 3, 17, 250]))
        sizes.append(size)
        left -= size
    return sizes


def main():
    library_dir, output = sys.argv[1], Path(sys.argv[2])
    native = Native(library_dir)
    rng = random.Random(13)
    djia = djia_closes()
    walk = random_walk(rng, 3000)

    table = {"coefficients": [], "routines": [], "splits": [], "banks": [], "saved": []}

    for name in ROUTINES:
        for period in list(COEFFICIENT_PERIODS) + [p for p in PERIODS if p not in COEFFICIENT_PERIODS]:
            state = native.start(name, period, "propagate")
            table["coefficients"].append([name, period, hex64(state.gain), hex64(state.feedback1), hex64(state.feedback2)])

    series = {"djia": djia, "walk": walk, **edge_series()}
    for name in ROUTINES:
        for period in PERIODS:
            for label, words in series.items():
                table["routines"].append({"label": label, "routine": name, "period": period, "input": hex32(words),
                                          "output": hex32(native.routine(name, period, words))})
    for routine, period, words in rounding_fixtures():
        table["routines"].append({"label": "rounding fixture", "routine": routine, "period": period,
                                  "input": hex32(words), "output": hex32(native.routine(routine, period, words))})

    # One state fed in pieces; with peeks between the pieces.
    for name in ROUTINES:
        for nan, words in (("propagate", djia), ("skip", with_gaps(rng, walk[:1200]))):
            for period in (3, 20, 48):
                sizes = split_points(rng, len(words))
                state = native.start(name, period, nan)
                outputs, peeks, at = [], [], 0
                for size in sizes:
                    outputs += native.advance(state, words[at:at + size])
                    at += size
                    probe = rng.uniform(50.0, 150.0)
                    peeks.append([f"{bits_of(probe):08x}", f"{native.peek(state, probe):08x}"])
                table["splits"].append({"routine": name, "period": period, "nan": nan, "input": hex32(words),
                                        "pieces": sizes, "output": hex32(outputs), "peeks": peeks})

    # Many states at once: blocks of T samples, then the live case (T = 1).
    for name in ROUTINES:
        for nan in NAN_POLICIES:
            periods = [2, 3, 5, 10, 20, 48, 100, 1000, 7]
            states = (State * len(periods))()
            for k, period in enumerate(periods):
                states[k] = native.start(name, period, nan)
            blocks = []
            for count in (1, 1, 300, 1, 0, 57):
                words = with_gaps(rng, walk[:count * len(periods)])[2:] if nan == "skip" else random_walk(rng, count * len(periods))
                blocks.append({"input": hex32(words), "output": hex32(native.advance_many(states, words, count))})
            saved = "".join(native.save(states[k]) for k in range(len(periods)))
            table["banks"].append({"routine": name, "nan": nan, "periods": periods, "blocks": blocks, "saved": saved})

    # States saved part-way natively, to be resumed elsewhere.
    for name in ROUTINES:
        for nan in NAN_POLICIES:
            for period, first in ((20, 0), (20, 1), (48, 2), (48, 700), (10, 1500)):
                state = native.start(name, period, nan)
                words = with_gaps(rng, djia) if nan == "skip" else djia
                native.advance(state, words[:first])
                saved = native.save(state)
                rest = words[first:]
                table["saved"].append({"routine": name, "period": period, "nan": nan, "first": hex32(words[:first]),
                                       "saved": saved, "rest": hex32(rest), "output": hex32(native.advance(state, rest)),
                                       "savedAfter": native.save(state)})

    output.parent.mkdir(parents=True, exist_ok=True)
    temporary = output.with_suffix(".tmp")
    temporary.write_text(json.dumps(table))
    temporary.replace(output)


if __name__ == "__main__":
    main()
