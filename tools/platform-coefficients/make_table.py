"""The table (in docs/numbers.md) of the periods where platforms' coefficient bits differ.

    make_table.py --platform NAME=DUMP [--platform NAME=DUMP ...] --write docs/numbers.md
    make_table.py --platform NAME=DUMP [...] --check docs/numbers.md
    make_table.py --platform NAME=DUMP [...]                  (prints the table)

Each DUMP is what platform-coefficients-dump printed on one platform: lines
"PERIOD DECAY FEEDBACK1 FEEDBACK2", the coefficients' binary64 bits in hex,
for every period in [-LIMIT, -1] and [1, LIMIT].  The script computes the
correctly rounded coefficients itself (exp and cos of the same binary64
arguments, rounded to nearest with mpmath, then the same binary64 steps as
the library) and lists every period where some platform's bits differ from
them, with the difference in units in the last place.

--write puts the table between the page's two marker lines, columns in the
order given.  --check compares the page's columns of the platforms given
(by their NAME, the column heading) with what their dumps say, so that each
build can check the column of the platform it runs on.

A further platform is one more --platform NAME=DUMP: a build for it runs
platform-coefficients-dump (or prints the same lines some other way), and
tools/platform-coefficients/regenerate passes its dump here.
"""
import argparse
import math
import re
import struct
import sys
from fractions import Fraction
from pathlib import Path

import mpmath

BEGIN = "<!-- platform-coefficients table: written by tools/platform-coefficients/make_table.py -->"
END = "<!-- end of the platform-coefficients table -->"
MINUS = "\u2212"

# The library's constants, as the bit patterns it pins them to.
DECAY_NUMERATOR = struct.unpack("<d", struct.pack("<Q", 0xC011C4D23DFAE25E))[0]
ANGLE_NUMERATOR_DEGREES = struct.unpack("<d", struct.pack("<Q", 0x406FD0A3D70A3D70))[0]
DEGREES_TO_RADIANS = struct.unpack("<d", struct.pack("<Q", 0x3F91DF46A2506B91))[0]
NAMES = ("d", "f1", "f2")


class InputError(Exception):
    pass


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def ordered(pattern):
    """The bit pattern as an integer that counts units in the last place."""
    return -(pattern & ~(1 << 63)) if pattern >> 63 else pattern


def nearest(function, argument):
    """function(argument), the argument an exact binary64, rounded to the
    nearest binary64.  Evaluated at two precisions: if they disagree the
    value lies too close to a rounding midpoint to be sure, and we stop."""
    results = []
    for precision in (160, 256):
        with mpmath.workprec(precision):
            sign, mantissa, exponent, _ = mpmath.mpf(function(mpmath.mpf(argument)))._mpf_
        exact = Fraction(int(mantissa)) * Fraction(2) ** int(exponent)
        results.append(float(-exact if sign else exact))  # Fraction to float rounds to nearest
    if results[0] != results[1]:
        raise ArithmeticError(f"cannot round {function.__name__}({argument!r}) with confidence")
    return results[0]


def correctly_rounded(period):
    p = float(period)
    decay = nearest(mpmath.exp, DECAY_NUMERATOR / p)
    cosine = nearest(mpmath.cos, (ANGLE_NUMERATOR_DEGREES / p) * DEGREES_TO_RADIANS)
    # The library's own binary64 steps, which Python's floats perform exactly so.
    return bits(decay), bits((2.0 * decay) * cosine), bits((-decay) * decay)


def read_dump(path):
    """{period: (decay, feedback1, feedback2) bit patterns} from a dump file."""
    table = {}
    try:
        lines = Path(path).read_text().splitlines()
    except OSError as error:
        raise InputError(f"{path}: cannot read: {error.strerror}")
    for number, line in enumerate(lines, 1):
        fields = line.split()
        if len(fields) != 4 or not re.fullmatch(r"-?[0-9]+", fields[0]) or \
                not all(re.fullmatch(r"[0-9A-Fa-f]{16}", f) for f in fields[1:]):
            raise InputError(f"{path}:{number}: expected PERIOD and three 16-digit hex bit patterns, got {line!r}")
        period = int(fields[0])
        if period in table:
            raise InputError(f"{path}:{number}: period {period} appears twice")
        table[period] = tuple(int(f, 16) for f in fields[1:])
    if not table:
        raise InputError(f"{path}: holds no periods")
    limit = max(table)
    expected = set(range(-limit, 0)) | set(range(1, limit + 1))
    if set(table) != expected:
        missing = sorted(expected - set(table))[:5]
        raise InputError(f"{path}: does not hold exactly the periods -{limit} to -1 and 1 to {limit}"
                         + (f" (missing {missing})" if missing else ""))
    return table


def cell(platform_bits, reference_bits):
    parts = []
    for name, mine, reference in zip(NAMES, platform_bits, reference_bits):
        difference = ordered(mine) - ordered(reference)
        if difference:
            parts.append(f"{name} {'+' if difference > 0 else MINUS}{abs(difference)}")
    return ", ".join(parts)


def period_text(period):
    return f"{MINUS}{-period:,}" if period < 0 else f"{period:,}"


def columns(platforms, limits):
    """{platform name: {period: cell}} for every period with a difference."""
    result = {name: {} for name, _ in platforms}
    limit = min(limits)
    for period in [p for p in range(-limit, limit + 1) if p != 0]:
        reference = correctly_rounded(period)
        for name, dump in platforms:
            text = cell(dump[period], reference)
            if text:
                result[name][period] = text
    return result, limit


def render(platforms):
    cells, limit = columns(platforms, [max(dump) for _, dump in platforms])
    names = [name for name, _ in platforms]
    periods = sorted(set().union(*(cells[name] for name in names)))
    lines = [BEGIN,
             "| period | " + " | ".join(names) + " |",
             "|---:|" + "---|" * len(names)]
    for period in periods:
        lines.append(f"| {period_text(period)} | " + " | ".join(cells[name].get(period, "") for name in names) + " |")
    lines.append("")
    lines.append(f"Periods {MINUS}{limit:,} to {MINUS}1 and 1 to {limit:,}; every period not listed has the "
                 "correctly rounded bits on every platform shown.")
    lines.append(END)
    return "\n".join(lines)


def table_in(readme_text, readme):
    start, end = readme_text.find(BEGIN), readme_text.find(END)
    if start < 0 or end < start:
        raise InputError(f"{readme}: has no platform-coefficients table between its marker lines")
    return start, end + len(END)


def parse_table(text, readme):
    rows = [line for line in text.splitlines() if line.startswith("|")]
    if len(rows) < 2:
        raise InputError(f"{readme}: the platform-coefficients table has no heading")
    split = lambda row: [field.strip() for field in row.strip().strip("|").split("|")]
    heading = split(rows[0])
    table = {}
    for row in rows[2:]:
        fields = split(row)
        table[int(fields[0].replace(MINUS, "-").replace(",", ""))] = dict(zip(heading[1:], fields[1:]))
    limit = re.search(r"Periods \S+ to \S+ and 1 to ([0-9,]+);", text)
    if not limit:
        raise InputError(f"{readme}: the platform-coefficients table does not say which periods it covers")
    return heading[1:], table, int(limit.group(1).replace(",", ""))


def check(platforms, readme):
    text = Path(readme).read_text()
    start, end = table_in(text, readme)
    heading, table, limit = parse_table(text[start:end], readme)
    faults = []
    for name, dump in platforms:
        if name not in heading:
            faults.append(f"no column {name!r} (columns: {heading})")
            continue
        if max(dump) < limit:
            faults.append(f"the dump for {name!r} stops at {max(dump)}, the table covers {limit}")
            continue
        cells, _ = columns([(name, dump)], [limit])
        for period in sorted(set(cells[name]) | {p for p, row in table.items() if row.get(name)}):
            shown = table.get(period, {}).get(name, "")
            if shown != cells[name].get(period, ""):
                faults.append(f"{name}, period {period}: the page says {shown!r}, "
                              f"the dump gives {cells[name].get(period, '')!r}")
    for fault in faults:
        print(f"make_table: {readme}: {fault}", file=sys.stderr)
    if faults:
        print("make_table: regenerate the table with tools/platform-coefficients/regenerate", file=sys.stderr)
        return 1
    print(f"make_table: {readme}: the columns {[name for name, _ in platforms]} match their dumps")
    return 0


def platform_argument(text):
    name, separator, path = text.partition("=")
    if not separator or not name or not path:
        raise argparse.ArgumentTypeError(f"expected NAME=DUMP, got {text!r}")
    return name, path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--platform", type=platform_argument, action="append", required=True,
                        metavar="NAME=DUMP", help="a platform's column heading and its dump file")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--write", metavar="PAGE", help="write the table into this file")
    mode.add_argument("--check", metavar="PAGE", help="check this file's columns of the platforms given")
    arguments = parser.parse_args()
    try:
        platforms = [(name, read_dump(path)) for name, path in arguments.platform]
        if arguments.check:
            return check(platforms, arguments.check)
        table = render(platforms)
        if arguments.write:
            text = Path(arguments.write).read_text()
            start, end = table_in(text, arguments.write)
            Path(arguments.write).write_text(text[:start] + table + text[end:])
        else:
            print(table)
        return 0
    except InputError as error:
        print(f"make_table: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
