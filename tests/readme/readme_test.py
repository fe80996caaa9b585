"""Every code sample in the README is one that the test suite compiles or runs.

    python3 readme_test.py --tool PATH

C, CMake, Python and C# samples must be verbatim excerpts of the files that
other tests compile and run; the tool's console example is run here and its
output compared; each shell command is either run by a test or script
(verbatim) or is one of the project's scripts.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CONFIG = argparse.Namespace()

# Where each kind of sample must come from; the tests that build and run
# these files are named beside them.
SOURCES = {
    "c": ["examples/dlopen_host.c",            # dlopen_host
          "examples/loadlibrary_host.c",       # loadlibrary_host (Windows builds)
          "examples/stream_example.c",         # stream_example
          "tests/install/consumer/app.c"],     # install_and_consume, windows-archive
    "cmake": ["tests/install/consumer/CMakeLists.txt"],  # install_and_consume
    "python": ["examples/python_example.py",   # python_module
               "examples/python_dask.py"],     # python_module
    "csharp": ["examples/TwoPole.cs"],         # csharp_example
    "vba": ["examples/TwoPole.bas"],           # its Declares mirror stdcall_tests (win32)
    "js": ["examples/javascript_example.mjs"],  # scripts/test js (js/test/installed.test.js)
}
# Shell lines that tests run word for word.
PRESETS = {preset["name"] for preset in
           json.loads((ROOT / "CMakePresets.json").read_text())["configurePresets"]}
SHELL_RUNNERS = ["tests/install/check_install.sh", "tests/check_windows_archive.cmake",
                 "python/tests/test_module.py"]


def blocks():
    text = (ROOT / "README.md").read_text()
    return [(m.group(1), m.group(2)) for m in re.finditer(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S)]


class Readme(unittest.TestCase):
    def test_code_samples_are_excerpts_of_tested_files(self):
        checked = 0
        for language, body in blocks():
            if language not in SOURCES:
                continue
            sources = [(ROOT / name).read_text() for name in SOURCES[language]]
            self.assertTrue(any(body in source for source in sources),
                            f"this {language} sample is in none of {SOURCES[language]}:\n{body}")
            checked += 1
        self.assertGreaterEqual(checked, 6)

    def test_console_example_is_what_the_tool_prints(self):
        consoles = [body for language, body in blocks() if language == "console"]
        self.assertTrue(consoles)
        for body in consoles:
            command, *shown = body.splitlines()
            self.assertTrue(command.startswith("$ build/release/bin/twopole "), command)
            arguments = shlex.split(command)[2:]
            output = subprocess.run([CONFIG.tool, *arguments], cwd=ROOT, capture_output=True, text=True,
                                    check=True).stdout.splitlines()
            shown = [line for line in shown if line != "..."]
            self.assertEqual(output[:len(shown)], shown)

    def test_shell_commands_are_run_by_tests_or_are_project_scripts(self):
        runners = "\n".join((ROOT / name).read_text() for name in SHELL_RUNNERS)
        for language, body in blocks():
            if language != "sh":
                continue
            commands = [part.strip() for line in body.splitlines() for part in line.split("  #")[0].split("&&")]
            for command in filter(None, commands):
                program = command.split()[0]
                preset = re.fullmatch(r"(?:cmake|cmake --build|ctest) --preset (\S+)", command)
                if preset:
                    self.assertIn(preset.group(1), PRESETS, f"no preset {preset.group(1)}")
                elif program.startswith("scripts/"):
                    self.assertTrue(os.access(ROOT / program, os.X_OK), f"{program} is not an executable script")
                elif command.startswith("cmake --install build/release"):
                    self.assertTrue('cmake --install "$build" --prefix' in runners)
                elif command.startswith("pip install ./python"):
                    self.assertTrue("build_wheel" in runners)
                else:
                    self.assertTrue(command in runners, f"no test runs: {command}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    CONFIG, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)
