"""What the Octave functions are checked against: the C library itself.

    /usr/bin/python3 tests/octave/reference.py prepare CASES.mat
    /usr/bin/python3 tests/octave/reference.py check CASES.mat OCTAVE_STATES.mat

TWOPOLE_LIBRARY and TWOPOLE_STREAM_LIBRARY name the release build's
libtwopole.so.1 and libtwopole_stream.so.1.

prepare writes, as a MAT file that Octave loads, every series as binary32 bit
patterns with the C library's outputs on it (the routines under propagate,
the continuing module's TwoPoleAdvance under skip) and the state that
TwoPoleSave writes after the first part of it; panels of many series; the
rounding fixtures of tests/support/rounding_fixtures.hpp and the recorded
saved states of tests/data (saved_states.inc, and saved_states_version1.inc
where it is kept).

check reads the states that Octave saved after the first part of each series
(run_tests.m writes them), loads each with TwoPoleLoad, continues it over the
rest and compares the outputs with the library's own, bit for bit: the bytes
that Octave saves are read by the C API, as every other host reads them.
"""
import ctypes
import os
import re
import struct
import sys
from pathlib import Path

import numpy as np
import scipy.io

ROOT = Path(__file__).resolve().parents[2]
FLOATS = ctypes.POINTER(ctypes.c_float)


class Library:
    def __init__(self):
        paths = [os.environ.get(v, "") for v in ("TWOPOLE_LIBRARY", "TWOPOLE_STREAM_LIBRARY")]
        for path in paths:
            if not Path(path).is_file():
                sys.exit(f"reference.py: TWOPOLE_LIBRARY and TWOPOLE_STREAM_LIBRARY must name the built libraries, not {path!r}")
        self.routines = ctypes.CDLL(paths[0])
        self.stream = ctypes.CDLL(paths[1])
        for name in ("Highpass", "SuperSmoother"):
            getattr(self.routines, name).argtypes = [FLOATS, ctypes.c_int32, ctypes.c_int32, FLOATS]
        s = self.stream
        s.TwoPoleStart.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32]
        s.TwoPoleAdvance.argtypes = [ctypes.c_void_p, FLOATS, ctypes.c_int32, FLOATS]
        s.TwoPoleSave.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        s.TwoPoleLoad.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        s.TwoPoleWarmup.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_double]
        s.TwoPoleWarmup.restype = ctypes.c_int64

    def routine(self, routine, period, words):
        """The routine (1 Highpass, 2 SuperSmoother) on binary32 words."""
        series = np.ascontiguousarray(words, dtype=np.uint32)
        out = np.zeros(len(series), dtype=np.uint32)
        if len(series):
            getattr(self.routines, ("Highpass", "SuperSmoother")[routine - 1])(
                series.ctypes.data_as(FLOATS), period, len(series), out.ctypes.data_as(FLOATS))
        return out

    def start(self, routine, period, policy):
        state = ctypes.create_string_buffer(64)
        assert self.stream.TwoPoleStart(state, routine, period, policy) == 0
        return state

    def advance(self, state, words):
        series = np.ascontiguousarray(words, dtype=np.uint32)
        out = np.zeros(len(series), dtype=np.uint32)
        if len(series):
            self.stream.TwoPoleAdvance(state, series.ctypes.data_as(FLOATS), len(series), out.ctypes.data_as(FLOATS))
        return out

    def save(self, state):
        saved = ctypes.create_string_buffer(64)
        self.stream.TwoPoleSave(state, saved)
        return np.frombuffer(saved.raw, dtype=np.uint8).copy()

    def load(self, saved):
        state = ctypes.create_string_buffer(64)
        return self.stream.TwoPoleLoad(state, bytes(saved), len(saved)), state

    def filtered(self, routine, period, policy, words):
        """The C library's outputs: the routine itself under propagate, the
        continuing module (the only C path that skips) under skip."""
        if policy == 0:
            return self.routine(routine, period, words)
        return self.advance(self.start(routine, period, policy), words)


def series(rng, n, kind):
    """Binary32 words of a price series of n samples, with the kind's hazards."""
    values = (100 + np.cumsum(rng.normal(0, 1, n))).astype(np.float32)
    if kind == "gaps" and n:
        values[rng.random(n) < 0.05] = np.nan
        values[: min(n, 2)] = np.nan  # leading NaNs: the seeds are the first numbers
    elif kind == "extremes" and n >= 8:
        values[[1, 4]] = [np.float32(1e-42), np.float32(-3e38)]  # a subnormal, a huge value
        values[n // 2] = np.inf
    elif kind == "tiny":
        values = (values * np.float32(1e-40)).astype(np.float32)  # subnormal prices
    return values.view(np.uint32)


PERIODS = [20, 48, 10, 3, 2, 1, 0, -5, 256, 2147483647, -2147483648]
LENGTHS = [0, 1, 2, 3, 7, 100, 1000, 40000]


def cases(library, rng):
    rows = []
    for i, period in enumerate(PERIODS):
        for routine in (1, 2):
            for policy in (0, 1):
                n = LENGTHS[(i + routine + 2 * policy) % len(LENGTHS)]
                kind = ("plain", "gaps", "extremes", "tiny")[(i + policy) % 4]
                words = series(rng, n, kind)
                split = n // 3
                state = library.start(routine, period, policy)
                library.advance(state, words[:split])
                rows.append({"routine": routine, "period": period, "policy": policy, "input": words,
                             "expected": library.filtered(routine, period, policy, words), "split": split,
                             "saved": library.save(state)})
    return rows


def doubles(library, rng):
    """Doubles that binary32 does not hold: the C library filters them
    rounded once to binary32 (numpy rounds to nearest, as a C cast does)."""
    rows = []
    for routine, period, policy in ((2, 20, 0), (1, 48, 1)):
        x = 100 + np.cumsum(rng.normal(0, 1, 5000))
        x[[10, 11, 4000]] = np.nan
        x[20] = 1e300  # beyond binary32: infinity
        with np.errstate(over="ignore"):
            words = x.astype(np.float32).view(np.uint32)
        rows.append({"routine": routine, "period": period, "policy": policy, "input": x,
                     "expected": library.filtered(routine, period, policy, words)})
    return rows


def panels(library, rng):
    """Matrices of series, one a column: widths that leave a last short group
    of 32, a wide panel, and one row of many symbols."""
    rows = []
    for routine, period, policy, n, width in ((2, 20, 0, 300, 3), (1, 48, 1, 1200, 33), (2, 10, 1, 50, 300),
                                               (1, 20, 0, 1, 1000), (2, 48, 1, 70000, 2)):
        words = np.stack([series(rng, n, "gaps" if k % 3 == 1 else "plain") for k in range(width)], axis=1)
        expected = np.stack([library.filtered(routine, period, policy, words[:, k]) for k in range(width)], axis=1)
        rows.append({"routine": routine, "period": period, "policy": policy, "input": words, "expected": expected})
    return rows


def float_word(text):
    return struct.unpack("<I", struct.pack("<f", float.fromhex(text.strip().rstrip("f"))))[0]


def rounding_fixtures():
    text = (ROOT / "tests/support/rounding_fixtures.hpp").read_text()
    fixture = re.compile(r"\{(?:Filter::)?(Highpass|SuperSmoother), (\d+), \{([^}]*)\}, 0x([0-9A-Fa-f]+)U\}")
    searched = dict((int(p), (int(f1, 16), int(f2, 16))) for p, f1, f2 in
                    re.findall(r"\{(\d+), 0x([0-9A-Fa-f]{16})ULL, 0x([0-9A-Fa-f]{16})ULL\}", text))
    rows = []
    for name, period, values, last in fixture.findall(text):
        period = int(period)
        rows.append({"routine": 1 if name == "Highpass" else 2, "period": period,
                     "input": np.array([float_word(v) for v in values.split(",")], dtype=np.uint32),
                     "last": np.uint32(int(last, 16)),
                     # the feedbacks as a saved state holds them, bytes 32 to 47
                     "feedbacks": np.frombuffer(struct.pack("<QQ", *searched[period]), dtype=np.uint8).copy()})
    if len(rows) != 8 or len(searched) != 2:
        sys.exit(f"reference.py: found {len(rows)} rounding fixtures and {len(searched)} searched feedbacks, not 8 and 2")
    return rows


def saved_states():
    """The recorded states, and those recorded in layout version 1 before
    the checksum where that file is kept beside them."""
    rows = []
    for name in ("saved_states.inc", "saved_states_version1.inc"):
        if name == "saved_states.inc" or (ROOT / "tests/data" / name).is_file():
            rows += recorded_states(ROOT / "tests/data" / name)
    return rows


def recorded_states(path):
    text = path.read_text()
    record = re.compile(r"\{\{(\d+), (\d+), (\d+)\},\s*\{([^}]*)\},\s*\{([^}]*)\}\}")
    rows = []
    for routine, policy, period, saved, outputs in record.findall(text):
        rows.append({"routine": int(routine), "policy": int(policy), "period": int(period),
                     "saved": np.array([int(b, 16) for b in saved.replace("\n", "").split(",")], dtype=np.uint8),
                     "next": np.array([int(w.strip().rstrip("U"), 16) for w in outputs.split(",")], dtype=np.uint32)})
    if len(rows) != 16 or any(len(r["saved"]) != 64 for r in rows):
        sys.exit(f"reference.py: {path.relative_to(ROOT)} does not hold 16 states of 64 bytes")
    return rows


def struct_array(rows):
    """A list of dicts as a MAT struct array (1-by-N in Octave)."""
    fields = list(rows[0])
    array = np.empty((1, len(rows)), dtype=[(f, object) for f in fields])
    for i, row in enumerate(rows):
        for f in fields:
            value = row[f]
            if isinstance(value, np.ndarray) and value.ndim == 1:
                value = value.reshape(-1, 1)  # a column, as Octave's series are
            elif isinstance(value, int):
                value = float(value)
            array[0, i][f] = value
    return array


def warmups(library):
    """The warm-up counts that the C library gives, over periods and
    tolerances from the smallest to the largest."""
    rows = []
    for routine in (1, 2):
        for period in (1, 2, 3, 10, 20, 100, 1000, 2147483647):
            for tol in (0.5, 1e-3, 1e-6, 1e-12, 5e-324):
                rows.append({"routine": routine, "period": period, "tol": tol,
                             "count": library.stream.TwoPoleWarmup(routine, period, tol)})
    return rows


def prepare(path):
    library = Library()
    rng = np.random.default_rng(36)
    scipy.io.savemat(path, {"cases": struct_array(cases(library, rng)),
                            "doubles": struct_array(doubles(library, rng)),
                            "panels": struct_array(panels(library, rng)),
                            "rounding": struct_array(rounding_fixtures()),
                            "recorded": struct_array(saved_states()),
                            "warmups": struct_array(warmups(library))}, do_compression=False)


def check(cases_path, states_path):
    library = Library()
    cases = scipy.io.loadmat(cases_path, squeeze_me=True)["cases"]
    saved = scipy.io.loadmat(states_path, squeeze_me=False)["saved"]  # 64-by-N, one column a case
    if saved.shape != (64, cases.size):
        sys.exit(f"reference.py: Octave saved {saved.shape[1]} states, not one for each of {cases.size} cases")
    failures = []
    for i, case in enumerate(cases.flat):
        words = np.atleast_1d(case["input"]).astype(np.uint32)
        split = int(case["split"])
        label = f"case {i + 1}: routine {int(case['routine'])}, period {int(case['period'])}, policy {int(case['policy'])}"
        status, state = library.load(saved[:, i].astype(np.uint8))
        if status != 0:
            failures.append(f"{label}: TwoPoleLoad refuses the bytes Octave saved (status {status})")
            continue
        got = library.advance(state, words[split:])
        expected = np.atleast_1d(case["expected"]).astype(np.uint32)[split:]
        nan_got, nan_expected = np.isnan(got.view(np.float32)), np.isnan(expected.view(np.float32))
        if not (np.array_equal(nan_got, nan_expected) and np.array_equal(got[~nan_got], expected[~nan_expected])):
            failures.append(f"{label}: the C library continues Octave's state with other outputs")
    for failure in failures:
        print(f"reference.py: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"the C library loads and continues all {cases.size} states that Octave saved, bit for bit")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "prepare":
        prepare(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
