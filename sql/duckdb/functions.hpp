// The SQL functions over ordered lists: supersmoother, highpass and their
// _state forms, each over a list of FLOAT, DOUBLE or BIGINT prices
// (and a list of text, refused), and twopole_state_info.
#pragma once

#include <cstdint>

#include "duckdb_extension.h"

namespace twopole::duckdb {

// What one SQL name computes.
struct FunctionKind {
    const char* name;       // the SQL name, as the error messages give it
    int32_t routine;        // TWOPOLE_HIGHPASS or TWOPOLE_SUPER_SMOOTHER
    bool returnsState;      // the saved state after the list, not the outputs
};

// The list's element type, as DuckDB hands it over.  Text is refused with
// the extensions' own message, rather than DuckDB's "no function matches".
enum class Element { Float, Double, Integer, Text };

// One overload: the registered function's extra info.
struct Overload {
    const FunctionKind* kind;
    Element element;
};

// Raises "<function>: <argument>: <fault>" as the query's error.
[[gnu::format(printf, 4, 5)]] void fail(duckdb_function_info info, const FunctionKind& kind, const char* argument,
                                        const char* fault, ...);

// Whether a vector's row holds a value (a null mask: every row does).
inline bool valid(const uint64_t* validity, uint64_t row) {
    return !validity || (validity[row / 64] >> (row % 64) & 1);
}

// Adds a parameter of `type` to a function being registered, and lets the
// type go.
void addParameter(duckdb_scalar_function function, duckdb_logical_type type);

// The scalar function's body: one row is one list, filtered on its own.
void filterLists(duckdb_function_info info, duckdb_data_chunk input, duckdb_vector output) noexcept;

// twopole_state_info(state): what a saved state holds, or why it is refused.
bool registerStateInfo(duckdb_connection connection);

// supersmoother_by_date(x, period [, state]) and the others over a list of
// (date, close) bars in any order, filtered in date order.
bool registerSeries(duckdb_connection connection);

}  // namespace twopole::duckdb
