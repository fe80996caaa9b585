"""The filters from Python, on the sample prices (run from the project folder)."""
import pickle

import numpy as np
import pandas as pd

import twopole

closes = np.loadtxt("examples/data/djia-daily-close-1980-1989.csv", delimiter=",", skiprows=1, usecols=1)
smoothed = twopole.super_smoother(closes, 20)  # float32, one value per close
cycles = twopole.highpass(closes, 48)
print(f"last close {closes[-1]:.2f}: SuperSmoother(20) {smoothed[-1]:.2f}, Highpass(48) {cycles[-1]:.2f}")

# Many series at once: each 1-D slice along `axis` is one series.
symbols = np.stack([closes, closes / 2, np.sqrt(closes)])        # shape (3, 2528)
per_symbol = twopole.super_smoother(symbols, 20)                  # shape (3, 2528)
by_column = twopole.super_smoother(symbols.T, 20, axis=0)         # shape (2528, 3)

# A period sweep, in one pass over the data: sweep[k] has periods[k].
periods = range(5, 101)
sweep = twopole.highpass(closes, periods)                         # shape (96, 2528)
grid = twopole.highpass(symbols, periods, threads=4)              # shape (96, 3, 2528)
print(f"sweep {sweep.shape}, grid {grid.shape}; Highpass(48) again: {sweep[43][-1]:.2f}")

# pandas: a Series keeps its index and is named after the filter.
frame = pd.read_csv("examples/data/djia-daily-close-1980-1989.csv", parse_dates=["date"], index_col="date")
trend = twopole.super_smoother(frame.close, 20)                   # Series "SuperSmoother(20)"
returns = frame.close.pct_change()                                # starts with NaN
lost = twopole.highpass(returns, 20)                              # NaN from the first NaN on: 2526 of 2528
kept = twopole.highpass(returns, 20, nan="skip")                  # NaN only where returns is NaN
print(f"{trend.name} on {trend.index[-1]:%Y-%m-%d}: {trend.iloc[-1]:.2f}; "
      f"NaN in Highpass(20) of returns: {lost.isna().sum()} propagated, {kept.isna().sum()} skipped")

# Live: one filter fed bar by bar gives the whole-series outputs, bit for bit.
live = twopole.Filter("SuperSmoother", 20)
history = live.update(closes[:-1])                                # float32 array
forming = live.peek(2760.0)                                       # a bar still forming; live is unchanged
latest = live.update(closes[-1])                                  # np.float32
assert latest == smoothed[-1]
saved = pickle.dumps(live)                                        # continues anywhere, with the same bits

# Many live filters: one for each symbol (or period), updated together.
bank = twopole.FilterBank("Highpass", [48] * 3)
bank.update(symbols[:, :-1])                                      # shape (3, T): each filter's history
bar = bank.update(symbols[:, -1])                                 # shape (3,): one new sample each
assert (bar == twopole.highpass(symbols, 48)[:, -1]).all()
print(f"live SuperSmoother(20) {latest:.2f}, forming {forming:.2f}; bank bar {bar[0]:.2f}")
