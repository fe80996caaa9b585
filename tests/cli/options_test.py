"""End-to-end tests of the tool's options for real-world files: symbols in
long format (--by), period lists and ranges, missing values, other
delimiters and the decimal comma; bad inputs; and where the output goes.

    python3 options_test.py --tool PATH --library PATH --sample CSV

Every filter value is checked against the library called directly on the
series it belongs to (one symbol's rows, without the missing ones).
"""
import os
import random
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from tool_harness import CONFIG, call_library, float32_bits_of_decimal, main, run_tool


def is_nan_bits(bits):
    return (bits & 0x7FFFFFFF) > 0x7F800000


def expected_columns(rows, filters):
    """rows: (symbol, bits or None when missing); filters: (routine, period).
    Each symbol's series filtered on its own, missing values left out."""
    series = {}
    for i, (symbol, bits) in enumerate(rows):
        if bits is not None:
            series.setdefault(symbol, []).append((i, bits))
    result = [[None] * len(filters) for _ in rows]
    for items in series.values():
        values = [bits for _, bits in items]
        for k, (routine, period) in enumerate(filters):
            for (i, _), out in zip(items, call_library(routine, values, period)):
                result[i][k] = out
    return result


class FilterCheck(unittest.TestCase):
    def check_output(self, out, raw_rows, rows, filters, delimiter=",", comma=False, header=None, windows=False):
        """The output repeats each input row and appends the library's values;
        a Windows file's (byte-order mark, CRLF) in the file's own form."""
        text = out.decode("utf-8")
        self.assertEqual(text.startswith("\ufeff"), windows, "the byte-order mark kept")
        lines = text.removeprefix("\ufeff").split("\r\n" if windows else "\n")
        self.assertEqual(lines[-1], "", "ends with a line end")
        lines = lines[:-1]
        if header is not None:
            self.assertEqual(lines[0], header)
        self.assertEqual(len(lines) - 1, len(raw_rows))
        expected = expected_columns(rows, filters)
        for line, raw, want in zip(lines[1:], raw_rows, expected):
            fields = line.rsplit(delimiter, len(filters))
            self.assertEqual(fields[0], raw, "input row repeated as written")
            for text, bits in zip(fields[1:], want):
                if bits is None:
                    self.assertEqual(text, "", f"missing value gives an empty field: {line}")
                    continue
                got = float32_bits_of_decimal(text.replace(",", ".") if comma else text)
                if is_nan_bits(bits):
                    self.assertEqual(text, "nan", line)
                else:
                    self.assertEqual(got, bits, line)


def universe(seed, missing_words=()):
    """Interleaved symbols in long format: (symbol field as written, symbol,
    close text or missing word).  One symbol has 1 row, one has 2; one name
    is quoted with the delimiter inside, and "A" is sometimes quoted."""
    rng = random.Random(seed)
    rows = []
    prices = {"A": 100.0, "B": 20.0, "C": 5000.0, "X,Y": 1.0}
    for i in range(400):
        symbol = rng.choice(list(prices))
        prices[symbol] *= 1 + (rng.random() - 0.5) / 25
        text = f"{prices[symbol]:.2f}"
        if missing_words and rng.random() < 0.1:
            text = rng.choice(missing_words)
        written = f'"{symbol}"' if symbol == "X,Y" or (symbol == "A" and i % 3 == 0) else symbol
        rows.append((written, symbol, text))
    rows.insert(17, ("ONE", "ONE", "42.5"))
    rows.insert(5, ("TWO", "TWO", "7.25"))
    rows.insert(300, ("TWO", "TWO", "7.5"))
    return rows


class Grouping(FilterCheck):
    FILTERS = [("SuperSmoother", 10), ("Highpass", 5), ("Highpass", 7)]
    ARGS = ["-f", "SuperSmoother:10", "-f", "Highpass:5,7"]

    def test_each_symbol_is_filtered_alone_in_every_file_layout(self):
        missing = ["", "null", "NA", "N/A", "NaN", "nan", " na "]
        cases = [
            # name, delimiter, decimal comma, BOM + CRLF, missing words, options
            ("commas", ",", False, False, (), ["--by", "symbol"]),
            ("semicolons, decimal comma, BOM, CRLF", ";", True, True, (),
             ["--by", "Symbol", "--column", "Schluss", "--delimiter", ";", "--decimal-comma"]),
            ("tabs, --by a number", "\t", False, False, (), ["--by", "2", "-d", "tab"]),
            ("pipes, missing values skipped", "|", False, False, missing,
             ["--by=symbol", "--delimiter=|", "--skip-missing"]),
            ("semicolons, missing values, decimal comma", ";", True, True, missing,
             ["-bSymbol", "-cSchluss", "-d;", "--decimal-comma", "--skip-missing"]),
        ]
        for name, delimiter, comma, crlf, words, options in cases:
            with self.subTest(name):
                rows = universe(len(name), words)
                header = delimiter.join(["Datum", "Symbol", "Schluss"] if comma else ["date", "symbol", "close"])
                raw_rows = []
                for i, (written, _, text) in enumerate(rows):
                    if comma:
                        text = text.replace(".", ",")
                        written = written.replace("X,Y", "X;Y") if delimiter == ";" else written
                    raw_rows.append(delimiter.join([f"2020-{i:04d}", written, text]))
                end = "\r\n" if crlf else "\n"
                data = ("\ufeff" if crlf else "") + header + end + end.join(raw_rows) + end
                code, out, err = run_tool(*self.ARGS, *options, "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                expected_rows = []
                for written, symbol, text in rows:
                    if text.strip().lower() in ("", "null", "na", "n/a", "nan"):
                        expected_rows.append((symbol, None))
                    else:
                        expected_rows.append((symbol, float32_bits_of_decimal(text)))
                headings = delimiter.join(["SuperSmoother(10)", "Highpass(5)", "Highpass(7)"])
                self.check_output(out, raw_rows, expected_rows, self.FILTERS, delimiter, comma,
                                  header=header + delimiter + headings, windows=crlf)

    def test_without_by_the_whole_column_is_one_series(self):
        rows = universe(3)
        data = "date,symbol,close\n" + "\n".join(f"{i},{w},{t}" for i, (w, _, t) in enumerate(rows)) + "\n"
        code, out, err = run_tool(*self.ARGS, "-", stdin=data.encode())
        self.assertEqual(code, 0, err)
        self.check_output(out, [f"{i},{w},{t}" for i, (w, _, t) in enumerate(rows)],
                          [("all", float32_bits_of_decimal(t)) for _, _, t in rows], self.FILTERS)
        self.assertEqual(err.count("twopole: warning: "), 1, err)
        self.assertIn('column "symbol" changes from', err)
        self.assertIn("give --by symbol", err)

    def test_a_column_of_symbols_without_by_is_warned_of_once(self):
        long = "".join(f"2024-01-0{d},{s},{100 + d}\n" for s in ("AAA", "BBB", "CCC") for d in range(1, 4))
        cases = [
            # name, input, options, what the warning must say (None: no warning)
            ("symbols one after the other", "date,symbol,close\n" + long, [],
             ['<stdin>:5: column "symbol" changes from "AAA" to "BBB"', "one series", "give --by symbol"]),
            ("symbols interleaved, quoted", 'date,close,"Ticker"\n1,1,"X Y"\n1,2,Z\n', [],
             ['<stdin>:3: column "Ticker" changes from "X Y" to "Z"', "give --by Ticker"]),
            ("a name to be typed as a number", "date,the symbol,close\n1,A,1\n2,B,2\n", [], ["give --by 2"]),
            ("a wide file with a column of symbols", "date,sym,a,b\n1,A,1,2\n2,B,1,2\n", ["-c", "a,b"],
             ['column "sym" changes from "A" to "B"']),
            ("under --by", "date,symbol,name,close\n1,A,Alpha,1\n2,B,Beta,2\n", ["--by", "symbol"], None),
            ("one symbol", "date,symbol,close\n1,AAA,1\n2,AAA,2\n3, AAA ,3\n4,,4\n", [], None),
            ("dates and times in digits", "date,time,close\n2024-01-02,09:30,1\n2024-01-02,09:31,2\n"
             "2024-01-03,09:30,3\n04.01.2024,10:00 AM,4\n2024-01-05T10:00:00Z,x,5\n", [], None),
            ("dates in words", 'date,close\n"Jan 02, 2024",1\n"Jan 03, 2024",2\nTue 2 Jan 2024,3\n', [], None),
            ("numbers with units, and other columns of numbers", "date,close,vol,chg,open\n"
             "1,1,12.5M,0.45%,nan\n2,2,1.2K,-1.1%,3\n", [], None),
            ("a long text is no symbol", "date,note,close\n1," + "x" * 65 + ",1\n2," + "y" * 65 + ",2\n", [],
             None),
            ("plain numbers", "1\n2\n", [], None),
        ]
        for name, data, options, words in cases:
            with self.subTest(name):
                code, out, err = run_tool("-f", "Highpass:3", *options, "-", stdin=data.encode())
                self.assertEqual(code, 0, err)
                header = 1 if name == "plain numbers" else 0  # the invented "value"
                self.assertEqual(out.count(b"\n"), data.count("\n") + header, "every row written")
                if words is None:
                    self.assertEqual(err, "")
                    continue
                self.assertEqual(err.count("\n"), 1, "one warning: " + err)
                self.assertTrue(err.startswith("twopole: warning: "), err)
                for word in words:
                    self.assertIn(word, err)


class RecordedResult(FilterCheck):
    """The fixture that the Windows builds must reproduce to the byte: its
    recorded result is checked here against the library."""
    DATA = Path(__file__).resolve().parent / "data"
    ARGS = ["--by", "Symbol", "--column", "Schluss", "-d", ";", "--decimal-comma", "--skip-missing",
            "-f", "SuperSmoother:20,48", "-f", "Highpass:20..48/28"]
    FILTERS = [("SuperSmoother", 20), ("SuperSmoother", 48), ("Highpass", 20), ("Highpass", 48)]

    def test_the_recorded_result_is_the_library_on_each_symbol(self):
        source = self.DATA / "universe-semicolons.csv"
        recorded = (self.DATA / "universe-semicolons-filtered.csv").read_bytes()
        code, out, err = run_tool(*self.ARGS, source)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, recorded)
        lines = source.read_bytes().decode("utf-8-sig").split("\r\n")[1:-1]
        rows = []
        for line in lines:
            date, rest = line.split(";", 1)
            symbol, close = rest.rsplit(";", 1)
            symbol = symbol.strip('"')
            rows.append((symbol, None if close in ("", "NA") else float32_bits_of_decimal(close.replace(",", "."))))
        self.check_output(recorded, lines, rows, self.FILTERS, ";", comma=True, windows=True)


class PeriodLists(FilterCheck):
    def sample(self):
        lines = Path(CONFIG.sample).read_text().splitlines()
        return lines[0], lines[1:], [("all", float32_bits_of_decimal(line.split(",")[1])) for line in lines[1:]]

    def test_lists_and_ranges_give_one_column_per_period_in_order(self):
        header, raw, rows = self.sample()
        filters = ([("SuperSmoother", p) for p in (10, 20, 30)] + [("Highpass", p) for p in range(10, 51, 5)] +
                   [("Highpass", -3), ("Highpass", -2), ("Highpass", -1), ("SuperSmoother", 7), ("SuperSmoother", 9)])
        code, out, err = run_tool("-f", "SuperSmoother:10,20,30", "-f", "Highpass:10..50/5", "-f", "highpass:-3..-1",
                                  "-f", "SuperSmoother:+7..10/2", CONFIG.sample)
        self.assertEqual(code, 0, err)
        headings = ",".join(f"{r}({p})" for r, p in filters)
        self.check_output(out, raw, rows, filters, header=header + "," + headings)

    def test_a_wide_sweep_matches_the_routine_at_every_period(self):
        header, raw, rows = self.sample()
        filters = [("SuperSmoother", p) for p in range(2, 41)] + [("Highpass", p) for p in range(3, 60, 4)]
        code, out, err = run_tool("-f", "SuperSmoother:2..40", "-f", "Highpass:3..59/4", CONFIG.sample)
        self.assertEqual(code, 0, err)
        self.check_output(out, raw, rows, filters)


class WideFiles(unittest.TestCase):
    """Several columns at once (--column with a list or a range) give, bit for
    bit, what one run a column gives, through every batch."""
    FILTERS = ["-f", "SuperSmoother:20", "-f", "Highpass:10..12"]
    HEADINGS = ["SuperSmoother(20)", "Highpass(10)", "Highpass(11)", "Highpass(12)"]

    def wide_table(self, rows, symbols, seed, long_format=False):
        rng = random.Random(seed)
        names = [f"S{j}" for j in range(symbols)]
        prices = [rng.uniform(5, 500) for _ in names]
        lines = []
        for i in range(rows):
            fields = [f"2020-{i:05d}"]
            if long_format:
                fields.append(rng.choice("ABC"))
            for j in range(symbols):
                prices[j] *= 1 + (rng.random() - 0.5) / 20
                fields.append("" if rng.random() < 0.02 else f"{prices[j]:.3f}")
            lines.append(",".join(fields))
        header = ",".join(["date", *(["symbol"] if long_format else []), *names])
        return names, (header + "\n" + "\n".join(lines) + "\n").encode()

    def one_column_runs(self, data, columns, extra=()):
        """Each column's filter fields, from a run of that column alone."""
        fields = {}
        for column in columns:
            code, out, err = run_tool(*self.FILTERS, "--skip-missing", *extra, "-c", column, "-", stdin=data)
            self.assertEqual(code, 0, err)
            lines = out.decode().splitlines()
            fields[column] = [line.rsplit(",", len(self.HEADINGS))[1:] for line in lines[1:]]
        return fields

    def check(self, out, names, chosen, alone, data):
        lines = out.decode().splitlines()
        width = len(chosen) * len(self.HEADINGS)
        expected_header = [f"{names[c]} {heading}" for heading in self.HEADINGS for c in chosen]
        self.assertEqual(lines[0].split(",")[-width:], expected_header)
        inputs = data.decode().splitlines()
        self.assertEqual(len(lines), len(inputs))
        for r, (line, source) in enumerate(zip(lines[1:], inputs[1:])):
            fields = line.split(",")
            self.assertEqual(",".join(fields[:-width]), source, "the input row as written")
            for k, heading in enumerate(self.HEADINGS):
                for i, c in enumerate(chosen):
                    self.assertEqual(fields[-width + k * len(chosen) + i], alone[names[c]][r][k],
                                     f"row {r + 2}, {names[c]} {heading}")

    def test_each_column_as_if_filtered_alone(self):
        # 40 columns x 4 filters: a batch holds some 800 rows, so 3,000 rows
        # carry every state across several batches.
        names, data = self.wide_table(3000, 40, seed=1)
        alone = self.one_column_runs(data, names)
        for selection, chosen in [("2..41", list(range(40))), (",".join(names), list(range(40))),
                             ("S7,S3..S5,41", [7, 3, 4, 5, 39]), ("S0,S1", [0, 1])]:
            with self.subTest(selection):
                code, out, err = run_tool(*self.FILTERS, "--skip-missing", "-c", selection, "-", stdin=data)
                self.assertEqual(code, 0, err)
                self.check(out, names, chosen, alone, data)

    def test_each_column_of_each_symbol_under_by(self):
        names, data = self.wide_table(2000, 5, seed=2, long_format=True)
        alone = self.one_column_runs(data, names, extra=("--by", "symbol"))
        code, out, err = run_tool(*self.FILTERS, "--skip-missing", "--by", "symbol", "-c", "S0..S4", "-", stdin=data)
        self.assertEqual(code, 0, err)
        self.check(out, names, list(range(5)), alone, data)

    def test_output_names_stay_unambiguous(self):
        data = b'date,"A,B",x,X, \n1,1,2,3,4\n'
        code, out, err = run_tool("-f", "Highpass:5", "-c", "2..5", "-", stdin=data)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.decode().splitlines()[0],
                         'date,"A,B",x,X, ,"A,B Highpass(5)",column 3 Highpass(5),column 4 Highpass(5),'
                         'column 5 Highpass(5)')

    def test_lists_that_cannot_be_taken(self):
        data = b"date,a,b,c..d\n1,2,3,4\n"
        for selection, words in [("a,,b", "an empty item"), ("b..a", 'the range "b..a" runs backwards'),
                            ("a,2", 'column "a" is named twice'), ("a,c..d", 'no column named "c"'),
                            ("a,x", "given by its number"), ("a,9", "there is no column 9")]:
            with self.subTest(selection):
                code, out, err = run_tool("-f", "Highpass:5", "-c", selection, "-", stdin=data)
                self.assertEqual(code, 2, err)
                self.assertIn(words, err)
        # The name that holds '..' by its number.
        code, out, err = run_tool("-f", "Highpass:5", "-c", "2,4", "-", stdin=data)
        self.assertEqual((code, out.decode().splitlines()[0]), (0, "date,a,b,c..d,a Highpass(5),c..d Highpass(5)"))


class MissingValues(FilterCheck):
    def test_nan_and_inf_stay_values_without_the_option(self):
        data = b"close\n1\n2\nnan\n4\ninf\n-inf\n+inf\nInfinity\n"
        code, out, err = run_tool("-f", "SuperSmoother:5", "-", stdin=data)
        self.assertEqual(code, 0, err)
        texts = ["1", "2", "nan", "4", "inf", "-inf", "+inf", "Infinity"]
        self.check_output(out, texts, [("all", float32_bits_of_decimal(t.lstrip("+").lower().replace("inity", "")))
                                       for t in texts], [("SuperSmoother", 5)])

    def test_numbers_as_people_write_them(self):
        texts = ["+5", "1e-50", "-1e-50", "1e-40", " 7 ", "+.5"]
        bits = [0x40A00000, 0x00000000, 0x80000000, float32_bits_of_decimal("1e-40"), 0x40E00000, 0x3F000000]
        code, out, err = run_tool("-f", "SuperSmoother:3", "-f", "Highpass:3", "-",
                                  stdin=("close\n" + "\n".join(texts) + "\n").encode())
        self.assertEqual(code, 0, err)
        self.check_output(out, texts, [("all", b) for b in bits], [("SuperSmoother", 3), ("Highpass", 3)])


class BadInput(unittest.TestCase):
    CASES = [
        # name, arguments, standard input, words the message must hold
        ("unknown --by column", ["-f", "Highpass:5", "--by", "ticker"], b"date,close\n1,2\n",
         ['--by: there is no column named "ticker"', '"date", "close"']),
        ("--by 0", ["-f", "Highpass:5", "--by", "0"], b"date,close\n1,2\n", ["--by 0", "start at 1"]),
        ("--column 0", ["-f", "Highpass:5", "-c", "0"], b"date,close\n1,2\n", ["--column 0", "start at 1"]),
        ("empty period list", ["-f", "Highpass:"], b"1\n", ['"Highpass:"', "no period"]),
        ("empty item", ["-f", "Highpass:10,,20"], b"1\n", ["empty item"]),
        ("range backwards", ["-f", "Highpass:50..10"], b"1\n", ['"50..10" runs backwards', "10..50"]),
        ("zero step", ["-f", "Highpass:10..50/0"], b"1\n", ["step must be 1 or more"]),
        ("negative step", ["-f", "Highpass:10..50/-5"], b"1\n", ["step must be 1 or more"]),
        ("range not numbers", ["-f", "Highpass:10..x"], b"1\n", ['range "10..x"', "FROM..TO"]),
        ("two signs", ["-f", "Highpass:+-5"], b"1\n", ['period "+-5" is not a 32-bit integer']),
        ("too many columns", ["-f", "Highpass:1..10001"], b"1\n", ["more than 10000 filter columns"]),
        ("too many in all", ["-f", "Highpass:1..6000", "-f", "SuperSmoother:1..4001"], b"1\n",
         ['"SuperSmoother:1..4001"', "more than 10000"]),
        ("standard input twice", ["-f", "Highpass:5", "-", "-"], b"1\n", ["- (standard input) is given twice"]),
        ("bad delimiter", ["-f", "Highpass:5", "-d", ":"], b"1\n", ['--delimiter ":"', "; | or tab"]),
        ("missing value without --skip-missing", ["-f", "Highpass:5"], b"date,close\n1,2\n2,NA\n",
         ['<stdin>:3: column "close": missing value "NA"', "--skip-missing"]),
        ("empty field without --skip-missing", ["-f", "Highpass:5"], b"date,close\n1,\n",
         ['<stdin>:2: column "close": missing value ""', "--skip-missing"]),
        ("no close column", ["-f", "Highpass:5"], b"date,adj_close,volume\n1,2,3\n",
         ['no column is named "close"', '"date", "adj_close", "volume"', "--column"]),
        ("European file read with commas given", ["-f", "Highpass:5", "-d", ","], b"Datum;Schluss\n2020-01-02;10,5\n",
         ["<stdin>:2:", "2 fields", "--delimiter ';'", "--decimal-comma"]),
        ("European file without a decimal, commas given", ["-f", "Highpass:5", "-d", ","], b"Datum;Schluss\n2020-01-02;10\n",
         ["<stdin>:2:", "not a number", "--delimiter ';'"]),
        ("decimal comma not asked for", ["-f", "Highpass:5", "-d", ";"], b"Datum;close\n2020;10,5\n",
         ["<stdin>:2:", '"10,5" is not a number', "--decimal-comma"]),
        ("overflow", ["-f", "Highpass:5"], b"close\n1e39\n", ["<stdin>:2:", "beyond the single-precision range"]),
        ("payload NaN", ["-f", "Highpass:5"], b"close\nnan(1)\n", ["<stdin>:2:", "not a number"]),
        ("takes no value", ["-f", "Highpass:5", "--skip-missing=yes"], b"1\n", ["--skip-missing takes no value"]),
        ("--by on a ';' file read with commas given", ["-f", "Highpass:5", "-d", ",", "--by", "symbol"],
         b"date;symbol;close\n2024-01-02;AAA;10,5\n",
         ['no column named "symbol"', '"date;symbol;close"', "--delimiter ';'", "--decimal-comma"]),
        ("--column on a tab file read with commas given", ["-f", "Highpass:5", "-d", ",", "--column", "close"],
         b"date\tclose\n2024-01-02\t10.5\n", ['no column named "close"', "--delimiter tab"]),
        ("--column by a number on a ';' file, commas given", ["-f", "Highpass:5", "-d", ",", "-c", "3"], b"date;symbol;close\n1;A;2\n",
         ["there is no column 3", "--delimiter ';'"]),
        ("--column twice", ["-f", "Highpass:5", "--column", "close", "-cdate"], b"date,close\n1,2\n",
         ['--column is given twice ("close" and "date")', "--column close,date"]),
        ("--by twice", ["-f", "Highpass:5", "--by", "symbol", "--by=ticker"], b"symbol,ticker,close\nA,B,1\n",
         ['--by is given twice ("symbol" and "ticker")']),
        ("-o twice", ["-f", "Highpass:5", "-o", "a.csv", "--output", "b.csv"], b"close\n1\n",
         ['-o (--output) is given twice ("a.csv" and "b.csv")']),
        ("--library twice", ["-f", "Highpass:5", "--library", "/a", "--library", "/b"], b"close\n1\n",
         ['--library is given twice ("/a" and "/b")']),
        ("--delimiter twice", ["-f", "Highpass:5", "-d", ";", "--delimiter", "tab"], b"close\n1\n",
         ['--delimiter is given twice (";" and "tab")']),
        ("a row over --max-line", ["-f", "Highpass:5", "--max-line", "64"],
         b"date,close\n1,2\n2," + b"3" * 70 + b"\n", ["<stdin>:3: the line is longer than 64 bytes",
                                                   "raise the limit with --max-line, e.g. --max-line 256"]),
        ("a header over the default limit", ["-f", "Highpass:5"], b"date," + b"x" * (17 << 20) + b"\n1,2\n",
         ["<stdin>:1: the line is longer than 16 MiB", "--max-line 64M"]),
        ("--max-line of nothing", ["-f", "Highpass:5", "--max-line", "0"], b"close\n1\n", ["1 byte or more"]),
        ("--max-line not a size", ["-f", "Highpass:5", "--max-line", "12Q"], b"close\n1\n",
         ['--max-line "12Q": expected a number of bytes', "64M"]),
        ("--max-line too large", ["-f", "Highpass:5", "--max-line", "2G"], b"close\n1\n", ["at most 1G"]),
        ("--max-line twice", ["-f", "Highpass:5", "--max-line", "1M", "--max-line=2M"], b"close\n1\n",
         ['--max-line is given twice ("1M" and "2M")']),
    ]

    def test_each_bad_input_says_where_and_what_and_writes_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            target = Path(folder) / "out.csv"
            for name, args, stdin, words in self.CASES:
                for output in ([], ["-o", target]):
                    with self.subTest(name, output=bool(output)):
                        code, out, err = run_tool(*args, *output, stdin=stdin)
                        self.assertEqual(code, 2, err)
                        # Standard output may have the header (and the rows
                        # before a bad one); a file gets nothing.
                        self.assertTrue(out == b"" or (not output and out.endswith(b"\n")), out)
                        self.assertTrue(err.startswith("twopole: "), err)
                        for word in words:
                            self.assertIn(word, err)
                        self.assertEqual(list(Path(folder).iterdir()), [], "no output file")

    def test_a_late_error_keeps_the_rows_before_it_on_standard_output_only(self):
        rows = [f"{i},{100 + i % 7}" for i in range(50000)]
        data = ("date,close\n" + "\n".join(rows) + "\n50000,x\n").encode()
        code, out, err = run_tool("-f", "SuperSmoother:10", "-", stdin=data)
        self.assertEqual(code, 2)
        self.assertIn("<stdin>:50002:", err)
        lines = out.decode().splitlines()
        self.assertEqual(len(lines), 50001, "the header and every row before the bad one")
        self.assertEqual(lines[-1].rsplit(",", 1)[0], rows[-1])
        with tempfile.TemporaryDirectory() as folder:
            target = Path(folder) / "out.csv"
            target.write_text("previous\n")
            code, out, err = run_tool("-f", "SuperSmoother:10", "-o", target, "-", stdin=data)
            self.assertEqual((code, out), (2, b""))
            self.assertEqual(target.read_text(), "previous\n")
            self.assertEqual([p.name for p in Path(folder).iterdir()], ["out.csv"])


class LongLines(unittest.TestCase):
    """A line longer than a batch of output, or than the default limit, when
    --max-line allows it: the same output as its short form would give."""

    def test_a_long_header_with_max_line(self):
        name = "x" * (17 << 20)
        data = f"date,{name}\r\n1,10\r\n2,11\r\n".encode()
        code, out, err = run_tool("-f", "Highpass:3", "--max-line", "32M", "-c", "2", stdin=b"\xef\xbb\xbf" + data)
        self.assertEqual(code, 0, err)
        short = run_tool("-f", "Highpass:3", "-c", "2", stdin=b"\xef\xbb\xbf" + data.replace(name.encode(), b"x"))
        self.assertEqual(out, short[1].replace(b"x", name.encode(), 1))

    def test_rows_longer_than_a_batch_keep_their_place(self):
        # Rows of 2 MB among short ones, first, in the middle and last, in a
        # file of symbols and of several columns.
        note = "n" * (2 << 20)
        for header, row in [("date,note,close", "{i},{note},{v}"), ("date,note,a,b", "{i},{note},{v},{w}")]:
            for long_rows in ([0], [3, 4, 9], [11]):
                with self.subTest(header=header, long_rows=long_rows):
                    rows = [row.format(i=i, note=note if i in long_rows else "n", v=100 + i % 5, w=7 - i % 3)
                            for i in range(12)]
                    data = (header + "\n" + "\n".join(rows) + "\n").encode()
                    column = ["-c", "a,b"] if header.endswith(",b") else []
                    code, out, err = run_tool("-f", "SuperSmoother:4", "--max-line", "3M", *column, stdin=data)
                    self.assertEqual(code, 0, err)
                    short = run_tool("-f", "SuperSmoother:4", *column, stdin=data.replace(note.encode(), b"n"))
                    self.assertEqual(out.replace(note.encode(), b"n"), short[1])
                    self.assertEqual(out.count(note.encode()), len(long_rows))


class Messages(unittest.TestCase):
    """What reaches the terminal from hostile input, and the status of each
    kind of fault: 2 for the command line and the input data, 1 for reading,
    the library and the output."""
    WIDE_HEADER = ",".join(f"c{i}" for i in range(10000)).encode() + b"\n" + b",".join([b"1"] * 10000) + b"\n"
    CASES = [
        # name, arguments, standard input, status, words the message must hold
        ("an escape sequence in a field", ["-f", "Highpass:5"], b"close\n1\n\x1b]0;owned\x07\x1b[2J\n", 2,
         [r'"\x1b]0;owned\x07\x1b[2J" is not a number']),
        ("a NUL byte in a field", ["-f", "Highpass:5"], b"close\n2\x00x\n", 2, [r'"2\0x" is not a number']),
        ("a CR in a quoted field", ["-f", "Highpass:5"], b'close\n"1\r2"\n', 2, [r'"1\r2" is not a number']),
        ("invalid UTF-8", ["-f", "Highpass:5"], b"close\n\xff\xfe1\n", 2, [r'"\xff\xfe1" is not a number']),
        ("UTF-8 shown as it is, C1 controls not", ["-f", "Highpass:5"], "close\n€\u009b2J\n".encode(), 2,
         [r'"€\u{009b}2J" is not a number']),
        ("a zero-width space and a byte-order mark in a column name", ["-f", "Highpass:5", "-c", "clo\u200bse\ufeff"],
         b"close\n1\n", 2, [r'no column named "clo\u{200b}se\u{feff}"']),
        ("line and paragraph separators in a field", ["-f", "Highpass:5"], "close\n1\u20282\u2029\n".encode(), 2,
         [r'"1\u{2028}2\u{2029}" is not a number']),
        ("a 10 MB field", ["-f", "Highpass:5"], b"close\n" + b"7" * 10_000_000 + b"x\n", 2,
         ['"' + "7" * 64 + '"... (9999937 more bytes) is not a number']),
        ("a 10,000-column header", ["-f", "Highpass:5"], WIDE_HEADER, 2,
         ['"c0", "c1"', '"c19", and 9980 more']),
        ("an escape sequence in a column name", ["-f", "Highpass:5", "-c", "\x1b[31mred"], b"close\n1\n", 2,
         [r'no column named "\x1b[31mred"']),
        ("an escape sequence in an argument", ["-f", "Highpass:5", "--\x1b[2J"], b"", 2,
         [r'unknown option "--\x1b[2J"']),
    ]

    def test_input_is_quoted_escaped_and_cut(self):
        for name, args, stdin, status, words in self.CASES:
            with self.subTest(name):
                code, out, err = run_tool(*args, stdin=stdin)
                self.assertEqual(code, status, err)
                self.assertLess(len(err), 2000, "a short message")
                self.assertFalse(any(c < " " and c != "\n" or "\x7f" <= c <= "\x9f" for c in err),
                                 repr(err))
                for word in words:
                    self.assertIn(word, err)

    def test_each_fault_has_its_status(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            data = folder / "prices.csv"
            data.write_bytes(b"close\n1\n2\n")
            linked = folder / "linked.csv"
            linked.write_text("old\n")
            os.link(linked, folder / "second-name.csv")
            cases = [
                # name, arguments, standard input (a file object or bytes), status, words
                ("-o names a folder", ["-o", folder, data], b"", 1, ["is a folder"]),
                ("-o names a file with two hard links", ["-o", linked, data], b"", 1, ["2 hard links"]),
                ("-o names the input file", ["-o", data, data], b"", 1, ["names the input file"]),
                ("the input cannot be read", ["-"], "folder", 1, ["<stdin>: cannot read"]),
                ("the input is a folder", [folder], b"", 2, ["is a folder"]),
                ("the input is missing", [folder / "none.csv"], b"", 2, ["cannot open"]),
            ]
            for name, args, stdin, status, words in cases:
                with self.subTest(name):
                    if stdin == "folder":
                        # Reading a folder fails as a failing disk does:
                        # the read itself returns an error.
                        descriptor = os.open(folder, os.O_RDONLY)
                        try:
                            result = subprocess.run([CONFIG.tool, "-f", "Highpass:5", *map(str, args)],
                                                    stdin=descriptor, capture_output=True, timeout=60)
                        finally:
                            os.close(descriptor)
                        code, err = result.returncode, result.stderr.decode()
                    else:
                        code, _, err = run_tool("-f", "Highpass:5", *args, stdin=stdin)
                    self.assertEqual(code, status, err)
                    for word in words:
                        self.assertIn(word, err)
            self.assertEqual(data.read_bytes(), b"close\n1\n2\n")
            self.assertEqual(linked.read_text(), "old\n")
            self.assertEqual(sorted(p.name for p in folder.iterdir()), ["linked.csv", "prices.csv", "second-name.csv"])


class CommandLine(unittest.TestCase):
    def test_option_forms_give_the_same_result(self):
        data = b"date,close,volume\n1,10,5\n2,11,6\n3,13,7\n"
        plain = run_tool("--filter", "SuperSmoother:2", "--column", "close", "-", stdin=data)
        self.assertEqual(plain[0], 0, plain[2])
        for args in (["--filter=SuperSmoother:2", "--column=close", "-"],
                     ["-fSuperSmoother:2", "-cclose"],
                     ["-f", "SuperSmoother:2", "-c2", "--", "-"]):
            with self.subTest(args=args):
                self.assertEqual(run_tool(*args, stdin=data), plain)
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "-prices.csv").write_bytes(data)
            self.assertEqual(run_tool("-f", "SuperSmoother:2", "--", "-prices.csv", cwd=folder)[1], plain[1])

    def test_help_shows_every_option_with_an_example(self):
        code, out, _ = run_tool("--help-all")
        self.assertEqual(code, 0)
        text = out.decode()
        for option, example in [("--filter", "--filter Highpass:10..50/5"), ("--column", "--column adj_close"),
                                ("--by", "--by symbol"), ("--skip-missing", "--skip-missing"),
                                ("--delimiter", "--delimiter ';'"), ("--decimal-comma", "--decimal-comma"),
                                ("--output", "-o filtered.csv"), ("--max-line", "--max-line 256M"), ("--library", "--library /"),
                                ("--help", "--help"), ("--version", "--version")]:
            self.assertIn(option, text)
            self.assertIn(example, text)
        # And what an error leaves on standard output.
        self.assertIn("the rows before the error have already been written", " ".join(text.split()))


class LiveFeed(unittest.TestCase):
    def test_rows_come_out_as_they_come_in(self):
        tool = subprocess.Popen([CONFIG.tool, "-f", "Highpass:3", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            tool.stdin.write(b"close\n1\n2\n4\n")
            tool.stdin.flush()
            received = b""
            deadline = time.monotonic() + 20
            while received.count(b"\n") < 4 and time.monotonic() < deadline:
                if select.select([tool.stdout], [], [], 0.1)[0]:
                    received += tool.stdout.read1(4096)
            # Before the input ends: the header and all three rows.
            self.assertEqual(received, b"close,Highpass(3)\n1,0\n2,0\n4,0.2731647\n")
        finally:
            tool.stdin.close()
            tool.stdout.read()
            tool.wait(timeout=30)
        self.assertEqual(tool.returncode, 0)


class OutputTargets(unittest.TestCase):
    DATA = b"close\n1\n2\n4\n"
    RESULT = b"close,Highpass(5)\n1,0\n2,0\n4,0.42197728\n"

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def run_to(self, target, **kwargs):
        return run_tool("-f", "Highpass:5", "-o", target, "-", stdin=self.DATA, **kwargs)

    def names(self, folder=None):
        return sorted(p.name for p in (folder or self.dir).iterdir())

    def test_dash_is_standard_output(self):
        code, out, err = self.run_to("-", cwd=self.dir)
        self.assertEqual((code, out), (0, self.RESULT), err)
        self.assertEqual(self.names(), [])

    def test_a_symbolic_link_is_followed_and_stays(self):
        (self.dir / "data").mkdir()
        real = self.dir / "data" / "real.csv"
        real.write_text("old\n")
        os.chmod(real, 0o640)
        (self.dir / "link.csv").symlink_to("data/real.csv")
        (self.dir / "chain.csv").symlink_to("link.csv")
        (self.dir / "dangling.csv").symlink_to("data/new.csv")
        for name in ("link.csv", "chain.csv", "dangling.csv"):
            with self.subTest(name):
                code, out, err = self.run_to(self.dir / name)
                self.assertEqual((code, out), (0, b""), err)
                self.assertTrue((self.dir / name).is_symlink())
                self.assertEqual((self.dir / name).read_bytes(), self.RESULT)
        self.assertEqual(stat.S_IMODE(real.stat().st_mode), 0o640, "the target keeps its permissions")
        self.assertEqual(self.names(self.dir / "data"), ["new.csv", "real.csv"])

    def test_a_fifo_is_written_through(self):
        fifo = self.dir / "pipe"
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
        reader.start()
        code, out, err = self.run_to(fifo)
        reader.join(timeout=30)
        self.assertEqual((code, out), (0, b""), err)
        self.assertEqual(received, [self.RESULT])
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_a_device_is_written_through(self):
        code, out, err = self.run_to("/dev/null")
        self.assertEqual((code, out), (0, b""), err)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        code, out, err = self.run_to("/dev/stdout")
        self.assertEqual((code, out), (0, self.RESULT), err)

    def test_a_hard_linked_file_is_refused_and_untouched(self):
        first = self.dir / "first.csv"
        first.write_text("old\n")
        os.link(first, self.dir / "second.csv")
        code, out, err = self.run_to(first)
        self.assertEqual(code, 1)
        self.assertIn("2 hard links", err)
        self.assertEqual((self.dir / "second.csv").read_text(), "old\n")
        self.assertEqual(first.read_text(), "old\n")
        self.assertEqual(self.names(), ["first.csv", "second.csv"])

    def test_a_file_its_user_may_not_write_is_refused_as_the_shell_refuses(self):
        # As a user without root's right to write anything: the file is the
        # user's own, read-only, in a folder the user may write.
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root to run the tool as an unprivileged user")
        import pwd
        nobody = pwd.getpwnam("nobody")
        os.chown(self.dir, nobody.pw_uid, nobody.pw_gid)
        target = self.dir / "kept.csv"
        target.write_text("old\n")
        os.chown(target, nobody.pw_uid, nobody.pw_gid)
        os.chmod(target, 0o444)
        as_nobody = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
        shell = subprocess.run([*as_nobody, "sh", "-c", 'echo new > "$0"', target], capture_output=True)
        self.assertNotEqual(shell.returncode, 0, "the shell refuses it too")
        result = subprocess.run([*as_nobody, CONFIG.tool, "--library", CONFIG.library, "-f", "Highpass:5",
                                 "-o", target, "-"], input=self.DATA, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b"read-only for you", result.stderr)
        self.assertEqual(target.read_text(), "old\n")
        self.assertEqual(self.names(), ["kept.csv"])
        # Made writable, it is replaced and keeps its mode.
        os.chmod(target, 0o644)
        result = subprocess.run([*as_nobody, CONFIG.tool, "--library", CONFIG.library, "-f", "Highpass:5",
                                 "-o", target, "-"], input=self.DATA, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(target.read_bytes(), self.RESULT)

    def wait_until_writing(self, pid):
        """Until the process has a file open in the output's folder (on Linux
        an unnamed one, shown as "#inode (deleted)") that has rows in it."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for fd in Path(f"/proc/{pid}/fd").iterdir():
                try:
                    path = os.readlink(fd)
                    if path.startswith(str(self.dir) + "/") and os.stat(fd).st_size > 100000:
                        return
                except OSError:
                    pass
            time.sleep(0.05)
        self.fail("the tool never started writing its output")

    def test_a_signal_partway_leaves_no_temporary_and_the_target_untouched(self):
        target = self.dir / "out.csv"
        target.write_text("previous result\n")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                tool = subprocess.Popen([CONFIG.tool, "-f", "SuperSmoother:10", "-o", target, "-"],
                                        stdin=subprocess.PIPE, stderr=subprocess.PIPE)
                # Enough rows for several batches to be written, then the
                # input stays open, as a slow feed would.
                tool.stdin.write(b"close\n" + b"".join(b"%d\n" % (100 + i % 9) for i in range(200000)))
                tool.stdin.flush()
                self.wait_until_writing(tool.pid)
                tool.send_signal(sig)
                tool.wait(timeout=30)
                tool.stdin.close()
                tool.stderr.close()
                self.assertEqual(tool.returncode, -sig)
                self.assertEqual(self.names(), ["out.csv"])
                self.assertEqual(target.read_text(), "previous result\n")

    def test_a_named_temporary_is_removed_on_a_signal(self):
        # Without /proc (a private mount namespace hides it), the tool cannot
        # link an unnamed file into place and writes a named temporary file;
        # the signal handler must remove it.
        hide_proc = ["unshare", "--mount", "--fork", "sh", "-c", 'mount -t tmpfs none /proc && exec "$0" "$@"']
        if subprocess.run([*hide_proc, "true"], capture_output=True).returncode != 0:
            self.skipTest("cannot make a mount namespace here (needs root and unshare)")
        target = self.dir / "out.csv"
        target.write_text("previous result\n")
        outer = subprocess.Popen([*hide_proc, CONFIG.tool, "--library", CONFIG.library, "-f", "SuperSmoother:10",
                                  "-o", target, "-"], stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        outer.stdin.write(b"close\n" + b"".join(b"%d\n" % (100 + i % 9) for i in range(200000)))
        outer.stdin.flush()
        deadline = time.monotonic() + 20
        tool = []
        while len(tool) != 1 and time.monotonic() < deadline:
            tool = subprocess.run(["pgrep", "-P", str(outer.pid)], capture_output=True, text=True).stdout.split()
        self.assertEqual(len(tool), 1, tool)
        self.wait_until_writing(int(tool[0]))
        self.assertRegex(" ".join(self.names()), r"\.out\.csv\.tmp-", "a named temporary file while running")
        os.kill(int(tool[0]), signal.SIGTERM)
        outer.wait(timeout=30)
        outer.stdin.close()
        outer.stderr.close()
        self.assertEqual(self.names(), ["out.csv"])
        self.assertEqual(target.read_text(), "previous result\n")


if __name__ == "__main__":
    main(extra_options=("--sample",))
