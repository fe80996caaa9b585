"""What the tool's end-to-end tests share: running the program, and calling
the library directly (ctypes) for the numbers it must give, bit for bit."""
import argparse
import ctypes
import os
import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from float32_text import float32_bits_of_decimal  # noqa: E402,F401

CONFIG = argparse.Namespace()


def run_tool(*args, stdin=b"", cwd=None):
    result = subprocess.run([CONFIG.tool, *map(str, args)], input=stdin, capture_output=True, cwd=cwd, timeout=60)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")


_library = None


def library():
    global _library
    if _library is None:
        _library = ctypes.CDLL(CONFIG.library)
        for name in ("Highpass", "SuperSmoother"):
            routine = getattr(_library, name)
            routine.restype = None
            routine.argtypes = [ctypes.POINTER(ctypes.c_float), ctypes.c_int32, ctypes.c_int32,
                                ctypes.POINTER(ctypes.c_float)]
    return _library


def call_library(routine_name, bits, period):
    """The routine on a whole series of binary32 bit patterns, as bit patterns."""
    count = len(bits)
    if count == 0:
        return []
    source = (ctypes.c_float * count).from_buffer_copy(struct.pack(f"<{count}I", *bits))
    target = (ctypes.c_float * count)()
    getattr(library(), routine_name)(source, period, count, target)
    return list(struct.unpack(f"<{count}I", bytes(target)))


def main(extra_options=()):
    parser = argparse.ArgumentParser()
    for option in ("--tool", "--library", *extra_options):
        parser.add_argument(option, required=True)
    options, rest = parser.parse_known_args()
    vars(CONFIG).update(vars(options))
    # Some tests run the tool in another folder.
    CONFIG.tool = os.path.abspath(CONFIG.tool)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)
