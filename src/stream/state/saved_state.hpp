// The saved form of a state: TWOPOLE_SAVED_SIZE bytes, little-endian, in the
// layout that twopole_stream.h documents, the same on every platform.
// Saving writes layout version 2, whose checksum (bytes 12 to 15) covers
// every other byte; loading reads version 2 and version 1, which has zero
// there and no checksum.
#pragma once

#include "twopole_stream.h"

#include <cstddef>
#include <cstdint>

namespace twopole::stream {

void save(const TwoPoleState& state, unsigned char* bytes) noexcept;

int load(TwoPoleState& state, const unsigned char* bytes, std::size_t size) noexcept;

// The checksum of TWOPOLE_SAVED_SIZE saved bytes: the CRC-32C of bytes 0 to
// 11 and then 16 to 63, which version 2 stores little-endian at 12.
std::uint32_t savedChecksum(const unsigned char* bytes) noexcept;

// Whether a state's fields hold together as every state that TwoPoleStart
// and the advancing functions make does, on every platform (see
// saved_state.cpp).  TwoPoleLoad refuses the bytes of one that does not.
bool holdsTogether(const TwoPoleState& state) noexcept;

}  // namespace twopole::stream
