"""Prices stored as text ('.import' of a CSV file makes every column text):
text that is, in full, a decimal number is read once, straight from its
digits to the nearest binary32, as the twopole tool reads its input; other
text is refused, as a value of the wrong type."""
import math
import sqlite3
import struct
import subprocess
from decimal import Decimal
from fractions import Fraction

import pytest

from conftest import f32, same_bits

INFINITY_FROM = Fraction(2**128 - 2**103)  # half-way from the largest binary32 to 2^128


def binary32_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def from_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def nearest_binary32(text):
    """The binary32 nearest to the decimal's exact value (ties to even),
    worked out in exact fractions, not through a double."""
    exact = Fraction(Decimal(text.strip()))
    sign = -1.0 if text.strip().startswith("-") else 1.0
    magnitude = abs(exact)
    if magnitude >= INFINITY_FROM:
        return sign * math.inf
    # A start near it (its double, which may lie past the largest binary32).
    near = binary32_bits(f32(min(float(magnitude), from_bits(0x7F7FFFFF))))
    candidates = [bits for bits in (near - 1, near, near + 1) if 0 <= bits <= 0x7F7FFFFF]
    best = min(candidates, key=lambda bits: (abs(Fraction(from_bits(bits)) - magnitude), bits & 1))
    return sign * from_bits(best)


TEXTS = [
    "185.64", " 185.64 ", "\t-0.5\n", "+1e2", ".5", "5.", "-0", "3E-3", "16777217",
    # Above the half-way point between 1 and the next binary32 by 1e-29:
    # through a double it rounds to the half-way point, then to even (1.0).
    "1.00000005960464477539062500001",
    "1e39", "-1e39",
    # Just below the half-way point to 2^128: the largest binary32, not infinity.
    "3.4028235677973366e38", "1e-50", "-1e-50", "1e-40", "1.4e-45",
]


@pytest.mark.parametrize("text", TEXTS)
def test_text_that_is_a_decimal_number_is_rounded_once_to_binary32(db, text):
    expected = nearest_binary32(text)
    got = db.execute("SELECT supersmoother(?, 20), highpass_state(?, 20) = highpass_state(?, 20)",
                     (text, text, expected)).fetchone()
    assert same_bits(got[0], expected), (got[0], expected)
    assert got[1] == 1


def test_the_decimal_that_a_double_would_round_twice():
    # What this table is for: the one text above must not be read as 1.0.
    assert nearest_binary32("1.00000005960464477539062500001") == 1.0000001192092896
    assert f32(float("1.00000005960464477539062500001")) == 1.0


@pytest.mark.parametrize("text", ["", " ", "abc", "1,5", "0x10", "nan", "inf", "-Infinity", "1e", "1.2.3",
                                  "12abc", "- 1", ".", "+", "1e+", "1 2", "\u0661"])
def test_other_text_is_refused_as_a_mismatch(db, text):
    with pytest.raises(sqlite3.DatabaseError) as error:
        db.execute("SELECT supersmoother(?, 20)", (text,)).fetchall()
    assert str(error.value) == "supersmoother: x: must be a number or the text of a decimal number, got other text"
    assert error.value.sqlite_errorcode == sqlite3.SQLITE_MISMATCH


def test_an_imported_csv_file_gives_the_bits_of_its_numbers(extension, shell, reference, tmp_path):
    prices = ["185.64", "184.25", "181.91", "181.18", "185.56", "185.14", "1.00000005960464477539062500001"]
    (tmp_path / "bars.csv").write_text("day,close\n" + "".join(f"{day},{close}\n" for day, close in
                                                              enumerate(prices, 1)))
    script = f"""
.load ./{extension.stem}
.import --csv {tmp_path / 'bars.csv'} bars
SELECT typeof(close), supersmoother(close, 4) OVER (ORDER BY CAST(day AS INTEGER)) FROM bars;
"""
    run = subprocess.run([str(shell), "-batch", ":memory:"], input=script, cwd=extension.parent,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    lines = [line.split("|") for line in run.stdout.splitlines()]
    assert {kind for kind, _ in lines} == {"text"}
    expected = reference.outputs("supersmoother", [nearest_binary32(text) for text in prices], 4)
    assert [float(value) for _, value in lines] == pytest.approx(expected, rel=1e-14)
    # The shell prints 15 digits; the bits themselves are checked above.


def test_a_host_in_a_decimal_comma_locale_reads_the_same_bits(extension, tmp_path):
    # A host process (here Python) that has set LC_NUMERIC to German, whose
    # decimal mark is a comma: the smallest values, which the reader rounds
    # through the C library, must not lose what follows the point.
    localedef = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(tmp_path / "de_DE.UTF-8")],
                               capture_output=True, text=True)
    assert (tmp_path / "de_DE.UTF-8").is_dir(), localedef.stderr
    texts = ["1.5e-50", "-2.5e-46", "0." + "0" * 48 + "15", "1.5e-40", "185.64", "1.5e39", ".5e-50"]
    host = f"""
import locale, sqlite3, struct
locale.setlocale(locale.LC_NUMERIC, "de_DE.UTF-8")
assert locale.localeconv()["decimal_point"] == ","
connection = sqlite3.connect(":memory:")
connection.enable_load_extension(True)
connection.load_extension({str(extension)!r})
for text in {texts!r}:
    (value,) = connection.execute("SELECT supersmoother(?, 20)", (text,)).fetchone()
    print(struct.pack("<d", value).hex())
"""
    run = subprocess.run(["/usr/bin/python3", "-c", host], env={"LOCPATH": str(tmp_path), "PATH": "/usr/bin:/bin"},
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == [struct.pack("<d", nearest_binary32(text)).hex() for text in texts]
