"""include/twopole.cdef declares exactly what the headers do.

    check_cdef.py --cc CC --include DIR

The lists come from the headers: every function that twopole.h and
twopole_stream.h export (their TWOPOLE_API and TWOPOLE_STREAM_API lines),
every enumerator and numeric constant, every field of TwoPoleState.  The
cdef must have each, with the same types, spelled the same, and nothing
more; it must hold no preprocessor line.  Then a C program that includes the
headers, redeclares every function as the cdef does (a conflicting
declaration does not compile), lays out the cdef's struct beside the
header's and compares every constant, is compiled as strict C99.
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# The headers' constants that the cdef has no place for: the sample count's
# maximum, which no enum can hold (the cdef names it in a comment), and the
# alignment that the header's own layout check expects.
HEADER_ONLY = {"TWOPOLE_SAMPLES_MAX", "TWOPOLE_STATE_ALIGNMENT"}


def without_comments(text):
    return re.sub(r"/\*.*?\*/|//[^\n]*", " ", text, flags=re.S)


def squeeze(text):
    text = re.sub(r"\s+", " ", text).strip()
    return re.sub(r"\s*\*\s*", " *", text).replace("* ", "*")


def parameter_types(parameters):
    """The types of a parameter list, their names dropped."""
    types = []
    for parameter in parameters.split(","):
        tokens = re.findall(r"\w+|\*", parameter)
        if len(tokens) > 1 and re.fullmatch(r"\w+", tokens[-1]) and tokens[-2] not in ("const", "unsigned", "signed"):
            tokens = tokens[:-1]
        types.append(squeeze(" ".join(tokens)))
    return types


def header_functions(text):
    """{name: (result, [parameter types])} of the exported functions."""
    code = without_comments(text)
    found = {}
    pattern = r"\bTWOPOLE(?:_STREAM)?_API\b([^;(){}#]*?)\bTWOPOLE_CALL\s+(\w+)\s*\(([^)]*)\)\s*;"
    for match in re.finditer(pattern, code):
        found[match.group(2)] = (squeeze(match.group(1)), parameter_types(match.group(3)))
    return found


def cdef_functions(code):
    found = {}
    # A declaration starts after the end of the one before it (or a brace).
    for match in re.finditer(r"(?:^|(?<=[;}]))\s*([A-Za-z_][\w\s*]*?)\b(\w+)\s*\(([^()]*)\)\s*;", code):
        if match.group(1).strip().startswith(("typedef", "enum", "struct")):
            continue
        found[match.group(2)] = (squeeze(match.group(1)), parameter_types(match.group(3)))
    return found


def enumerators(code):
    values = {}
    for body in re.findall(r"\benum\b\s*\w*\s*\{([^}]*)\}", code):
        for item in body.split(","):
            if item.strip():
                name, value = (part.strip() for part in item.split("="))
                values[name] = int(value, 0)
    return values


def header_constants(text):
    values = enumerators(without_comments(text))
    for name, value in re.findall(r"^\s*#\s*define\s+(TWOPOLE_\w+)\s+(\S+)\s*$", text, flags=re.M):
        if re.fullmatch(r"\d+", value) and name not in HEADER_ONLY:
            values[name] = int(value)
    return values


def struct_fields(code):
    match = re.search(r"typedef\s+struct\s+TwoPoleState\s*\{([^}]*)\}\s*TwoPoleState\s*;", code)
    if match is None:
        return None
    return [tuple(squeeze(part) for part in re.fullmatch(r"\s*(.*?)\s*\b(\w+)\s*", field).groups())
            for field in match.group(1).split(";") if field.strip()]


def problems_in_text(cdef, headers):
    problems = []
    for number, line in enumerate(cdef.splitlines(), 1):
        if line.lstrip().startswith("#"):
            problems.append(f"twopole.cdef:{number}: a preprocessor line: {line.strip()}")
    code = without_comments(cdef)
    code_headers = "\n".join(without_comments(h) for h in headers)
    expected, declared = {}, cdef_functions(code)
    for text in headers:
        expected.update(header_functions(text))
    if not expected:
        problems.append("no exported function found in the headers")
    for name in expected.keys() - declared.keys():
        problems.append(f"twopole.cdef does not declare {name}, which the headers export")
    for name in declared.keys() - expected.keys():
        problems.append(f"twopole.cdef declares {name}, which no header exports")
    for name in expected.keys() & declared.keys():
        if expected[name] != declared[name]:
            problems.append(f"{name}: the headers have {expected[name]}, twopole.cdef has {declared[name]}")
    constants = {}
    for text in headers:
        constants.update(header_constants(text))
    ours = enumerators(code)
    for name in constants.keys() - ours.keys() - HEADER_ONLY:
        problems.append(f"twopole.cdef does not have the constant {name}")
    for name in ours.keys() - constants.keys():
        problems.append(f"twopole.cdef has a constant {name} that the headers do not")
    header_struct, cdef_struct = struct_fields(code_headers), struct_fields(code)
    if header_struct is None or cdef_struct is None:
        problems.append("TwoPoleState not found as a typedef struct in the headers or twopole.cdef")
    elif header_struct != cdef_struct:
        problems.append(f"TwoPoleState: the header has {header_struct}, twopole.cdef has {cdef_struct}")
    return problems, declared, ours, cdef_struct or []


def checking_program(code, declared, constants, fields):
    """C that compiles only if the cdef agrees with the headers."""
    lines = ["#include \"twopole.h\"", "#include \"twopole_stream.h\"", "#include <stddef.h>", ""]
    lines.append("/* The cdef's declarations, as they stand: each must agree with the header's. */")
    for match in re.finditer(r"(?:^|(?<=[;}]))\s*([A-Za-z_][\w\s*]*?\b(\w+)\s*\([^()]*\)\s*;)", code):
        if match.group(2) in declared:
            lines.append(match.group(1))
    lines.append("")
    lines.append("struct CdefState {")
    lines += [f"    {type_} {name};" for type_, name in fields]
    lines.append("};")
    lines.append("struct CdefAlignment { char first; struct CdefState state; };")
    checks = ["sizeof(struct CdefState) == sizeof(TwoPoleState)",
              "offsetof(struct CdefAlignment, state) == offsetof(struct TwoPoleStateAlignment, state)"]
    checks += [f"offsetof(struct CdefState, {name}) == offsetof(TwoPoleState, {name})" for _, name in fields]
    checks += [f"sizeof(((struct CdefState *)0)->{name}) == sizeof(((TwoPoleState *)0)->{name})" for _, name in fields]
    checks += [f"{name} == {value}" for name, value in constants.items()]
    for number, check in enumerate(checks):
        lines.append(f"typedef char check{number}[({check}) ? 1 : -1];")
    # Each field's type, not only its size: a pointer to the header's field
    # must convert to a pointer to the cdef's type without a cast.
    lines.append("void fieldTypes(TwoPoleState *s);")
    lines.append("void fieldTypes(TwoPoleState *s) {")
    for type_, name in fields:
        lines.append(f"    {type_} *{name} = &s->{name};")
        lines.append(f"    (void){name};")
    lines.append("}")
    lines.append("int main(void) { return 0; }")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cc", required=True)
    parser.add_argument("--include", required=True, type=Path)
    args = parser.parse_args()
    cdef = (args.include / "twopole.cdef").read_text()
    headers = [(args.include / name).read_text() for name in ("twopole.h", "twopole_stream.h")]
    problems, declared, constants, fields = problems_in_text(cdef, headers)
    with tempfile.TemporaryDirectory() as scratch:
        program = Path(scratch) / "cdef_agrees.c"
        program.write_text(checking_program(without_comments(cdef), declared, constants, fields))
        compiled = subprocess.run([args.cc, "-std=c99", "-Wall", "-Wextra", "-pedantic-errors", "-Werror",
                                   f"-I{args.include}", "-c", str(program), "-o", str(Path(scratch) / "cdef.o")],
                                  capture_output=True, text=True)
        if compiled.returncode != 0:
            problems.append("the headers and twopole.cdef disagree:\n" + compiled.stdout + compiled.stderr)
    for problem in problems:
        print(problem)
    print(f"{len(declared)} functions, {len(constants)} constants, {len(fields)} fields: "
          f"{'the same as the headers' if not problems else 'NOT the same as the headers'}")
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
