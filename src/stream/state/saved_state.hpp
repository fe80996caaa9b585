// The saved form of a state: TWOPOLE_SAVED_SIZE bytes, little-endian, in the
// layout that twopole_stream.h documents, the same on every platform.
#pragma once

#include "twopole_stream.h"

#include <cstddef>

namespace twopole::stream {

void save(const TwoPoleState& state, unsigned char* bytes) noexcept;

int load(TwoPoleState& state, const unsigned char* bytes, std::size_t size) noexcept;

}  // namespace twopole::stream
