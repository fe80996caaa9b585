"""Finding and loading the twopole shared library."""
import ctypes
import ctypes.util
import os
import sys
from pathlib import Path

if sys.platform == "win32":
    FILE_NAME = "twopole.dll"
elif sys.platform == "darwin":
    FILE_NAME = "libtwopole.1.dylib"
else:
    FILE_NAME = "libtwopole.so.1"

_HERE = Path(__file__).resolve().parent
# The source tree this module may sit in: <root>/python/twopole/.
_BUILD_TREES = [_HERE.parent.parent / "build" / preset for preset in ("release", "debug")]


class LibraryNotFoundError(OSError):
    """The twopole shared library could not be found or loaded."""


def candidates():
    """Where the library is looked for, in order, as (description, path) pairs."""
    found = []
    explicit = os.environ.get("TWOPOLE_LIBRARY")
    if explicit:
        return [("TWOPOLE_LIBRARY", Path(explicit))]
    found.append(("beside the module", _HERE / FILE_NAME))
    for tree in _BUILD_TREES:
        folder = "bin" if sys.platform == "win32" else "lib"
        found.append((f"the build tree {tree}", tree / folder / FILE_NAME))
    return found


def load():
    """The loaded library, with both routines' signatures declared."""
    tried = []
    for description, path in candidates():
        if not path.exists():
            tried.append(f"{path} ({description}): not there")
            continue
        try:
            return _declared(ctypes.CDLL(str(path)))
        except OSError as error:
            tried.append(f"{path} ({description}): {error}")
    if not os.environ.get("TWOPOLE_LIBRARY"):
        # The installed library, through the system's search.
        name = ctypes.util.find_library("twopole") or FILE_NAME
        try:
            return _declared(ctypes.CDLL(name))
        except OSError as error:
            tried.append(f"{name} (the system's library search): {error}")
    raise LibraryNotFoundError("cannot load the twopole library; looked in:\n  " + "\n  ".join(tried)
                               + "\n(set TWOPOLE_LIBRARY to the library's path)")


def _declared(library):
    pointer = ctypes.POINTER(ctypes.c_float)
    for name in ("Highpass", "SuperSmoother"):
        routine = getattr(library, name)
        routine.argtypes = [pointer, ctypes.c_int32, ctypes.c_int32, pointer]
        routine.restype = None
    return library
