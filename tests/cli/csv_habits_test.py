"""End-to-end tests of what users of other CSV tools reach for, and of the
warnings that keep real files from a silent wrong answer: dates that go
back, --reverse, compressed input, several files, --no-header, --na, digit
groups, --by on several columns, open ranges, names in any case, --digits,
--drop-warmup, the delimiter a header shows, and the short help.

    python3 csv_habits_test.py --tool PATH --library PATH

Filter values are checked against the library called directly.
"""
import csv
import ctypes
import gzip
import re
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from tool_harness import CONFIG, call_library, float32_bits_of_decimal, main, run_tool


def bits_of(text):
    return float32_bits_of_decimal(text)


def run_bash(script, *args):
    result = subprocess.run(["bash", "-c", script, *map(str, args)], capture_output=True, timeout=60)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")


def lines_of(out):
    return out.decode("utf-8").splitlines()


def last_fields(out, count):
    """The last `count` fields of each output line after the header."""
    return [line.rsplit(",", count)[1:] for line in lines_of(out)[1:]]


def filtered(closes, routine="SuperSmoother", period=3):
    """The library's outputs on the closes (decimal texts), as bit patterns."""
    return call_library(routine, [bits_of(c) for c in closes], period)


def warmup_count(routine, period, tolerance):
    """TwoPoleWarmup, called on the continuing module beside the library."""
    module = ctypes.CDLL(str(Path(CONFIG.library).resolve().parent / "libtwopole_stream.so.1"))
    module.TwoPoleWarmup.restype = ctypes.c_int64
    module.TwoPoleWarmup.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_double]
    return module.TwoPoleWarmup({"Highpass": 1, "SuperSmoother": 2}[routine], period, tolerance)


def zstd_frames(data, size=200):
    """zstd made by hand: frames of raw blocks (single segment, the content
    size in one byte), one after another, as a zstd file of several frames."""
    out = b""
    for start in range(0, len(data), size):
        piece = data[start:start + size]
        header = 1 | (len(piece) << 3)  # the last block, raw
        out += b"\x28\xb5\x2f\xfd" + bytes([0x20, len(piece)]) + struct.pack("<I", header)[:3] + piece
    return out


CLOSES = ["101.25", "101.5", "100.75", "102", "103.125", "102.5", "104", "103.75"]


class DatesThatGoBack(unittest.TestCase):
    def test_each_date_form_that_goes_back_is_warned_of(self):
        # name, header, the rows' first fields (newest first), what the message quotes
        cases = [
            ("ISO dates", "date", ["2024-02-03", "2024-02-02", "2024-02-01"], '"2024-02-03" (line 2) to "2024-02-02"'),
            ("ISO date-times", "time", ["2024-02-01T09:32:00", "2024-02-01T09:31:00", "2024-02-01T09:30:00"],
             '"2024-02-01T09:31:00"'),
            ("date and time with a space", "when", ["2024-02-01 09:32", "2024-02-01 09:31", "2024-02-01 09:30"],
             '"2024-02-01 09:31"'),
            ("offsets", "t", ["2024-02-01T10:00:00+01:00", "2024-02-01T08:30:00Z", "2024-02-01T08:00:00Z"],
             '"2024-02-01T08:30:00Z"'),
            ("dd.mm.yyyy", "Datum", ["03.02.2024", "02.02.2024", "01.02.2024"], '"02.02.2024"'),
            ("dd/mm/yyyy", "date", ["13/02/2024", "12/02/2024", "11/02/2024"], '"12/02/2024"'),
            ("mm/dd/yyyy", "date", ["02/13/2024", "02/12/2024", "02/11/2024"], '"02/12/2024"'),
            ("d/m or m/d, back either way", "date", ["05/03/2024", "04/02/2024", "03/01/2024"], '"04/02/2024"'),
            ("yyyymmdd", "date", ["20240203", "20240202", "20240201"], '"20240202"'),
        ]
        for name, header, dates, quoted in cases:
            data = f"{header},close\n" + "".join(f"{d},{c}\n" for d, c in zip(dates, CLOSES))
            with self.subTest(name):
                code, out, err = run_tool("-f", "SuperSmoother:3", "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(f'<stdin>:3: column "{header}" goes back in time from', err)
                self.assertIn(quoted, err)
                self.assertIn("--by NAME", err)
                self.assertIn("--reverse", err)
                # The run and its output stand.
                self.assertEqual([bits_of(f[0]) for f in last_fields(out, 1)], filtered(CLOSES[:3]))
            with self.subTest(name, order="oldest first"):
                data = f"{header},close\n" + "".join(f"{d},{c}\n" for d, c in zip(reversed(dates), CLOSES))
                code, _, err = run_tool("-f", "SuperSmoother:3", "-", stdin=data.encode())
                self.assertEqual((code, err), (0, ""))

    def test_series_one_after_another_and_repeats(self):
        permnos = "date,permno,prc\n" + "".join(f"2024-01-0{d},{p},{100 + d}\n" for p in (10107, 14593) for d in (1, 2, 3))
        cases = [
            # name, data, options, words in the warning (None: none)
            ("numeric ids one after another", permnos, [],
             ['<stdin>:5: column "date" goes back in time from "2024-01-03" (line 4) to "2024-01-01"', "--by NAME"]),
            ("numeric ids under --by", permnos, ["--by", "permno"], None),
            ("a date that repeats", "date,close\n2024-01-01,1\n2024-01-02,2\n2024-01-02,3\n", [],
             ['<stdin>:4: column "date" repeats "2024-01-02" (line 3)']),
            ("interleaved symbols under --by", "date,s,close\n2024-01-01,A,1\n2024-01-01,B,2\n2024-01-02,A,3\n"
             "2024-01-02,B,4\n", ["--by", "s"], None),
            ("back within a symbol", "date,s,close\n2024-01-02,A,1\n2024-01-01,B,2\n2024-01-01,A,3\n",
             ["--by", "s"], ['<stdin>:4: column "date" goes back in time', 'within "A"', "--reverse"]),
            ("dates with a column of times", "date,time,close\n2024-01-01,09:30,1\n2024-01-01,09:31,2\n"
             "2024-01-01,09:30,3\n", [], ['columns "date" and "time" goes back', '"2024-01-01 09:31"']),
            ("times that run on", "date,time,close\n2024-01-01,09:30,1\n2024-01-01,09:31,2\n2024-01-02,09:30,3\n",
             [], None),
            ("newest first with --reverse", "date,close\n2024-01-03,1\n2024-01-02,2\n2024-01-01,3\n",
             ["--reverse"], None),
            ("oldest first with --reverse", "date,close\n2024-01-01,1\n2024-01-02,2\n", ["--reverse"],
             ["goes forward in time", "leave --reverse out"]),
            ("a column that stops being dates", "date,close\n2024-01-02,1\ntotal,2\n2024-01-01,3\n", [], None),
            ("tickers that start with a digit", "ticker,close\n0700.HK,1\n0700.HK,2\n7203.T,3\n", [],
             ['<stdin>:4: column "ticker" changes from "0700.HK" to "7203.T"', "give --by ticker"]),
            ("numbers with units stay numbers", "vol,close\n12.5M,1\n1.2bn,2\n0.45%,3\n3M,4\n", [], None),
        ]
        for name, data, options, words in cases:
            with self.subTest(name):
                code, out, err = run_tool("-f", "Highpass:3", "-c", "3" if "prc" in data else "close", *options, "-",
                                          stdin=data.encode())
                self.assertEqual(code, 0, err)
                self.assertEqual(out.count(b"\n"), data.count("\n"), "every row written")
                if words is None:
                    self.assertEqual(err, "")
                    continue
                self.assertEqual(err.count("\n"), 1, "one warning: " + err)
                self.assertTrue(err.startswith("twopole: warning: "), err)
                for word in words:
                    self.assertIn(word, err)


class Reverse(unittest.TestCase):
    def test_a_newest_first_file_is_filtered_from_its_last_row(self):
        dates = [f"2024-01-{d:02}" for d in range(len(CLOSES), 0, -1)]
        data = "date,close\n" + "".join(f"{d},{c}\n" for d, c in zip(dates, CLOSES))
        code, out, err = run_tool("--reverse", "-f", "SuperSmoother:3", "-f", "Highpass:4", "-", stdin=data.encode())
        self.assertEqual((code, err), (0, ""))
        lines = lines_of(out)
        self.assertEqual([line.split(",")[0] for line in lines[1:]], dates, "rows in the file's order")
        oldest_first = list(reversed(CLOSES))
        want = [list(reversed(filtered(oldest_first))), list(reversed(filtered(oldest_first, "Highpass", 4)))]
        got = [[bits_of(f[k]) for f in last_fields(out, 2)] for k in range(2)]
        self.assertEqual(got, want)

    def test_under_by_each_symbol_runs_backwards(self):
        rows = [("A", "1"), ("B", "10"), ("A", "2"), ("A", "4"), ("B", "11"), ("A", "3")]
        data = "s,close\n" + "".join(f"{s},{c}\n" for s, c in rows)
        code, out, err = run_tool("--reverse", "--by", "s", "-f", "SuperSmoother:2", "-", stdin=data.encode())
        self.assertEqual(code, 0, err)
        got = [bits_of(f[0]) for f in last_fields(out, 1)]
        for symbol in "AB":
            places = [i for i, (s, _) in enumerate(rows) if s == symbol]
            backwards = filtered([rows[i][1] for i in reversed(places)], period=2)
            self.assertEqual([got[i] for i in reversed(places)], backwards, symbol)

    def test_a_bad_row_writes_no_row(self):
        with tempfile.TemporaryDirectory() as folder:
            target = Path(folder) / "out.csv"
            for output in ([], ["-o", target]):
                with self.subTest(output=output):
                    code, out, err = run_tool("--reverse", "-f", "Highpass:3", *output, "-",
                                              stdin=b"close\n1\n2\nx\n3\n")
                    self.assertEqual(code, 2)
                    self.assertEqual(out, b"" if output else b"close,Highpass(3)\n", "the header at most")
                    self.assertIn('<stdin>:4: column "close": "x" is not a number', err)
                    self.assertFalse(target.exists())


class CompressedInput(unittest.TestCase):
    DATA = ("date,close\n" + "".join(f"{i},{100 + (i * 37 % 11) / 4}\n" for i in range(400))).encode()

    def test_gzip_and_zstd_from_a_file_or_standard_input(self):
        plain = run_tool("-f", "SuperSmoother:5", "-", stdin=self.DATA)
        self.assertEqual(plain[0], 0, plain[2])
        half = len(self.DATA) // 2
        forms = {
            "gzip": gzip.compress(self.DATA),
            "gzip of two members": gzip.compress(self.DATA[:half]) + gzip.compress(self.DATA[half:]),
            "zstd of many frames": zstd_frames(self.DATA),
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, packed in forms.items():
                # Named as nothing in particular: the first bytes tell.
                path = Path(folder) / "prices.dat"
                path.write_bytes(packed)
                with self.subTest(name, source="file"):
                    self.assertEqual(run_tool("-f", "SuperSmoother:5", path), plain)
                with self.subTest(name, source="standard input"):
                    self.assertEqual(run_tool("-f", "SuperSmoother:5", "-", stdin=packed), plain)

    def test_a_cut_or_damaged_stream_names_the_file_and_leaves_no_output(self):
        packed = gzip.compress(self.DATA)
        damaged = bytearray(packed)
        damaged[len(damaged) // 2] ^= 0xFF
        frames = zstd_frames(self.DATA)
        bad_block = bytearray(frames)
        bad_block[6] |= 0x06  # the block type that no stream may use
        cases = [
            ("gzip cut short", packed[:len(packed) // 2], "the gzip input ends early"),
            ("gzip without its trailer", packed[:-4], "the gzip input ends early"),
            ("gzip damaged", bytes(damaged), "the gzip input is damaged"),
            ("zstd cut short", frames[:len(frames) - 50], "the zstd input ends early"),
            ("zstd damaged", bytes(bad_block), "the zstd input is damaged"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder) / "in.csv.gz"
            target = Path(folder) / "out" / "result.csv"
            target.parent.mkdir()
            for name, data, words in cases:
                with self.subTest(name):
                    source.write_bytes(data)
                    code, out, err = run_tool("-f", "SuperSmoother:5", "-o", target, source)
                    self.assertEqual(code, 2, err)
                    self.assertIn(f"{source}: {words}", err)
                    self.assertEqual(list(target.parent.iterdir()), [], "no output file")


class SeveralFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, closes, header="date,close"):
        path = self.path / name
        path.write_text(header + "\n" + "".join(f"{i},{c}\n" for i, c in enumerate(closes)))
        return path

    def test_files_one_after_another_each_a_series_of_its_own(self):
        a = self.write("AAA.csv", CLOSES[:5])
        b = self.write("B,B.csv", CLOSES[3:])
        packed = self.path / "CCC.csv.gz"
        packed.write_bytes(gzip.compress(b"date,close\n0,7\n1,8\n"))
        code, out, err = run_tool("-f", "SuperSmoother:3", a, b, packed)
        self.assertEqual(code, 0, err)
        lines = lines_of(out)
        self.assertEqual(lines[0], "file,date,close,SuperSmoother(3)")
        self.assertEqual([line.rsplit(",", 3)[0] for line in lines[1:]],
                         [str(a)] * 5 + [f'"{b}"'] * 5 + [str(packed)] * 2)
        got = [bits_of(line.rsplit(",", 1)[1]) for line in lines[1:]]
        self.assertEqual(got, filtered(CLOSES[:5]) + filtered(CLOSES[3:]) + filtered(["7", "8"]))

    def test_each_file_to_its_own_output_under_output_dir(self):
        a = self.write("AAA.csv", CLOSES[:5])
        packed = self.path / "BBB.csv.gz"
        packed.write_bytes(gzip.compress(b"date,close\n0,7\n1,8\n"))
        out_dir = self.path / "out"
        code, out, err = run_tool("-f", "SuperSmoother:3", "--output-dir", out_dir, a, packed)
        self.assertEqual((code, out, err), (0, b"", ""))
        self.assertEqual(sorted(p.name for p in out_dir.iterdir()), ["AAA.csv", "BBB.csv"])
        alone = run_tool("-f", "SuperSmoother:3", a)[1]
        self.assertEqual((out_dir / "AAA.csv").read_bytes(), alone)

    def test_what_cannot_be_one_table_is_refused(self):
        a = self.write("a.csv", CLOSES[:3])
        other = self.write("b.csv", CLOSES[:3], header="date,Close")
        twin = self.path / "sub"
        twin.mkdir()
        (twin / "a.csv").write_text("close\n1\n")
        cases = [
            ("headers that differ", [a, other],
             ["b.csv: its header differs from that of", "a.csv: date,close", "b.csv: date,Close", "--output-dir"]),
            ("one output name twice", ["--output-dir", self.path / "o", a, twin / "a.csv"],
             ["would both be written to"]),
            ("-o and --output-dir", ["-o", self.path / "x.csv", "--output-dir", self.path / "o", a],
             ["-o and --output-dir are both given"]),
            ("standard input into --output-dir", ["--output-dir", self.path / "o", "-"], ["standard input has no name"]),
        ]
        # Every file's header is read before any row is written, so that even
        # on standard output a later file's fault leaves no rows.  name,
        # arguments, standard input, words of the message
        packed = self.path / "c.csv.gz"
        packed.write_bytes(gzip.compress(b"date,Close\n0,7\n"))
        refused_up_front = [
            ("a later header differs", [a, a, other], b"",
             ["b.csv: its header differs from that of", "a.csv: date,close", "b.csv: date,Close"]),
            ("a compressed file's header differs", [a, packed], b"", ["c.csv.gz: date,Close"]),
            ("standard input's header differs", [a, "-"], b"date,Close\n0,7\n", ["<stdin>: date,Close"]),
            ("a file's header differs from standard input's", ["-", other], b"date,close\n0,7\n",
             ["<stdin>: date,close", "b.csv: date,Close"]),
            ("a later file is missing", [a, self.path / "none.csv"], b"", ["none.csv: cannot open"]),
        ]
        for name, args, stdin, words in refused_up_front:
            with self.subTest(name):
                code, out, err = run_tool("-f", "Highpass:3", *args, stdin=stdin)
                self.assertEqual((code, out), (2, b""), err)
                for word in words:
                    self.assertIn(word, err)
        # Standard input, its header read first, still gives its rows in turn.
        code, out, err = run_tool("-f", "Highpass:3", a, "-", a, stdin=b"date,close\n0,7\n1,8\n")
        self.assertEqual(code, 0, err)
        self.assertEqual([line.split(",", 1)[0] for line in lines_of(out)[1:]], [str(a)] * 3 + ["-"] * 2 + [str(a)] * 3)
        # A pipe named as a file (the shell's <(...)) cannot be opened twice
        # either: its header is read once, and its rows follow.
        code, out, err = run_bash('"$0" -f Highpass:3 "$1" <(printf "date,close\\n0,7\\n1,8\\n")', CONFIG.tool, a)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(lines_of(out)), 1 + 3 + 2)
        # Under --output-dir, a later file that is missing or lacks the column:
        # no file is written.
        lacking = self.write("d.csv", CLOSES[:3], header="date,price")
        for later, words in ((self.path / "none.csv", "none.csv: cannot open"), (lacking, "d.csv")):
            with self.subTest(later=later.name):
                code, _, err = run_tool("-f", "Highpass:3", "-c", "close", "--output-dir", self.path / "o", a, later)
                self.assertEqual(code, 2, err)
                self.assertIn(words, err)
                self.assertFalse((self.path / "o").exists() and any((self.path / "o").iterdir()))
        for name, args, words in cases:
            with self.subTest(name):
                target = self.path / "result.csv"
                code, _, err = run_tool("-f", "Highpass:3", "-o", target, *args) if name == "headers that differ" \
                    else run_tool("-f", "Highpass:3", *args)
                self.assertEqual(code, 2, err)
                for word in words:
                    self.assertIn(word, err)
                self.assertFalse(target.exists())
                self.assertFalse((self.path / "o").exists() and any((self.path / "o").iterdir()))


class FieldsAsExportsWriteThem(unittest.TestCase):
    def test_values_read_where_an_option_says_so(self):
        # name, options, input, the closes as the library must get them (None: missing)
        cases = [
            ("--no-header, columns by number", ["--no-header", "-c", "2"], "1,101.5\n2,102\n", ["101.5", "102"]),
            ("--no-header, one column", ["--no-header"], "101.5\n102\n", ["101.5", "102"]),
            ("--na for FRED's dot", ["--na", ".", "--skip-missing"], "date,close\n1,101.5\n2,.\n3,102\n",
             ["101.5", None, "102"]),
            ("--na repeated, a number among them", ["--na", "#N/A", "--na", "-999", "--skip-missing"],
             "date,close\n1,#N/A\n2,-999\n3,102\n", [None, None, "102"]),
            ("thousands with a point", ["--thousands", ","], 'date,close\n1,"1,234.50"\n2,"12,345,678"\n3,5\n',
             ["1234.50", "12345678", "5"]),
            ("thousands with a decimal comma", ["-d", ";", "--decimal-comma", "--thousands", "."],
             "date;close\n1;1.234,50\n2;-1.000\n", ["1234.50", "-1000"]),
            ("thousands as spaces", ["-d", ";", "--decimal-comma", "--thousands", "space"],
             "date;close\n1;1 234,50\n2;1\u00a0234,75\n3;1\u202f000\n", ["1234.50", "1234.75", "1000"]),
            ("a quoted decimal comma in a comma file", ["--decimal-comma"], 'date,close\n1,"1,5"\n2,2\n',
             ["1.5", "2"]),
        ]
        for name, options, data, closes in cases:
            with self.subTest(name):
                code, out, err = run_tool("-f", "SuperSmoother:3", *options, "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                lines = lines_of(out)
                if "--no-header" in options:
                    self.assertEqual(len(lines), len(closes), "no header in, none out")
                else:
                    lines = lines[1:]
                delimiter = ";" if "-d" in options else ","
                present = [c for c in closes if c is not None]
                want = iter(filtered(present))
                for line, close in zip(lines, closes):
                    field = next(csv.reader([line], delimiter=delimiter))[-1].replace(",", ".")
                    self.assertEqual(field == "", close is None, line)
                    if close is not None:
                        self.assertEqual(bits_of(field), next(want), line)
        # The decimal comma of a comma file is quoted in the output too.
        code, out, _ = run_tool("-f", "SuperSmoother:3", "--decimal-comma", "-", stdin=b'close\n"1,5"\n"2,25"\n')
        self.assertEqual(lines_of(out)[2], '"2,25","2,25"')

    def test_faults_name_the_place_and_the_way_out(self):
        cases = [
            ("digit groups without --thousands", [], 'date,close\n1,"1,234.50"\n', ["<stdin>:2:", "--thousands ','"]),
            ("groups that are not of three", ["--thousands", ","], 'date,close\n1,"1,5"\n', ['"1,5" is not a number']),
            ("a decimal comma in a comma file", [], 'date,close\n1,"1,5"\n', ["give --decimal-comma"]),
            ("--na marker without --skip-missing", ["--na", "."], "date,close\n1,.\n", ['missing value "."',
                                                                                        "--skip-missing"]),
            ("a number for a header", [], "date,1\n", ["--no-header"]),
            ("--thousands the decimal mark", ["--thousands", "."], "close\n1\n", ["is the decimal mark"]),
            ("--thousands of a letter", ["--thousands", "x"], "close\n1\n", ["expected one of"]),
            ("--na empty", ["--na", ""], "close\n1\n", ["--na needs a text"]),
        ]
        for name, options, data, words in cases:
            with self.subTest(name):
                code, out, err = run_tool("-f", "Highpass:3", *options, "-", stdin=data.encode())
                self.assertEqual(code, 2, err)
                for word in words:
                    self.assertIn(word, err)


class ColumnsAndSeries(unittest.TestCase):
    def test_by_on_two_columns(self):
        rows = [("A", "X", "1"), ("A", "Y", "5"), ("A", "X", "2"), ("B", "X", "7"), ("A", "Y", "6"), ("A", "X", "3")]
        data = "symbol,exchange,close\n" + "".join(",".join(r) + "\n" for r in rows)
        code, out, err = run_tool("--by", "symbol,exchange", "-f", "SuperSmoother:2", "-", stdin=data.encode())
        self.assertEqual((code, err), (0, ""))
        got = [bits_of(f[0]) for f in last_fields(out, 1)]
        for key in {r[:2] for r in rows}:
            places = [i for i, r in enumerate(rows) if r[:2] == key]
            self.assertEqual([got[i] for i in places], filtered([rows[i][2] for i in places], period=2), key)
        # The values joined cannot meet another pair's ("A,B" + "C" against "A" + "B,C").
        data = 'a,b,close\n"A,B",C,1\nA,"B,C",5\n"A,B",C,2\n'
        code, out, _ = run_tool("--by", "a,b", "-f", "SuperSmoother:2", "-", stdin=data.encode())
        self.assertEqual(last_fields(out, 1)[1], ["5"])

    def test_open_ranges_and_names_in_any_case(self):
        data = "Datum,AAA,BBB,CCC,Eröffnung,Schluß\n1,1,2,3,4,5\n2,2,3,4,5,6\n"
        cases = [
            (["-c", "2.."], ["AAA", "BBB", "CCC", "Eröffnung", "Schluß"]),
            (["-c", "BBB.."], ["BBB", "CCC", "Eröffnung", "Schluß"]),
            (["-c", "..AAA"], ["Datum", "AAA"]),
            (["-c", "ERÖFFNUNG"], None),
            (["-c", "aaa..ccc"], ["AAA", "BBB", "CCC"]),
        ]
        for options, names in cases:
            with self.subTest(options):
                code, out, err = run_tool("-f", "Highpass:3", *options, "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                header = lines_of(out)[0]
                if names is None:
                    self.assertTrue(header.endswith(",Highpass(3)"), header)
                    self.assertEqual(lines_of(out)[1], "1,1,2,3,4,5,0")
                else:
                    self.assertTrue(header.endswith(",".join(f"{n} Highpass(3)" for n in names)), header)
        code, _, err = run_tool("-f", "Highpass:3", "-c", "..", "-", stdin=data.encode())
        self.assertEqual(code, 2)
        self.assertIn("a range with no ends", err)


class OutputControl(unittest.TestCase):
    def test_digits_give_fixed_decimals_from_the_exact_value(self):
        data = "close\n" + "".join(c + "\n" for c in CLOSES)
        code, out, err = run_tool("--digits", "3", "-f", "SuperSmoother:3", "-f", "Highpass:3", "-", stdin=data.encode())
        self.assertEqual(code, 0, err)
        want = [filtered(CLOSES), filtered(CLOSES, "Highpass")]
        for r, fields in enumerate(last_fields(out, 2)):
            for k, text in enumerate(fields):
                value = struct.unpack("<f", struct.pack("<I", want[k][r]))[0]
                self.assertEqual(text, f"{value:.3f}")
        code, out, _ = run_tool("--digits", "0", "-f", "SuperSmoother:3", "-", stdin=b"close\nnan\n2.5\n")
        self.assertEqual(lines_of(out)[1:], ["nan,nan", "2.5,2"])
        for bad in ("-1", "13", "2.5", ""):
            with self.subTest(digits=bad):
                code, _, err = run_tool("--digits", bad, "-f", "Highpass:3", "-", stdin=b"close\n1\n")
                self.assertEqual(code, 2)
                self.assertIn("--digits", err)

    def test_drop_warmup_leaves_each_series_leading_outputs_empty(self):
        closes = [str(100 + (i * 7 % 5)) for i in range(60)]
        rows = [("A" if i % 3 else "B", c) for i, c in enumerate(closes)]
        rows.insert(5, ("A", "NA"))
        data = "s,close\n" + "".join(f"{s},{c}\n" for s, c in rows)
        for tolerance in (None, "0.05"):
            with self.subTest(tolerance=tolerance):
                extra = ["--warmup-tol", tolerance] if tolerance else []
                code, out, err = run_tool("--drop-warmup", *extra, "--by", "s", "--skip-missing", "-f",
                                          "SuperSmoother:8", "-f", "Highpass:3", "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                fields = last_fields(out, 2)
                tol = float(tolerance or 1e-3)
                for k, (routine, period) in enumerate([("SuperSmoother", 8), ("Highpass", 3)]):
                    count = warmup_count(routine, period, tol)
                    for symbol in "AB":
                        places = [i for i, (s, c) in enumerate(rows) if s == symbol and c != "NA"]
                        want = filtered([rows[i][1] for i in places], routine, period)
                        for n, i in enumerate(places):
                            if n < count:
                                self.assertEqual(fields[i][k], "", (routine, symbol, n))
                            else:
                                self.assertEqual(bits_of(fields[i][k]), want[n], (routine, symbol, n))
        cases = [
            (["--drop-warmup", "-f", "Highpass:0"], "no warm-up to leave out"),
            (["--warmup-tol", "0.1", "-f", "Highpass:5"], "give --drop-warmup too"),
            (["--drop-warmup", "--warmup-tol", "1", "-f", "Highpass:5"], "between 0 and 1"),
        ]
        for options, words in cases:
            with self.subTest(options):
                code, _, err = run_tool(*options, "-", stdin=b"close\n1\n")
                self.assertEqual(code, 2)
                self.assertIn(words, err)


class DelimiterTheHeaderShows(unittest.TestCase):
    def test_one_field_with_semicolons_or_tabs_and_no_comma(self):
        cases = [
            ("semicolons", "Datum;Schluss\n01.01.2024;10\n02.01.2024;11\n", ";", "';'"),
            ("tabs", "date\tclose\n2024-01-01\t10\n2024-01-02\t11\n", "\t", "tab"),
        ]
        for name, data, delimiter, said in cases:
            with self.subTest(name):
                code, out, err = run_tool("-f", "Highpass:3", "-c", "2", "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                self.assertIn(f"<stdin>: the header holds", err)
                self.assertIn(f"--delimiter {said}", err)
                self.assertEqual(lines_of(out)[0], data.splitlines()[0] + delimiter + "Highpass(3)")
                self.assertEqual(lines_of(out)[1], data.splitlines()[1] + delimiter + "0")
        # A comma, both, a quoted header field, or --delimiter: no guess.
        for data in ("date,close;x\n1,2\n", "a;b\tc\n1\n", '"a;b"\n1\n'):
            with self.subTest(data):
                code, _, err = run_tool("-f", "Highpass:3", "-c", "1", "-", stdin=data.encode())
                self.assertNotIn("the header holds", err)


class Help(unittest.TestCase):
    def test_help_fits_a_screen_with_the_common_examples_first(self):
        code, out, _ = run_tool("--help")
        self.assertEqual(code, 0)
        lines = out.decode().splitlines()
        self.assertLessEqual(len(lines), 40)
        self.assertTrue(all(len(line) <= 80 for line in lines))
        examples = [line for line in lines if line.startswith("  twopole ")]
        self.assertEqual(len(examples), 3)
        self.assertEqual(lines.index(examples[0]), 2, "the examples come first")
        for option in ("--filter", "--column", "--by", "--reverse", "--skip-missing", "--na", "--delimiter",
                       "--decimal-comma", "--thousands", "--no-header", "--digits", "--drop-warmup", "--warmup-tol",
                       "--output", "--output-dir", "--help-all"):
            self.assertIn(option, out.decode())
        code, full, _ = run_tool("--help-all")
        self.assertEqual(code, 0)
        self.assertGreater(len(full.decode().splitlines()), 40)
        # man twopole has every option the whole help has.
        page = (Path(__file__).resolve().parents[2] / "cli" / "twopole.1").read_text()
        options = set(re.findall(r"^ +(?:-\w, )?(--[a-z-]+)", full.decode(), re.M))
        self.assertGreaterEqual(len(options), 20)
        for option in sorted(options):
            self.assertIn(option.replace("-", "\\-"), page, option)


if __name__ == "__main__":
    main()
