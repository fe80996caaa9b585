// The SQL functions: supersmoother, highpass, supersmoother_state and
// highpass_state, each as a window function that is also a plain aggregate,
// and the scalar twopole_version() and twopole_state_info(state).
#pragma once

#include <cstdint>

#include "sqlite_api.hpp"

namespace twopole::sqlite {

// What one SQL name computes; the registered functions' user data.
struct FunctionKind {
    const char* name;       // the SQL name, as the error messages give it
    int32_t routine;        // TWOPOLE_HIGHPASS or TWOPOLE_SUPER_SMOOTHER
    bool returnsState;      // the saved state after the row, not the output
};

// The routine's SQL name, for "saved by highpass" in a message.
const char* routineName(int32_t routine);

// "twopole 1.0.0 (portable kernel: one state advanced a row)": the library's
// version, and the kernel that serves these functions (each row is one
// TwoPoleAdvance of one state).
extern const char versionText[];

// The scalar functions twopole_version() and twopole_state_info(state).
void version(sqlite3_context* context, int argc, sqlite3_value** argv);
void stateInfo(sqlite3_context* context, int argc, sqlite3_value** argv);

void step(sqlite3_context* context, int argc, sqlite3_value** argv);
void inverse(sqlite3_context* context, int argc, sqlite3_value** argv);
void value(sqlite3_context* context);
void final(sqlite3_context* context);

}  // namespace twopole::sqlite
