"""The page's example, examples/duckdb_example.sql, in DuckDB's engine: every
statement runs, the first query gives the C routines' bits, and the day-two
check finds no differences from one run over both days."""
from conftest import ROOT, built, run

EXAMPLE = ROOT / "examples" / "duckdb_example.sql"
CLOSES = {"AAA": [185.64, 184.25, 181.91, 181.18, 185.56, 185.14],
          "BBB": [370.87, 370.60, 367.94, 367.75, 374.69, 375.79]}


def test_the_example_runs_and_continues_to_the_bit(reference):
    script = EXAMPLE.read_text()
    load = "LOAD 'build/release/lib/twopole.duckdb_extension';"
    assert load in script
    results = run(script.replace(load, ""))
    assert [r.error for r in results] == [None] * len(results)
    both = [r for r in results if r.rows and len(r.rows[0]) == 4][0]
    expected = []
    for symbol, closes in CLOSES.items():
        ss, hp = reference.outputs("supersmoother", closes, 4), reference.outputs("highpass", closes, 4)
        expected += [[symbol, s, h] for s, h in zip(ss, hp)]
    assert [[row[0], row[2], row[3]] for row in both.rows] == expected
    # What the day-one states hold: 6 bars each, none refused.
    [info] = [r for r in results if r.rows and len(r.rows[0]) == 7]
    assert [row[:1] + row[2:] for row in info.rows] == [[s, "supersmoother", 20, "propagate", 6, None]
                                                       for s in ("AAA", "BBB")]
    [differences] = [r for r in results if r.rows == [[0]]]
    assert differences.rows == [[0]]
    assert [row[:2] for row in results[-1].rows] == [["AAA", 64], ["BBB", 64]]
