"""Every bad argument is an ordinary SQL error that names the function, the
argument and the fault ("<function>: <argument>: <fault>"), with the error
code of its kind (SQLITE_MISMATCH for a value of the wrong type); the
statement returns no rows, and the connection goes on answering."""
import sqlite3
import struct

import pytest

from conftest import as_version_1, f32, resealed


def saved(reference, function="supersmoother", period=20):
    return reference.state(function, [f32(100.0), f32(101.0), f32(99.5)], period)


def changed(bytes_, offset, value):
    """One byte changed, and the checksum made to match it again."""
    edited = bytearray(bytes_)
    edited[offset] = value
    return resealed(edited)


def saved_version(reference):
    saved_ = saved(reference)
    return saved_[4] | saved_[5] << 8


# (what is wrong, the SQL over a one-column table t(x) of three prices, its
# parameter, the message).  A parameter of None means none.
BAD_ARGUMENTS = [
    ("x text", "SELECT supersmoother('abc', 20) OVER (ORDER BY x) FROM t", None,
     "supersmoother: x: must be a number or the text of a decimal number, got other text"),
    ("x blob", "SELECT highpass(x'00', 20) OVER (ORDER BY x) FROM t", None,
     "highpass: x: must be a number, got a blob"),
    ("period NULL", "SELECT supersmoother(x, NULL) OVER (ORDER BY x) FROM t", None,
     "supersmoother: period: must be a whole number, got NULL"),
    ("period text", "SELECT highpass_state(x, '20') OVER (ORDER BY x) FROM t", None,
     "highpass_state: period: must be a whole number, got text"),
    ("period blob", "SELECT highpass(x, x'14') OVER (ORDER BY x) FROM t", None,
     "highpass: period: must be a whole number, got a blob"),
    ("period fraction", "SELECT supersmoother(x, 2.5) OVER (ORDER BY x) FROM t", None,
     "supersmoother: period: must be a whole number, got 2.5"),
    ("period infinite", "SELECT supersmoother(x, 1e999) OVER (ORDER BY x) FROM t", None,
     "supersmoother: period: must be a whole number, got inf"),
    ("period above 32 bits", "SELECT supersmoother(x, 2147483648) OVER (ORDER BY x) FROM t", None,
     "supersmoother: period: must be a whole number from -2147483648 to 2147483647, got 2147483648"),
    ("period below 32 bits, real", "SELECT supersmoother(x, -3e9) OVER (ORDER BY x) FROM t", None,
     "supersmoother: period: must be a whole number from -2147483648 to 2147483647, got -3000000000"),
    ("period changing", "SELECT supersmoother(x, CAST(x AS INTEGER)) OVER (ORDER BY x) FROM t", None,
     "supersmoother: period: must be the same on every row of a partition, got 101 after 100"),
    ("period changing, aggregate", "SELECT highpass(x, CAST(x AS INTEGER)) FROM t", None,
     "highpass: period: must be the same on every row of a partition, got 101 after 100"),
    ("state text", "SELECT supersmoother(x, 20, 'TPst') OVER (ORDER BY x) FROM t", None,
     "supersmoother: state: must be a saved state (a blob of 64 bytes), got text"),
    ("state integer", "SELECT supersmoother(x, 20, 1) OVER (ORDER BY x) FROM t", None,
     "supersmoother: state: must be a saved state (a blob of 64 bytes), got an integer"),
    ("state size short", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: s[:63],
     "supersmoother: state: must be 64 bytes, got 63"),
    ("state size long", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: s + b"\0",
     "supersmoother: state: must be 64 bytes, got 65"),
    ("state tag", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: changed(s, 0, ord("X")),
     'supersmoother: state: is not a saved twopole state (its first 4 bytes are not "TPst")'),
    ("state version", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: changed(s, 4, 9),
     "supersmoother: state: has layout version 9, and this extension reads versions up to {version}"),
    ("state routine", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: changed(s, 6, 3),
     "supersmoother: state: has unknown routine 3 (1 is highpass, 2 supersmoother)"),
    ("state policy", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: changed(s, 7, 2),
     "supersmoother: state: has unknown missing-value policy 2 (0 or 1)"),
    ("state negative count", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t",
     lambda s: changed(s, 23, 0x80), "supersmoother: state: has a negative sample count"),
    ("state reserved field, version 1", "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t",
     lambda s: changed(as_version_1(s), 13, 1),
     "supersmoother: state: has a reserved field (bytes 12 to 15) that is not zero"),
    ("state of the other routine", "SELECT highpass(x, 20, ?) OVER (ORDER BY x) FROM t", lambda s: s,
     "highpass: state: was saved by supersmoother, not highpass"),
    ("state of the other routine, state function", "SELECT highpass_state(x, 20, ?) FROM t", lambda s: s,
     "highpass_state: state: was saved by supersmoother, not highpass"),
    ("state of another period", "SELECT supersmoother_state(x, 21, ?) OVER (ORDER BY x) FROM t", lambda s: s,
     "supersmoother_state: state: was saved with period 20, but period is 21"),
    ("state changing", "SELECT supersmoother(x, 20, CASE WHEN x > 100.5 THEN ? END) OVER (ORDER BY x) FROM t",
     lambda s: s, "supersmoother: state: must be the same on every row of a partition"),
    ("state in a moving frame",
     "SELECT supersmoother(x, 20, ?) OVER (ORDER BY x ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM t",
     lambda s: s,
     "supersmoother: state: continues only a frame that starts at UNBOUNDED PRECEDING, and this frame's start moves"),
]


# The values of the wrong type; every other fault is SQLITE_ERROR.
MISMATCHED = {"x text", "x blob", "period text", "period blob", "state text", "state integer"}


@pytest.fixture
def prices(db):
    db.execute("CREATE TABLE t(x)")
    db.executemany("INSERT INTO t VALUES (?)", [(100.0,), (101.0,), (102.0,)])
    return db


@pytest.mark.parametrize("case, sql, parameter, message", BAD_ARGUMENTS, ids=[case[0] for case in BAD_ARGUMENTS])
def test_a_bad_argument_is_an_sql_error_naming_it(prices, reference, case, sql, parameter, message):
    parameters = () if parameter is None else (parameter(saved(reference)),)
    cursor = prices.cursor()
    with pytest.raises(sqlite3.DatabaseError) as error:
        cursor.execute(sql, parameters).fetchall()
    assert str(error.value) == message.format(version=saved_version(reference))
    expected_code = sqlite3.SQLITE_MISMATCH if case in MISMATCHED else sqlite3.SQLITE_ERROR
    assert error.value.sqlite_errorcode == expected_code
    # The connection still answers, with the extension's functions too.
    assert prices.execute("SELECT 1").fetchone() == (1,)
    assert prices.execute("SELECT count(v) FROM (SELECT supersmoother(x, 20) OVER (ORDER BY x) AS v FROM t)"
                          ).fetchone() == (3,)


def test_a_damaged_state_and_one_whose_fields_disagree_are_refused(prices, reference):
    good = saved(reference)
    if good[4:6] == b"\x01\x00":
        pytest.skip("this build's library saves layout version 1, which has no checksum and no such checks")
    flipped = bytearray(good)
    flipped[40] ^= 0x10
    # A fresh state (no sample taken) that holds a last input.
    fresh = reference.state("supersmoother", [], 20)
    holding = resealed(fresh[:56] + struct.pack("<f", 1.0) + fresh[60:])
    for state, fault in [(bytes(flipped), "is damaged (checksum)"),
                         (holding, "has fields that do not hold together (its coefficients and gain, "
                                   "or its kept values and sample count)")]:
        with pytest.raises(sqlite3.DatabaseError) as error:
            prices.execute("SELECT supersmoother(x, 20, ?) OVER (ORDER BY x) FROM t", (state,)).fetchall()
        assert str(error.value) == f"supersmoother: state: {fault}"
        assert error.value.sqlite_errorcode == sqlite3.SQLITE_ERROR
