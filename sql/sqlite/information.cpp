// twopole_version() and twopole_state_info(state): what the module is, and
// what a kept state holds, for a user looking at a table of states.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "arguments.hpp"
#include "functions.hpp"
#include "twopole_stream.h"

namespace twopole::sqlite {
namespace {

// A fault as a JSON string's contents ("TPst" is quoted in one).
std::string jsonEscaped(const char* text) {
    std::string escaped;
    for (; *text; ++text) {
        if (*text == '"' || *text == '\\') escaped += '\\';
        escaped += *text;
    }
    return escaped;
}

}  // namespace

void version(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_text(context, versionText, -1, SQLITE_STATIC);
}

// A JSON object: the layout version, routine, period, missing-value policy
// and sample count of a state that TwoPoleLoad takes, or, for one that it
// refuses, only why ({"refused": "is damaged (checksum)"}), so that a query
// over a table of states lists the damaged ones rather than stopping at the
// first.  NULL for NULL; a value that is not a blob is an error.
void stateInfo(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_value* saved = argv[0];
    if (sqlite3_value_type(saved) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    if (sqlite3_value_type(saved) != SQLITE_BLOB) {
        fail(context, SQLITE_MISMATCH, "twopole_state_info", "state",
             "must be a saved state (a blob of %d bytes), got %s", TWOPOLE_SAVED_SIZE, typeName(saved));
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(saved));
    size_t size = static_cast<size_t>(sqlite3_value_bytes(saved));
    TwoPoleState state;
    int status = TwoPoleLoad(&state, bytes, size);
    char json[300];
    if (status != TWOPOLE_OK) {
        char fault[200];
        describeRefusal(status, bytes, size, fault, sizeof fault);
        std::snprintf(json, sizeof json, "{\"refused\":\"%s\"}", jsonEscaped(fault).c_str());
    } else {
        std::snprintf(json, sizeof json,
                      "{\"version\":%u,\"routine\":\"%s\",\"period\":%ld,\"nan\":\"%s\",\"samples\":%" PRId64 "}",
                      static_cast<unsigned>(bytes[4] | bytes[5] << 8), routineName(state.routine),
                      static_cast<long>(state.period), state.nanPolicy == TWOPOLE_NAN_SKIP ? "skip" : "propagate",
                      state.samples);
    }
    sqlite3_result_text(context, json, -1, SQLITE_TRANSIENT);
}

}  // namespace twopole::sqlite
