// SQLite's functions as a loadable extension reaches them: through the table
// of pointers that the loading SQLite hands to the entry point, so that the
// extension links no SQLite of its own.
#pragma once

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3
