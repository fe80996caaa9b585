"""The README's Dask recipes on a real local cluster of two worker processes:
(a) a long-format frame of many symbols filtered per symbol, (b) one long
series in time-ordered partitions, each continued from the saved state of
the one before.  Both give bit for bit the single-process results."""
import os
import subprocess
import sys

import numpy as np
import pytest

import twopole
from conftest import ROOT, SAMPLE, bits

pd = pytest.importorskip("pandas")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

# Debian 12's tornado and distributed warn of a deprecated event-loop call
# when a cluster starts: theirs, not ours.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def client():
    # The workers are new processes: they find the module and the libraries
    # through the environment they inherit.
    with pytest.MonkeyPatch.context() as environment:
        environment.setenv("PYTHONPATH", os.pathsep.join(filter(None, [str(ROOT / "python"),
                                                                      os.environ.get("PYTHONPATH")])))
        environment.setenv("TWOPOLE_LIBRARY", twopole.library_path())
        environment.setenv("TWOPOLE_STREAM_LIBRARY", twopole.stream_library_path())
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=40) as cluster, \
                distributed.Client(cluster, timeout="60s") as connected:
            yield connected


@pytest.fixture(scope="module")
def closes():
    return pd.read_csv(SAMPLE, parse_dates=["date"]).set_index("date").close


def long_format(closes, symbols=12):
    rows = [pd.DataFrame({"date": closes.index, "symbol": f"S{k}", "close": closes.to_numpy() * (1 + k / 7)})
            for k in range(symbols)]
    return pd.concat(rows, ignore_index=True).sample(frac=1.0, random_state=2)


def test_a_long_format_frame_filtered_per_symbol(client, closes):
    frame = long_format(closes)
    expected = twopole.filter_groups(frame, "SuperSmoother", 20, by="symbol", value="close", order="date")

    ddf = dd.from_pandas(frame, npartitions=6)
    # Each symbol's rows into one partition, then each partition per symbol.
    shuffled = ddf.shuffle("symbol")
    smoothed = shuffled.map_partitions(twopole.filter_groups, "SuperSmoother", 20, by="symbol", value="close",
                                       order="date", meta=("SuperSmoother(20)", "f4"))
    result = client.compute(smoothed).result(timeout=120)

    assert result.index.is_unique and len(result) == len(frame)
    assert np.array_equal(bits(result.sort_index()), bits(expected.sort_index()))
    assert result.name == "SuperSmoother(20)"
    assert len(client.scheduler_info()["workers"]) == 2  # two worker processes took the tasks


def test_a_sweep_per_symbol_gives_one_column_per_period(client, closes):
    frame = long_format(closes, symbols=4)
    expected = twopole.filter_groups(frame, "Highpass", [10, 48], by="symbol", value="close", order="date")
    meta = pd.DataFrame({"Highpass(10)": [], "Highpass(48)": []}, dtype="f4")
    swept = dd.from_pandas(frame, npartitions=3).shuffle("symbol").map_partitions(
        twopole.filter_groups, "Highpass", [10, 48], by="symbol", value="close", order="date", meta=meta)
    result = client.compute(swept).result(timeout=120).sort_index()
    assert list(result.columns) == ["Highpass(10)", "Highpass(48)"]
    assert np.array_equal(bits(result), bits(expected.sort_index()))


@pytest.mark.parametrize("nan", ["propagate", "skip"])
def test_one_series_in_partitions_continues_across_them(client, closes, nan):
    series = closes.copy()
    series.iloc[[0, 700, 701]] = np.nan
    expected = twopole.highpass(series, 48, nan=nan)

    partitioned = dd.from_pandas(series, npartitions=5)
    continued = twopole.filter_partitions(partitioned, "Highpass", 48, nan=nan)
    result = client.compute(continued).result(timeout=120)

    assert result.index.equals(series.index) and result.name == "Highpass(48)"
    assert np.array_equal(bits(result), bits(expected))


@pytest.mark.parametrize("make, arguments, error, words", [
    (lambda s: dd.from_pandas(s.to_frame(), npartitions=2), {}, TypeError,
     r"series: .* a Dask Series, not a Dask DataFrame; pass one column \(ddf\['close'\]\)"),
    (lambda s: dd.from_pandas(s.astype(str), npartitions=2), {}, TypeError,
     "series must hold real numbers, not object"),
    (lambda s: dd.from_pandas(s, npartitions=2).index, {}, TypeError, "series must be a Dask Series, not a Dask Index"),
    (lambda s: s, {}, TypeError, "series: a pandas Series is in one piece; filter it with twopole.highpass"),
    (lambda s: s.to_numpy(), {}, TypeError, "series must be a Dask Series, not ndarray"),
    (lambda s: dd.from_pandas(s, npartitions=2), {"routine": "Lowpass"}, ValueError, "routine must be"),
    (lambda s: dd.from_pandas(s, npartitions=2), {"period": [10, 20]}, TypeError, "period must be an integer"),
    (lambda s: dd.from_pandas(s, npartitions=2), {"period": 2**31}, ValueError, "period must be a signed 32-bit"),
    (lambda s: dd.from_pandas(s, npartitions=2), {"nan": "ignore"}, ValueError, "nan must be 'propagate' or 'skip'"),
])
def test_filter_partitions_refuses_at_the_call_with_the_argument_named(closes, make, arguments, error, words):
    series = make(closes)
    # Raised here, while the graph is built: no task has run.
    with pytest.raises(error, match=words):
        twopole.filter_partitions(series, **{"routine": "Highpass", "period": 48, **arguments})


def test_filter_groups_given_a_dask_frame_names_the_recipe(closes):
    ddf = dd.from_pandas(long_format(closes, symbols=2), npartitions=2)
    with pytest.raises(TypeError, match=r"frame: .* not a Dask DataFrame; .*ddf\.shuffle\(by\)\.map_partitions"):
        twopole.filter_groups(ddf, "Highpass", 20, by="symbol", value="close", order="date")


def test_a_partition_listed_newest_first_warns_where_it_runs(closes):
    newest_first = dd.from_pandas(closes[::-1], npartitions=2, sort=False)
    with pytest.warns(UserWarning, match="partition's index decreases"):
        twopole.filter_partitions(newest_first, "Highpass", 48).compute(scheduler="sync")


def test_the_readme_recipe_runs():
    # examples/python_dask.py starts its own cluster and checks its results.
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join(filter(None, [str(ROOT / "python"),
                                                                            os.environ.get("PYTHONPATH")])),
                   "TWOPOLE_LIBRARY": twopole.library_path(),
                   "TWOPOLE_STREAM_LIBRARY": twopole.stream_library_path()}
    result = subprocess.run([sys.executable, ROOT / "examples" / "python_dask.py"], cwd=ROOT, env=environment,
                            capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, result.stderr
    assert result.stdout.endswith("identical to one process\n")
