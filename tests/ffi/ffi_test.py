"""Both modules through include/twopole.cdef as FFIs take it: Python's cffi
and LuaJIT's ffi each read the file as it stands, load the libraries by
path and call every function, and must give the bits that the C tests
record:

  - the routines on the sample file give the tool's recorded result
    (tests/data/djia-SuperSmoother20-Highpass48.csv), and so does a state fed
    the same closes in pieces;
  - the saved states of tests/data/saved_states.inc load, save back to the
    same bytes and resume with the recorded outputs, alone, many at once and
    as columns, and peek at the first of them;
  - a bad routine or a short buffer gives the documented status.

    /usr/bin/python3 ffi_test.py --cdef FILE --routines LIB --stream LIB --sample CSV --golden CSV
"""
import argparse
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "support"))
from float32_text import float32_bits_of_decimal  # noqa: E402

SAVED_AFTER = 50


def sample_cases(sample, golden):
    closes = [float32_bits_of_decimal(line.split(",")[1]) for line in Path(sample).read_text().splitlines()[1:]]
    rows = [line.split(",") for line in Path(golden).read_text().splitlines()[1:]]
    return [
        {"name": "SuperSmoother", "routine": 2, "period": 20, "input": closes,
         "expected": [float32_bits_of_decimal(r[2]) for r in rows]},
        {"name": "Highpass", "routine": 1, "period": 48, "input": closes,
         "expected": [float32_bits_of_decimal(r[3]) for r in rows]},
    ]


def saved_state_input(i, policy):
    # As tests/stream/saved_states_recorder.hpp makes them: exact binary32 values.
    if policy == 1 and i in (3, 17, 18, 44, SAVED_AFTER + 4):
        return 0x7FC00000
    value = 100.0 + 0.125 * ((i * 37) % 41) - 0.5 * (i % 3)
    return struct.unpack("<I", struct.pack("<f", value))[0]


def saved_cases():
    text = (HERE.parent / "data" / "saved_states.inc").read_text()
    cases = []
    pattern = r"\{\{(\d+), (\d+), (\d+)\},\s*\{([^}]*)\},\s*\{([^}]*)\}\}"
    for routine, policy, period, saved, outputs in re.findall(pattern, text):
        policy = int(policy)
        cases.append({"routine": int(routine), "policy": policy, "period": int(period),
                      "bytes": [int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]{2})\b", saved)],
                      "input": [saved_state_input(SAVED_AFTER + i, policy) for i in range(10)],
                      "expected": [int(w, 16) for w in re.findall(r"0x([0-9A-Fa-f]{8})U", outputs)]})
    if len(cases) != 16 or any(len(c["bytes"]) != 64 or len(c["expected"]) != 10 for c in cases):
        raise SystemExit("ffi_test: tests/data/saved_states.inc is not as this test reads it")
    return cases


def is_nan(bits):
    return (bits & 0x7F800000) == 0x7F800000 and (bits & 0x007FFFFF) != 0


class Failures:
    def __init__(self, who):
        self.who, self.count = who, 0

    def check(self, ok, what):
        if not ok:
            self.count += 1
            print(f"{self.who}: {what}")


def run_cffi(args, samples, saved):
    import cffi

    ffi = cffi.FFI()
    ffi.cdef(Path(args.cdef).read_text())
    routines, stream = ffi.dlopen(args.routines), ffi.dlopen(args.stream)
    fail = Failures("cffi")

    def floats(words):
        array = ffi.new("uint32_t[]", list(words) or [0])
        return array, ffi.cast("float *", array)

    def bits(pointer, n):
        return list(ffi.cast("uint32_t *", pointer)[0:n])

    fail.check(ffi.sizeof("TwoPoleState") == stream.TwoPoleStateSize() == stream.TWOPOLE_STATE_SIZE == 64,
               "TwoPoleState is not 64 bytes")
    lanes = ffi.string(stream.TwoPoleLanes()).decode()
    fail.check(lanes in ("portable", "sse2", "avx2", "avx512", "neon", "simd128"), f"TwoPoleLanes gave {lanes!r}")
    for case in samples:
        n = len(case["input"])
        keep, source = floats(case["input"])
        out = ffi.new("float[]", n)
        getattr(routines, case["name"])(source, case["period"], n, out)
        fail.check(bits(out, n) == case["expected"], f"{case['name']}({case['period']}) on the sample file")
        state = ffi.new("TwoPoleState *")
        fail.check(stream.TwoPoleStart(state, case["routine"], case["period"], stream.TWOPOLE_NAN_PROPAGATE)
                   == stream.TWOPOLE_OK, "TwoPoleStart")
        pieced = ffi.new("float[]", n)
        at = 0
        for piece in (1000, 1, 0, n):
            piece = min(piece, n - at)
            stream.TwoPoleAdvance(state, source + at, piece, pieced + at)
            at += piece
        fail.check(bits(pieced, n) == case["expected"], f"{case['name']}({case['period']}) fed in pieces")
        fail.check(state.samples == n and state.period == case["period"], "the state's fields")

    states = ffi.new("TwoPoleState[]", len(saved))
    rows_input = ffi.new("uint32_t[]", [w for c in saved for w in c["input"]])
    columns_input = ffi.new("uint32_t[]", [saved[k]["input"][t] for t in range(10) for k in range(len(saved))])
    for k, case in enumerate(saved):
        what = f"saved state {case['routine']}, {case['policy']}, {case['period']}"
        blob = bytes(case["bytes"])
        fail.check(stream.TwoPoleLoad(states + k, ffi.new("unsigned char[]", blob), len(blob)) == stream.TWOPOLE_OK,
                   f"{what}: load")
        again = ffi.new("unsigned char[]", 64)
        stream.TwoPoleSave(states + k, again)
        fail.check(bytes(ffi.buffer(again)) == blob, f"{what}: saved back differently")
        peeked = struct.unpack("<I", struct.pack("<f", stream.TwoPolePeek(states + k, ffi.cast(
            "float *", rows_input)[k * 10])))[0]
        first = case["expected"][0]
        fail.check(peeked == first or (is_nan(peeked) and is_nan(first)), f"{what}: peek")
        alone = ffi.new("TwoPoleState *", states[k])
        out = ffi.new("float[]", 10)
        stream.TwoPoleAdvance(alone, ffi.cast("float *", rows_input) + k * 10, 10, out)
        fail.check(bits(out, 10) == case["expected"], f"{what}: resumed alone")
    columns_states = ffi.new("TwoPoleState[]", len(saved))
    ffi.memmove(columns_states, states, ffi.sizeof(columns_states))
    n = len(saved)
    many_out, columns_out = ffi.new("float[]", n * 10), ffi.new("float[]", n * 10)
    stream.TwoPoleAdvanceMany(states, n, ffi.cast("float *", rows_input), 10, 10, many_out, 10)
    stream.TwoPoleAdvanceColumns(columns_states, n, ffi.cast("float *", columns_input), n, 10, columns_out, n)
    many_bits, column_bits = bits(many_out, n * 10), bits(columns_out, n * 10)
    for k, case in enumerate(saved):
        fail.check(many_bits[k * 10:(k + 1) * 10] == case["expected"], f"saved state {k}: many at once")
        fail.check(column_bits[k::n] == case["expected"], f"saved state {k}: as columns")

    state = ffi.new("TwoPoleState *")
    fail.check(stream.TwoPoleStart(state, 3, 20, 0) == stream.TWOPOLE_ERROR_ROUTINE, "routine 3 is refused")
    short = ffi.new("unsigned char[]", saved[0]["bytes"][:63])
    fail.check(stream.TwoPoleLoad(state, short, 63) == stream.TWOPOLE_ERROR_SAVED_SIZE,
               "63 saved bytes are refused")
    return fail.count


def lua_list(words):
    return "{" + ",".join(str(w) for w in words) + "}"


def run_luajit(args, samples, saved, luajit):
    with tempfile.TemporaryDirectory() as scratch:
        cases = Path(scratch) / "cases.lua"
        lines = ["return {", "samples = {"]
        for c in samples:
            lines.append(f"{{name = \"{c['name']}\", routine = {c['routine']}, period = {c['period']}, "
                         f"input = {lua_list(c['input'])}, expected = {lua_list(c['expected'])}}},")
        lines.append("}, saved = {")
        for c in saved:
            lines.append(f"{{routine = {c['routine']}, policy = {c['policy']}, period = {c['period']}, "
                         f"bytes = {lua_list(c['bytes'])}, input = {lua_list(c['input'])}, "
                         f"expected = {lua_list(c['expected'])}}},")
        lines.append("}}")
        cases.write_text("\n".join(lines) + "\n")
        result = subprocess.run([luajit, str(HERE / "ffi_test.lua"), args.cdef, args.routines, args.stream,
                                 str(cases)], capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    if result.returncode < 0:
        print(f"luajit: died of signal {-result.returncode}")
    return 0 if result.returncode == 0 else 1


def page_snippets():
    """The cffi and LuaJIT lines of docs/c-api.md, each FFI's as one program."""
    page = (HERE.parents[1] / "docs" / "c-api.md").read_text()
    block = next(b for b in re.findall(r"^```text\n(.*?)^```$", page, re.M | re.S) if b.startswith("cffi "))
    programs, name = {}, None
    for line in block.splitlines():
        if line[:9].strip():
            name = line[:9].strip()
        programs.setdefault(name, []).append(line[9:])
    return "\n".join(programs["cffi"]), "\n".join(programs["LuaJIT"])


def run_page_snippets(args, luajit):
    """The page's lines as they stand, with `lib` and the cdef where a build
    tree has them and where an install puts them; 0 when both FFIs load both
    modules and call one function of each."""
    python, lua = page_snippets()
    failures = 0
    with tempfile.TemporaryDirectory() as prefix:
        (Path(prefix) / "lib").mkdir()
        (Path(prefix) / "include").mkdir()
        for library, soname in ((args.routines, "libtwopole.so.1"), (args.stream, "libtwopole_stream.so.1")):
            shutil.copy(Path(library).resolve(), Path(prefix) / "lib" / soname)
        shutil.copy(args.cdef, Path(prefix) / "include" / "twopole.cdef")
        places = {"a build tree": (str(Path(args.routines).parent), str(Path(args.cdef))),
                  "an install": (f"{prefix}/lib", f"{prefix}/include/twopole.cdef")}
        for where, (lib, cdef) in places.items():
            def placed(code):
                return code.replace('"build/release/lib"', f'"{lib}"').replace('"include/twopole.cdef"', f'"{cdef}"')
            cffi_code = "\n".join([
                "import cffi", placed(python), "assert stream.TwoPoleWarmup(1, 20, 1e-3) == 42",
                "out = ffi.new('float[3]'); routines.Highpass([1.0, 2.0, 4.0], 3, 3, out); assert out[2] != 0"])
            lua_code = "\n".join([
                "local ffi = require('ffi')", placed(lua), "assert(stream.TwoPoleWarmup(1, 20, 1e-3) == 42)",
                "local out = ffi.new('float[3]')",
                "routines.Highpass(ffi.new('float[3]', {1, 2, 4}), 3, 3, out); assert(out[2] ~= 0)"])
            for ffi_name, command in (("cffi", [sys.executable, "-c", cffi_code]),
                                      ("LuaJIT", [luajit, "-e", lua_code])):
                result = subprocess.run(command, cwd=tempfile.gettempdir(), capture_output=True, text=True)
                if result.returncode != 0:
                    print(f"docs/c-api.md's {ffi_name} lines fail from {where}:\n{result.stderr}")
                    failures += 1
    print(f"docs/c-api.md: the cffi and LuaJIT lines {'work' if failures == 0 else 'fail'} from a build and an install")
    return failures


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cdef", "--routines", "--stream", "--sample", "--golden"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    samples, saved = sample_cases(args.sample, args.golden), saved_cases()
    failed = passed = 0
    try:
        import cffi  # noqa: F401
    except ImportError:
        print("ffi_test: Python's cffi is missing (Debian: apt-get install python3-cffi)")
        failed += 1
    else:
        result = run_cffi(args, samples, saved)
        print(f"cffi: {'every call gave the recorded bits' if result == 0 else f'{result} checks failed'}")
        failed, passed = failed + (result != 0), passed + (result == 0)
    luajit = shutil.which("luajit")
    if luajit is None:
        print("ffi_test: luajit is missing (Debian: apt-get install luajit)")
        failed += 1
    else:
        result = run_luajit(args, samples, saved, luajit)
        failed, passed = failed + result, passed + (1 - result)
        result = run_page_snippets(args, luajit) != 0
        failed, passed = failed + result, passed + (1 - result)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
