"""Hostile arguments: each is refused with the extensions' own message
("<function>: <argument>: <fault>", the words of the SQLite and PostgreSQL
extensions), no partial result, and the connection goes on working: every
statement after an error still runs."""
import struct

import pytest

from conftest import blob, run

STATE_VERSION_OFFSET = 4


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def resealed(state):
    """The bytes with their checksum made right again (layout version 2
    and later), so that only the field changed is wrong."""
    if struct.unpack_from("<H", state, STATE_VERSION_OFFSET)[0] < 2:
        return bytes(state)
    data = bytearray(state)
    struct.pack_into("<I", data, 12, crc32c(bytes(data[:12] + data[16:])))
    return bytes(data)


def changed(state, offset, value):
    data = bytearray(state)
    data[offset:offset + len(value)] = value
    return resealed(data)


@pytest.fixture(scope="module")
def saved(reference):
    """A real state of each routine, period 20, after three prices."""
    return {name: reference.saved(name, [10.5, 11.25, 10.75], 20) for name in ("supersmoother", "highpass")}


def state_cases(saved):
    ss = saved["supersmoother"]
    version = struct.unpack_from("<H", ss, STATE_VERSION_OFFSET)[0]
    cases = [
        (ss[:63], "must be 64 bytes, got 63"),
        (ss + b"\0", "must be 64 bytes, got 65"),
        (b"", "must be 64 bytes, got 0"),
        (changed(ss, 0, b"TPsx"), 'is not a saved twopole state (its first 4 bytes are not "TPst")'),
        (changed(ss, 4, b"\x63\x00"), f"has layout version 99, and this extension reads versions up to {version}"),
        (changed(ss, 6, b"\x03"), "has unknown routine 3 (1 is highpass, 2 supersmoother)"),
        (changed(ss, 7, b"\x02"), "has unknown missing-value policy 2 (0 or 1)"),
        (changed(ss, 16, struct.pack("<q", -1)), "has a negative sample count"),
        (saved["highpass"], "was saved by highpass, not supersmoother"),
    ]
    if version == 1:
        cases.append((changed(ss, 12, b"\x01"), "has a reserved field (bytes 12 to 15) that is not zero"))
    else:
        # One bit of a coefficient flipped, the checksum left as it was.
        damaged = bytearray(ss)
        damaged[30] ^= 0x01
        cases.append((bytes(damaged), "is damaged (checksum)"))
    return cases


PERIODS = [
    ("NULL", "must be a whole number, got NULL"),
    ("2.5", "must be a whole number, got 2.5"),
    ("'inf'::DOUBLE", "must be a whole number, got inf"),
    ("'-inf'::DOUBLE", "must be a whole number, got -inf"),
    ("'nan'::DOUBLE", "must be a whole number, got nan"),
    ("2147483648", "must be a whole number from -2147483648 to 2147483647, got 2147483648"),
    ("-2147483649", "must be a whole number from -2147483648 to 2147483647, got -2147483649"),
    ("1e300", "must be a whole number from -2147483648 to 2147483647, got 1e+300"),
]


def test_each_bad_argument_is_refused_and_the_connection_goes_on(saved):
    cases = []
    for function in ("supersmoother", "supersmoother_state"):
        for period, fault in PERIODS:
            cases.append((f"SELECT {function}([1.5, 2.5]::DOUBLE[], {period});", f"{function}: period: {fault}"))
        for state, fault in state_cases(saved):
            cases.append((f"SELECT {function}([1.5, 2.5]::DOUBLE[], 20, {blob(state)});", f"{function}: state: {fault}"))
        cases.append((f"SELECT {function}([1.5]::DOUBLE[], 21, {blob(saved['supersmoother'])});",
                      f"{function}: state: was saved with period 20, but period is 21"))
        cases.append((f"SELECT {function}(['185.64', '184.25'], 20);",
                      f"{function}: x: must be a list of numbers, got a list of text"))
        cases.append((f"SELECT {function}([1.5]::DOUBLE[], 20, 'abc');", f"{function}: state: must be 64 bytes, got 3"))
    # A bad row among good ones refuses the whole statement: no partial result.
    cases.append(("SELECT highpass(x, p) FROM (VALUES ([1.0, 2.0]::DOUBLE[], 20), ([3.0]::DOUBLE[], 0.5)) t(x, p);",
                  "highpass: period: must be a whole number, got 0.5"))
    script = "".join(sql + "\nSELECT 'alive';\n" for sql, _ in cases)
    results = run(script)
    assert len(results) == 2 * len(cases)
    for (sql, message), refused, after in zip(cases, results[0::2], results[1::2]):
        assert refused.error == f"Invalid Input Error: {message}", sql
        assert refused.rows == [], sql
        assert after.value() == "alive", sql


def test_what_duckdb_refuses_before_the_query_runs():
    """Arguments of a type no overload takes: DuckDB's binder names the call
    and the candidates; the connection goes on."""
    [number, integer_state, alive] = run("""
        SELECT supersmoother(185.64, 20);
        SELECT supersmoother([1.5]::DOUBLE[], 20, 7);
        SELECT 'alive';""")
    assert number.error.startswith("Binder Error: No function matches the given name and argument types "
                                   "'supersmoother(DECIMAL(5,2), INTEGER_LITERAL)'")
    assert "supersmoother(DOUBLE[], DOUBLE, BLOB) -> FLOAT[]" in number.error
    assert integer_state.error.startswith("Binder Error: No function matches")
    assert alive.value() == "alive"


def test_periods_may_differ_from_row_to_row(reference):
    """Each list is a series of its own, with its own period."""
    [result] = run("SELECT supersmoother(x, p) FROM (VALUES ([1.0, 2.0, 4.0]::DOUBLE[], 3), "
                   "([1.0, 2.0, 4.0]::DOUBLE[], 30)) t(x, p) ORDER BY p;")
    assert result.rows == [[reference.outputs("supersmoother", [1.0, 2.0, 4.0], 3)],
                           [reference.outputs("supersmoother", [1.0, 2.0, 4.0], 30)]]
