/*
 * Turns the tool's argument list into an Options value and holds its help text. parseCommandLine
 * makes one pass from left to right, telling operands from options and handing the value of
 * --filter to parseFilter, which yields one FilterRequest. The first argument it cannot take ends
 * the pass with a usage error, so a caller gets either complete options or an exception.
 */
#include "command_line.hpp"

#include "cli_error.hpp"
#include "text.hpp"

#include <charconv>

namespace twopole_cli {

namespace {

FilterRequest parseFilter(const std::string& text) {
    // Splits at the last colon, so "a:b:20" gives the name "a:b" and is refused as an unknown
    // routine.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        throw usageError("--filter \"" + text + "\": expected ROUTINE:PERIOD, e.g. SuperSmoother:20");
    const std::string name = lowercase(text.substr(0, colon));
    const std::string periodText = text.substr(colon + 1);

    FilterRequest request{};
    if (name == "highpass")
        request.routine = Routine::Highpass;
    else if (name == "supersmoother")
        request.routine = Routine::SuperSmoother;
    else
        throw usageError("--filter \"" + text + "\": unknown routine \"" + text.substr(0, colon) +
                         "\" (the library has Highpass and SuperSmoother)");

    const char* begin = periodText.data();
    const char* end = begin + periodText.size();
    // std::from_chars takes a leading minus but no plus, so a plus is stepped over here. A lone
    // "+" leaves an empty range, which from_chars reports as an error.
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, request.period);
    // The whole text must be the number: "20x" stops short of the end, and "3000000000" is out of
    // range for 32 bits.
    if (periodText.empty() || error != std::errc() || stop != end)
        throw usageError("--filter \"" + text + "\": period \"" + periodText + "\" is not a 32-bit integer");
    return request;
}

}  // namespace

// Built from the parsed values, so "highpass:+020" is headed Highpass(20).
std::string FilterRequest::heading() const {
    return std::string(routine == Routine::Highpass ? "Highpass" : "SuperSmoother") + "(" +
           std::to_string(period) + ")";
}

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    // options.input already starts as "-", so its value cannot show whether an operand was given;
    // this flag can, and makes even a second "-" an error.
    bool haveInput = false;
    bool onlyOperands = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument;
        std::optional<std::string> attached;
        if (!onlyOperands && argument.rfind("--", 0) == 0) {
            // Only the first equals sign splits: "--output=a=b" gives the name --output and the
            // value "a=b".
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                attached = argument.substr(equals + 1);
            }
        }
        // Takes the value after the equals sign, or else the next argument, whatever that looks
        // like. In the second case it advances the loop's own index, so that the value is not read
        // again as an argument; a branch must therefore call it once at most.
        const auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= arguments.size()) throw usageError(name + " needs a value");
            return arguments[++i];
        };

        // Operands are settled before options: "-" and an empty argument count as input names, and
        // after "--" so does everything, even "--help". Testing for empty first also keeps
        // argument[0] within the text.
        if (onlyOperands || argument == "-" || argument.empty() || argument[0] != '-') {
            if (haveInput) throw usageError("more than one input file: \"" + options.input + "\" and \"" + argument + "\"");
            options.input = argument;
            haveInput = true;
        } else if (argument == "--") {
            onlyOperands = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--filter" || name == "-f") {
            options.filters.push_back(parseFilter(value()));
        } else if (name == "--column" || name == "-c") {
            options.column = value();
        } else if (name == "--library") {
            options.library = std::filesystem::path(value());
        } else if (name == "--output" || name == "-o") {
            options.output = std::filesystem::path(value());
        } else {
            throw usageError("unknown option \"" + argument + "\" (see --help)");
        }
    }
    // Checked after the loop, so --help or --version lifts the need for a filter wherever it
    // stands.
    if (!options.help && !options.version && options.filters.empty())
        throw usageError("no --filter given: name at least one, e.g. --filter SuperSmoother:20");
    return options;
}

// In this raw string literal, line breaks and spacing count as they stand, and a closing
// parenthesis directly followed by a double quote would end it early.
std::string usageText() {
    return R"(Usage: twopole [--library PATH] [--column NAME|NUMBER] [-o FILE]
               --filter ROUTINE:PERIOD [--filter ...] [FILE | -]

Runs the twopole filters over one column of a price series and writes the
input with one column per filter added, as CSV.

  -f, --filter ROUTINE:PERIOD  Highpass or SuperSmoother (any letter case) and
                               the period, a signed 32-bit integer; repeat to
                               add columns, in the order given.  The period is
                               passed to the library as it is: 0 gives NaN
                               after the first two rows, and a negative period
                               makes the filter unstable.
  -c, --column NAME|NUMBER     the input column: a header name (any letter
                               case) or a 1-based number.  Default: the column
                               named "close", else the last one.
  -o, --output FILE            write to FILE, replacing it only once the whole
                               result is written; default: standard output.
      --library PATH           the filter library to load; default: the one
                               beside this program or installed with it.
  -h, --help                   show this help and exit.
      --version                show the version and exit.

Input: CSV with a header row (RFC 4180 quoting, LF or CRLF line ends, an
optional UTF-8 byte-order mark), or plain text with one number per line and
no header; FILE, or standard input when FILE is - or absent.  Values are read
as single-precision numbers; nan, inf and -inf are accepted.

Output: every input column unchanged, then one column per filter headed
ROUTINE(PERIOD), e.g. SuperSmoother(20); each value is the shortest text that
reads back to the same single-precision number.

Exit status: 0 on success, 2 for a usage or input error, 1 for any other
failure.  On failure nothing is written, and an existing -o FILE is untouched.

Example:
  twopole --filter SuperSmoother:20 --filter Highpass:48 -o filtered.csv prices.csv
)";
}

}  // namespace twopole_cli
