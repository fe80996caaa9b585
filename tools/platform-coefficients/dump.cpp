// Prints the coefficient bits that this platform's exp() and cos() give, for
// every period in [-LIMIT, LIMIT], one line each:
//
//   PERIOD DECAY FEEDBACK1 FEEDBACK2        (binary64 bit patterns in hex)
//
//   platform-coefficients-dump [--limit N] [--x87-precision 24|53|64]
//
// It runs the library's own coefficient code (the same objects the modules
// are made of), so on Windows it uses the very exp() and cos() linked into
// the DLLs.  Those compute on the x87 unit, whose precision control the
// option sets first: 53 bits is what a Windows process starts with, 64 what
// Wine starts with.  make_table.py compares these dumps with correctly
// rounded values and writes the platform table.  (Period 0 is listed too:
// its feedback1 is a NaN whose sign each platform's cos(+inf) chooses.)
#include "arithmetic/coefficients.hpp"
#include "support/x87_precision.hpp"

#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int usage(const char* problem) {
    std::fprintf(stderr, "platform-coefficients-dump: %s\n"
                         "usage: platform-coefficients-dump [--limit N] [--x87-precision 24|53|64]\n", problem);
    return 2;
}

void print(std::int32_t period) {
    const twopole::TwoPoleCoefficients c = twopole::computeTwoPoleCoefficients(period);
    std::printf("%" PRId32 " %016" PRIX64 " %016" PRIX64 " %016" PRIX64 "\n", period,
                std::bit_cast<std::uint64_t>(c.decay), std::bit_cast<std::uint64_t>(c.feedback1),
                std::bit_cast<std::uint64_t>(c.feedback2));
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t limit = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return usage("every option takes a value");
        const std::string_view value = argv[++i];
        if (option == "--limit") {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
            if (error != std::errc{} || end != value.data() + value.size() || limit < 1)
                return usage("--limit takes a positive 32-bit integer");
        } else if (option == "--x87-precision") {
            const auto bits = twopole_test::parseX87Precision(value);
            if (!bits) return usage("--x87-precision takes 24, 53 or 64");
            if (!twopole_test::setX87Precision(*bits)) return usage("this platform has no x87 precision control to set");
        } else {
            return usage("unknown option");
        }
    }
    for (std::int32_t period = -limit; period <= limit; ++period) print(period);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
