// The extension's entry point.  SQLite derives the name it looks for from the
// file's: "sqlite3_" + the letters of "twopole_sqlite" in lower case +
// "_init", so `.load ./twopole_sqlite` needs no entry point named.  It is the
// one name the module exports.
#include <cstdint>

#include "functions.hpp"
#include "twopole_stream.h"

SQLITE_EXTENSION_INIT1

#if defined(_WIN32)
#  define TWOPOLE_SQLITE_ENTRY  // exported through twopole_sqlite.def
#else
#  define TWOPOLE_SQLITE_ENTRY __attribute__((visibility("default")))
#endif

namespace twopole::sqlite {
namespace {

constexpr FunctionKind kinds[] = {
    {"supersmoother", TWOPOLE_SUPER_SMOOTHER, false},
    {"highpass", TWOPOLE_HIGHPASS, false},
    {"supersmoother_state", TWOPOLE_SUPER_SMOOTHER, true},
    {"highpass_state", TWOPOLE_HIGHPASS, true},
};

// Window functions need 3.25; older tables of pointers end before them.
constexpr int oldestVersion = 3025000;

int registerFunctions(sqlite3* db) {
    // Innocuous: no side effects, so usable in views and triggers also where
    // the schema is not trusted (and twopole_state_info in indexes).
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Scalar {
        const char* name;
        int arguments;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Scalar scalars[] = {{"twopole_version", 0, version}, {"twopole_state_info", 1, stateInfo}};
    for (const Scalar& scalar : scalars) {
        int status = sqlite3_create_function_v2(db, scalar.name, scalar.arguments, flags, nullptr, scalar.function,
                                                nullptr, nullptr, nullptr);
        if (status != SQLITE_OK) {
            return status;
        }
    }
    for (const FunctionKind& kind : kinds) {
        for (int arguments = 2; arguments <= 3; ++arguments) {
            int status = sqlite3_create_window_function(db, kind.name, arguments, flags,
                                                        const_cast<FunctionKind*>(&kind), step, final, value,
                                                        inverse, nullptr);
            if (status != SQLITE_OK) {
                return status;
            }
        }
    }
    return SQLITE_OK;
}

}  // namespace

const char versionText[] = "twopole " TWOPOLE_VERSION " (portable kernel: one state advanced a row)";

}  // namespace twopole::sqlite

extern "C" TWOPOLE_SQLITE_ENTRY int sqlite3_twopolesqlite_init(sqlite3* db, char** error,
                                                               const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    if (sqlite3_libversion_number() < twopole::sqlite::oldestVersion) {
        *error = sqlite3_mprintf("twopole_sqlite: needs SQLite 3.25.0 or later for window functions, not %s",
                                 sqlite3_libversion());
        return SQLITE_ERROR;
    }
    int status = twopole::sqlite::registerFunctions(db);
    if (status != SQLITE_OK) {
        *error = sqlite3_mprintf("twopole_sqlite: cannot register its functions: %s", sqlite3_errstr(status));
    }
    return status;
}
