#include "faults.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace twopole::sql {
namespace {

// The layout's status for a version-2 state whose checksum does not match;
// compared as a number, so that this builds before and after the module's
// header names it.
constexpr int savedChecksum = 7;

uint32_t littleEndian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

}  // namespace

void writeShortest(double number, char* text, size_t size) {
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e18) {
        std::snprintf(text, size, "%.0f", number);
        return;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, size, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number || std::isnan(number)) {
            return;
        }
    }
}

bool readPeriod(double number, int32_t& period, char* fault, size_t size) {
    char shown[32];
    writeShortest(number, shown, sizeof shown);
    if (!std::isfinite(number) || number != std::floor(number)) {
        std::snprintf(fault, size, "must be a whole number, got %s", shown);
        return false;
    }
    if (number < INT32_MIN || number > INT32_MAX) {
        std::snprintf(fault, size, "must be a whole number from -2147483648 to 2147483647, got %s", shown);
        return false;
    }
    period = static_cast<int32_t>(number);
    return true;
}

void savedFault(int status, const unsigned char* bytes, size_t byteCount, char* fault, size_t size) {
    switch (status) {
    case TWOPOLE_ERROR_SAVED_SIZE:
        std::snprintf(fault, size, "must be %d bytes, got %zu", TWOPOLE_SAVED_SIZE, byteCount);
        return;
    case TWOPOLE_ERROR_SAVED_TAG:
        std::snprintf(fault, size, "is not a saved twopole state (its first 4 bytes are not \"TPst\")");
        return;
    case TWOPOLE_ERROR_SAVED_VERSION:
        std::snprintf(fault, size, "has layout version %u, and this extension reads version %d",
                      static_cast<unsigned>(littleEndian(bytes + 4, 2)), TWOPOLE_SAVED_VERSION);
        return;
    case TWOPOLE_ERROR_ROUTINE:
        std::snprintf(fault, size, "has unknown routine %u (1 is highpass, 2 supersmoother)",
                      static_cast<unsigned>(bytes[6]));
        return;
    case TWOPOLE_ERROR_NAN_POLICY:
        std::snprintf(fault, size, "has unknown missing-value policy %u (0 or 1)", static_cast<unsigned>(bytes[7]));
        return;
    case savedChecksum:
        std::snprintf(fault, size, "is damaged (checksum)");
        return;
    default:
        // The one code for both impossible fields: tell which one it is.
        if (bytes[23] & 0x80) {
            std::snprintf(fault, size, "has a negative sample count");
        } else {
            std::snprintf(fault, size, "has a reserved field (bytes 12 to 15) that is not zero");
        }
        return;
    }
}

bool stateMatches(const TwoPoleState& state, int32_t routine, int32_t period, char* fault, size_t size) {
    if (state.routine != routine) {
        std::snprintf(fault, size, "was saved by %s, not %s", routineName(state.routine), routineName(routine));
        return false;
    }
    if (state.period != period) {
        std::snprintf(fault, size, "was saved with period %ld, but period is %ld", static_cast<long>(state.period),
                      static_cast<long>(period));
        return false;
    }
    return true;
}

const char* routineName(int32_t routine) {
    return routine == TWOPOLE_HIGHPASS ? "highpass" : "supersmoother";
}

}  // namespace twopole::sql
