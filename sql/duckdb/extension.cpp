// The extension's entry point and its functions' registration.
//
// DuckDB loads twopole.duckdb_extension through its C extension API: it
// reads the footer that the build appends (platform, C API version v1.2.0,
// C_STRUCT), then calls the entry point that the file's name gives,
// "twopole" + "_init_c_api", the one name the module exports.  The module
// reaches DuckDB only through the table of function pointers that the
// loading DuckDB hands it, so one binary loads into every DuckDB from 1.2
// on, for its platform, and links no DuckDB of its own.
#define DUCKDB_EXTENSION_NAME twopole

#include <iterator>

#include "functions.hpp"
#include "twopole_stream.h"

// The table of DuckDB's functions, filled by the entry point (below).
DUCKDB_EXTENSION_EXTERN

namespace twopole::duckdb {

void addParameter(duckdb_scalar_function function, duckdb_logical_type type) {
    duckdb_scalar_function_add_parameter(function, type);
    duckdb_destroy_logical_type(&type);
}

namespace {

constexpr FunctionKind kinds[] = {
    {"supersmoother", TWOPOLE_SUPER_SMOOTHER, false},
    {"highpass", TWOPOLE_HIGHPASS, false},
    {"supersmoother_state", TWOPOLE_SUPER_SMOOTHER, true},
    {"highpass_state", TWOPOLE_HIGHPASS, true},
};

constexpr Element elements[] = {Element::Float, Element::Double, Element::Integer, Element::Text};

// The functions' extra info, one Overload for each pair: constant data,
// so that loading the extension again (another database in the process)
// writes nothing that a running query reads.
struct OverloadTable {
    Overload at[std::size(kinds)][std::size(elements)];
};

constexpr OverloadTable makeOverloads() {
    OverloadTable table{};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        for (size_t e = 0; e < std::size(elements); ++e) {
            table.at[k][e] = {&kinds[k], elements[e]};
        }
    }
    return table;
}

constexpr OverloadTable overloads = makeOverloads();

duckdb_logical_type typeOf(Element element) {
    switch (element) {
    case Element::Float: return duckdb_create_logical_type(DUCKDB_TYPE_FLOAT);
    case Element::Double: return duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE);
    case Element::Integer: return duckdb_create_logical_type(DUCKDB_TYPE_BIGINT);
    default: return duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
    }
}

duckdb_logical_type listOf(duckdb_logical_type child) {
    duckdb_logical_type list = duckdb_create_list_type(child);
    duckdb_destroy_logical_type(&child);
    return list;
}

// One name: (x, period) and (x, period, state) for each element type.
bool registerKind(duckdb_connection connection, size_t k) {
    const FunctionKind& kind = kinds[k];
    duckdb_scalar_function_set set = duckdb_create_scalar_function_set(kind.name);
    for (size_t e = 0; e < std::size(elements); ++e) {
        for (int arguments = 2; arguments <= 3; ++arguments) {
            duckdb_scalar_function function = duckdb_create_scalar_function();
            duckdb_scalar_function_set_name(function, kind.name);
            addParameter(function, listOf(typeOf(elements[e])));
            addParameter(function, duckdb_create_logical_type(DUCKDB_TYPE_DOUBLE));
            if (arguments == 3) {
                addParameter(function, duckdb_create_logical_type(DUCKDB_TYPE_BLOB));
            }
            duckdb_logical_type result = kind.returnsState ? duckdb_create_logical_type(DUCKDB_TYPE_BLOB)
                                                           : listOf(duckdb_create_logical_type(DUCKDB_TYPE_FLOAT));
            duckdb_scalar_function_set_return_type(function, result);
            duckdb_destroy_logical_type(&result);
            // NULLs reach the function: a NULL state starts afresh, and a
            // NULL period is an error, not a NULL result.
            duckdb_scalar_function_set_special_handling(function);
            // Not folded with its arguments at planning: DuckDB's cast of a
            // literal of NULLs alone ([NULL, NULL]::DOUBLE[]) hands a
            // function, when folded with it, a child vector that holds one
            // NULL for all its elements, which the C API cannot tell from a
            // list whose first element alone is NULL.  Folded on its own,
            // the literal reaches the function as a plain list of NULLs.
            duckdb_scalar_function_set_volatile(function);
            duckdb_scalar_function_set_extra_info(function, const_cast<Overload*>(&overloads.at[k][e]), nullptr);
            duckdb_scalar_function_set_function(function, filterLists);
            duckdb_add_scalar_function_to_set(set, function);
            duckdb_destroy_scalar_function(&function);
        }
    }
    bool registered = duckdb_register_scalar_function_set(connection, set) == DuckDBSuccess;
    duckdb_destroy_scalar_function_set(&set);
    return registered;
}

void version(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) {
    uint64_t rows = duckdb_data_chunk_get_size(input);
    for (uint64_t row = 0; row < rows; ++row) {
        duckdb_vector_assign_string_element(output, row, TWOPOLE_EXTENSION_VERSION);
    }
}

bool registerVersion(duckdb_connection connection) {
    duckdb_scalar_function function = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(function, "twopole_version");
    duckdb_logical_type text = duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR);
    duckdb_scalar_function_set_return_type(function, text);
    duckdb_destroy_logical_type(&text);
    duckdb_scalar_function_set_function(function, version);
    bool registered = duckdb_register_scalar_function(connection, function) == DuckDBSuccess;
    duckdb_destroy_scalar_function(&function);
    return registered;
}

}  // namespace
}  // namespace twopole::duckdb

DUCKDB_EXTENSION_ENTRYPOINT(duckdb_connection connection, duckdb_extension_info info,
                            struct duckdb_extension_access* access) {
    for (size_t k = 0; k < std::size(twopole::duckdb::kinds); ++k) {
        if (!twopole::duckdb::registerKind(connection, k)) {
            access->set_error(info, "twopole: cannot register its functions");
            return false;
        }
    }
    if (!twopole::duckdb::registerVersion(connection)) {
        access->set_error(info, "twopole: cannot register twopole_version()");
        return false;
    }
    if (!twopole::duckdb::registerStateInfo(connection)) {
        access->set_error(info, "twopole: cannot register twopole_state_info()");
        return false;
    }
    if (!twopole::duckdb::registerSeries(connection)) {
        access->set_error(info, "twopole: cannot register its functions by date");
        return false;
    }
    return true;
}
