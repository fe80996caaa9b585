"""The Python module: the same bits as the command-line tool, argument
checking, conversions, and the GIL released during calls."""
import os
import shutil
import subprocess
import sys
import threading
import zipfile

import numpy as np
import pytest

import twopole
from conftest import ROOT, SAMPLE
from float32_text import float32_bits_of_decimal


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float32).view(np.uint32)


def test_results_are_those_of_the_command_line_tool(tool):
    text = subprocess.run([tool, "-f", "SuperSmoother:20", "-f", "Highpass:48", "-f", "highpass:0", SAMPLE],
                          capture_output=True, text=True, check=True).stdout
    rows = [line.split(",") for line in text.splitlines()[1:]]
    closes = np.array([float32_bits_of_decimal(row[1]) for row in rows], dtype=np.uint32).view(np.float32)
    for column, result in ((2, twopole.super_smoother(closes, 20)), (3, twopole.highpass(closes, 48)),
                           (4, twopole.highpass(closes, 0))):
        expected = np.array([float32_bits_of_decimal(row[column]) for row in rows], dtype=np.uint32)
        got = bits(result)
        nan = (expected & 0x7FFFFFFF) > 0x7F800000
        assert np.array_equal(got[~nan], expected[~nan])
        assert np.all((got[nan] & 0x7FFFFFFF) > 0x7F800000)


def test_returns_a_new_float32_array_of_the_same_length():
    series = np.array([1.0, 2.0, 4.0, 8.0], dtype=np.float32)
    for routine in (twopole.highpass, twopole.super_smoother):
        result = routine(series, 10)
        assert result.dtype == np.float32 and result.shape == (4,)
        assert result is not series and not np.shares_memory(result, series)
    assert twopole.highpass([], 10).shape == (0,)


@pytest.mark.parametrize("series", [
    [100.0, 101.5, 99.25, 102.0, 103.5, 101.0],                  # a list
    (100.0, 101.5, 99.25, 102.0, 103.5, 101.0),                  # a tuple
    np.array([100, 101.5, 99.25, 102, 103.5, 101.0]),            # float64
    np.repeat([100.0, 101.5, 99.25, 102.0, 103.5, 101.0], 3)[::3],  # non-contiguous
    np.array([100.0, 101.5, 99.25, 102.0, 103.5, 101.0], dtype=">f4"),  # big-endian
])
def test_any_one_dimensional_array_like(series):
    reference = np.array([100.0, 101.5, 99.25, 102.0, 103.5, 101.0], dtype=np.float32)
    for routine in (twopole.highpass, twopole.super_smoother):
        assert np.array_equal(bits(routine(series, 5)), bits(routine(reference, 5)))


@pytest.mark.parametrize("period, error, words", [
    (20.0, TypeError, "not float"),
    ("20", TypeError, "not str"),
    (None, TypeError, "not NoneType"),
    (True, TypeError, "not a bool"),
    (2**31, ValueError, "signed 32-bit"),
    (-(2**31) - 1, ValueError, "signed 32-bit"),
])
def test_periods_that_are_not_32_bit_integers(period, error, words):
    with pytest.raises(error, match=words):
        twopole.highpass([1.0, 2.0, 3.0], period)


def test_integer_like_periods_are_accepted():
    series = [1.0, 2.0, 4.0, 8.0]
    expected = bits(twopole.super_smoother(series, 7))
    for period in (np.int64(7), np.int32(7), np.uint8(7)):
        assert np.array_equal(bits(twopole.super_smoother(series, period)), expected)
    twopole.highpass(series, 2**31 - 1)
    twopole.highpass(series, -(2**31))


@pytest.mark.parametrize("series", [5.0, [[1.0, 2.0], [3.0, 4.0]], np.zeros((2, 3, 1))])
def test_series_that_are_not_one_dimensional(series):
    with pytest.raises(ValueError, match="one-dimensional"):
        twopole.super_smoother(series, 10)


def test_a_missing_library_says_where_it_looked(monkeypatch):
    monkeypatch.setenv("TWOPOLE_LIBRARY", "/nonexistent/libtwopole.so.1")
    with pytest.raises(twopole.LibraryNotFoundError, match="/nonexistent/libtwopole.so.1 .TWOPOLE_LIBRARY"):
        twopole._library.load()


def test_the_gil_is_released_during_a_call():
    # While one thread filters a long series, another must keep running
    # Python code; with the GIL held it could not until the call returned.
    series = np.linspace(0.0, 1.0, 30_000_000, dtype=np.float32)
    twopole.highpass(series[:10], 10)  # load the library first
    started, finished = threading.Event(), threading.Event()

    def filter_in_background():
        started.set()
        twopole.highpass(series, 10)
        finished.set()

    worker = threading.Thread(target=filter_in_background)
    worker.start()
    started.wait()
    spins = 0
    while not finished.is_set():
        spins += 1
    worker.join()
    assert spins > 10_000


def test_the_readme_example_runs():
    result = subprocess.run([sys.executable, ROOT / "examples" / "python_example.py"], cwd=ROOT,
                            env={**os.environ, "PYTHONPATH": str(ROOT / "python")},
                            capture_output=True, text=True, check=True)
    assert result.stdout.startswith("last close 2753.20: SuperSmoother(20) ")


def test_the_package_builds_with_its_setuptools_backend(tmp_path):
    # What `pip install ./python` does first; without a network, pip itself
    # could not fetch the backend, so the installed setuptools builds here.
    build_meta = pytest.importorskip("setuptools.build_meta")
    source = tmp_path / "source"  # setuptools writes build files beside the sources
    shutil.copytree(ROOT / "python", source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    previous = os.getcwd()
    os.chdir(source)
    try:
        wheel = build_meta.build_wheel(str(tmp_path))
    finally:
        os.chdir(previous)
    with zipfile.ZipFile(tmp_path / wheel) as archive:
        names = archive.namelist()
    assert "twopole/__init__.py" in names and "twopole/_library.py" in names
