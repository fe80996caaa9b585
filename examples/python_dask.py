"""The filters on Dask, on a local cluster of two worker processes (run from
the project folder, with python/ on PYTHONPATH or the module installed).

(a) a long-format frame of many symbols, filtered per symbol;
(b) one long series in time-ordered partitions, each partition continued
    from the saved state of the one before;
(c) a sweep of periods per symbol: one column for each period.

Each result is checked, bit for bit, against the single-process calls.
"""
import dask.dataframe as dd
import numpy as np
import pandas as pd
from distributed import Client, LocalCluster

import twopole


def main():
    sample = pd.read_csv("examples/data/djia-daily-close-1980-1989.csv", parse_dates=["date"])
    # Twenty made-up symbols in long format: one row per date and symbol.
    rows = pd.concat([sample.assign(symbol=f"S{k:02}", close=sample.close * (1 + k / 20)) for k in range(20)],
                     ignore_index=True)

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        # (a) Each symbol's rows into one partition, then per symbol in date order.
        frame = dd.from_pandas(rows, npartitions=8)
        shuffled = frame.shuffle("symbol")
        smoothed = shuffled.map_partitions(twopole.filter_groups, "SuperSmoother", 20, by="symbol",
                                           value="close", order="date", meta=("SuperSmoother(20)", "f4"))
        per_symbol = smoothed.compute()

        # (b) One series in time order; each partition starts from the state
        # the partition before it left (passed between workers as 64 bytes).
        closes = dd.from_pandas(sample.set_index("date").close, npartitions=6)
        cycles = twopole.filter_partitions(closes, "Highpass", 48).compute()

        # (c) Several periods per symbol: the meta names one column per period.
        meta = pd.DataFrame({"Highpass(10)": [], "Highpass(48)": []}, dtype="f4")
        swept = shuffled.map_partitions(twopole.filter_groups, "Highpass", [10, 48], by="symbol",
                                        value="close", order="date", meta=meta).compute()

    expected = twopole.filter_groups(rows, "SuperSmoother", 20, by="symbol", value="close", order="date")
    assert per_symbol.sort_index().equals(expected)
    assert np.array_equal(cycles.to_numpy().view(np.uint32),
                          twopole.highpass(sample.close.to_numpy(), 48).view(np.uint32))
    assert swept.sort_index().equals(twopole.filter_groups(rows, "Highpass", [10, 48], by="symbol",
                                                           value="close", order="date"))
    print(f"(a) {len(per_symbol)} rows of {rows.symbol.nunique()} symbols, "
          f"(b) {len(cycles)} samples in {closes.npartitions} partitions, "
          f"(c) {swept.shape[1]} periods per symbol: identical to one process")


if __name__ == "__main__":
    main()
