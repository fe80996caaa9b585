"""Both filters over the sample prices, from Python (run from the project folder)."""
import numpy as np

import twopole

closes = np.loadtxt("examples/data/djia-daily-close-1980-1989.csv", delimiter=",", skiprows=1, usecols=1)
smoothed = twopole.super_smoother(closes, 20)  # float32, one value per close
cycles = twopole.highpass(closes, 48)
print(f"last close {closes[-1]:.2f}: SuperSmoother(20) {smoothed[-1]:.2f}, Highpass(48) {cycles[-1]:.2f}")
