"""The table of the periods where platforms' coefficient bits differ.

    make_table.py --platform NAME=DUMP [--platform NAME=DUMP ...] --write PAGE
    make_table.py --platform NAME=DUMP [...] --check PAGE
    make_table.py --platform NAME=DUMP [...]                  (prints the table)

Each DUMP is what platform-coefficients-dump printed on one platform: lines
"PERIOD DECAY FEEDBACK1 FEEDBACK2", the coefficients' binary64 bits in hex,
for every period in [-LIMIT, LIMIT].  The script computes the correctly
rounded coefficients itself (exp and cos of the same binary64 arguments,
rounded to nearest with mpmath, then the same binary64 steps as the library)
and lists every period where some platform's bits differ from them, with the
difference in units in the last place.  At period 0 the angle is infinite
and feedback1 is a NaN that the arithmetic makes, whose sign each platform
chooses; a NaN counts as the same value as any other NaN.

--write puts the table between the page's two marker lines, columns in the
order given.  A platform whose column would repeat an earlier one (NaN signs
aside) gets a note under the table instead, naming the column it repeats and
any NaN whose sign differs.  --check compares the page's column (or note) of
each platform given (by its NAME, the column heading) with what its dump
says, so that each build can check the platform it runs on.

PAGE is a Markdown file holding the two marker lines, or the project's
folder: then the one file of README.md and docs/*.md that holds them.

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
    if period == 0:
        decay, cosine = 0.0, math.nan  # exp(-inf), cos(+inf)
    else:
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
    expected = set(range(-limit, limit + 1))
    if set(table) != expected:
        missing = sorted(expected - set(table))[:5]
        raise InputError(f"{path}: does not hold exactly the periods -{limit} to {limit}"
                         + (f" (missing {missing})" if missing else ""))
    return table


def is_nan(pattern):
    return (pattern & ~(1 << 63)) > 0x7FF0000000000000


def cell(platform_bits, reference_bits):
    parts = []
    for name, mine, reference in zip(NAMES, platform_bits, reference_bits):
        if is_nan(mine) or is_nan(reference):
            if is_nan(mine) != is_nan(reference):
                parts.append(f"{name} {'NaN' if is_nan(mine) else 'not NaN'}")
            continue
        difference = ordered(mine) - ordered(reference)
        if difference:
            parts.append(f"{name} {'+' if difference > 0 else MINUS}{abs(difference)}")
    return ", ".join(parts)


def nan_sign(pattern):
    return f"{MINUS if pattern >> 63 else '+'}NaN"


def nan_signs(dump):
    """{(field, period): '+NaN' or '−NaN'} for every NaN field of a dump."""
    return {(name, period): nan_sign(value)
            for period, fields in dump.items() for name, value in zip(NAMES, fields) if is_nan(value)}


def period_text(period):
    return f"{MINUS}{-period:,}" if period < 0 else f"{period:,}"


def columns(platforms, limits):
    """{platform name: {period: cell}} for every period with a difference."""
    result = {name: {} for name, _ in platforms}
    limit = min(limits)
    for period in range(-limit, limit + 1):
        reference = correctly_rounded(period)
        for name, dump in platforms:
            text = cell(dump[period], reference)
            if text:
                result[name][period] = text
    return result, limit


NOTE = re.compile(r"^- \*\*(?P<name>[^*]+)\*\*: the column \*\*(?P<other>[^*]+)\*\*, bit for bit(?P<rest>.*)$")
NAN_NOTE = re.compile(r"(?P<field>d|f1|f2) at period (?P<period>\S+) is (?P<sign>[+\u2212]NaN) here")


def note(name, other, dump, other_dump):
    """The line that stands for a column repeating `other`'s."""
    mine, theirs = nan_signs(dump), nan_signs(other_dump)
    differing = sorted((key for key in mine if mine[key] != theirs.get(key)), key=lambda k: (k[1], NAMES.index(k[0])))
    text = f"- **{name}**: the column **{other}**, bit for bit"
    if differing:
        text += (", except the sign of a NaN that the arithmetic makes, which the result leaves open: " +
                 "; ".join(f"{field} at period {period_text(period)} is {mine[(field, period)]} here, "
                           f"{theirs[(field, period)]} there" for field, period in differing))
    return text + "."


def render(platforms):
    cells, limit = columns(platforms, [max(dump) for _, dump in platforms])
    dumps = dict(platforms)
    shown, notes = [], []
    for name, dump in platforms:
        same = next((other for other in shown if cells[other] == cells[name]), None)
        if same is None:
            shown.append(name)
        else:
            notes.append(note(name, same, dump, dumps[same]))
    periods = sorted(set().union(*(cells[name] for name in shown)))
    lines = [BEGIN,
             "| period | " + " | ".join(shown) + " |",
             "|---:|" + "---|" * len(shown)]
    for period in periods:
        lines.append(f"| {period_text(period)} | " + " | ".join(cells[name].get(period, "") for name in shown) + " |")
    lines.append("")
    lines.append(f"Periods {MINUS}{limit:,} to {limit:,}; every period not listed has the "
                 "correctly rounded bits on every platform shown.")
    if notes:
        lines.append("")
        lines.append("Platforms whose column would repeat another's:")
        lines.append("")
        lines.extend(notes)
    lines.append(END)
    return "\n".join(lines)


def locate(page):
    """The Markdown file that holds the table: PAGE itself, or, for the
    project's folder, the one of README.md and docs/*.md with the markers."""
    path = Path(page)
    if not path.is_dir():
        return path
    holders = [candidate for candidate in [path / "README.md", *sorted((path / "docs").glob("*.md"))]
               if candidate.is_file() and BEGIN in candidate.read_text()]
    if len(holders) != 1:
        raise InputError(f"{page}: expected one of README.md and docs/*.md to hold the platform-coefficients table, "
                         f"found {[str(h) for h in holders] or 'none'}")
    return holders[0]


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
    limit = re.search(r"Periods \S+ to ([0-9,]+);", text)
    if not limit:
        raise InputError(f"{readme}: the platform-coefficients table does not say which periods it covers")
    notes = {match["name"]: match for match in map(NOTE.match, text.splitlines()) if match}
    return heading[1:], table, int(limit.group(1).replace(",", "")), notes


def period_number(text):
    return int(text.replace(MINUS, "-").replace(",", ""))


def check(platforms, readme):
    text = Path(readme).read_text()
    start, end = table_in(text, readme)
    heading, table, limit, notes = parse_table(text[start:end], readme)
    faults = []
    for name, dump in platforms:
        column, nan_claims = name, []
        if name not in heading and name in notes:
            # A note stands for the column: it repeats another column, and
            # names the signs of this platform's NaNs that differ there.
            column = notes[name]["other"]
            nan_claims = [(m["field"], period_number(m["period"]), m["sign"])
                          for m in NAN_NOTE.finditer(notes[name]["rest"])]
        if column not in heading:
            faults.append(f"no column {name!r} (columns: {heading}; notes: {sorted(notes)})")
            continue
        if max(dump) < limit:
            faults.append(f"the dump for {name!r} stops at {max(dump)}, the table covers {limit}")
            continue
        cells, _ = columns([(name, dump)], [limit])
        for period in sorted(set(cells[name]) | {p for p, row in table.items() if row.get(column)}):
            shown = table.get(period, {}).get(column, "")
            if shown != cells[name].get(period, ""):
                faults.append(f"{name}, period {period}: the page says {shown!r} (column {column!r}), "
                              f"the dump gives {cells[name].get(period, '')!r}")
        signs = nan_signs(dump)
        for field, period, sign in nan_claims:
            if signs.get((field, period)) != sign:
                faults.append(f"{name}: the note says {field} at period {period} is {sign}, "
                              f"the dump gives {signs.get((field, period), 'no NaN')}")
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
    mode.add_argument("--write", metavar="PAGE", help="write the table into this file (or the project's page)")
    mode.add_argument("--check", metavar="PAGE", help="check this page's columns of the platforms given")
    arguments = parser.parse_args()
    try:
        platforms = [(name, read_dump(path)) for name, path in arguments.platform]
        if arguments.check:
            return check(platforms, locate(arguments.check))
        table = render(platforms)
        if arguments.write:
            page = locate(arguments.write)
            text = page.read_text()
            start, end = table_in(text, page)
            page.write_text(text[:start] + table + text[end:])
            print(f"make_table: {page}: platform table rewritten")
        else:
            print(table)
        return 0
    except InputError as error:
        print(f"make_table: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
