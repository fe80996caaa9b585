// Reading the functions' arguments from SQL values, with the error that a
// bad one raises: "<function>: <argument>: <fault>", as an ordinary SQL error
// whose code says what kind of fault it is (the table in docs/sql.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "functions.hpp"
#include "../common/faults.hpp"
#include "twopole_stream.h"

namespace twopole::sqlite {

// Raises "<function>: <argument>: <fault>" on the statement with `code`:
// SQLITE_MISMATCH for a value of the wrong type, SQLITE_ERROR for the rest.
[[gnu::format(printf, 5, 6)]] void fail(sqlite3_context* context, int code, const char* function,
                                        const char* argument, const char* fault, ...);

// x: NULL (a row with no price), a REAL or INTEGER rounded once to binary32,
// or text that is, in full, a decimal number, rounded once straight from its
// digits to binary32.  False, with the error raised, for other text or a blob.
bool readPrice(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* x, bool& missing, float& price);

// period: a whole number that fits in 32 bits, as an INTEGER or a REAL.
bool readPeriod(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* period, int32_t& result);

// Why TwoPoleLoad refused these bytes with `status`, as the fault of a
// message ("is damaged (checksum)"), written into `text`: the words every
// SQL extension gives (sql/common/faults.hpp).
using sql::describeRefusal;

// state (not NULL): 64 saved bytes that TwoPoleLoad takes, saved by this
// function's routine with this period, loaded into `state`.
bool readState(sqlite3_context* context, const FunctionKind& kind, sqlite3_value* saved, int32_t period,
               TwoPoleState& state);

// The fault of a value of the wrong type: "NULL", "text", "a blob", ...
const char* typeName(sqlite3_value* value);

}  // namespace twopole::sqlite
