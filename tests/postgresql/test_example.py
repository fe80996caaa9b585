"""The page's example, examples/postgresql_example.sql, in psql on a
database of its own: it runs without an error and prints what was recorded,
its day-two check (no differences from one run over both days) included."""
import subprocess
from pathlib import Path

from conftest import PSQL, psql

HERE = Path(__file__).resolve().parent
EXAMPLE = HERE.parents[1] / "examples" / "postgresql_example.sql"


def test_the_example_prints_what_was_recorded(bars):
    psql("DROP DATABASE IF EXISTS example;\nCREATE DATABASE example;")
    run = subprocess.run([PSQL, "-X", "-v", "ON_ERROR_STOP=1", "-d", "example", "-f", str(EXAMPLE)],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0 and run.stderr == "", run.stderr
    assert run.stdout == (HERE / "data" / "postgresql_example.out").read_text()
    assert " differences \n-------------\n           0\n" in run.stdout
