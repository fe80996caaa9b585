"""Saved states, and missing values, across Python and R, bit for bit:

    PYTHONPATH=python /usr/bin/python3 tests/r/cross_language.py R_LIBRARY

R_LIBRARY is a folder where the R package is installed.  For each case of
the table, Python advances a filter over the first part of a series and
saves it; R (cross_language.R) loads those bytes, advances them over the
rest and saves its own state of the first part.  Python then checks R's
outputs against its own continuation, and that R's saved bytes are its own
and continue the same, bit for bit.

Then the series with missing values of GAPS: R filters each with NaN in the
gaps and again with NA, under each policy; every output must be the C
library's (through Python) for the series with NaN, and NA must be reported
exactly where the library's output is NaN at a missing sample.  R's default,
skip_leading, is the library's propagate on the series from its first value.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

import twopole

HERE = Path(__file__).resolve().parent

# routine, period, nan policy, samples before the save
CASES = [
    ("SuperSmoother", 20, "propagate", 0),
    ("SuperSmoother", 20, "propagate", 1),
    ("SuperSmoother", 20, "skip", 150),
    ("Highpass", 48, "propagate", 2),
    ("Highpass", 48, "skip", 151),
    ("Highpass", -5, "propagate", 40),
    ("SuperSmoother", 2147483647, "skip", 3),
    ("Highpass", -2147483648, "skip", 0),
]
R_NAMES = {"SuperSmoother": "super_smoother", "Highpass": "highpass"}

NAN = float("nan")
# Series with missing samples: leading, at the seeds, inner, last.
GAPS = [
    [NAN, NAN, 1, 2, 3],
    [NAN, 101.5, 102.25, 101.75, 103, 104.5, 103.25],
    [100, NAN, 101, 102, 101.5, 103],
    [100, 101, 100.5, NAN, 102, NAN, 103, 104, 102.5, NAN],
    [NAN, NAN, NAN],
]
POLICIES = ["propagate", "skip", "skip_leading"]


def prices():
    """Binary32 prices with NaNs scattered in, leading ones included."""
    i = np.arange(300)
    values = (100 + 6 * np.sin(i / 8) + (i % 7) * 0.37).astype(np.float32)
    values[[0, 3, 77, 78, 149, 150, 240]] = np.nan
    return values


def same_bits(got, expected):
    """The same bits wherever a value is a number, and NaN at the same places:
    a NaN that the arithmetic makes may have either sign and any payload,
    and R puts its own NA back where the sample was missing."""
    got, expected = np.asarray(got, dtype=np.float32), np.asarray(expected, dtype=np.float32)
    if got.shape != expected.shape or not np.array_equal(np.isnan(got), np.isnan(expected)):
        return False
    numbers = ~np.isnan(expected)
    return np.array_equal(got[numbers].view(np.uint32), expected[numbers].view(np.uint32))


def library_outputs(routine, period, policy, values):
    """What the C library gives; for skip_leading, propagate from the first
    value, with the leading gap left as it is."""
    values = np.asarray(values, dtype=np.float32)
    filter_ = twopole.super_smoother if routine == "SuperSmoother" else twopole.highpass
    if policy != "skip_leading":
        return filter_(values, period, nan=policy)
    present = np.flatnonzero(~np.isnan(values))
    lead = present[0] if present.size else values.size
    out = values.copy()
    out[lead:] = filter_(values[lead:], period, nan="propagate")
    return out


def check_gaps(library, work, failures):
    table = ["routine,period,nan,series"]
    cases = []
    for j, values in enumerate(GAPS):
        np.asarray(values, dtype="<f4").tofile(work / f"gaps-{j}.f32")
        for routine in ("SuperSmoother", "Highpass"):
            for policy in POLICIES:
                cases.append((routine, 3, policy, j))
                table.append(f"{R_NAMES[routine]},3,{policy},{j}")
    (work / "gaps.csv").write_text("\n".join(table) + "\n")
    subprocess.run(["Rscript", "--vanilla", str(HERE / "cross_language_gaps.R"), str(work)], check=True,
                   env={"R_LIBS": library, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
    for i, (routine, period, policy, j) in enumerate(cases):
        values = np.asarray(GAPS[j], dtype=np.float32)
        expected = library_outputs(routine, period, policy, values)
        name = f"{routine}({period}), nan={policy}, series {GAPS[j]}"
        for kind in ("nan", "na"):
            got = np.fromfile(work / f"r-gaps-{i}-{kind}.f32", dtype="<f4")
            if not same_bits(got, expected):
                failures.append(f"{name}, gaps as {kind.upper()}: R gave {got.tolist()}, "
                                f"the library {expected.tolist()}")
        na = np.fromfile(work / f"r-gaps-{i}-na.mask", dtype=np.uint8).astype(bool)
        if not np.array_equal(na, np.isnan(expected) & np.isnan(values)):
            failures.append(f"{name}: R reported NA at {np.flatnonzero(na).tolist()}, not exactly where "
                            "the library's output is NaN at a missing sample")
    return len(cases)


def main(library):
    samples = prices()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        samples.astype("<f4").tofile(work / "samples.f32")
        table = ["routine,period,nan,split"]
        expected = []
        for i, (routine, period, nan, split) in enumerate(CASES):
            live = twopole.Filter(routine, period, nan=nan)
            live.update(samples[:split])
            (work / f"python-{i}.state").write_bytes(live.save())
            saved = live.save()
            expected.append((saved, live.update(samples[split:])))
            table.append(f"{R_NAMES[routine]},{period},{nan},{split}")
        (work / "cases.csv").write_text("\n".join(table) + "\n")

        subprocess.run(["Rscript", "--vanilla", str(HERE / "cross_language.R"), str(work)], check=True,
                       env={"R_LIBS": library, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})

        for i, (routine, period, nan, split) in enumerate(CASES):
            name = f"{routine}({period}), nan={nan}, saved after {split}"
            saved, outputs = expected[i]
            if not same_bits(np.fromfile(work / f"r-{i}.f32", dtype="<f4"), outputs):
                failures.append(f"{name}: R continued Python's state to other outputs")
            r_state = (work / f"r-{i}.state").read_bytes()
            if r_state != saved:
                failures.append(f"{name}: R saved other bytes than Python for the same state")
            resumed = twopole.Filter.load(r_state)
            if not same_bits(resumed.update(samples[split:]), outputs):
                failures.append(f"{name}: Python continued R's state to other outputs")
        gap_cases = check_gaps(library, work, failures)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"saved states across Python and R: {len(CASES)} cases, the same bits both ways; "
          f"missing values: {gap_cases} cases, NA and NaN each, the library's bits")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: cross_language.py R_LIBRARY")
    main(sys.argv[1])
