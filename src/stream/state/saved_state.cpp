/*
 * Turns a state into a fixed byte image and back. Both directions use the same offsets, so a
 * change to one must be matched in the other. Gain and feedback values are stored rather than
 * recomputed from the period, so a restored state continues with exactly the same coefficients. A
 * load checks everything it will refuse before it touches the caller's state.
 */
#include "stream/state/saved_state.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace twopole::stream {

namespace {

constexpr unsigned char Tag[4] = {'T', 'P', 's', 't'};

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

}  // namespace

void save(const TwoPoleState& state, unsigned char* bytes) noexcept {
    // Starts zeroed because nothing below writes bytes 12 to 15, and load refuses an image where
    // they are not zero.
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
    std::memcpy(bytes, out, sizeof out);
}

int load(TwoPoleState& state, const unsigned char* bytes, std::size_t size) noexcept {
    // Checked first, since every later read uses a fixed offset within that size.
    if (size != TWOPOLE_SAVED_SIZE) return TWOPOLE_ERROR_SAVED_SIZE;
    if (std::memcmp(bytes, Tag, sizeof Tag) != 0) return TWOPOLE_ERROR_SAVED_TAG;
    if (getLittleEndian<std::uint16_t>(bytes + 4) != TWOPOLE_SAVED_VERSION) return TWOPOLE_ERROR_SAVED_VERSION;
    const int routine = bytes[6];
    const int nanPolicy = bytes[7];
    if (routine != TWOPOLE_HIGHPASS && routine != TWOPOLE_SUPER_SMOOTHER) return TWOPOLE_ERROR_ROUTINE;
    if (nanPolicy != TWOPOLE_NAN_PROPAGATE && nanPolicy != TWOPOLE_NAN_SKIP) return TWOPOLE_ERROR_NAN_POLICY;
    const auto samples = static_cast<std::int64_t>(getLittleEndian<std::uint64_t>(bytes + 16));
    // A stored count with its top bit set turns negative here and is refused.
    if (samples < 0 || getLittleEndian<std::uint32_t>(bytes + 12) != 0) return TWOPOLE_ERROR_SAVED_FIELD;

    // Filled separately, so a refused image leaves the caller's state as it was.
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
    // Copied as bytes, not assigned, so signalling NaNs in the float fields keep their bits.
    std::memcpy(&state, &loaded, sizeof loaded);
    return TWOPOLE_OK;
}

}  // namespace twopole::stream
