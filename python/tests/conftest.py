"""Shared set-up: the module from the source tree, the tool to compare with,
the routine itself as the reference, and a switch that hides the optional
packages (pandas, Dask) to show that the module and the suite run without
them."""
import ctypes
import importlib.abc
import os
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(ROOT / "tests" / "support"))

SAMPLE = ROOT / "examples" / "data" / "djia-daily-close-1980-1989.csv"


class _Hidden(importlib.abc.MetaPathFinder):
    """Makes the named top-level packages fail to import, as if not installed."""

    def __init__(self, names):
        self.names = names

    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in self.names:
            raise ModuleNotFoundError(f"No module named {name!r} (hidden by TWOPOLE_TEST_WITHOUT)", name=name)
        return None


_HIDDEN = {name for name in os.environ.get("TWOPOLE_TEST_WITHOUT", "").split(",") if name}
if _HIDDEN:
    sys.meta_path.insert(0, _Hidden(_HIDDEN))


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float32).view(np.uint32)


@pytest.fixture(scope="session")
def tool():
    """The command-line tool: $TWOPOLE_TOOL, or the release build's."""
    path = Path(os.environ.get("TWOPOLE_TOOL", ROOT / "build" / "release" / "bin" / "twopole"))
    if not path.exists():
        pytest.fail(f"the twopole tool is not at {path}: build it, or set TWOPOLE_TOOL")
    return path


@pytest.fixture(scope="session")
def routine():
    """routine(name, series, period): the library's routine called directly on
    one contiguous float32 series, the reference every path must match."""
    import twopole

    library = ctypes.CDLL(twopole.library_path())
    pointer = ctypes.POINTER(ctypes.c_float)

    def run(name, series, period):
        samples = np.ascontiguousarray(series, dtype=np.float32)
        output = np.empty_like(samples)
        function = getattr(library, name)
        function.argtypes = [pointer, ctypes.c_int32, ctypes.c_int32, pointer]
        function(samples.ctypes.data_as(pointer), period, samples.size, output.ctypes.data_as(pointer))
        return output

    return run


@pytest.fixture(scope="session")
def closes():
    return np.loadtxt(SAMPLE, delimiter=",", skiprows=1, usecols=1)


def pytest_configure(config):
    # Many tests feed NaNs under the default policy on purpose; the warning
    # that this gives is tested on its own (test_nan_warning.py).
    config.addinivalue_line("filterwarnings", "ignore:.* is NaN, and under the default nan='propagate':RuntimeWarning")
