"""The page's example, examples/sqlite_example.sql, in the sqlite3 shell:
it runs without an error and prints what was recorded, its day-two check
(no differences from one run over both days) included."""
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXAMPLE = HERE.parents[1] / "examples" / "sqlite_example.sql"


def test_the_example_prints_what_was_recorded(extension, shell):
    script = EXAMPLE.read_text()
    load = ".load build/release/lib/twopole_sqlite"
    assert load in script
    # The build under test, wherever it is.
    script = script.replace(load, f".load {extension.with_suffix('')}")
    run = subprocess.run([str(shell), "-bail"], input=script, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0 and run.stderr == "", run.stderr
    assert run.stdout == (HERE / "data" / "sqlite_example.out").read_text()
    assert "differences\n-----------\n0  " in run.stdout
