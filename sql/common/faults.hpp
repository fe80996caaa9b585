// The faults of a bad period or saved state, in the words that every SQL
// extension gives them ("<function>: <argument>: <fault>", the fault part
// here), so that SQLite and DuckDB say the same thing about the same value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "twopole_stream.h"

namespace twopole::sql {

// The shortest decimal form that reads back as the same double: "2.5", not
// "2.5000000000000000", and whole numbers in full: "-3000000000".
void writeShortest(double number, char* text, size_t size);

// False, with the fault in `fault`, when `number` is no whole number that
// fits in 32 bits; else true, with it in `period`.
bool readPeriod(double number, int32_t& period, char* fault, size_t size);

// The fault of `size` saved bytes that TwoPoleLoad refused with `status`,
// into `text`.
void describeRefusal(int status, const unsigned char* bytes, size_t size, char* text, size_t textSize);

// False, with the fault, when a loaded state is not for `routine` with
// `period` (the function's own).
bool stateMatches(const TwoPoleState& state, int32_t routine, int32_t period, char* fault, size_t size);

// The routine's SQL name, for "saved by highpass" in a message.
const char* routineName(int32_t routine);

}  // namespace twopole::sql
