// Reading the functions' arguments from SQL values, with the error that a
// bad one raises: "<function>: <argument>: <fault>", as an ordinary SQL error.
#pragma once

#include <cstdint>

#include "functions.hpp"
#include "twopole_stream.h"

namespace twopole::sqlite {

// Raises "<function>: <argument>: <fault>" on the statement.
[[gnu::format(printf, 4, 5)]] void fail(sqlite3_context* context, const FunctionKind& kind, const char* argument,
                                        const char* fault, ...);

// x: NULL (a row with no price), or a REAL or INTEGER rounded once to
// binary32.  False, with the error raised, for text or a blob.
bool readPrice(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* x, bool& missing, float& price);

// period: a whole number that fits in 32 bits, as an INTEGER or a REAL.
bool readPeriod(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* period, int32_t& result);

// state (not NULL): 64 saved bytes that TwoPoleLoad takes, saved by this
// function's routine with this period, loaded into `state`.
bool readState(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* saved, int32_t period,
               TwoPoleState& state);

}  // namespace twopole::sqlite
