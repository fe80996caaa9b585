"""Shared set-up: the module from the source tree, and the tool to compare with."""
import os
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(ROOT / "tests" / "support"))

SAMPLE = ROOT / "examples" / "data" / "djia-daily-close-1980-1989.csv"


@pytest.fixture(scope="session")
def tool():
    """The command-line tool: $TWOPOLE_TOOL, or the release build's."""
    path = Path(os.environ.get("TWOPOLE_TOOL", ROOT / "build" / "release" / "bin" / "twopole"))
    if not path.exists():
        pytest.fail(f"the twopole tool is not at {path}: build it, or set TWOPOLE_TOOL")
    return path
