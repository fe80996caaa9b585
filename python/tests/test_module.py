"""The Python module: the same bits as the command-line tool, finding the
libraries (and refusing the wrong ones), the GIL released during calls, the
README example, the install with pip, and the suite without the optional
packages."""
import os
import platform
import re
import shutil
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pytest

import twopole
from conftest import ROOT, SAMPLE, bits
from float32_text import float32_bits_of_decimal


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


def _tricky_decimals(count, seed=3):
    """Decimals next to points halfway between two float32s: in full (17
    significant digits, as float64 data is written out), and short (at most
    8 decimals, below 10**7), and whole numbers."""
    rng = np.random.default_rng(seed)
    low = rng.uniform(-20, 40, count)
    values = (np.sign(rng.normal(size=count)) * 2.0 ** low).astype(np.float32)
    halfway = (values.astype(float) + np.nextafter(values, np.float32(np.inf))) / 2
    long_ = [f"{m:.17g}" for m in halfway]
    short = [f"{m:.{q}f}" for m, q in zip(halfway, rng.integers(0, 9, count)) if 1e-8 < abs(m) < 1e7]
    whole = [str(n) for n in rng.integers(1, 2**53, count, dtype=np.int64)]
    return long_, [text for text in short if float(text) != 0], whole


def test_text_rounded_once_gives_the_tool_s_bits_and_rounded_twice_may_not(tool, tmp_path):
    # The package page's recipe (its "text" sample) against the tool itself:
    # one row per symbol, so each output is its input, as the tool read it.
    source = (ROOT / "examples" / "python_package.py").read_text()
    namespace = {}
    exec(re.search(r"^# --- text ---\n(.*?)^# --- end ---\n", source, re.M | re.S).group(1), namespace)
    long_, short, whole = _tricky_decimals(400)
    long_ = ["100.00000381469727"] + long_        # the page's example
    texts = long_ + short + whole
    table = tmp_path / "numbers.csv"
    table.write_text("symbol,close\n" + "".join(f"s{k},{text}\n" for k, text in enumerate(texts)))
    text = subprocess.run([tool, "-f", "SuperSmoother:20", "--by", "symbol", table],
                          capture_output=True, text=True, check=True).stdout
    read = np.array([float32_bits_of_decimal(line.split(",")[2]) for line in text.splitlines()[1:]], np.uint32)
    once = namespace["float32_from_text"](texts).view(np.uint32)
    twice = np.array([float(text) for text in texts]).astype(np.float32).view(np.uint32)
    assert np.array_equal(once, read)
    assert (twice[:len(long_)] != read[:len(long_)]).sum() > 20       # long numbers: often a step apart
    assert np.array_equal(twice[len(long_):], read[len(long_):])       # short and whole ones: never
    assert read[0] == 0x42C80001 and twice[0] == 0x42C80000             # 100.00001, and 100.0


def test_a_missing_library_says_where_it_looked(monkeypatch):
    monkeypatch.setenv("TWOPOLE_LIBRARY", "/nonexistent/libtwopole.so.1")
    with pytest.raises(twopole.LibraryNotFoundError, match="/nonexistent/libtwopole.so.1 .TWOPOLE_LIBRARY"):
        twopole._library.load()
    monkeypatch.setenv("TWOPOLE_STREAM_LIBRARY", "/nonexistent/libtwopole_stream.so.1")
    with pytest.raises(twopole.LibraryNotFoundError, match="stream.so.1 .TWOPOLE_STREAM_LIBRARY.: not there"):
        twopole._library.load_stream()


@pytest.mark.parametrize("variable, found", [
    (None, "twopole.dll"),                  # the system's search finds a bare name
    (None, None),                           # or nothing
    (None, "/opt/twopole/bin/twopole.dll"),  # a full path that the search found is taken
    ("twopole.dll", None),                  # a bare name set by the user: a file here, not a search
    ("lib/twopole.dll", None),
])
def test_on_windows_the_libraries_load_by_full_path_only(monkeypatch, tmp_path, variable, found):
    # A library of the module's name in the current folder (a download
    # folder, say) must never be what a bare name finds: every load is of an
    # absolute path, with the DLL's dependencies looked for beside it and in
    # System32 only.
    from twopole import _library

    beside = tmp_path / "package"
    (tmp_path / "lib").mkdir()
    beside.mkdir()
    for folder in (tmp_path, tmp_path / "lib", beside):
        (folder / "twopole.dll").write_bytes(b"")
    opened = []

    def load_library(name, winmode=None):
        opened.append((name, winmode))
        raise OSError("not loaded in this test")

    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(_library, "_WINDOWS", True)
    monkeypatch.setattr(_library, "_HERE", beside)
    monkeypatch.setattr(_library, "_BUILD_TREES", [])
    monkeypatch.setattr(_library.ctypes, "CDLL", load_library)
    monkeypatch.setattr(_library.ctypes.util, "find_library", lambda name: found)
    if variable is None:
        monkeypatch.delenv("TWOPOLE_LIBRARY", raising=False)
    else:
        monkeypatch.setenv("TWOPOLE_LIBRARY", variable)
    with pytest.raises(twopole.LibraryNotFoundError):
        _library._load("twopole library", "TWOPOLE_LIBRARY", "twopole.dll", "twopole", lambda library: library)
    assert opened, "nothing was loaded"
    for name, winmode in opened:
        assert os.path.isabs(name), name
        assert winmode == 0x100 | 0x800, winmode
    if variable is not None:
        assert opened == [(str(tmp_path / variable), 0x900)]


LIBM = "libm.so.6"


@pytest.mark.parametrize("variable, path, words", [
    ("TWOPOLE_LIBRARY", LIBM, "not the twopole library: it has no Highpass, SuperSmoother"),
    ("TWOPOLE_STREAM_LIBRARY", LIBM, "not the twopole_stream module: it has no TwoPoleStart, TwoPoleAdvance"),
    ("TWOPOLE_STREAM_LIBRARY", "twopole", "not the twopole_stream module: it has no TwoPoleStart"),
])
def test_a_library_that_is_not_twopole_is_refused_by_name(variable, path, words):
    # A fresh interpreter, as a user meets it: the first call that needs the
    # library raises LibraryNotFoundError saying what the file lacks.
    path = twopole.library_path() if path == "twopole" else path
    call = "twopole.highpass([1.0, 2.0, 3.0], [5, 6])"
    result = subprocess.run([sys.executable, "-c", f"import twopole\ntry:\n    {call}\n"
                             "except twopole.LibraryNotFoundError as error:\n    print(error)"],
                            env={**os.environ, "PYTHONPATH": str(ROOT / "python"), variable: path},
                            capture_output=True, text=True, check=True)
    assert words in result.stdout and f"{path} ({variable})" in result.stdout, result.stdout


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
    pytest.importorskip("pandas")
    result = subprocess.run([sys.executable, ROOT / "examples" / "python_example.py"], cwd=ROOT,
                            env={**os.environ, "PYTHONPATH": str(ROOT / "python")},
                            capture_output=True, text=True, check=True)
    assert result.stdout.startswith("last close 2753.20: SuperSmoother(20) 2712.83, Highpass(48) 18.79\n")
    assert "2526 propagated, 1 skipped" in result.stdout


def test_the_package_page_samples_run_and_print_what_the_page_says():
    pytest.importorskip("pandas")
    example = ROOT / "examples" / "python_package.py"
    result = subprocess.run([sys.executable, example], cwd=ROOT, env={**os.environ, "PYTHONPATH": str(ROOT / "python")},
                            capture_output=True, text=True, check=True)
    source = example.read_text()
    shown = re.findall(r"^# ((?:TypeError|ValueError): .*)$", source, re.M)
    assert len(shown) == 3 and result.stdout.splitlines()[-3:] == shown, result.stdout
    assert "\n8 3\n" in result.stdout
    # Each of the page's Python samples is a whole section of the file, verbatim.
    page = (ROOT / "python" / "README.md").read_text()
    samples = re.findall(r"^```python\n(.*?)^```$", page, re.M | re.S)
    sections = re.findall(r"^# --- [\w ]+ ---\n(.*?)^# --- end ---\n", source, re.M | re.S)
    assert samples and all(sample in sections for sample in samples), "a sample is not a section of the example"


def test_pip_installs_a_working_module_with_both_libraries(tmp_path):
    # As a user does after the release build, offline: a venv that sees the
    # system's NumPy, and pip with the installed setuptools.  The project is
    # copied so that nothing is written into the source tree.
    project = tmp_path / "project"
    shutil.copytree(ROOT / "python", project / "python", ignore=shutil.ignore_patterns("tests", "__pycache__",
                                                                                      "build", "*.egg-info"))
    built = project / "build" / "release" / "lib"
    built.mkdir(parents=True)
    for library, name in ((twopole.library_path(), twopole._library.FILE_NAME),
                          (twopole.stream_library_path(), twopole._library.STREAM_FILE_NAME)):
        shutil.copy(library, built / name)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("TWOPOLE_") and key != "PYTHONPATH"}
    environment["PIP_NO_INDEX"] = "1"  # no network here
    commands = ("/usr/bin/python3 -m venv --system-site-packages venv",
                "venv/bin/pip install --no-build-isolation ./python")
    # The package page's install steps are these, word for word: Debian's
    # interpreter by its path, not the first python3 on PATH.
    page = (ROOT / "python" / "README.md").read_text()
    steps = re.search(r"^## Install\n.*?^```sh\n(.*?)^```$", page, re.M | re.S).group(1).splitlines()
    assert steps == ["cmake --preset release && cmake --build --preset release", *commands]
    for command in commands:
        subprocess.run(command.split(), cwd=project, env=environment, check=True, capture_output=True)

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    check = ("import twopole, numpy as np\n"
             "print(twopole.library_path()); print(twopole.stream_library_path())\n"
             "print(twopole.super_smoother(np.arange(50.0), [5, 20]).view(np.uint32).sum())")
    lines = subprocess.run([project / "venv" / "bin" / "python", "-c", check], cwd=elsewhere, env=environment,
                           capture_output=True, text=True, check=True).stdout.splitlines()
    site = project / "venv" / "lib"
    assert all(Path(line).is_relative_to(site) for line in lines[:2]), lines
    assert int(lines[2]) == int(twopole.super_smoother(np.arange(50.0), [5, 20]).view(np.uint32).sum())

    # Without the build, the install stops and says what to do.
    shutil.rmtree(project / "build")
    failed = subprocess.run((project / "venv" / "bin" / "pip").as_posix().split() + [
        "install", "--no-build-isolation", "--force-reinstall", "--no-deps", "./python"],
        cwd=project, env=environment, capture_output=True, text=True)
    assert failed.returncode != 0
    assert "libtwopole.so.1, libtwopole_stream.so.1 not found in" in failed.stdout + failed.stderr
    assert "cmake --preset release" in failed.stdout + failed.stderr


def test_the_suite_runs_without_pandas_and_dask():
    # The optional parts skip, saying why, and the rest passes.
    environment = {**os.environ, "TWOPOLE_TEST_WITHOUT": "pandas,dask,distributed"}
    tests = ROOT / "python" / "tests"
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider",
                             tests / "test_pandas.py", tests / "test_dask.py", tests / "test_arrays.py"],
                            env=environment, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout
    assert re.search(r"SKIPPED \[1\] .*test_pandas.py.*could not import 'pandas'", result.stdout), result.stdout
    assert re.search(r"SKIPPED \[1\] .*test_dask.py.*could not import 'pandas'", result.stdout), result.stdout
    assert re.search(r"\d+ passed, 2 skipped", result.stdout), result.stdout
    # And the module itself imports none of them.
    probe = "import sys, twopole; twopole.highpass([1.0, 2.0, 3.0], [2, 3]); print(sorted(sys.modules))"
    loaded = subprocess.run([sys.executable, "-c", probe], env={**environment, "PYTHONPATH": str(ROOT / "python")},
                            capture_output=True, text=True, check=True).stdout
    assert "'pandas'" not in loaded and "'dask'" not in loaded


def test_the_benchmark_runs():
    # Once, at its smallest sizes, to keep it working; timings are never asserted.
    pytest.importorskip("scipy")
    result = subprocess.run([sys.executable, ROOT / "bench" / "python_module.py", "--quick"],
                            capture_output=True, text=True, check=True)
    assert "FilterBank.update" in result.stdout and "the 1-D call on 500 samples" in result.stdout


@pytest.mark.parametrize("wanted", [None, "portable", "sse2", "avx2", "avx512", "neon", "no-such-path"])
def test_lanes_names_the_path_that_twopole_simd_picks(wanted):
    environment = {key: value for key, value in os.environ.items() if key != "TWOPOLE_SIMD"}
    environment["PYTHONPATH"] = str(ROOT / "python")
    if wanted is not None:
        environment["TWOPOLE_SIMD"] = wanted
    probe = "import twopole; print(twopole.lanes())"
    lanes = subprocess.run([sys.executable, "-c", probe], env=environment, capture_output=True, text=True,
                           check=True).stdout.strip()
    widest = subprocess.run([sys.executable, "-c", probe], env={k: v for k, v in environment.items() if k != "TWOPOLE_SIMD"},
                            capture_output=True, text=True, check=True).stdout.strip()
    # A name this build and processor run is taken; any other leaves the widest.
    always = {"portable"} | ({"sse2"} if platform.machine().lower() in ("x86_64", "amd64") else set()) \
        | ({"neon"} if platform.machine().lower() in ("aarch64", "arm64") else set())
    if wanted in always:
        assert lanes == wanted
    elif wanted in (None, "no-such-path"):
        assert lanes == widest
    else:
        assert lanes in (wanted, widest)
