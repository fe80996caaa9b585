#include "arguments.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "../common/faults.hpp"
#include "number_text.hpp"

namespace twopole::sqlite {
namespace {

// The space SQLite itself allows around a number stored as text.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Text that is, in full, a decimal number: an optional sign, digits with at
// most one point among them (at least one digit), an optional exponent.  No
// words (nan, inf), no hexadecimal, nothing after the number.
bool isDecimal(std::string_view text) {
    size_t at = 0, end = text.size();
    auto digits = [&] {
        size_t from = at;
        while (at < end && isDigit(text[at])) ++at;
        return at - from;
    };
    if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
    size_t mantissa = digits();
    if (at < end && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < end && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    return at == end;
}

// The same decimal without its point: "1.5e-50" as "15e-51".  The tool's
// reader hands a value below binary32's range to strtof, which reads the
// decimal point of the host process's locale: in a host that has set
// LC_NUMERIC to a locale with a decimal comma, "1.5e-50" would read as 1.
// Digits and an exponent read the same in every locale.  Only a decimal with
// an exponent, or a long one, can be that small; prices keep their point and
// the reader's quick path.
bool mayUnderflow(std::string_view text) {
    return text.find('.') != std::string_view::npos &&
           (text.find_first_of("eE") != std::string_view::npos || text.size() > 38);
}

std::string withoutPoint(std::string_view text) {
    std::string digits;
    digits.reserve(text.size() + 24);
    long long exponent = 0, fractionDigits = 0;
    bool inFraction = false;
    size_t at = 0;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.') {
            inFraction = true;
        } else {
            digits += text[at];
            fractionDigits += inFraction && isDigit(text[at]);
        }
    }
    if (at < text.size()) {
        // A written exponent, held within a range where it still decides
        // between zero and infinity but cannot overflow.
        bool negative = text[++at] == '-';
        at += text[at] == '-' || text[at] == '+';
        for (; at < text.size(); ++at) {
            exponent = exponent < 1000000000 ? exponent * 10 + (text[at] - '0') : exponent;
        }
        exponent = negative ? -exponent : exponent;
    }
    // snprintf, not std::to_string, whose digit table would be a symbol that
    // the module exports.
    char written[24];
    std::snprintf(written, sizeof written, "e%lld", exponent - fractionDigits);
    return digits + written;
}

enum class TextPrice { Number, NotANumber, NoMemory };

// A price stored as text ('185.64' from .import of a CSV file), read as the
// twopole tool reads its input: once, straight from the digits to the nearest
// binary32 (through a double would round twice).  Beyond binary32's range it
// is infinite, as a REAL beyond it is; below, a subnormal or zero.
TextPrice readTextPrice(sqlite3_value* x, float& price) {
    const auto* characters = reinterpret_cast<const char*>(sqlite3_value_text(x));
    if (!characters) return TextPrice::NoMemory;
    std::string_view text(characters, static_cast<size_t>(sqlite3_value_bytes(x)));
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!isDecimal(text)) return TextPrice::NotANumber;
    std::string pointFree;
    if (mayUnderflow(text)) {
        pointFree = withoutPoint(text);
        text = pointFree;
    }
    const twopole_cli::ParsedFloat parsed = twopole_cli::parseFloat(text, twopole_cli::DecimalMark::Point);
    if (!parsed.problem) {
        price = parsed.value;
        return TextPrice::Number;
    }
    if (*parsed.problem == twopole_cli::ParseProblem::OutOfRange) {
        price = text.front() == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return TextPrice::Number;
    }
    return TextPrice::NotANumber;
}

}  // namespace

// What a value is, for "got ..." in a message.
const char* typeName(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "text";
    default: return "a blob";
    }
}

void fail(sqlite3_context* context, int code, const char* function, const char* argument, const char* fault, ...) {
    char message[256];
    int prefix = std::snprintf(message, sizeof message, "%s: %s: ", function, argument);
    va_list details;
    va_start(details, fault);
    std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), fault, details);
    va_end(details);
    sqlite3_result_error(context, message, -1);
    // After the message: setting the message resets the code to SQLITE_ERROR.
    if (code != SQLITE_ERROR) {
        sqlite3_result_error_code(context, code);
    }
}

bool readPrice(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* x, bool& missing, float& price) {
    missing = false;
    switch (sqlite3_value_type(x)) {
    case SQLITE_NULL:
        missing = true;
        return true;
    case SQLITE_FLOAT:
        price = static_cast<float>(sqlite3_value_double(x));
        return true;
    case SQLITE_INTEGER:
        // Straight to binary32: one rounding, also above 2^53.
        price = static_cast<float>(sqlite3_value_int64(x));
        return true;
    case SQLITE_TEXT:
        switch (readTextPrice(x, price)) {
        case TextPrice::Number:
            return true;
        case TextPrice::NoMemory:
            sqlite3_result_error_nomem(context);
            return false;
        case TextPrice::NotANumber:
            break;
        }
        fail(context, SQLITE_MISMATCH, kind.name, "x", "must be a number or the text of a decimal number, got other text");
        return false;
    default:
        fail(context, SQLITE_MISMATCH, kind.name, "x", "must be a number, got %s", typeName(x));
        return false;
    }
}

bool readPeriod(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* period, int32_t& result) {
    constexpr char range[] = "must be a whole number from -2147483648 to 2147483647, got %s";
    char shown[32];
    switch (sqlite3_value_type(period)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 number = sqlite3_value_int64(period);
        if (number < INT32_MIN || number > INT32_MAX) {
            std::snprintf(shown, sizeof shown, "%lld", static_cast<long long>(number));
            fail(context, SQLITE_ERROR, kind.name, "period", range, shown);
            return false;
        }
        result = static_cast<int32_t>(number);
        return true;
    }
    case SQLITE_FLOAT: {
        char fault[128];
        if (!sql::readPeriod(sqlite3_value_double(period), result, fault, sizeof fault)) {
            fail(context, SQLITE_ERROR, kind.name, "period", "%s", fault);
            return false;
        }
        return true;
    }
    case SQLITE_NULL:
        fail(context, SQLITE_ERROR, kind.name, "period", "must be a whole number, got NULL");
        return false;
    default:
        fail(context, SQLITE_MISMATCH, kind.name, "period", "must be a whole number, got %s", typeName(period));
        return false;
    }
}

bool readState(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* saved, int32_t period,
               TwoPoleState& state) {
    if (sqlite3_value_type(saved) != SQLITE_BLOB) {
        fail(context, SQLITE_MISMATCH, kind.name, "state", "must be a saved state (a blob of %d bytes), got %s",
             TWOPOLE_SAVED_SIZE, typeName(saved));
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(saved));
    int size = sqlite3_value_bytes(saved);
    int status = TwoPoleLoad(&state, bytes, static_cast<size_t>(size));
    char fault[200];
    if (status != TWOPOLE_OK) {
        describeRefusal(status, bytes, static_cast<size_t>(size), fault, sizeof fault);
        fail(context, SQLITE_ERROR, kind.name, "state", "%s", fault);
        return false;
    }
    if (!sql::stateMatches(state, kind.routine, period, fault, sizeof fault)) {
        fail(context, SQLITE_ERROR, kind.name, "state", "%s", fault);
        return false;
    }
    return true;
}

}  // namespace twopole::sqlite
