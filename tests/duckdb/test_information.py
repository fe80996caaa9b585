"""twopole_state_info(state): what a kept state holds, field by field, or
why it is refused, the same as the SQLite extension's JSON says of the same
bytes; a table of states searched for the damaged ones."""
import json
import sqlite3

from conftest import blob, built, run
from test_errors import changed, saved, state_cases  # noqa: F401 (saved: a fixture)

FIELDS = ["version", "routine", "period", "nan", "samples", "refused"]


def duckdb_info(states):
    """Each state's struct as a dict of its fields (None for a NULL state)."""
    queries = [f"SELECT i.* FROM (SELECT twopole_state_info({'NULL' if s is None else blob(s)}) AS i);"
               for s in states]
    results = run("\n".join(queries))
    infos = []
    for state, result in zip(states, results):
        [row] = result.rows
        infos.append(None if state is None else dict(zip(FIELDS, row)))
    return infos


def sqlite_info(state):
    connection = sqlite3.connect(":memory:")
    connection.enable_load_extension(True)
    connection.load_extension(str(built("TWOPOLE_SQLITE")))
    (text,) = connection.execute("SELECT twopole_state_info(?)", (state,)).fetchone()
    return None if text is None else json.loads(text)


def test_fields_and_refusals_as_in_sqlite(saved, reference):
    ss = saved["supersmoother"]
    version = ss[4] | ss[5] << 8
    valid = [
        (ss, {"version": version, "routine": "supersmoother", "period": 20, "nan": "propagate", "samples": 3}),
        (reference.saved("highpass", [], -7), {"version": version, "routine": "highpass", "period": -7,
                                                "nan": "propagate", "samples": 0}),
        (changed(reference.saved("highpass", [1.5], 48), 7, b"\x01"),
         {"version": version, "routine": "highpass", "period": 48, "nan": "skip", "samples": 1}),
    ]
    refused = [(state, {"refused": fault}) for state, fault in state_cases(saved)
               if not fault.startswith("was saved by")]
    cases = valid + refused
    infos = duckdb_info([state for state, _ in cases] + [None])
    assert infos[-1] is None
    for (state, expected), info in zip(cases, infos):
        shown = {key: value for key, value in info.items() if value is not None}
        assert shown == expected, state.hex()
        assert shown == sqlite_info(state), state.hex()


def test_a_table_of_states_lists_the_damaged_ones(saved):
    ss = saved["supersmoother"]
    [_, damaged] = run(f"""
        CREATE TABLE states AS SELECT * FROM (VALUES ('AAA', {blob(ss)}), ('BBB', {blob(ss[:63])}),
                                                    ('CCC', NULL)) t(symbol, state);
        SELECT symbol, twopole_state_info(state).refused FROM states
        WHERE twopole_state_info(state).refused IS NOT NULL OR state IS NULL ORDER BY symbol;""")
    assert damaged.rows == [["BBB", "must be 64 bytes, got 63"], ["CCC", None]]
