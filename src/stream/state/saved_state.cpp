#include "stream/state/saved_state.hpp"

#include "arithmetic/step.hpp"
#include "stream/state/crc32c.hpp"

#include <cstdint>
#include <cstring>

namespace twopole::stream {

namespace {

constexpr unsigned char Tag[4] = {'T', 'P', 's', 't'};

// Version 1 had zero where version 2 has its checksum; both load.
constexpr std::uint16_t UncheckedVersion = 1;
static_assert(TWOPOLE_SAVED_VERSION == 2, "saving writes the checksummed layout");

constexpr std::size_t ChecksumOffset = 12;
constexpr std::size_t ChecksumSize = 4;

// Byte by byte, so the layout is little-endian whatever the host's order.
template <class Word>
void putLittleEndian(unsigned char* to, Word word) noexcept {
    // Lowest byte first: the 16-bit word 0x0102 is written as 02, 01.
    for (std::size_t i = 0; i < sizeof word; ++i) to[i] = static_cast<unsigned char>(word >> (8 * i));
}

template <class Word>
Word getLittleEndian(const unsigned char* from) noexcept {
    Word word = 0;
    // The cast comes before the shift because a byte would otherwise promote only to int, too
    // narrow for the shifts of up to 56 that a 64-bit word needs.
    for (std::size_t i = 0; i < sizeof word; ++i) word |= static_cast<Word>(from[i]) << (8 * i);
    return word;
}

// Floating-point fields travel as their bit patterns: a NaN keeps its sign
// and payload, a signalling NaN stays signalling.
template <class Bits, class Value>
Bits bitsOf(const Value& value) noexcept {
    // Bits sets how much is copied, so it must be as wide as the value: 64 bits for double, 32 for
    // float.
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <class Value, class Bits>
void setBits(Value& value, Bits bits) noexcept {
    std::memcpy(&value, &bits, sizeof bits);
}

bool isFinite(double value) noexcept {
    return (bitsOf<std::uint64_t>(value) & 0x7FF0000000000000u) != 0x7FF0000000000000u;
}

bool isNan(double value) noexcept { return (bitsOf<std::uint64_t>(value) & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u; }

bool isNan(float value) noexcept { return (bitsOf<std::uint32_t>(value) & 0x7FFFFFFFu) > 0x7F800000u; }

bool isPositiveZero(float value) noexcept { return bitsOf<std::uint32_t>(value) == 0; }

// The coefficients as TwoPoleStart computes them, checked only where every
// platform agrees, whatever its exp() and cos() give:
//  - every period but 0 gives finite coefficients (exp() of a number within
//    +-4.45 and cos() of a finite angle), and period 0 gives NaN feedback1
//    (cos() of an infinite angle) and so a NaN gain;
//  - feedback2 is -decay * decay, so its sign bit is set (-0.0 at period 0);
//  - the gain is the routine's sums of feedback1 and feedback2, binary64
//    additions and a division by 4 that round alike everywhere.
bool coefficientsHoldTogether(const TwoPoleState& s) noexcept {
    if (s.period != 0) {
        if (!isFinite(s.gain) || !isFinite(s.feedback1) || !isFinite(s.feedback2)) return false;
    } else if (!isNan(s.feedback1)) {
        return false;
    }
    if ((bitsOf<std::uint64_t>(s.feedback2) >> 63) == 0) return false;
    const double gain = s.routine == TWOPOLE_HIGHPASS ? highpassGain(s.feedback1, s.feedback2)
                                                      : superSmootherGain(s.feedback1, s.feedback2);
    return isNan(gain) ? isNan(s.gain) : bitsOf<std::uint64_t>(gain) == bitsOf<std::uint64_t>(s.gain);
}

// The history before the seeds are both taken, which only the count tells
// apart: a fresh state holds +0.0 everywhere; after one sample, the sample
// is the last input and (SuperSmoother's seed) the previous output, or the
// previous output is +0.0 (Highpass's), and the older values are still +0.0.
// A seed copied through a SIMD lane may have come out a quieted NaN, so a
// NaN seed only has to stay a NaN.
bool historyHoldsTogether(const TwoPoleState& s) noexcept {
    if (s.samples >= 2) return true;
    if (!isPositiveZero(s.inputBefore) || !isPositiveZero(s.olderOutput)) return false;
    if (s.samples == 0) return isPositiveZero(s.lastInput) && isPositiveZero(s.previousOutput);
    if (s.routine == TWOPOLE_HIGHPASS) return isPositiveZero(s.previousOutput);
    return isNan(s.lastInput) ? isNan(s.previousOutput)
                              : bitsOf<std::uint32_t>(s.previousOutput) == bitsOf<std::uint32_t>(s.lastInput);
}

}  // namespace

// The checksummed bytes, 0 to 11 and 16 to 63, in two chains of about half
// each that the processor runs side by side (every state a database row
// saves goes through here): bytes 0 to 11 and 16 to 35, then 36 to 63 from
// zero, joined by shifting the first over the second's 28 bytes.
constexpr std::size_t SecondHalf = 36;
constexpr Crc32cShift<TWOPOLE_SAVED_SIZE - SecondHalf> OverSecondHalf{};

std::uint32_t savedChecksum(const unsigned char* bytes) noexcept {
    constexpr std::size_t rest = ChecksumOffset + ChecksumSize;
    const std::uint32_t head = crc32cUpdate(Crc32cInitial, bytes, ChecksumOffset);
    const std::uint32_t first = crc32cUpdate(head, bytes + rest, SecondHalf - rest);
    const std::uint32_t second = crc32cUpdate(0, bytes + SecondHalf, TWOPOLE_SAVED_SIZE - SecondHalf);
    return (OverSecondHalf(first) ^ second) ^ Crc32cFinal;
}

bool holdsTogether(const TwoPoleState& state) noexcept {
    return coefficientsHoldTogether(state) && historyHoldsTogether(state);
}

void save(const TwoPoleState& state, unsigned char* bytes) noexcept {
    unsigned char out[TWOPOLE_SAVED_SIZE] = {};
    std::memcpy(out, Tag, sizeof Tag);
    putLittleEndian<std::uint16_t>(out + 4, TWOPOLE_SAVED_VERSION);
    out[6] = static_cast<unsigned char>(state.routine);
    out[7] = static_cast<unsigned char>(state.nanPolicy);
    putLittleEndian(out + 8, static_cast<std::uint32_t>(state.period));
    putLittleEndian(out + 16, static_cast<std::uint64_t>(state.samples));
    putLittleEndian(out + 24, bitsOf<std::uint64_t>(state.gain));
    putLittleEndian(out + 32, bitsOf<std::uint64_t>(state.feedback1));
    putLittleEndian(out + 40, bitsOf<std::uint64_t>(state.feedback2));
    putLittleEndian(out + 48, bitsOf<std::uint32_t>(state.previousOutput));
    putLittleEndian(out + 52, bitsOf<std::uint32_t>(state.olderOutput));
    putLittleEndian(out + 56, bitsOf<std::uint32_t>(state.lastInput));
    putLittleEndian(out + 60, bitsOf<std::uint32_t>(state.inputBefore));
    putLittleEndian(out + ChecksumOffset, savedChecksum(out));
    std::memcpy(bytes, out, sizeof out);
}

int load(TwoPoleState& state, const unsigned char* bytes, std::size_t size) noexcept {
    if (size != TWOPOLE_SAVED_SIZE) return TWOPOLE_ERROR_SAVED_SIZE;
    if (std::memcmp(bytes, Tag, sizeof Tag) != 0) return TWOPOLE_ERROR_SAVED_TAG;
    // A damaged version 2 is refused as damaged before any field is read:
    // a flipped bit tells nothing about what the field was meant to hold.
    const auto version = getLittleEndian<std::uint16_t>(bytes + 4);
    const auto checksum = getLittleEndian<std::uint32_t>(bytes + ChecksumOffset);
    if (version == TWOPOLE_SAVED_VERSION) {
        if (checksum != savedChecksum(bytes)) return TWOPOLE_ERROR_SAVED_CHECKSUM;
    } else if (version != UncheckedVersion) {
        return TWOPOLE_ERROR_SAVED_VERSION;
    }
    const int routine = bytes[6];
    const int nanPolicy = bytes[7];
    if (routine != TWOPOLE_HIGHPASS && routine != TWOPOLE_SUPER_SMOOTHER) return TWOPOLE_ERROR_ROUTINE;
    if (nanPolicy != TWOPOLE_NAN_PROPAGATE && nanPolicy != TWOPOLE_NAN_SKIP) return TWOPOLE_ERROR_NAN_POLICY;
    const auto samples = static_cast<std::int64_t>(getLittleEndian<std::uint64_t>(bytes + 16));
    if (samples < 0 || (version == UncheckedVersion && checksum != 0)) return TWOPOLE_ERROR_SAVED_FIELD;

    TwoPoleState loaded{};
    loaded.routine = routine;
    loaded.nanPolicy = nanPolicy;
    loaded.period = static_cast<std::int32_t>(getLittleEndian<std::uint32_t>(bytes + 8));
    loaded.samples = samples;
    setBits(loaded.gain, getLittleEndian<std::uint64_t>(bytes + 24));
    setBits(loaded.feedback1, getLittleEndian<std::uint64_t>(bytes + 32));
    setBits(loaded.feedback2, getLittleEndian<std::uint64_t>(bytes + 40));
    setBits(loaded.previousOutput, getLittleEndian<std::uint32_t>(bytes + 48));
    setBits(loaded.olderOutput, getLittleEndian<std::uint32_t>(bytes + 52));
    setBits(loaded.lastInput, getLittleEndian<std::uint32_t>(bytes + 56));
    setBits(loaded.inputBefore, getLittleEndian<std::uint32_t>(bytes + 60));
    // Version 1 states have no checksum, and version 2 ones may have been
    // written by hand: either way, fields that no state holds are refused.
    if (!holdsTogether(loaded)) return TWOPOLE_ERROR_SAVED_FIELD;
    std::memcpy(&state, &loaded, sizeof loaded);
    return TWOPOLE_OK;
}

}  // namespace twopole::stream
