#include "arguments.hpp"

#include <cstdarg>
#include <cstdio>

#include "../common/faults.hpp"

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

}  // namespace

void fail(sqlite3_context* context, const FunctionKind& kind, const char* argument, const char* fault, ...) {
    char message[256];
    int prefix = std::snprintf(message, sizeof message, "%s: %s: ", kind.name, argument);
    va_list details;
    va_start(details, fault);
    std::vsnprintf(message + prefix, sizeof message - static_cast<size_t>(prefix), fault, details);
    va_end(details);
    sqlite3_result_error(context, message, -1);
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
        if (number < INT32_MIN || number > INT32_MAX) {
            std::snprintf(shown, sizeof shown, "%lld", static_cast<long long>(number));
            fail(context, kind, "period", range, shown);
            return false;
        }
        result = static_cast<int32_t>(number);
        return true;
    }
    case SQLITE_FLOAT: {
        char fault[128];
        if (!sql::readPeriod(sqlite3_value_double(period), result, fault, sizeof fault)) {
            fail(context, kind, "period", "%s", fault);
            return false;
        }
        return true;
    }
    default:
        fail(context, kind, "period", "must be a whole number, got %s", typeName(period));
        return false;
    }
}

bool readState(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* saved, int32_t period,
               TwoPoleState& state) {
    if (sqlite3_value_type(saved) != SQLITE_BLOB) {
        fail(context, kind, "state", "must be a saved state (a blob of %d bytes), got %s", TWOPOLE_SAVED_SIZE,
             typeName(saved));
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(saved));
    int size = sqlite3_value_bytes(saved);
    char fault[128];
    int status = TwoPoleLoad(&state, bytes, static_cast<size_t>(size));
    if (status != TWOPOLE_OK) {
        sql::savedFault(status, bytes, static_cast<size_t>(size), fault, sizeof fault);
        fail(context, kind, "state", "%s", fault);
        return false;
    }
    if (!sql::stateMatches(state, kind.routine, period, fault, sizeof fault)) {
        fail(context, kind, "state", "%s", fault);
        return false;
    }
    return true;
}

}  // namespace twopole::sqlite
