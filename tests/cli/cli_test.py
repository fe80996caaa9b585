"""End-to-end tests of the twopole command-line tool, through the real program.

    python3 cli_test.py --tool PATH --library PATH --sample CSV --golden CSV

The library is also called directly (ctypes), so that the tool's numbers are
checked against the routines themselves, bit for bit.
"""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from tool_harness import CONFIG, call_library, float32_bits_of_decimal, main, run_tool


class SampleFile(unittest.TestCase):
    def test_both_filters_match_the_library_bit_for_bit(self):
        status, out, err = run_tool("--filter", "SuperSmoother:20", "--filter", "highpass:48", CONFIG.sample)
        self.assertEqual(status, 0, err)
        lines = out.decode().split("\n")
        self.assertEqual(lines[-1], "")
        header, rows = lines[0], lines[1:-1]
        source_lines = Path(CONFIG.sample).read_text().splitlines()
        self.assertEqual(header, source_lines[0] + ",SuperSmoother(20),Highpass(48)")
        self.assertEqual(len(rows), len(source_lines) - 1)

        closes = [float32_bits_of_decimal(line.split(",")[1]) for line in source_lines[1:]]
        smoothed = call_library("SuperSmoother", closes, 20)
        highpass = call_library("Highpass", closes, 48)
        for i, row in enumerate(rows):
            fields = row.split(",")
            self.assertEqual(",".join(fields[:2]), source_lines[i + 1], "input columns repeated unchanged")
            self.assertEqual(float32_bits_of_decimal(fields[2]), smoothed[i], f"row {i + 2}: {row}")
            self.assertEqual(float32_bits_of_decimal(fields[3]), highpass[i], f"row {i + 2}: {row}")

    def test_output_is_the_recorded_result(self):
        # The same bytes that every platform's build must produce.
        status, out, err = run_tool("-f", "SuperSmoother:20", "-f", "Highpass:48", CONFIG.sample)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, Path(CONFIG.golden).read_bytes())

    def test_standard_input_gives_the_same_result(self):
        from_file = run_tool("-f", "Highpass:10", CONFIG.sample)
        from_stdin = run_tool("-f", "Highpass:10", "-", stdin=Path(CONFIG.sample).read_bytes())
        implicit = run_tool("-f", "Highpass:10", stdin=Path(CONFIG.sample).read_bytes())
        self.assertEqual(from_file[0], 0)
        self.assertEqual(from_file[1], from_stdin[1])
        self.assertEqual(from_file[1], implicit[1])


class InputFormats(unittest.TestCase):
    def filtered(self, data, *args):
        status, out, err = run_tool("-f", "SuperSmoother:10", *args, "-", stdin=data)
        self.assertEqual(status, 0, err)
        return out.decode()

    def test_crlf_bom_and_quoted_fields(self):
        plain = self.filtered(b"name,close\na,1\nb,2\nc,4\n")
        tricky = self.filtered('\ufeff"name","close"\r\n"a, ""x""\nz",1\r\nb,"2"\r\nc,4'.encode())
        self.assertEqual([line.split(",")[-1] for line in plain.splitlines()],
                         [line.split(",")[-1] for line in tricky.splitlines() if line.count(",") >= 2])
        # A quoted field with a comma, quotes and a line break is repeated as
        # written; the lines end as the input's do, after its byte-order mark.
        self.assertIn('"a, ""x""\nz",1,1\r\n', tricky)
        self.assertTrue(tricky.startswith('\ufeff"name","close",SuperSmoother(10)\r\n'))

    def test_the_output_keeps_the_form_of_the_input(self):
        # A Windows user's file comes back with its byte-order mark and its
        # line ends; the first line's end sets the style.
        bom = b"\xef\xbb\xbf"
        cases = [
            # name, input, output
            ("LF", b"close\n1\n2\n", b"close,Highpass(5)\n1,0\n2,0\n"),
            ("CRLF", b"close\r\n1\r\n2\r\n", b"close,Highpass(5)\r\n1,0\r\n2,0\r\n"),
            ("CR", b"close\r1\r2\r", b"close,Highpass(5)\r1,0\r2,0\r"),
            ("BOM and CRLF", bom + b"close\r\n1\r\n2", bom + b"close,Highpass(5)\r\n1,0\r\n2,0\r\n"),
            ("BOM and LF", bom + b"close\n1\n2\n", bom + b"close,Highpass(5)\n1,0\n2,0\n"),
            ("plain numbers, CRLF", b"1\r\n2\r\n", b"value,Highpass(5)\r\n1,0\r\n2,0\r\n"),
            ("mixed: the first line's end", b"close\r\n1\n2\r3\n", b"close,Highpass(5)\r\n1,0\r\n2,0\r\n3,0\r\n"),
            ("one line, no line end", b"close", b"close,Highpass(5)\n"),
            ("a wide file, CRLF", b"a,b\r\n1,2\r\n", b"a,b,a Highpass(5),b Highpass(5)\r\n1,2,0,0\r\n"),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                args = ["-c", "a,b"] if name.startswith("a wide") else []
                status, out, err = run_tool("-f", "Highpass:5", *args, "-", stdin=data)
                self.assertEqual((status, out), (0, expected), err)

    def test_plain_numbers_without_a_header(self):
        out = self.filtered(b"1\n2\n4\nnan\ninf\n-inf\n")
        self.assertEqual(out.splitlines()[0], "value,SuperSmoother(10)")
        self.assertEqual(out.splitlines()[1:4], ["1,1", "2,2", "4,2.6644313"])

    def test_column_by_name_number_and_default(self):
        data = b"Open,CLOSE,Volume\n1,10,100\n2,20,200\n"
        self.assertTrue(self.filtered(data).endswith("2,20,200,20\n"))  # "close", any case
        self.assertTrue(self.filtered(data, "--column", "open").endswith("2,20,200,2\n"))
        self.assertTrue(self.filtered(data, "--column", "3").endswith("2,20,200,200\n"))
        one_column = b"price\n5\n6\n"
        self.assertTrue(self.filtered(one_column).endswith("6,6\n"))  # the only column

    def test_values_are_parsed_straight_to_binary32(self):
        # The nearest double to this decimal is the midpoint between two floats,
        # which would then round to even (1.0); rounded once, it is above it.
        out = self.filtered(b"close\n1.000000059604644775390625001\n")
        self.assertEqual(out.splitlines()[1], "1.000000059604644775390625001,1.0000001")

    def test_zero_and_negative_periods_pass_through(self):
        status, out, err = run_tool("-f", "Highpass:0", "-f", "SuperSmoother:-5", "-", stdin=b"1\n2\n3\n")
        self.assertEqual(status, 0, err)
        self.assertEqual(out.decode().splitlines()[3].split(",")[1], "nan")


class LibraryOption(unittest.TestCase):
    def test_the_library_its_folder_or_a_relative_path_give_the_same_result(self):
        plain = run_tool("-f", "Highpass:5", "-", stdin=b"1\n2\n4\n")
        self.assertEqual(plain[0], 0, plain[2])
        library = Path(CONFIG.library).resolve()
        for name, argument, cwd in [("the file", library, None), ("its folder", library.parent, None),
                                    ("relative to the current folder", library.name, library.parent),
                                    ("a folder given as .", ".", library.parent)]:
            with self.subTest(name):
                self.assertEqual(run_tool("--library", argument, "-f", "Highpass:5", "-", stdin=b"1\n2\n4\n",
                                          cwd=cwd), plain)


class BadInput(unittest.TestCase):
    CASES = [
        # name, arguments, standard input, exit status, words the message must hold
        ("not a number", ["-f", "Highpass:5"], b"date,close\n2020,1\n2021,\"12,5x\"\n", 2,
         ['<stdin>:3: column "close": "12,5x" is not a number']),
        ("empty field", ["-f", "Highpass:5"], b"close\n1\n\n2\n", 2, ["<stdin>:3:", "empty line"]),
        ("missing column", ["-f", "Highpass:5", "--column", "price"], b"date,close\n1,2\n", 2,
         ['no column named "price"', '"date", "close"']),
        ("column number too big", ["-f", "Highpass:5", "-c", "3"], b"date,close\n1,2\n", 2, ["no column 3"]),
        ("ragged row", ["-f", "Highpass:5"], b"date,close\n1,2\n3,4,5\n", 2, ["<stdin>:3:", "3 fields", "header has 2"]),
        ("empty file", ["-f", "Highpass:5"], b"", 2, ["<stdin>", "empty"]),
        ("only line ends", ["-f", "Highpass:5"], b"\r\n\n", 2, ["empty"]),
        ("header missing", ["-f", "Highpass:5"], b"2020-01-01,1\n2020-01-02,2\n", 2, ["<stdin>:1:", "header row"]),
        ("unclosed quote", ["-f", "Highpass:5"], b"close\n\"1\n2\n", 2, ["<stdin>:2:", "never closed"]),
        ("out of range", ["-f", "Highpass:5"], b"close\n1e39\n", 2, ["1e39", "single-precision range"]),
        ("period too big", ["-f", "Highpass:2147483648"], b"1\n", 2, ["2147483648", "not a 32-bit integer"]),
        ("period not a number", ["-f", "Highpass:ten"], b"1\n", 2, ['"ten"', "not a 32-bit integer"]),
        ("no period", ["-f", "Highpass"], b"1\n", 2, ["ROUTINE:PERIOD"]),
        ("unknown routine", ["-f", "Lowpass:5"], b"1\n", 2, ['unknown routine "Lowpass"', "Highpass and SuperSmoother"]),
        ("no filter", [], b"1\n", 2, ["no --filter"]),
        ("unknown option", ["-f", "Highpass:5", "--fast"], b"1\n", 2, ['unknown option "--fast"']),
        ("one of two inputs missing", ["-f", "Highpass:5", "a.csv", "b.csv"], b"", 2, ["a.csv: cannot open"]),
        ("missing file", ["-f", "Highpass:5", "no-such-file.csv"], b"", 2, ["no-such-file.csv", "cannot open"]),
        ("library missing", ["-f", "Highpass:5", "--library", "/nonexistent/libtwopole.so.1"], b"1\n", 1,
         ["cannot load the filter library /nonexistent/libtwopole.so.1"]),
        ("no module beside the library", ["-f", "Highpass:5", "--library", __file__],
         b"1\n", 1, ["libtwopole_stream.so.1 is not beside it"]),
        ("no module in the library folder", ["-f", "Highpass:5", "--library", os.path.dirname(__file__)],
         b"1\n", 1, ["the folder", "holds no libtwopole_stream.so.1"]),
        ("--by the filtered column", ["-f", "Highpass:5", "--by", "close"], b"symbol,close\nA,1\n", 2,
         ['--by "close" names a column being filtered']),
        ("--by the filtered column by number", ["-f", "Highpass:5", "-c", "2", "--by", "2"], b"symbol,price\nA,1\n",
         2, ['--by "2" names a column being filtered ("price")']),
    ]

    def test_each_bad_input_says_where_and_what(self):
        for name, args, stdin, status, words in self.CASES:
            with self.subTest(name):
                code, out, err = run_tool(*args, stdin=stdin)
                self.assertEqual(code, status, err)
                # On standard output, at most the header and the rows before
                # a bad one, as complete lines (OutputFile: nothing in a file).
                self.assertTrue(out == b"" or out.endswith(b"\n"), out)
                self.assertTrue(err.startswith("twopole: "), err)
                for word in words:
                    self.assertIn(word, err)

    def test_help_and_version(self):
        code, out, _ = run_tool("--help")
        self.assertEqual(code, 0)
        self.assertIn(b"--filter ROUTINE:PERIOD", out)
        code, out, _ = run_tool("--help-all")
        self.assertEqual(code, 0)
        self.assertIn(b"0 gives NaN", out)
        code, out, _ = run_tool("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out.decode(), r"^twopole \d+\.\d+\.\d+\nlanes: (portable|sse2|avx2|avx512|neon)\n$")
        # Without its library the tool still knows its version, and says why the lanes are missing.
        with tempfile.TemporaryDirectory() as empty:
            code, out, err = run_tool("--library", empty, "--version")
        self.assertEqual(code, 0)
        self.assertRegex(out.decode(), r"^twopole \d+\.\d+\.\d+\n$")
        self.assertIn("holds no", err)


class OutputFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = Path(self.folder.name)
        self.target = self.dir / "out.csv"
        self.target.write_text("previous result\n")
        self.input = self.dir / "in.csv"
        self.input.write_text("close\n1\n2\n3\n")

    def tearDown(self):
        self.folder.cleanup()

    def test_success_replaces_the_file(self):
        code, out, err = run_tool("-f", "Highpass:5", "-o", self.target, self.input)
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(self.target.read_text(), "close,Highpass(5)\n1,0\n2,0\n3,0\n")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["in.csv", "out.csv"])

    def test_failure_leaves_the_file_untouched_and_no_temporary(self):
        self.input.write_text("close\n1\nx\n")
        for args in (["-f", "Highpass:5", "-o", self.target, self.input],
                     ["-f", "Highpass:5", "--library", "/nonexistent.so", "-o", self.target, self.input],
                     ["-f", "Highpass:5", "-o", self.input, self.input]):
            with self.subTest(args=args):
                code, _, err = run_tool(*args)
                self.assertNotEqual(code, 0)
                self.assertEqual(self.target.read_text(), "previous result\n")
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["in.csv", "out.csv"])

    def test_output_naming_the_input_is_refused(self):
        (self.dir / "link.csv").symlink_to("in.csv")
        cases = [
            # name, arguments after -o TARGET, whether standard input reads the input file
            ("the same file by another path", [self.dir / "." / "in.csv", self.input], False),
            ("standard input from the file, as -", [self.input, "-"], True),
            ("standard input from the file, no operand", [self.input], True),
            ("standard input, -o through a symbolic link", [self.dir / "link.csv"], True),
            ("the input as /proc/self/fd/0", [self.input, "/proc/self/fd/0"], True),
        ]
        for name, args, from_stdin in cases:
            with self.subTest(name):
                with open(self.input, "rb") as stdin:
                    result = subprocess.run([CONFIG.tool, "-f", "Highpass:5", "-o", *map(str, args)], stdin=stdin,
                                            capture_output=True, timeout=60)
                err = result.stderr.decode()
                self.assertEqual(result.returncode, 1, "an output fault: " + err)
                self.assertIn("names the input file", err)
                self.assertEqual(from_stdin and "/proc" not in str(args[-1]), "standard input reads it" in err, err)
                self.assertEqual(self.input.read_text(), "close\n1\n2\n3\n")
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["in.csv", "link.csv", "out.csv"])
        # Standard input from another file is no reason to refuse.
        with open(self.target, "rb") as stdin:
            result = subprocess.run([CONFIG.tool, "-f", "Highpass:5", "-o", self.dir / "new.csv"], stdin=stdin,
                                    capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_unwritable_folder(self):
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            locked = Path("/proc")  # not even root may create files there
        else:
            locked = self.dir / "locked"
            locked.mkdir(mode=0o500)
        code, out, err = run_tool("-f", "Highpass:5", "-o", locked / "out.csv", self.input)
        self.assertEqual((code, out), (1, b""))
        self.assertIn("cannot write to the folder", err)

    def test_missing_folder(self):
        code, _, err = run_tool("-f", "Highpass:5", "-o", self.dir / "no" / "out.csv", self.input)
        self.assertEqual(code, 1)
        self.assertIn("cannot write to the folder", err)


if __name__ == "__main__":
    main(extra_options=("--sample", "--golden"))
