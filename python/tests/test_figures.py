"""The documentation figures regenerate, and they show what the filters
promise: a sine of `period` samples comes out at about 0.707 of its amplitude."""
import importlib.util

import pytest

from conftest import ROOT


def test_figures_regenerate_and_show_the_cut_off(tmp_path):
    definition = importlib.util.spec_from_file_location("make_figures", ROOT / "docs" / "make_figures.py")
    figures = importlib.util.module_from_spec(definition)
    definition.loader.exec_module(figures)

    at_period = figures.main(tmp_path)

    for name in ("prices.png", "crash-1987.png", "amplitude-response.png", "impulse-step.png", "period-sweep.png"):
        assert (tmp_path / name).stat().st_size > 10_000, name
    assert sorted(at_period) == sorted((routine, period) for routine in ("Highpass", "SuperSmoother")
                                       for period in (10, 20, 48))
    for (routine, period), amplitude in at_period.items():
        assert amplitude == pytest.approx(0.707, abs=0.03), f"{routine}({period})"
