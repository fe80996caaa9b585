"""Every bad argument is an ordinary SQL error whose message names the
function, the argument and the fault ("<function>: <argument>: <fault>");
the statement returns no rows, the session goes on to its next statement,
and the server answers a new connection."""
import re
import sqlite3
import struct

import pytest

from conftest import as_version_1, big_integer, float_word, psql, resealed, rows, whole_integer


@pytest.fixture(scope="module")
def good(bars, reference):
    psql("""DROP TABLE IF EXISTS kept;
CREATE TABLE kept AS SELECT symbol, supersmoother_state(x, 20 ORDER BY t) AS smooth FROM bars GROUP BY symbol;""")
    return reference.saved("supersmoother", 20, [float_word(v) for v in (10.0, 11.0, 12.5)])


def altered(state_hex, offset, data):
    """Bytes changed at `offset`, and the checksum made to match them again."""
    state = bytes.fromhex(state_hex)
    return resealed(state[:offset] + data + state[offset + len(data):]).hex()


def with_state(state_hex, function="supersmoother", period=20):
    return f"SELECT {function}(x, {period}, decode('{state_hex}', 'hex')) OVER (ORDER BY t) FROM bars"


def ours(good):
    """(what, statement, SQLSTATE, message): the extension's own refusals."""
    version = int.from_bytes(bytes.fromhex(good)[4:6], "little")
    version_1 = as_version_1(bytes.fromhex(good)).hex()
    return [
        ("NULL period", "SELECT supersmoother(x, NULL) OVER (ORDER BY t) FROM bars",
         "22004", "supersmoother: period: must be a whole number, got NULL"),
        ("fraction", "SELECT supersmoother(x, 2.5) OVER (ORDER BY t) FROM bars",
         "22023", "supersmoother: period: must be a whole number, got 2.5"),
        ("NaN period", "SELECT highpass(x8, 'NaN'::float8) OVER (ORDER BY t) FROM bars",
         "22023", "highpass: period: must be a whole number, got NaN"),
        ("infinite period", "SELECT highpass(x8, '-Infinity'::float8) OVER (ORDER BY t) FROM bars",
         "22023", "highpass: period: must be a whole number, got -Infinity"),
        ("period above 32 bits", "SELECT highpass_state(xi, 2147483648) OVER (ORDER BY t) FROM bars",
         "22003", "highpass_state: period: must be a whole number from -2147483648 to 2147483647, got 2147483648"),
        ("period below 32 bits", "SELECT highpass(xb, -3e9) OVER (ORDER BY t) FROM bars",
         "22003", "highpass: period: must be a whole number from -2147483648 to 2147483647, got -3000000000"),
        ("period changing", "SELECT supersmoother(x, CASE WHEN t < 100 THEN 20 ELSE 30 END) "
         "OVER (PARTITION BY symbol ORDER BY t) FROM bars",
         "22023", "supersmoother: period: must be the same on every row of a partition, got 30 after 20"),
        ("period changing, aggregate", "SELECT highpass(xn, t ORDER BY t) FROM bars",
         "22023", "highpass: period: must be the same on every row of a partition, got 4 after 1"),
        ("period turning NULL", "SELECT highpass(x, CASE WHEN t < 100 THEN 20 END) "
         "OVER (PARTITION BY symbol ORDER BY t) FROM bars",
         "22004", "highpass: period: must be a whole number, got NULL"),
        ("numeric period with a fraction", "SELECT supersmoother(x, 20.000000000000001) OVER (ORDER BY t) FROM bars",
         "22023", "supersmoother: period: must be a whole number, got 20.000000000000001"),
        ("period turning fractional", "SELECT highpass(x, CASE WHEN t < 100 THEN 20 ELSE 20.5 END) "
         "OVER (PARTITION BY symbol ORDER BY t) FROM bars",
         "22023", "highpass: period: must be a whole number, got 20.5"),
        ("state of 63 bytes", with_state(good[:-2]), "22P03", "supersmoother: state: must be 64 bytes, got 63"),
        ("state of 65 bytes", with_state(good + "00"), "22P03", "supersmoother: state: must be 64 bytes, got 65"),
        ("empty state", with_state(""), "22P03", "supersmoother: state: must be 64 bytes, got 0"),
        ("tag", with_state(altered(good, 0, b"TPsu")), "22P03",
         'supersmoother: state: is not a saved twopole state (its first 4 bytes are not "TPst")'),
        ("layout version", with_state(altered(good, 4, b"\x09\x00")), "22P03",
         f"supersmoother: state: has layout version 9, and this extension reads versions up to {version}"),
        ("routine", with_state(altered(good, 6, b"\x03")), "22P03",
         "supersmoother: state: has unknown routine 3 (1 is highpass, 2 supersmoother)"),
        ("policy", with_state(altered(good, 7, b"\x02")), "22P03",
         "supersmoother: state: has unknown missing-value policy 2 (0 or 1)"),
        ("negative sample count", with_state(altered(good, 16, struct.pack("<q", -3))), "22P03",
         "supersmoother: state: has a negative sample count"),
        ("reserved field, version 1", with_state(altered(version_1, 12, b"\x00\x00\x01\x00")), "22P03",
         "supersmoother: state: has a reserved field (bytes 12 to 15) that is not zero"),
        ("the other routine's state", with_state(good, "highpass"), "22023",
         "highpass: state: was saved by supersmoother, not highpass"),
        ("another period", with_state(good, "supersmoother", 30), "22023",
         "supersmoother: state: was saved with period 20, but period is 30"),
        ("state changing", "SELECT supersmoother_state(x, 20, CASE WHEN t < 100 THEN k.smooth END) "
         "OVER (PARTITION BY b.symbol ORDER BY t) FROM bars b JOIN kept k USING (symbol)",
         "22023", "supersmoother_state: state: must be the same on every row of a partition"),
        ("state with a moving frame", "SELECT supersmoother(x, 20, decode('" + good + "', 'hex')) "
         "OVER (ORDER BY t ROWS BETWEEN 9 PRECEDING AND CURRENT ROW) FROM bars",
         "42P20", "supersmoother: state: continues only a frame that starts at UNBOUNDED PRECEDING, "
         "and this frame's start moves"),
        ("state with a moving RANGE frame", "SELECT supersmoother(x, 20, k.smooth) "
         "OVER (PARTITION BY b.symbol ORDER BY t RANGE BETWEEN 30 PRECEDING AND CURRENT ROW) "
         "FROM bars b JOIN kept k USING (symbol)",
         "42P20", "supersmoother: state: continues only a frame that starts at UNBOUNDED PRECEDING, "
         "and this frame's start moves"),
    ]


# x, period and state of a type that is no number (or no bytea): PostgreSQL
# finds no such function, before any row is read.
BY_TYPE = [
    ("text x", "SELECT supersmoother('12.5'::text, 20) OVER () FROM bars",
     "42883", "function supersmoother(text, integer) does not exist"),
    ("bytea x", "SELECT highpass_state('\\x00'::bytea, 20) OVER () FROM bars",
     "42883", "function highpass_state(bytea, integer) does not exist"),
    ("text period", "SELECT supersmoother(x, '20'::text) OVER () FROM bars",
     "42883", "function supersmoother(real, text) does not exist"),
    ("text state", "SELECT supersmoother(x, 20, 'TPst'::text) OVER () FROM bars",
     "42883", "function supersmoother(real, integer, text) does not exist"),
]


def refused(statement):
    status, out, err = psql(f"{statement};\nSELECT 'still answering';\n", stop_on_error=False)
    match = re.search(r"ERROR:  (\w{5}): (.*)", err)
    return (match.groups() if match else err.strip()), out.strip()


def test_every_bad_argument_is_an_error_and_the_server_answers_after_it(good):
    for what, statement, sqlstate, message in ours(good) + BY_TYPE:
        error, out = refused(statement)
        assert error == (sqlstate, message), what
        # No rows before the error, and the session goes on to its next statement.
        assert out == "still answering", what
        assert rows("SELECT 1") == [["1"]], f"{what}: the server does not answer a new connection"


def test_a_fault_after_many_rows_gives_no_rows_at_all(bars):
    # AAA's rows from t = 700 on have another period; every other row is fine.
    status, out, err = psql("\\set ON_ERROR_STOP 1\n"
                            "SELECT symbol, t, supersmoother(x, CASE WHEN t < 700 THEN 20 ELSE 21 END) "
                            "OVER (PARTITION BY symbol ORDER BY t) FROM bars", stop_on_error=False)
    assert status != 0 and out == "" and "got 21 after 20" in err


def test_the_support_functions_cannot_be_called_from_sql(bars):
    # They take PostgreSQL's `internal`, which no SQL value converts to.
    for function in ("twopole_output", "twopole_saved", "twopole_supersmoother_real_step"):
        signature = "NULL::internal, 1::real, 20::float8" if function.endswith("_step") else "NULL::internal"
        error, out = refused(f"SELECT {function}({signature})")
        assert error == ("42846", "cannot cast type unknown to internal") and out == "still answering", function


def test_the_messages_are_the_sqlite_extension_s(bars, sqlite_db, good):
    # The same statement in both engines, on the same rows, gives the same
    # message; only what one engine's SQL cannot say is left out (casts,
    # an aggregate's own ORDER BY) and the engines' SQLSTATEs differ.
    sqlite_db.create_function("decode", 2, lambda text, form: bytes.fromhex(text), deterministic=True)
    sqlite_db.execute("CREATE TABLE bars(symbol TEXT, t INTEGER, x REAL, x8 REAL, xi INTEGER, xb INTEGER, xn REAL)")
    sqlite_db.executemany("INSERT INTO bars VALUES (?, ?, ?, ?, ?, ?, ?)",
                          [(s, t, x and float(x), x and float(x), x and whole_integer(x), x and big_integer(x),
                            x and float(x)) for s, t, x in bars.shuffled])
    sqlite_db.execute("CREATE TABLE kept AS SELECT symbol, supersmoother_state(x, 20) AS smooth FROM bars GROUP BY symbol")
    compared = 0
    for what, statement, _, message in ours(good):
        # (SQLite has no numeric: its 20.000000000000001 is the double 20.)
        if "::" in statement or re.search(r"[^(]ORDER BY t\)", statement) or what.startswith("numeric"):
            continue
        with pytest.raises(sqlite3.OperationalError) as raised:
            sqlite_db.execute(statement).fetchall()
        assert str(raised.value) == message, what
        compared += 1
    assert compared >= 15


def test_a_damaged_state_and_one_whose_fields_disagree_are_refused(good, reference):
    if bytes.fromhex(good)[4:6] == b"\x01\x00":
        pytest.skip("this build's library saves layout version 1, which has no checksum and no such checks")
    flipped = bytearray(bytes.fromhex(good))
    flipped[40] ^= 0x10
    # A fresh state (no sample taken) that holds a last input.
    fresh = bytes.fromhex(reference.saved("supersmoother", 20, []))
    holding = resealed(fresh[:56] + struct.pack("<f", 1.0) + fresh[60:])
    for state, fault in [(bytes(flipped), "is damaged (checksum)"),
                         (holding, "has fields that do not hold together (its coefficients and gain, "
                                   "or its kept values and sample count)")]:
        error, out = refused(with_state(state.hex()))
        assert error == ("22P03", f"supersmoother: state: {fault}")
        assert rows(f"SELECT refused FROM twopole_state_info(decode('{state.hex()}', 'hex'))") == [[fault]]
