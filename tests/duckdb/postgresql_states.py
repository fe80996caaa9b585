"""Saved states across DuckDB and PostgreSQL, on a throwaway server with the
PostgreSQL extension installed (tests/duckdb/run runs this file under
tests/postgresql/with-server): a state saved by DuckDB continues in
PostgreSQL, and one saved by PostgreSQL continues in DuckDB, to the bits of
one run over both days."""
import os
import struct
import subprocess
from pathlib import Path

import pytest

from test_states import PRICES, SPLIT, duckdb_lists

PSQL = str(Path(os.environ.get("PG_BINDIR", "/usr/lib/postgresql/15/bin")) / "psql")


def psql(sql):
    done = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1"], input=sql, text=True,
                          capture_output=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return [line for line in done.stdout.splitlines() if line]


@pytest.fixture(scope="module", autouse=True)
def bars():
    values = ", ".join(f"({day}, {price!r})" for day, price in enumerate(PRICES))
    psql(f"""DROP EXTENSION IF EXISTS twopole CASCADE; CREATE EXTENSION twopole;
             DROP TABLE IF EXISTS bars; CREATE TABLE bars(day integer, close double precision);
             INSERT INTO bars VALUES {values};""")


@pytest.mark.parametrize("function, period", [("supersmoother", 20), ("highpass", 48)])
def test_duckdb_to_postgresql_and_back(reference, function, period):
    whole = reference.outputs(function, PRICES, period)
    _, state = duckdb_lists(function, PRICES[:SPLIT], period)
    continued = psql(f"""SELECT encode(float4send({function}(close, {period}, decode('{state.hex()}', 'hex'))
                                                  OVER (ORDER BY day)), 'hex')
                         FROM bars WHERE day >= {SPLIT} ORDER BY day;""")
    assert [struct.unpack(">I", bytes.fromhex(word))[0] for word in continued] == whole[SPLIT:]
    [saved] = psql(f"SELECT encode({function}_state(close, {period} ORDER BY day), 'hex') FROM bars "
                   f"WHERE day < {SPLIT};")
    assert bytes.fromhex(saved) == state
    outputs, _ = duckdb_lists(function, PRICES[SPLIT:], period, bytes.fromhex(saved))
    assert outputs == whole[SPLIT:]
