/*
 * Turns the argument list into an Options value, or throws a usage error (exit status 2) at the
 * first fault found. One pass from left to right sorts the arguments into inputs, options with a
 * value and flags; values with a fixed form go through a small parser that checks and converts
 * them. Filter text is expanded into one FilterRequest per period, in the order given. Rules that
 * tie options to each other wait until the pass is over, so options may come in any order, and a
 * request for help or the version skips them. The help texts at the end are constants.
 */
#include "command_line.hpp"

#include "cli_error.hpp"
#include "quoted_text.hpp"
#include "text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace twopole_cli {

namespace {

// Reads a whole string as a signed 32-bit integer and gives nullopt for anything else, leaving the
// message to parseFilter, which knows whether it was reading a single period, a range end or a
// step.
std::optional<std::int32_t> parsePeriod(std::string_view text) {
    // std::from_chars takes a minus sign but no plus sign, so one leading + is dropped by hand.
    // The check after it keeps +-5 from being read as -5; ++5 fails in from_chars itself.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int32_t period = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), period);
    // Success needs the number to reach the end of the text: 20x stops at the x and is refused,
    // and 99999999999 gives a range error. A lone + has become empty by now and is refused too.
    if (text.empty() || error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return period;
}

// ROUTINE:PERIODS, where PERIODS is a comma-separated list of periods and
// ranges FROM..TO[/STEP] (both ends included).  Appends one column a period.
void parseFilter(const std::string& text, std::size_t option, std::vector<FilterRequest>& filters) {
    // Built once as the start of the messages below, so each of them shows the whole option value
    // as well as the item at fault.
    const std::string where = "--filter " + quotedText(text) + ": ";
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw usageError(where + "expected ROUTINE:PERIOD, e.g. SuperSmoother:20 or Highpass:10..50/5");
    // Only the text before the first colon is folded, so SUPERSMOOTHER:20 is accepted, while the
    // error message quotes the name as it was typed.
    const std::string name = lowercase(text.substr(0, colon));
    Routine routine;
    if (name == "highpass")
        routine = Routine::Highpass;
    else if (name == "supersmoother")
        routine = Routine::SuperSmoother;
    else
        throw usageError(where + "unknown routine " + quotedText(text.substr(0, colon)) +
                         " (the library has Highpass and SuperSmoother)");

    const std::string_view periods = std::string_view(text).substr(colon + 1);
    if (periods.empty()) throw usageError(where + "no period given");
    std::size_t position = 0;
    // Takes one item per turn. For 10,20..30 the first turn sees 10 and moves position to 3, and
    // the second finds no further comma and takes the rest. A trailing comma leaves position at
    // the end of the text, so the next item is empty and is refused, as it is for 10,,20.
    for (;;) {
        const std::size_t comma = periods.find(',', position);
        const std::string_view item =
            periods.substr(position, comma == std::string_view::npos ? periods.npos : comma - position);
        if (item.empty()) throw usageError(where + "an empty item in the list of periods");
        const std::string itemText(item);

        // Held in 64 bits although each value fits 32: the distance between two 32-bit ends can
        // reach 4294967295, and the loop below steps past the last period before it stops.
        std::int64_t from, to, step = 1;
        // Splits a range at the first two dots and then at the slash. In 10..50/5, dots is 2, rest
        // is 50/5 and slash is 2, which gives 10, 50 and a step of 5. An item without dots is a
        // single period, so 10/5 is refused as no integer.
        if (const std::size_t dots = item.find(".."); dots != std::string_view::npos) {
            const std::string_view rest = item.substr(dots + 2);
            const std::size_t slash = rest.find('/');
            const auto first = parsePeriod(item.substr(0, dots));
            // Without a slash the count is npos, so substr takes all of rest as the upper end. An
            // end left open, as in 10.., gives an empty text and is refused.
            const auto last = parsePeriod(rest.substr(0, slash));
            if (!first || !last)
                throw usageError(where + "range " + quotedText(itemText) + ": expected FROM..TO or FROM..TO/STEP, "
                                 "with 32-bit integers, e.g. 10..50/5");
            from = *first;
            to = *last;
            if (slash != std::string_view::npos) {
                const auto stepValue = parsePeriod(rest.substr(slash + 1));
                if (!stepValue)
                    throw usageError(where + "range " + quotedText(itemText) + ": the step is not a 32-bit integer");
                // A step of 0 would divide by zero in the count below and never end the loop, so
                // it must be refused before either is reached.
                if (*stepValue <= 0)
                    throw usageError(where + "range " + quotedText(itemText) + ": the step must be 1 or more");
                step = *stepValue;
            }
            // From here on from is at most to, which the count relies on. Equal ends are allowed
            // and give one period.
            if (from > to)
                throw usageError(where + "range " + quotedText(itemText) + " runs backwards (write it as " +
                                 std::to_string(to) + ".." + std::to_string(from) + ")");
        } else {
            const auto period = parsePeriod(item);
            if (!period) throw usageError(where + "period " + quotedText(itemText) + " is not a 32-bit integer");
            from = to = *period;
        }
        // Counted before any column is made, so a huge range is refused at once.
        const std::int64_t count = (to - from) / step + 1;
        // The limit covers the columns of earlier --filter options too, since they share this
        // vector. For 10..50/5 the count is 40 / 5 + 1 = 9. For 10..52/5 it is 42 / 5 + 1, also 9,
        // as the division rounds down and the last period is 50.
        if (static_cast<std::int64_t>(filters.size()) + count > static_cast<std::int64_t>(MaxFilterColumns))
            throw usageError(where + "more than " + std::to_string(MaxFilterColumns) + " filter columns in all");
        // The upper end is met only if the step lands on it. With 2147483647 as the upper end, the
        // next value still fits in 64 bits and ends the loop, so the cast back to 32 bits sees
        // only values inside the range. Repeated periods are kept, each as a column of its own.
        for (std::int64_t period = from; period <= to; period += step)
            filters.push_back({routine, static_cast<std::int32_t>(period), option});

        if (comma == std::string_view::npos) break;
        position = comma + 1;
    }
}

// Accepts exactly one of four characters, or two ways to write a tab that need no shell quoting
// tricks: the word tab in any letter case, and a backslash followed by t. An empty value matches
// none of them and is refused.
char parseDelimiter(const std::string& text) {
    if (text == "," || text == ";" || text == "|" || text == "\t") return text[0];
    if (lowercase(text) == "tab" || text == "\\t") return '\t';
    throw usageError("--delimiter " + quotedText(text) + ": expected one of , ; | or tab");
}

// --max-line's SIZE: bytes, or KiB, MiB or GiB with K, M or G.
std::size_t parseSize(const std::string& text) {
    const std::string where = "--max-line " + quotedText(text) + ": ";
    std::string_view digits = text;
    std::size_t shift = 0;
    if (!digits.empty()) {
        // The cast to unsigned char comes first because std::tolower is undefined for a negative
        // char, which a non-ASCII byte can be.
        const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(digits.back())));
        // The unit becomes a shift, so 64M is read as 64 with a shift of 20. A last character that
        // is no unit stays in the text and must be a digit: 64MB keeps its B, the number stops at
        // the M, and the value is refused.
        shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : 0;
        if (shift != 0) digits.remove_suffix(1);
    }
    std::uint64_t count = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // A number too large for 64 bits passes this test on purpose: from_chars still moves stop past
    // its digits, and the next check can then name the real limit. A minus sign is invalid for an
    // unsigned type, and a lone M leaves no digits, so both end here.
    if (digits.empty() || error == std::errc::invalid_argument || stop != digits.data() + digits.size())
        throw usageError(where + "expected a number of bytes, or of KiB, MiB or GiB with K, M or G, e.g. 64M");
    const std::uint64_t largest = CsvReader::LargestMaxRecord;
    // Comparing with the limit shifted down, before count is shifted up, means the shift at the
    // end cannot overflow. The range error must be looked at before the zero test, because
    // from_chars leaves count at 0 in that case and the user would be told the wrong thing.
    if (error == std::errc::result_out_of_range || count > (largest >> shift))
        throw usageError(where + "the limit can be at most " + optionSize(CsvReader::LargestMaxRecord));
    if (count == 0) throw usageError(where + "the limit must be 1 byte or more");
    return static_cast<std::size_t>(count << shift);
}

// Options that take a value, by every name they have.
enum class Takes { Filter, Column, By, Output, Library, Delimiter, MaxLine, Digits, WarmupTol, Na, Thousands, OutputDir };
// Sizes the array in parseCommandLine that is indexed by the enumerator's value, so it must grow
// with the enum; the last one, OutputDir, has index 11. A new enumerator also needs a name in
// valueOption, a case in the parsing switch and a message in refuseRepeat.
constexpr std::size_t TakesCount = 12;

// Long and short names map to the same enumerator, so -c after --column counts as a repeat. Names
// must match exactly, with no abbreviations and no folding of case. A nullopt does not mean the
// option is unknown: it may be a flag, which the caller checks next.
std::optional<Takes> valueOption(std::string_view name) {
    if (name == "--filter" || name == "-f") return Takes::Filter;
    if (name == "--column" || name == "-c") return Takes::Column;
    if (name == "--by" || name == "-b") return Takes::By;
    if (name == "--output" || name == "-o") return Takes::Output;
    if (name == "--library") return Takes::Library;
    if (name == "--delimiter" || name == "-d") return Takes::Delimiter;
    if (name == "--max-line") return Takes::MaxLine;
    if (name == "--digits") return Takes::Digits;
    if (name == "--warmup-tol") return Takes::WarmupTol;
    if (name == "--na") return Takes::Na;
    if (name == "--thousands") return Takes::Thousands;
    if (name == "--output-dir") return Takes::OutputDir;
    return std::nullopt;
}

// --digits N: fixed decimals, as many as a binary32 value can mean and more.
int parseDigits(const std::string& text) {
    // The int type lets from_chars read a minus sign, so -1 parses and has to be caught by the
    // range test. A text such as 4.5 stops at the dot and is refused.
    int digits = -1;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), digits);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size() || digits < 0 ||
        digits > MaxDigits)
        throw usageError("--digits " + quotedText(text) + ": expected a whole number of decimals from 0 to " +
                         std::to_string(MaxDigits) + ", e.g. --digits 4");
    return digits;
}

// --warmup-tol TOL: the share of the start-up transient still allowed.
double parseTolerance(const std::string& text) {
    double tolerance = 0.0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), tolerance);
    // The range tests are written as negations so that nan, which from_chars accepts, fails them:
    // each comparison with it is false. The value inf fails the second test, and 0 and 1
    // themselves are refused.
    if (text.empty() || error != std::errc() || stop != text.data() + text.size() || !(tolerance > 0.0) ||
        !(tolerance < 1.0))
        throw usageError("--warmup-tol " + quotedText(text) +
                         ": expected a number between 0 and 1, both excluded, e.g. --warmup-tol 1e-4");
    return tolerance;
}

// --thousands CHAR: the separator between groups of three digits.
char parseThousands(const std::string& text) {
    // The value is checked here by itself. Whether it clashes with the decimal mark depends on
    // --decimal-comma, which may come later, so parseCommandLine tests that at the end.
    if (text == "," || text == "." || text == "'" || text == "_") return text[0];
    if (text == " " || lowercase(text) == "space") return ' ';
    throw usageError("--thousands " + quotedText(text) + ": expected one of , . ' _ or space");
}

// Throws on each path, as [[noreturn]] promises. The caller passes the earlier value first, so the
// message shows both in the order they were typed.
[[noreturn]] void refuseRepeat(Takes takes, const std::string& first, const std::string& second) {
    const std::string both = " (" + quotedText(first) + " and " + quotedText(second) + ")";
    switch (takes) {
        case Takes::Column:
            // The suggestion joins the two values into a list that can be typed as it stands: open
            // and close become --column open,close. That is why they are escaped here but not
            // quoted.
            throw usageError("--column is given twice" + both + ": to filter several columns, give them as one "
                             "list, --column " + escapedText(first) + "," + escapedText(second));
        case Takes::By:
            throw usageError("--by is given twice" + both + ": it takes one column, the column of symbols");
        case Takes::Output: throw usageError("-o (--output) is given twice" + both + ": give one output file");
        case Takes::Library: throw usageError("--library is given twice" + both + ": give one library");
        case Takes::Delimiter: throw usageError("--delimiter is given twice" + both + ": give one delimiter");
        case Takes::MaxLine: throw usageError("--max-line is given twice" + both + ": give one limit");
        case Takes::Digits: throw usageError("--digits is given twice" + both + ": give one number of decimals");
        case Takes::WarmupTol: throw usageError("--warmup-tol is given twice" + both + ": give one tolerance");
        case Takes::Thousands: throw usageError("--thousands is given twice" + both + ": give one separator");
        case Takes::OutputDir: throw usageError("--output-dir is given twice" + both + ": give one folder");
        // These two may be repeated, and the caller does not send them here. They are listed to
        // keep the switch complete, and the general message below would serve if they ever
        // arrived.
        case Takes::Filter:
        case Takes::Na: break;
    }
    throw usageError("an option is given twice" + both);
}

}  // namespace

// The text that names the filter in an output header, such as SuperSmoother(20). The period is
// printed as a plain number, with the sign if it is negative, and the name has its fixed spelling
// whatever case the user typed.
std::string FilterRequest::heading() const {
    return std::string(routine == Routine::Highpass ? "Highpass" : "SuperSmoother") + "(" +
           std::to_string(period) + ")";
}

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> inputs;
    bool onlyOperands = false;
    bool dropWarmup = false;
    std::size_t filterOptions = 0;
    // Keeps the raw text of each option's first value, indexed by Takes. An empty value still
    // counts as given, because the optional is then engaged.
    std::optional<std::string> given[TakesCount];  // each option's value, once given
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone - is an input, not an option, and so is an empty argument. After -- everything is
        // an input, even a text such as --help, which allows file names that begin with a dash.
        if (onlyOperands || argument == "-" || argument.empty() || argument[0] != '-') {
            // Standard input can be read once.
            if (argument == "-" && std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
                throw usageError("- (standard input) is given twice: it can be read once");
            inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyOperands = true;
            continue;
        }

        // --name=value, -xVALUE, or the value in the next argument.
        std::string name = argument;
        // Stays without a value if none is joined to the name, which differs from a joined but
        // empty one: --na= holds an empty text and does not consume the next argument.
        std::optional<std::string> attached;
        if (argument.rfind("--", 0) == 0) {
            // Splits at the first equals sign only, so --na=a=b gives the value a=b.
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                name = argument.substr(0, equals);
                attached = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2) {
            // A short option takes the rest of the argument as its value: -d; gives ; as the
            // value. An equals sign there is not removed, so -d=; gives =; and is refused. Short
            // flags cannot be bundled for the same reason.
            name = argument.substr(0, 2);
            attached = argument.substr(2);
        }

        if (const auto takes = valueOption(name)) {
            std::string value;
            if (attached) {
                value = *attached;
            } else {
                if (i + 1 >= arguments.size()) throw usageError(name + " needs a value");
                // The next argument is taken whatever it looks like, so --na - works and the dash
                // is not seen as standard input. Advancing i keeps the loop from reading the value
                // again as an argument.
                value = arguments[++i];
            }
            // Only --filter adds up; for the others a second one would
            // silently win over the first.
            if (*takes != Takes::Filter && *takes != Takes::Na) {
                // The repeat test comes before the value is parsed, so a second --digits is
                // reported as a repeat even if its value is malformed.
                std::optional<std::string>& first = given[static_cast<std::size_t>(*takes)];
                if (first) refuseRepeat(*takes, *first, value);
                first = value;
            }
            switch (*takes) {
                // The counter gives each --filter option its own number, starting at 0, and the
                // columns made from one option share it: -f Highpass:10,20 -f SuperSmoother:5
                // gives 0, 0 and 1.
                case Takes::Filter: parseFilter(value, filterOptions++, options.filters); break;
                case Takes::Column: options.column = value; break;
                case Takes::By: options.by = value; break;
                case Takes::Output: options.output = value; break;
                case Takes::Library: options.library = std::filesystem::path(value); break;
                case Takes::Delimiter: options.delimiter = parseDelimiter(value); break;
                case Takes::MaxLine: options.maxLine = parseSize(value); break;
                case Takes::Digits: options.digits = parseDigits(value); break;
                case Takes::WarmupTol: options.warmupTolerance = parseTolerance(value); break;
                case Takes::Na:
                    if (value.empty()) throw usageError("--na needs a text: an empty field is missing already");
                    options.missingMarkers.push_back(value);
                    break;
                case Takes::Thousands: options.thousands = parseThousands(value); break;
                case Takes::OutputDir:
                    if (value.empty()) throw usageError("--output-dir needs a folder");
                    options.outputDir = value;
                    break;
            }
            // Recorded apart from the delimiter itself, since a given comma could not otherwise be
            // told from a default one.
            if (*takes == Takes::Delimiter) options.delimiterGiven = true;
            continue;
        }
        // Here the name is not one that takes a value, yet a value is joined to it. Known flags
        // get a message that says so, as for --reverse=yes or -hx, and other names are unknown. A
        // new flag must be added to this list as well as to the chain below.
        if (attached) {
            if (name == "--help" || name == "--help-all" || name == "--version" || name == "--skip-missing" ||
                name == "--decimal-comma" || name == "--drop-warmup" || name == "--reverse" ||
                name == "--no-header" || name == "-h")
                throw usageError(name + " takes no value (" + quotedText(argument) + ")");
            throw usageError("unknown option " + quotedText(argument) + " (see --help)");
        }
        if (name == "--help" || name == "-h")
            options.help = true;
        else if (name == "--help-all")
            options.helpAll = true;
        else if (name == "--version")
            options.version = true;
        else if (name == "--drop-warmup")
            dropWarmup = true;
        else if (name == "--reverse")
            options.reverse = true;
        else if (name == "--no-header")
            options.noHeader = true;
        else if (name == "--skip-missing")
            options.skipMissing = true;
        else if (name == "--decimal-comma")
            options.decimalMark = DecimalMark::Comma;
        else
            throw usageError("unknown option " + quotedText(argument) + " (see --help)");
    }
    // Replaces the inputs only if some were named; otherwise the default held by Options stays in
    // place.
    if (!inputs.empty()) options.inputs = inputs;
    // Leaves before the checks between options, so --help alone is valid without a filter. Faults
    // met during the pass are still reported: --help --digits x throws.
    if (options.help || options.helpAll || options.version) return options;
    if (options.filters.empty())
        throw usageError("no --filter given: name at least one, e.g. --filter SuperSmoother:20");
    // The drop flag has no field of its own in the result. After these two steps warmupTolerance
    // holds a value exactly when --drop-warmup was given, so its presence is the switch. This test
    // must come before the default is filled in.
    if (options.warmupTolerance && !dropWarmup)
        throw usageError("--warmup-tol is the tolerance of --drop-warmup: give --drop-warmup too");
    if (dropWarmup && !options.warmupTolerance) options.warmupTolerance = DefaultWarmupTolerance;
    if (options.thousands) {
        // The mark is known only now that the pass is over. With --thousands , --decimal-comma
        // both are a comma, and 1,234 could mean two different numbers, so the pair is refused
        // with the fitting correction.
        const char mark = options.decimalMark == DecimalMark::Comma ? ',' : '.';
        if (*options.thousands == mark)
            throw usageError(std::string("--thousands '") + mark + "' is the decimal mark" +
                             (mark == '.' ? ": for 1.234,50 give --thousands . --decimal-comma"
                                          : ": for 1,234.50 give --thousands , without --decimal-comma"));
    }
    if (options.outputDir && options.output)
        throw usageError("-o and --output-dir are both given: -o writes one file, --output-dir one file per input");
    // Looks at options.inputs rather than the local list, so a default input is tested along with
    // the named ones.
    if (options.outputDir &&
        std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end())
        throw usageError("--output-dir names each output file after its input file, and standard input has no "
                         "name: give the input as a file");
    return options;
}

// Gives the short help. Its defaults and limits are typed into the text, not taken from the
// constants the parsers use, so a change to an option, a default or a limit must be made here and
// in fullUsageText by hand.
std::string usageText() {
    return R"help(Usage: twopole --filter ROUTINE:PERIODS [options] [FILE ...]

  twopole -f SuperSmoother:20 -f Highpass:48 -o out.csv prices.csv
  twopole -f SuperSmoother:10,20,30 --by symbol --skip-missing universe.csv.gz
  twopole -f SuperSmoother:20 --column 2.. -o smoothed.csv panel.csv

Adds one column per filter and period to every row, oldest row first.
  -f, --filter ROUTINE:PERIODS  Highpass or SuperSmoother, and periods: 20,
                        10,20,30 or 10..50/5; repeat for more
  -c, --column NAMES    the column(s) to filter: adj_close, 3, AAPL,MSFT,
                        2..501, AAA.. (default: "close", or the only column)
  -b, --by NAMES        each value (symbol; or symbol,exchange) is a series
      --reverse         a newest-first file: filter from the last row up
                        (holds the rows in memory); rows stay in file order
      --skip-missing    empty, NA, N/A, null, NaN (and --na TEXT) are skipped
      --na TEXT         one more missing marker (repeat): --na . --na '#N/A'
  -d, --delimiter CHAR  , ; | or tab (a header of one field holding ; or a
                        tab and no , sets it)
      --decimal-comma   read and write 10,5
      --thousands CHAR  read 1,234.50 (--thousands ,) or 1.234,50 (.)
      --no-header       the first line is data; name columns by number
      --digits N        fixed decimals in the added columns
      --drop-warmup     leave the warm-up outputs of each series empty
      --warmup-tol TOL  the transient share they may still carry (1e-3)
  -o, --output FILE     write FILE, replaced only once complete (- stdout)
      --output-dir DIR  several input files: one output file each in DIR
      --max-line SIZE   longest line read (16M default): --max-line 256M
      --library PATH    the twopole library or its folder to filter with
  -h, --help            this help;   --help-all  every option in full
      --version         the version and the library's SIMD path

Several FILEs are each a series of their own, written one after another
under one header with a first column "file" (or into --output-dir).
gzip and zstd input is read as it is, from a file or standard input.
Exit status: 0 success, 2 command line or input data, 1 system or library.
See --help-all, or man twopole, for the whole of it.
)help";
}

std::string fullUsageText() {
    return R"help(Usage: twopole --filter ROUTINE:PERIODS [--filter ...] [options] [FILE ...]

Runs the twopole filters over a price series (or each column of a wide file)
and writes the input with one column per filter and period added.  Rows are
taken in file order, oldest first, and read, filtered and written as they
come, so a file of any length runs in a small, fixed amount of memory and
its longest line, held once (under --by, growing with the number of symbols
too), and the rows of a live feed come out as they arrive.  With --reverse
the rows are held in memory instead.

  -f, --filter ROUTINE:PERIODS  Highpass or SuperSmoother (any letter case)
                        and one or more periods: a signed 32-bit integer, a
                        list (10,20,30), a range FROM..TO with both ends
                        included and an optional /STEP (10..50/5), or a list
                        of both.  One column per period, in the order given;
                        repeat the option for more (10000 columns at most).
                        A period goes to the library as it is: 0 gives NaN
                        after the first two rows, and a negative period makes
                        the filter unstable.
                          --filter SuperSmoother:20 --filter Highpass:10..50/5
  -c, --column NAME|NUMBER[,...]  the column to filter: a header name (any
                        letter case) or a number from 1.  Default: the column
                        named "close", or the only column; otherwise say
                        which.  A list, and ranges FROM..TO of names or
                        numbers, filter each of several columns (a wide file,
                        one column per symbol) as a series of its own; a name
                        that holds ',' or '..' is then given by its number.
                        A range may be open at either end: 2.. runs to the
                        last column, ..CCC from the first.  Names match in
                        any letter case, beyond ASCII too (ERÖFFNUNG).
                          --column adj_close     --column 3
                          --column AAPL,MSFT     --column 2..501
                          --column AAA..
  -b, --by NAME|NUMBER[,...]  filter each distinct value of this column (a
                        symbol), or of these columns together, as a series of
                        its own.  Rows may interleave symbols; each symbol's
                        rows are taken in file order, and the output keeps
                        the input's order.  It may not name a filtered
                        column.  Without it every row is one series, and a
                        column of text (symbols, 0700.HK) that changes
                        between rows gets one warning that suggests --by.
                          --by symbol            --by symbol,exchange
      --reverse         the file is listed newest first: filter each series
                        from its last row to its first, and write the rows in
                        the file's own order.  The rows are held in memory
                        (from a file or a pipe alike), and nothing is
                        written before the whole input is read.
                          --reverse
      --skip-missing    an empty field, null, NA, N/A or NaN (any letter
                        case), or a --na text, is a missing value: its filter
                        fields are empty and the filters go on as if it were
                        not there.  Without it, such a field is an error (but
                        nan and inf are values).
                          --skip-missing
      --na TEXT         one more text that marks a missing value, matched as
                        written (repeat the option for more): FRED's ".",
                        "#N/A", "-", or a number such as -999.
                          --na . --na '#N/A' --skip-missing
  -d, --delimiter CHAR  the field separator of input and output: , (default)
                        ; | or tab.  Without it, a header of one field that
                        holds ';' or tabs (not both) and no ',' sets the
                        delimiter, and the tool says so on standard error.
                          --delimiter ';'        --delimiter tab
      --decimal-comma   numbers are read and written with a decimal comma
                        (10,5).  In a comma-separated file such numbers are
                        quoted ("1,5"), and so are the values written.
                          --delimiter ';' --decimal-comma
      --thousands CHAR  read numbers whose digits are grouped in threes by
                        CHAR: , . ' _ or space (space also stands for the
                        no-break spaces).  It may not be the decimal mark.
                          --thousands ,          (1,234.50)
                          --thousands . --decimal-comma -d ';'  (1.234,50)
      --no-header       the first line is data, not names: the columns are
                        named by number (--column 2), and the output has no
                        header either.
                          --no-header --column 2
  -o, --output FILE     write to FILE: the result goes to a temporary file in
                        FILE's folder, which replaces FILE only once the whole
                        result is written.  On Linux that file has no name
                        until then; where /proc is not mounted (some
                        containers) it is named .FILE.tmp-PID-N, which a
                        SIGKILL leaves behind.  A symbolic link is followed
                        (its target is replaced and the link stays); a FIFO
                        or a device (/dev/null) is written to directly; a
                        folder, a file with more than one hard link, a file
                        you may not write and the input file (by any name,
                        or as standard input: -o f.csv < f.csv) are refused.
                        - is standard output, the default.
                          -o filtered.csv
      --output-dir DIR  with several input files, write each to a file of
                        its own name in DIR (made if missing; a .gz or .zst
                        suffix left off), instead of one table.
                          --output-dir smoothed/
      --digits N        write the added values with N decimals (0 to 12),
                        rounded once from the exact single-precision value;
                        by default the shortest text that reads back to it.
                          --digits 4
      --drop-warmup     leave empty each added field whose output may still
                        carry more than the tolerance of the filter's
                        start-up transient: the first TwoPoleWarmup(routine,
                        period, TOL) outputs of each series (skipped missing
                        values not counted).  The rows stay.  Needs periods
                        of 1 or more.
                          --drop-warmup
      --warmup-tol TOL  that tolerance, between 0 and 1 (default 1e-3).
                          --drop-warmup --warmup-tol 1e-4
      --max-line SIZE   the longest input line read, in bytes, or with K, M or
                        G (KiB, MiB, GiB); 1G at most.  A line is held in
                        memory whole, once; a longer one is an error that
                        names its line number.  Default: 16M.
                          --max-line 256M
      --library PATH    the twopole library to use (libtwopole.so.1,
                        twopole.dll), or its folder; the tool runs its filters
                        through the continuing-filter module beside it or in
                        it (libtwopole_stream.so.1, twopole_stream.dll).
                        Default: the module beside this program or in the lib
                        folder next to its own; never one found by name in
                        the current folder or on the system's search path.
                          --library /opt/twopole/lib/libtwopole.so.1
  -h, --help            show the short help and exit.
      --help-all        show this help and exit.
      --version         show the version, and the SIMD path of the library
                        it would filter with (lanes: avx2), and exit.

Options also take the forms --filter=VALUE and -fVALUE; -- ends the options.
Only --filter may be repeated: several columns are one list, --column a,b.

Input: CSV with a header row (RFC 4180 quoting, LF, CRLF or CR line ends, an
optional UTF-8 byte-order mark), or plain text with one number per line and
no header, which gets the header "value" in the output.  gzip and zstd input
is recognised by its first bytes, from a file or standard input, and decoded
as it is read; a stream that is cut short or damaged is an error that names
the file (the Windows tool reads gzip, not zstd).  Several FILEs are each a
series of their own (the filters start afresh at each), written one after
another under one header with a first column "file" that holds each file's
name as given; their headers must be the same.  A one-column file
whose first line is a number is read as such plain text: a header that is a
number (2024) is filtered as a price.  In a file of several columns, a
number where the filtered column's name should be is an error.  FILE, or
standard input when FILE is - or absent.  Values are read straight to single
precision; a leading + is accepted, and a value too small for single
precision rounds to a subnormal or to zero.  nan, inf and infinity (any
letter case, optional sign) are values; a value beyond the single-precision
range is an error, as is a line longer than --max-line.

Output: every input row unchanged, then one field per filter column headed
ROUTINE(PERIOD), e.g. SuperSmoother(20); with several --column columns, for
each filter one field per column, headed by both, e.g. "AAPL
SuperSmoother(20)" (a column whose name is empty or shared is named
"column N").  Each value is the shortest text that reads back to the same
single-precision number.  Each series' values are exactly those of the
filter on that series alone.  The first column of dates (2024-02-01,
2024-02-01T09:30:00, 01.02.2024, 02/01/2024, 20240201), with a column of
times right after it, is watched: one warning on standard error names the
line, the column and both dates where they go back (within a symbol under
--by), or repeat (without --by); give --by or --reverse.  The output keeps
the input's form: its UTF-8 byte-order mark, and its first line's end (LF,
CRLF or CR) on every line.

Exit status: 0 on success; 2 for the command line and the input data; 1 for
reading the input (a disk or pipe error), the library, and the output (-o's
target, writing).  With -o FILE, a failure writes nothing and leaves an
existing FILE untouched, and an interrupted run (Ctrl-C, SIGTERM, SIGHUP)
leaves no temporary file.  To standard output, a FIFO or a device, the rows
before the error have already been written when the tool exits.  Messages
quote input with control characters escaped (\x1b, \0, \r), bytes that are
not UTF-8 as \xNN, characters that reorder text, break lines or show as
nothing (\u{202e}, \u{2028}, \u{200b}, \u{feff}) as \u{NNNN}, and long text
cut short.

Examples:
  twopole --filter SuperSmoother:20 --filter Highpass:48 -o filtered.csv prices.csv
  twopole -f SuperSmoother:10,20,30 --by symbol --skip-missing universe.csv.gz
  twopole -f SuperSmoother:20 --column 2.. -o smoothed.csv panel.csv
  twopole -f Highpass:10..50/5 --delimiter ';' --decimal-comma kurse.csv
  twopole -f SuperSmoother:20 --reverse --digits 2 newest-first.csv
  twopole -f SuperSmoother:20 --output-dir smoothed/ AAPL.csv MSFT.csv
)help";
}

}  // namespace twopole_cli
