/*
 * Turns the SQL arguments of one row into C++ values, or raises an SQL error that names the
 * function and the argument at fault. The readers share one contract: true means the value is
 * ready, false means fail() has already set the error and the caller must return at once. step()
 * reads price and period on each row, while the state is parsed only when a partition starts,
 * because it is checked against the period read just before.
 */
#include "arguments.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace twopole::sqlite {
namespace {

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

// The shortest decimal form that reads back as the same double: "2.5", not
// "2.5000000000000000", and whole numbers in full: "-3000000000".
void writeShortest(double number, char* text, size_t size) {
    // The 1e18 bound keeps this form to 18 digits and a sign, which fits the caller's 32 bytes;
    // larger whole numbers fall through to the exponent form.
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e18) {
        std::snprintf(text, size, "%.0f", number);
        return;
    }
    // Seventeen significant digits identify any double, so the loop ends on a match: 2.5 prints as
    // "2" with one digit, which reads back differently, then as "2.5". NaN equals nothing, itself
    // included, hence its own test.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, size, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number || std::isnan(number)) {
            return;
        }
    }
}

uint32_t littleEndian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

}  // namespace

// Only records the error, so control returns to the caller. The name and argument must stay short
// enough for the prefix to fit in the buffer, since the remaining size is computed by subtraction;
// a long fault text is merely cut off.
void fail(sqlite3_context* context, const FunctionKind& kind, const char* argument, const char* fault, ...) {
    char message[256];
    int prefix = std::snprintf(message, sizeof message, "%s: %s: ", kind.name, argument);
    va_list details;
    va_start(details, fault);
    std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), fault, details);
    va_end(details);
    sqlite3_result_error(context, message, -1);
}

// When missing is set, price is left unwritten, so callers must test missing first.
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
    default:
        fail(context, kind, "x", "must be a number, got %s", typeName(x));
        return false;
    }
}

bool readPeriod(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* period, int32_t& result) {
    constexpr char range[] = "must be a whole number from -2147483648 to 2147483647, got %s";
    char shown[32];
    switch (sqlite3_value_type(period)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 number = sqlite3_value_int64(period);
        // Compared in 64 bits before narrowing, as 2147483648 would otherwise wrap to a negative
        // period.
        if (number < INT32_MIN || number > INT32_MAX) {
            std::snprintf(shown, sizeof shown, "%lld", static_cast<long long>(number));
            fail(context, kind, "period", range, shown);
            return false;
        }
        result = static_cast<int32_t>(number);
        return true;
    }
    case SQLITE_FLOAT: {
        double number = sqlite3_value_double(period);
        writeShortest(number, shown, sizeof shown);
        // Infinity equals its own floor, so it needs the separate finite test. 20.0 passes as 20,
        // 20.5 stops here, and 3e9 goes on to fail the range test.
        if (!std::isfinite(number) || number != std::floor(number)) {
            fail(context, kind, "period", "must be a whole number, got %s", shown);
            return false;
        }
        if (number < INT32_MIN || number > INT32_MAX) {
            fail(context, kind, "period", range, shown);
            return false;
        }
        result = static_cast<int32_t>(number);
        return true;
    }
    default:
        fail(context, kind, "period", "must be a whole number, got %s", typeName(period));
        return false;
    }
}

// On false, state may already be overwritten, because routine and period are compared after
// loading.
bool readState(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* saved, int32_t period,
               TwoPoleState& state) {
    if (sqlite3_value_type(saved) != SQLITE_BLOB) {
        fail(context, kind, "state", "must be a saved state (a blob of %d bytes), got %s", TWOPOLE_SAVED_SIZE,
             typeName(saved));
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(saved));
    int size = sqlite3_value_bytes(saved);
    // The cases below index into bytes as far as 23, so they rely on a wrong length being reported
    // as its own status.
    switch (TwoPoleLoad(&state, bytes, static_cast<size_t>(size))) {
    case TWOPOLE_OK:
        break;
    case TWOPOLE_ERROR_SAVED_SIZE:
        fail(context, kind, "state", "must be %d bytes, got %d", TWOPOLE_SAVED_SIZE, size);
        return false;
    case TWOPOLE_ERROR_SAVED_TAG:
        fail(context, kind, "state", "is not a saved twopole state (its first 4 bytes are not \"TPst\")");
        return false;
    case TWOPOLE_ERROR_SAVED_VERSION:
        fail(context, kind, "state", "has layout version %u, and this extension reads version %d",
             static_cast<unsigned>(littleEndian(bytes + 4, 2)), TWOPOLE_SAVED_VERSION);
        return false;
    case TWOPOLE_ERROR_ROUTINE:
        fail(context, kind, "state", "has unknown routine %u (1 is highpass, 2 supersmoother)",
             static_cast<unsigned>(bytes[6]));
        return false;
    case TWOPOLE_ERROR_NAN_POLICY:
        fail(context, kind, "state", "has unknown missing-value policy %u (0 or 1)", static_cast<unsigned>(bytes[7]));
        return false;
    default:
        // The one code for both impossible fields: tell which one it is.
        if (bytes[23] & 0x80) {
            // The sign is the top bit of byte 23; if both fields are bad, only the count is
            // reported.
            fail(context, kind, "state", "has a negative sample count");
        } else {
            fail(context, kind, "state", "has a reserved field (bytes 12 to 15) that is not zero");
        }
        return false;
    }
    // Compares routines, not SQL names, so a state from highpass_state can resume highpass.
    if (state.routine != kind.routine) {
        fail(context, kind, "state", "was saved by %s, not %s", routineName(state.routine), routineName(kind.routine));
        return false;
    }
    if (state.period != period) {
        fail(context, kind, "state", "was saved with period %ld, but period is %ld", static_cast<long>(state.period),
             static_cast<long>(period));
        return false;
    }
    return true;
}

}  // namespace twopole::sqlite
