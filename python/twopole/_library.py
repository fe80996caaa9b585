"""Finding and loading the twopole shared libraries: the routines (twopole)
and the continuing-filter module (twopole_stream) built beside them."""
import ctypes
import ctypes.util
import os
import sys
from pathlib import Path

_WINDOWS = sys.platform == "win32"
# Windows: the libraries are loaded by full path only, and what they load in
# turn is looked for only beside them and in System32 (LoadLibraryEx's
# LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32), never in
# the current folder or along PATH, where anyone who can write a file could
# plant one of the same name.
_WINDOWS_SEARCH = 0x00000100 | 0x00000800

if _WINDOWS:
    FILE_NAME, STREAM_FILE_NAME = "twopole.dll", "twopole_stream.dll"
elif sys.platform == "darwin":
    # The names CMake gives on macOS.  Nothing builds or tests the project
    # there: these are what a build would be called, untried.
    FILE_NAME, STREAM_FILE_NAME = "libtwopole.1.dylib", "libtwopole_stream.1.dylib"
else:
    FILE_NAME, STREAM_FILE_NAME = "libtwopole.so.1", "libtwopole_stream.so.1"

_HERE = Path(__file__).resolve().parent
# The source tree this module may sit in: <root>/python/twopole/.
_BUILD_TREES = [_HERE.parent.parent / "build" / preset for preset in ("release", "debug")]

ROUTINE_NAMES = ("Highpass", "SuperSmoother")
STREAM_NAMES = ("TwoPoleStart", "TwoPoleAdvance", "TwoPolePeek", "TwoPoleAdvanceMany", "TwoPoleSave",
                "TwoPoleLoad", "TwoPoleStateSize", "TwoPoleAdvanceColumns", "TwoPoleLanes", "TwoPoleWarmup")
STATE_SIZE = 64


class LibraryNotFoundError(OSError):
    """The twopole shared library (or its continuing-filter module) could not
    be found or loaded, or the file found is not it."""


class _NotTheModule(Exception):
    pass


def _candidates(variable, file_name, beside=None):
    explicit = os.environ.get(variable)
    if explicit:
        return [(variable, Path(explicit))]
    found = []
    if beside is not None:
        found.append(("beside the twopole library", beside / file_name))
    found.append(("beside the module", _HERE / file_name))
    folder = "bin" if _WINDOWS else "lib"
    for tree in _BUILD_TREES:
        found.append((f"the build tree {tree}", tree / folder / file_name))
    return found


def candidates():
    """Where the twopole library is looked for, in order, as (description, path) pairs."""
    return _candidates("TWOPOLE_LIBRARY", FILE_NAME)


def _open(path):
    """The library at `path`: on Windows by its absolute path, with the
    search for its own dependencies kept to its folder and System32."""
    if _WINDOWS:
        return ctypes.CDLL(os.path.abspath(path), winmode=_WINDOWS_SEARCH)
    return ctypes.CDLL(path)


def _load(what, variable, file_name, system_name, declare, beside=None):
    tried = []
    for description, path in _candidates(variable, file_name, beside):
        # A bare file name in the variable goes to the system's search, as
        # dlopen takes it; on Windows it is a file in the current folder.
        bare = description == variable and not path.parent.name and not _WINDOWS
        if not path.exists() and not bare:
            tried.append(f"{path} ({description}): not there")
            continue
        try:
            return declare(_open(str(path)))
        except OSError as error:
            tried.append(f"{path} ({description}): {error}")
        except _NotTheModule as error:
            tried.append(f"{path} ({description}): {error}")
    if not os.environ.get(variable):
        # The installed library, through the system's search; on Windows
        # only a full path that the search found.
        name = ctypes.util.find_library(system_name) or (None if _WINDOWS else file_name)
        if name is not None and _WINDOWS and not os.path.isabs(name):
            name = None
        if name is None:
            tried.append(f"{file_name} (the system's library search): not found")
        else:
            try:
                return declare(_open(name))
            except (OSError, _NotTheModule) as error:
                tried.append(f"{name} (the system's library search): {error}")
    raise LibraryNotFoundError(f"cannot load the {what}; looked in:\n  " + "\n  ".join(tried)
                               + f"\n(set {variable} to its path)")


def _functions(library, names, what):
    missing = [name for name in names if not hasattr(library, name)]
    if missing:
        raise _NotTheModule(f"not the {what}: it has no {', '.join(missing)}")
    return [getattr(library, name) for name in names]


def _declared(library):
    highpass, super_smoother = _functions(library, ROUTINE_NAMES, "twopole library")
    for routine in (highpass, super_smoother):
        # Addresses go in as integers: cheaper per call than ctypes pointers.
        routine.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p]
        routine.restype = None
    return library


def _declared_stream(library):
    start, advance, peek, advance_many, save, load, state_size, advance_columns, lanes, warmup = _functions(
        library, STREAM_NAMES, "twopole_stream module")
    pointer, size = ctypes.c_void_p, ctypes.c_ssize_t
    start.argtypes, start.restype = [pointer, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32], ctypes.c_int
    advance.argtypes, advance.restype = [pointer, pointer, ctypes.c_int32, pointer], None
    peek.argtypes, peek.restype = [pointer, ctypes.c_float], ctypes.c_float
    advance_many.argtypes = [pointer, ctypes.c_int32, pointer, size, ctypes.c_int32, pointer, size]
    advance_many.restype = None
    advance_columns.argtypes = [pointer, ctypes.c_int32, pointer, size, ctypes.c_int32, pointer, size]
    advance_columns.restype = None
    save.argtypes, save.restype = [pointer, pointer], None
    load.argtypes, load.restype = [pointer, pointer, ctypes.c_size_t], ctypes.c_int
    state_size.argtypes, state_size.restype = [], ctypes.c_int32
    lanes.argtypes, lanes.restype = [], ctypes.c_char_p
    warmup.argtypes, warmup.restype = [ctypes.c_int32, ctypes.c_int32, ctypes.c_double], ctypes.c_int64
    if state_size() != STATE_SIZE:
        raise _NotTheModule(f"its states are {state_size()} bytes, not {STATE_SIZE}")
    return library


def load():
    """The loaded twopole library, with both routines' signatures declared."""
    return _load("twopole library", "TWOPOLE_LIBRARY", FILE_NAME, "twopole", _declared)


def load_stream(routines=None):
    """The loaded twopole_stream module, looked for first beside the loaded
    twopole library `routines` (the two are built and installed together)."""
    beside = None
    name = getattr(routines, "_name", None)
    if name and os.path.dirname(name):
        beside = Path(name).resolve().parent
    return _load("twopole_stream module", "TWOPOLE_STREAM_LIBRARY", STREAM_FILE_NAME, "twopole_stream",
                 _declared_stream, beside)
