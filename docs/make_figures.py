"""Draws the figures of the README and of docs/numbers.md, by running the
library (through the Python module) on the sample prices and on test signals.

    /usr/bin/python3 docs/make_figures.py [OUTPUT_FOLDER]      (default: docs/)

Writes prices.png, crash-1987.png, amplitude-response.png,
impulse-step.png and period-sweep.png, and prints the measured amplitude of a sine whose cycle is
the filter's period, for each routine and period.
"""
import csv
import datetime
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.dates as mdates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
import twopole  # noqa: E402

SAMPLE = ROOT / "examples" / "data" / "djia-daily-close-1980-1989.csv"
ROUTINES = {"Highpass": twopole.highpass, "SuperSmoother": twopole.super_smoother}
PERIODS = (10, 20, 48)
HALF_POWER = 2 ** -0.5


def load_sample():
    with SAMPLE.open(newline="") as file:
        rows = list(csv.DictReader(file))
    dates = [datetime.date.fromisoformat(row["date"]) for row in rows]
    return dates, np.array([row["close"] for row in rows], dtype=np.float64)


def measured_amplitude(routine, period, cycle):
    """Amplitude of the routine's steady-state output for a unit sine wave of
    `cycle` samples: the size of the wave of that cycle that best fits the
    output (least squares), once the start-up has died away."""
    settle = int(20 * max(period, cycle)) + 200
    cycles = max(20, int(np.ceil(2000 / cycle)))
    n = settle + int(round(cycles * cycle))
    phase = 2 * np.pi * np.arange(n) / cycle
    # A cosine, so that even the shortest cycle (2 samples, +1 and -1) has a size.
    output = routine(np.cos(phase), period)[settle:].astype(np.float64)
    basis = np.column_stack((np.cos(phase[settle:]), np.sin(phase[settle:])))
    (a, b), *_ = np.linalg.lstsq(basis, output, rcond=None)
    return float(np.hypot(a, b))


def price_chart(dates, closes, smoothed, cycles, path, title, window=None):
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(10, 6), height_ratios=(2, 1),
                                         layout="constrained")
    chosen = slice(None) if window is None else slice(*window)
    top.plot(dates[chosen], closes[chosen], color="0.6", linewidth=1, label="daily close")
    top.plot(dates[chosen], smoothed[chosen], color="tab:blue", linewidth=1.5, label="SuperSmoother(20)")
    top.set_ylabel("index points")
    top.set_title(title)
    top.legend(loc="upper left")
    bottom.axhline(0.0, color="0.7", linewidth=0.8)
    bottom.plot(dates[chosen], cycles[chosen], color="tab:red", linewidth=1, label="Highpass(48)")
    bottom.set_ylabel("index points")
    bottom.legend(loc="lower left")
    if window is not None:
        bottom.xaxis.set_major_formatter(mdates.DateFormatter("%d %b"))
    for axes in (top, bottom):
        axes.grid(True, alpha=0.3)
    figure.savefig(path, dpi=100)
    plt.close(figure)


def amplitude_chart(path):
    cycle_lengths = np.geomspace(2, 200, 120)
    at_period = {}
    figure, panels = plt.subplots(1, 2, sharey=True, figsize=(10, 4.5), layout="constrained")
    for axes, (name, routine) in zip(panels, ROUTINES.items()):
        for period, color in zip(PERIODS, ("tab:green", "tab:blue", "tab:purple")):
            response = [measured_amplitude(routine, period, cycle) for cycle in cycle_lengths]
            axes.plot(cycle_lengths, response, color=color, label=f"period {period}")
            at_period[(name, period)] = measured_amplitude(routine, period, period)
            axes.plot([period], [at_period[(name, period)]], "o", color=color)
            axes.axvline(period, color=color, linewidth=0.8, linestyle=":")
        axes.axhline(HALF_POWER, color="0.4", linewidth=0.8, linestyle="--", label="0.707 (-3 dB)")
        axes.set_xscale("log")
        axes.set_xlabel("cycle length of a sine wave, samples")
        axes.set_title(f"{name}: measured amplitude")
        axes.grid(True, which="both", alpha=0.3)
        axes.legend(loc="center right" if name == "Highpass" else "center left")
    panels[0].set_ylabel("output amplitude / input amplitude")
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return at_period


def impulse_step_chart(path, period=20, count=60):
    impulse = np.zeros(count)
    impulse[2] = 1.0
    step = np.ones(count)
    step[:2] = 0.0
    figure, panels = plt.subplots(1, 2, figsize=(10, 4), layout="constrained")
    for axes, (title, signal) in zip(panels, (("unit impulse at index 2", impulse), ("unit step at index 2", step))):
        axes.step(range(count), signal, where="mid", color="0.6", linewidth=1, label="input")
        for (name, routine), color in zip(ROUTINES.items(), ("tab:red", "tab:blue")):
            axes.plot(range(count), routine(signal, period), ".-", color=color, label=f"{name}({period})")
        axes.axhline(0.0, color="0.7", linewidth=0.8)
        axes.set_title(title)
        axes.set_xlabel("sample index")
        axes.grid(True, alpha=0.3)
        axes.legend()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def sweep_chart(dates, closes, path, periods=range(5, 101)):
    """Both filters over a sweep of periods, each computed in one pass over
    the closes: SuperSmoother lines for a few periods, and every period's
    Highpass as one row of an image, in percent of the close."""
    periods = np.asarray(periods)
    smooth = twopole.super_smoother(closes, periods)            # shape (periods, closes)
    swings = twopole.highpass(closes, periods) / closes * 100.0
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(10, 7), height_ratios=(1, 1.2),
                                         layout="constrained")
    top.plot(dates, closes, color="0.6", linewidth=1, label="daily close")
    for period, color in zip((5, 20, 50, 100), ("tab:orange", "tab:blue", "tab:green", "tab:purple")):
        top.plot(dates, smooth[list(periods).index(period)], color=color, linewidth=1.2,
                 label=f"SuperSmoother({period})")
    top.set_ylabel("index points")
    top.set_title(f"One sweep of periods {periods[0]} to {periods[-1]} over the Dow Jones closes, 1980-1989")
    top.legend(loc="upper left")
    top.grid(True, alpha=0.3)
    limit = np.percentile(np.abs(swings[:, 100:]), 99)
    extent = (mdates.date2num(dates[0]), mdates.date2num(dates[-1]), periods[0] - 0.5, periods[-1] + 0.5)
    image = bottom.imshow(swings, aspect="auto", origin="lower", cmap="RdBu_r", vmin=-limit, vmax=limit,
                          extent=extent, interpolation="nearest")
    bottom.xaxis_date()
    bottom.set_ylabel("Highpass period, samples")
    figure.colorbar(image, ax=bottom, label="Highpass, % of the close")
    figure.savefig(path, dpi=100)
    plt.close(figure)
    return smooth.shape


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    dates, closes = load_sample()
    smoothed = twopole.super_smoother(closes, 20)
    cycles = twopole.highpass(closes, 48)
    price_chart(dates, closes, smoothed, cycles, folder / "prices.png",
                "Dow Jones Industrial Average, daily closes 1980-1989")
    first = dates.index(datetime.date(1987, 8, 3))
    last = dates.index(datetime.date(1987, 12, 31)) + 1
    price_chart(dates, closes, smoothed, cycles, folder / "crash-1987.png",
                "Autumn 1987: the crash of 19 October", window=(first, last))
    at_period = amplitude_chart(folder / "amplitude-response.png")
    impulse_step_chart(folder / "impulse-step.png")
    sweep_chart(dates, closes, folder / "period-sweep.png")
    for (name, period), amplitude in sorted(at_period.items()):
        print(f"{name}({period}): a sine of {period} samples comes out at {amplitude:.3f} of its amplitude")
    return at_period


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent)
