"""The package page's samples (python/README.md), each section complete on its
own, as the page shows it; the asserts check what the page says."""

# --- quick start ---
import numpy as np
import twopole

rng = np.random.default_rng(7)
closes = 100 * np.cumprod(1 + rng.normal(0, 0.01, 2520))      # ten years of daily closes
smoothed = twopole.super_smoother(closes, 20)                   # float32, one output per close
cycles = twopole.highpass(closes, 48)
print(f"SuperSmoother(20) {smoothed[-1]:.2f}, Highpass(48) {cycles[-1]:.2f}")
# --- end ---
assert smoothed.dtype == np.float32 and smoothed.shape == closes.shape
assert smoothed[0] == np.float32(closes[0]) and cycles[0] == 0.0

# --- arrays ---
import numpy as np
import twopole

rng = np.random.default_rng(7)
panel = 100 * np.cumprod(1 + rng.normal(0, 0.01, (2520, 500)), axis=0)   # (T, N): a column a symbol
panel = panel.astype(np.float32)
trend = twopole.super_smoother(panel, 20, axis=0)         # each column filtered, read where it lies
rows = twopole.super_smoother(panel.T, 20)                # (N, T): each row a series, the same bits
assert (trend.T.view(np.uint32) == rows.view(np.uint32)).all()

periods = range(5, 101)
sweep = twopole.highpass(panel[:, 0], periods)            # shape (96, 2520): sweep[k] has periods[k]
grid = twopole.highpass(panel, [20, 48], axis=0)          # shape (2, 2520, 500)

out = np.empty((len(periods), 2520), dtype=np.float32)    # reused from call to call
for symbol in range(3):
    twopole.highpass(panel[:, symbol], periods, out=out)   # no fresh memory each time
# --- end ---
assert sweep.shape == (96, 2520) and grid.shape == (2, 2520, 500)
assert (out.view(np.uint32) == twopole.highpass(panel[:, 2], periods).view(np.uint32)).all()
assert trend.flags.c_contiguous

# --- missing values ---
import numpy as np
import twopole

prices = np.array([np.nan, np.nan, 101.0, 102.5, np.nan, 101.5, 103.0, 104.0])
lost = twopole.super_smoother(prices, 3)                   # propagate: NaN from the first NaN on,
                                                           # and a RuntimeWarning that says so
kept = twopole.super_smoother(prices, 3, nan="skip")       # NaN only where prices is NaN
print(np.isnan(lost).sum(), np.isnan(kept).sum())          # 8 3
# --- end ---
assert np.isnan(lost).all() and np.isnan(kept).sum() == 3
assert (kept[~np.isnan(prices)] == twopole.super_smoother(prices[~np.isnan(prices)], 3)).all()

# --- pandas ---
import numpy as np
import pandas as pd
import twopole

days = pd.bdate_range("2024-01-01", periods=250)
close = pd.Series(100 * np.cumprod(1 + np.random.default_rng(7).normal(0, 0.01, 250)), index=days)
trend = twopole.super_smoother(close, 20)                  # a Series, same index, named "SuperSmoother(20)"
returns = twopole.highpass(close.pct_change(), 10, nan="skip")   # pct_change starts with NaN
frame = pd.DataFrame({"A": close, "B": close * 2})
both = twopole.highpass(frame, 48)                         # each column along the index
# --- end ---
assert trend.name == "SuperSmoother(20)" and trend.index.equals(days)
assert both.columns.equals(frame.columns) and returns.isna().sum() == 1

# --- live ---
import pickle

import numpy as np
import twopole

rng = np.random.default_rng(7)
closes = (100 * np.cumprod(1 + rng.normal(0, 0.01, 300))).astype(np.float32)

live = twopole.Filter("SuperSmoother", 20)
history = live.update(closes[:-1])          # the history: a float32 array
forming = live.peek(closes[-1] + 0.5)       # a bar still forming; live is unchanged
latest = live.update(closes[-1])            # the bar, closed: np.float32
assert latest == twopole.super_smoother(closes, 20)[-1]   # bit for bit the whole-series call

saved = live.save()                         # 64 bytes, the same on every platform
again = twopole.Filter.load(saved)          # continues with the same bits
copied = pickle.loads(pickle.dumps(live))   # pickles carry the same 64 bytes

bank = twopole.FilterBank("Highpass", [48] * 500)       # one filter a symbol
bank.update(rng.normal(100, 1, (500, 250)))             # (500, T): each filter's history
bar = bank.update(rng.normal(100, 1, 500))              # (500,): one new sample each
same = bank.peek(101.25)                                # one scalar: the same sample for all
# --- end ---
assert again.save() == copied.save() == saved and bar.shape == same.shape == (500,)

# --- text ---
from fractions import Fraction

import numpy as np
import twopole


def float32_from_text(texts):
    """Each decimal as the float32 nearest to it, rounded once, as the tool reads it."""
    wide = np.array([float(text) for text in texts])          # the nearest float64: one rounding
    narrow = wide.astype(np.float32)                           # and a second
    # Twice is once, except where the float64 lies exactly halfway between two
    # float32s: there the decimal itself says which way.
    other = np.nextafter(narrow, np.where(wide > narrow, np.inf, -np.inf).astype(np.float32))
    for k in np.flatnonzero((narrow.astype(float) + other) / 2 == wide):
        exact = Fraction(texts[k])
        if exact != Fraction(wide[k]):
            narrow[k] = max(narrow[k], other[k]) if exact > wide[k] else min(narrow[k], other[k])
    return narrow


texts = ["100.00000381469727", "100.25", "99.5"]
print(np.float32(float(texts[0])), float32_from_text(texts)[0])     # 100.0 100.00001
smoothed = twopole.super_smoother(float32_from_text(texts), 20)      # the tool's bits
# --- end ---
assert float32_from_text(texts).view(np.uint32).tolist() == [0x42C80001, 0x42C88000, 0x42C70000]

# --- warm up ---
import numpy as np
import twopole

rng = np.random.default_rng(7)
closes = (100 * np.cumprod(1 + rng.normal(0, 0.01, 1000))).astype(np.float32)
skip = twopole.warmup("SuperSmoother", 20)               # 42: outputs that lean on the start
trend = twopole.super_smoother(closes, 20)[skip:]        # the warm-up dropped
late = twopole.super_smoother(closes[500:], 20)          # the same filter, started 500 bars later
gap = np.abs(late - trend[500 - skip:])
print(f"{skip} dropped; apart by {gap[:2].max():.3f} at the start, {gap[skip:].max():.5f} after")
# 42 dropped; apart by 1.337 at the start, 0.00013 after
# --- end ---
assert skip == 42 and gap[skip:].max() <= 1e-3 * gap[:2].max()

# --- errors ---
import twopole

for call in (lambda: twopole.highpass([1.0, 2.0, 3.0], 20.5),
             lambda: twopole.Filter("Lowpass", 20),
             lambda: twopole.Filter.load(b"TPst")):
    try:
        call()
    except (TypeError, ValueError) as error:
        print(f"{type(error).__name__}: {error}")
# TypeError: period must be an integer, not float
# ValueError: routine must be 'Highpass' or 'SuperSmoother' (any letter case), not 'Lowpass'
# ValueError: bytes must be 64 bytes long (one saved state), not 4
# --- end ---
