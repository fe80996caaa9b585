"""Every code sample on the project's pages is one that the test suite compiles or runs.

    python3 readme_test.py --tool PATH

The pages: README.md, every docs/*.md, and the package pages python/README.md,
js/README.md, r/README.md and packaging/windows/README.md (the Windows archive's).  One rule for each kind of fenced block, by its language:

- c, cmake, python, csharp, vba, js, sql: a verbatim excerpt of one of the files
  that other tests compile and run (SOURCES, each with the test named);
- console: the tool's command (`$ build/release/bin/twopole ...`) is run here
  and its first lines of output compared;
- sh: each command is a preset command, one of the project's scripts, a
  Python example of SOURCES run with python3, or run word for word by a test
  or script (SHELL_RUNNERS).

A block of any other language fails, so that no sample slips past unchecked;
a block without a language, or marked `text`, is not a sample (a synopsis, a
formula, a listing).  Relative links on README.md and docs/*.md must name
files of the source tree.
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
               "examples/python_dask.py",      # python_module
               "examples/python_package.py"],  # python_module (test_module.py)
    "csharp": ["examples/TwoPole.cs"],         # csharp_example
    "vba": ["examples/TwoPole.bas"],           # its Declares mirror stdcall_tests (win32)
    "js": ["examples/javascript_example.mjs"],  # scripts/test js (js/test/installed.test.js)
    "sql": ["examples/sqlite_example.sql",     # sqlite_extension (tests/sqlite/test_example.py)
            "examples/postgresql_example.sql",  # scripts/test postgresql (tests/postgresql/test_example.py)
            "tests/sqlite/data/state_info.sql",  # sqlite_extension (tests/sqlite/test_information.py)
            "sql/postgresql/sql/install.sql",  # scripts/test postgresql (make installcheck)
            "sql/postgresql/sql/state_info.sql",  # scripts/test postgresql (make installcheck)
            "examples/duckdb_example.sql"],  # scripts/test duckdb (tests/duckdb/test_example.py)
}
# Pages whose samples of a language a test of their own runs whole, each
# sample as a user would (and checks what it prints).
RUN_BY = {("js/README.md", "js"): "js/test/readme.test.js", ("r/README.md", "r"): "tests/r/readme_samples.R"}
NOT_SAMPLES = {"", "text"}
# Shell lines that tests run word for word.
PRESETS = {preset["name"] for preset in
           json.loads((ROOT / "CMakePresets.json").read_text())["configurePresets"]}
SHELL_RUNNERS = ["tests/install/check_install.sh", "tests/check_windows_archive.cmake",
                 "python/tests/test_module.py", "scripts/test-js", "tests/postgresql/with-server",
                 "scripts/test-r", "tests/octave/run"]


def pages():
    """The pages whose samples are checked, as paths relative to ROOT."""
    found = ["README.md", *sorted(str(page.relative_to(ROOT)) for page in (ROOT / "docs").glob("*.md")),
             "python/README.md", "js/README.md", "r/README.md", "packaging/windows/README.md"]
    return [page for page in found if (ROOT / page).exists()]


def blocks(page):
    """The fenced blocks of one page: (language, body), fences of three or more backticks."""
    text = (ROOT / page).read_text()
    return [(m.group(2), m.group(3))
            for m in re.finditer(r"^(`{3,})(\w*)[^\n]*\n(.*?)^\1`*[ \t]*$", text, re.M | re.S)]


def every_block():
    return [(page, language, body) for page in pages() for language, body in blocks(page)]


class Samples(unittest.TestCase):
    def test_the_pages_are_found(self):
        self.assertIn("README.md", pages())
        self.assertIn("docs/dask.md", pages())

    def test_every_sample_is_of_a_checked_kind(self):
        checked = set(SOURCES) | NOT_SAMPLES | {"console", "sh"} | {language for _, language in RUN_BY}
        for page, language, body in every_block():
            with self.subTest(page=page):
                self.assertIn(language, checked,
                              f"{page}: no rule checks a sample of language {language!r}:\n{body}")

    def test_pages_run_by_their_own_tests_have_them(self):
        for (page, language), runner in RUN_BY.items():
            with self.subTest(page=page):
                self.assertIn(f"```{language}", (ROOT / runner).read_text(), f"{runner} does not run {page}")

    def test_code_samples_are_excerpts_of_tested_files(self):
        for page, language, body in every_block():
            if language not in SOURCES or (page, language) in RUN_BY:
                continue
            with self.subTest(page=page, language=language):
                sources = [(ROOT / name).read_text() for name in SOURCES[language]]
                self.assertTrue(any(body in source for source in sources),
                                f"{page}: this {language} sample is in none of {SOURCES[language]}:\n{body}")

    def test_console_examples_are_what_the_tool_prints(self):
        consoles = [(page, body) for page, language, body in every_block() if language == "console"]
        self.assertTrue(consoles)
        for page, body in consoles:
            with self.subTest(page=page):
                command, *shown = body.splitlines()
                self.assertTrue(command.startswith("$ build/release/bin/twopole "), f"{page}: {command}")
                arguments = shlex.split(command)[2:]
                # As a terminal shows it: the byte-order mark that a file's
                # output keeps is not seen.
                output = subprocess.run([CONFIG.tool, *arguments], cwd=ROOT, capture_output=True, text=True,
                                        check=True).stdout.removeprefix("\ufeff").splitlines()
                shown = [line for line in shown if line != "..."]
                self.assertEqual(output[:len(shown)], shown, page)

    def test_shell_commands_are_run_by_tests_or_are_project_scripts(self):
        runners = "\n".join((ROOT / name).read_text() for name in SHELL_RUNNERS)
        for page, language, body in every_block():
            if language != "sh":
                continue
            commands = [part.strip() for line in body.splitlines() for part in line.split("  #")[0].split("&&")]
            for command in filter(None, commands):
                with self.subTest(page=page, command=command):
                    program = command.split()[0]
                    preset = re.fullmatch(r"(?:cmake|cmake --build|ctest) --preset (\S+)", command)
                    if preset:
                        self.assertIn(preset.group(1), PRESETS, f"{page}: no preset {preset.group(1)}")
                    elif program.startswith("scripts/") or program.startswith("tools/"):
                        self.assertTrue(os.access(ROOT / program, os.X_OK),
                                        f"{page}: {program} is not an executable script")
                    elif command.startswith("cmake --install build/release"):
                        self.assertIn('cmake --install "$build" --prefix', runners)
                    elif re.fullmatch(r"(PYTHONPATH=python )?python3 (\S+)", command):
                        script = command.split()[-1]
                        self.assertIn(script, SOURCES["python"], f"{page}: no test runs {script}")
                    elif re.fullmatch(r"pip install (--no-build-isolation )?\./python", command):
                        self.assertIn("pip install --no-build-isolation ./python", runners)
                    else:
                        self.assertTrue(command in runners, f"{page}: no test runs: {command}")


class Length(unittest.TestCase):
    def test_the_readme_stays_a_short_page(self):
        # The quick start, the C example and a paragraph a surface; the
        # reference goes on the pages in docs/.
        lines = (ROOT / "README.md").read_text().count("\n")
        self.assertLess(lines, 350, f"README.md has {lines} lines: move the detail to its page in docs/")


class Links(unittest.TestCase):
    def test_relative_links_name_files_of_the_source_tree(self):
        for page in pages():
            if not (page == "README.md" or page.startswith("docs/")):
                continue  # the package pages link inside their packages
            text = re.sub(r"^(`{3,}).*?^\1", "", (ROOT / page).read_text(), flags=re.M | re.S)
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                target = target.split("#")[0]
                if not target or re.match(r"^[a-z]+:", target):
                    continue
                with self.subTest(page=page, link=target):
                    self.assertTrue(((ROOT / page).parent / target).exists(), f"{page} links to {target}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    CONFIG, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)
