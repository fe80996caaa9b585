// Saved bytes as the tests change them: a field written by hand and the
// checksum signed again, so that the field itself is what TwoPoleLoad sees,
// and a state as modules before the checksum saved it (layout version 1).
#pragma once

#include "stream/state/saved_state.hpp"
#include "twopole_stream.h"

#include <array>
#include <cstdint>

namespace twopole_test {

using SavedBytes = std::array<unsigned char, TWOPOLE_SAVED_SIZE>;

inline void putChecksum(unsigned char* bytes, std::uint32_t checksum) {
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<unsigned char>(checksum >> (8 * i));
}

// Version 2's checksum computed again over the bytes as they now are.
inline SavedBytes signedAgain(SavedBytes bytes) {
    putChecksum(bytes.data(), twopole::stream::savedChecksum(bytes.data()));
    return bytes;
}

// The same state in layout version 1: version 1, zero at offset 12.
inline SavedBytes asVersion1(SavedBytes bytes) {
    bytes[4] = 1;
    bytes[5] = 0;
    putChecksum(bytes.data(), 0);
    return bytes;
}

inline SavedBytes savedBytesOf(const TwoPoleState& state) {
    SavedBytes bytes;
    TwoPoleSave(&state, bytes.data());
    return bytes;
}

}  // namespace twopole_test
