/*
 * Turns rejected periods and saved states into message text, written into buffers that the caller
 * owns and sizes. The two checks return true and leave the fault buffer untouched when the value
 * is good; otherwise they return false with the fault filled in. Text goes through snprintf, so a
 * short buffer truncates it. No state is kept between calls.
 */
#include "faults.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace twopole::sql {
namespace {

// A version-2 state whose checksum does not match.  Its status is fixed by the
// saved layout; named here by value so that this module also builds against
// a twopole_stream.h from before the code was added.
constexpr int savedChecksumStatus = 7;

// Starts at the last byte, the most significant, and shifts it up as lower ones join: bytes 01 02
// give 0x02, then 0x0201, or 513. At most 4 bytes fit the result.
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
    // Tries more digits until the text reads back equal: 2.5 gives "2" at one digit, then "2.5" at
    // two. Seventeen digits are enough for every finite double. NaN equals nothing, itself
    // included, so it needs its own test to stop at the first pass.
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
    // Must come before the cast, since converting an out-of-range double to int32_t is undefined.
    // Both limits are exact as doubles, so 2147483647 passes and 2147483648 does not.
    if (number < INT32_MIN || number > INT32_MAX) {
        std::snprintf(fault, size, "must be a whole number from -2147483648 to 2147483647, got %s", shown);
        return false;
    }
    period = static_cast<int32_t>(number);
    return true;
}

void describeRefusal(int status, const unsigned char* bytes, size_t size, char* text, size_t textSize) {
    // Only a refusal of its size leaves fewer than 64 bytes to look at.
    const unsigned version = status == TWOPOLE_ERROR_SAVED_SIZE ? 0 : static_cast<unsigned>(littleEndian(bytes + 4, 2));
    switch (status) {
    case TWOPOLE_ERROR_SAVED_SIZE:
        std::snprintf(text, textSize, "must be %d bytes, got %zu", TWOPOLE_SAVED_SIZE, size);
        return;
    case TWOPOLE_ERROR_SAVED_TAG:
        std::snprintf(text, textSize, "is not a saved twopole state (its first 4 bytes are not \"TPst\")");
        return;
    case TWOPOLE_ERROR_SAVED_VERSION:
        std::snprintf(text, textSize, "has layout version %u, and this extension reads versions up to %d", version,
                      TWOPOLE_SAVED_VERSION);
        return;
    case TWOPOLE_ERROR_ROUTINE:
        std::snprintf(text, textSize, "has unknown routine %u (1 is highpass, 2 supersmoother)",
                      static_cast<unsigned>(bytes[6]));
        return;
    case TWOPOLE_ERROR_NAN_POLICY:
        std::snprintf(text, textSize, "has unknown missing-value policy %u (0 or 1)", static_cast<unsigned>(bytes[7]));
        return;
    case savedChecksumStatus:
        std::snprintf(text, textSize, "is damaged (checksum)");
        return;
    default:
        // TWOPOLE_ERROR_SAVED_FIELD, one code for every field that no state
        // can hold: tell which one it is where the bytes show it.
        if (bytes[23] & 0x80) {
            // The high bit of byte 23 is the count's sign.
            std::snprintf(text, textSize, "has a negative sample count");
        } else if (version == 1 && littleEndian(bytes + 12, 4) != 0) {
            // Tested for version 1 only; in other versions nonzero bytes here get the general
            // message below.
            std::snprintf(text, textSize, "has a reserved field (bytes 12 to 15) that is not zero");
        } else {
            std::snprintf(text, textSize,
                          "has fields that do not hold together (its coefficients and gain, or its kept values "
                          "and sample count)");
        }
        return;
    }
}

// Compares the routine first, so a state that differs in both is reported by its routine alone.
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

// Any value but TWOPOLE_HIGHPASS yields "supersmoother", so pass only a known routine. The result
// is a string literal and must not be freed.
const char* routineName(int32_t routine) {
    return routine == TWOPOLE_HIGHPASS ? "highpass" : "supersmoother";
}

}  // namespace twopole::sql
