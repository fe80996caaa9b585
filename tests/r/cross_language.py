"""Saved states across Python and R, bit for bit:

    PYTHONPATH=python /usr/bin/python3 tests/r/cross_language.py R_LIBRARY

R_LIBRARY is a folder where the R package is installed.  For each case of
the table, Python advances a filter over the first part of a series and
saves it; R (cross_language.R) loads those bytes, advances them over the
rest and saves its own state of the first part.  Python then checks R's
outputs against its own continuation, and that R's saved bytes are its own
and continue the same, bit for bit.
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
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"saved states across Python and R: {len(CASES)} cases, the same bits both ways")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: cross_language.py R_LIBRARY")
    main(sys.argv[1])
