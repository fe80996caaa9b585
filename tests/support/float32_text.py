"""Decimal text to binary32 bits, rounded once, as the tool reads it.

Python's float() rounds to binary64; narrowing that to binary32 would round
twice, which can differ in the last bit.  This rounds the exact decimal.
"""
import struct
from fractions import Fraction


def float32_bits_of_decimal(text):
    """The bits of the binary32 nearest to a decimal (ties to even); nan and inf by name."""
    text = text.strip().lower()
    if text in ("nan", "-nan"):
        return 0x7FC00000
    if text in ("inf", "-inf"):
        return 0xFF800000 if text.startswith("-") else 0x7F800000
    exact = Fraction(text)
    guess = struct.unpack("<I", struct.pack("<f", float(text)))[0]
    best = None
    for bits in (guess - 1, guess, guess + 1):
        value = struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]
        if value != value or value in (float("inf"), float("-inf")):
            continue
        error = abs(Fraction(value) - exact)
        if best is None or error < best[0] or (error == best[0] and bits % 2 == 0):
            best = (error, bits)
    return best[1]
