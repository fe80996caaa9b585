"""Builds the wheel with the twopole libraries inside it.

The package is the Python code plus the two shared libraries of a finished
build, copied beside the package's modules, where the module looks first:

    cmake --preset release && cmake --build --preset release
    /usr/bin/python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python

The libraries come from the release build of the source tree this folder
sits in (build/release/lib, or build/release/bin on Windows), or from the
folder named by TWOPOLE_LIBRARY_DIR.  Without them the build stops and says
what to do, rather than make a package that cannot find its library.
"""
import os
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
if sys.platform == "win32":
    LIBRARIES, FOLDER = ("twopole.dll", "twopole_stream.dll"), "bin"
elif sys.platform == "darwin":
    # The names CMake gives on macOS, where nothing builds or tests the project.
    LIBRARIES, FOLDER = ("libtwopole.1.dylib", "libtwopole_stream.1.dylib"), "lib"
else:
    LIBRARIES, FOLDER = ("libtwopole.so.1", "libtwopole_stream.so.1"), "lib"


def library_folder():
    chosen = os.environ.get("TWOPOLE_LIBRARY_DIR")
    return Path(chosen) if chosen else HERE.parent / "build" / "release" / FOLDER


class BuildWithLibraries(build_py):
    """build_py, then the built libraries into the package's build folder
    (never into the sources, where a stale copy would shadow later builds)."""

    def run(self):
        super().run()
        folder = library_folder()
        missing = [name for name in LIBRARIES if not (folder / name).is_file()]
        if missing:
            sys.exit(f"twopole: {', '.join(missing)} not found in {folder}.\n"
                     "Build the library first (cmake --preset release && cmake --build --preset release, "
                     "from the project folder),\nor set TWOPOLE_LIBRARY_DIR to the folder that holds both "
                     "libraries.")
        target = Path(self.build_lib) / "twopole"
        for name in LIBRARIES:
            # Copied as files: the build tree's names are symbolic links.
            self.copy_file(str((folder / name).resolve()), str(target / name))


class BinaryDistribution(Distribution):
    """The wheel holds native libraries: tag it for this platform."""

    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithLibraries}, distclass=BinaryDistribution)
