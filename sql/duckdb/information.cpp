// twopole_state_info(state): what a kept state holds, for a user looking at
// a table of states, as a STRUCT (version, routine, period, nan, samples,
// refused), the columns of PostgreSQL's row.  A state that TwoPoleLoad
// refuses gives only why, in `refused`, with the other fields NULL, so that
// a query over a table of states lists the damaged ones rather than
// stopping at the first; a NULL state gives NULL.
#include <iterator>

#include "../common/faults.hpp"
#include "functions.hpp"
#include "twopole_stream.h"

DUCKDB_EXTENSION_EXTERN

namespace twopole::duckdb {
namespace {

enum Field { Version, Routine, Period, Nan, Samples, Refused, FieldCount };

struct FieldType {
    const char* name;
    duckdb_type type;
};

constexpr FieldType fields[FieldCount] = {
    {"version", DUCKDB_TYPE_INTEGER}, {"routine", DUCKDB_TYPE_VARCHAR}, {"period", DUCKDB_TYPE_INTEGER},
    {"nan", DUCKDB_TYPE_VARCHAR},     {"samples", DUCKDB_TYPE_BIGINT},  {"refused", DUCKDB_TYPE_VARCHAR},
};

void setNull(duckdb_vector vector, uint64_t row) {
    duckdb_vector_ensure_validity_writable(vector);
    duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vector), row);
}

void stateInfo(duckdb_function_info, duckdb_data_chunk input, duckdb_vector output) noexcept {
    duckdb_vector saved = duckdb_data_chunk_get_vector(input, 0);
    auto* states = static_cast<duckdb_string_t*>(duckdb_vector_get_data(saved));
    const uint64_t* validity = duckdb_vector_get_validity(saved);
    duckdb_vector children[FieldCount];
    for (idx_t i = 0; i < FieldCount; ++i) {
        children[i] = duckdb_struct_vector_get_child(output, i);
    }
    auto* versions = static_cast<int32_t*>(duckdb_vector_get_data(children[Version]));
    auto* periods = static_cast<int32_t*>(duckdb_vector_get_data(children[Period]));
    auto* samples = static_cast<int64_t*>(duckdb_vector_get_data(children[Samples]));
    uint64_t rows = duckdb_data_chunk_get_size(input);
    for (uint64_t row = 0; row < rows; ++row) {
        if (validity && !(validity[row / 64] >> (row % 64) & 1)) {
            setNull(output, row);
            for (duckdb_vector child : children) {
                setNull(child, row);
            }
            continue;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(duckdb_string_t_data(&states[row]));
        size_t size = duckdb_string_t_length(states[row]);
        TwoPoleState state;
        int status = TwoPoleLoad(&state, bytes, size);
        if (status != TWOPOLE_OK) {
            char fault[200];
            sql::describeRefusal(status, bytes, size, fault, sizeof fault);
            for (idx_t i = 0; i < Refused; ++i) {
                setNull(children[i], row);
            }
            duckdb_vector_assign_string_element(children[Refused], row, fault);
            continue;
        }
        versions[row] = bytes[4] | bytes[5] << 8;
        duckdb_vector_assign_string_element(children[Routine], row, sql::routineName(state.routine));
        periods[row] = state.period;
        duckdb_vector_assign_string_element(children[Nan], row,
                                            state.nanPolicy == TWOPOLE_NAN_SKIP ? "skip" : "propagate");
        samples[row] = state.samples;
        setNull(children[Refused], row);
    }
}

}  // namespace

bool registerStateInfo(duckdb_connection connection) {
    duckdb_logical_type types[FieldCount];
    const char* names[FieldCount];
    for (idx_t i = 0; i < FieldCount; ++i) {
        types[i] = duckdb_create_logical_type(fields[i].type);
        names[i] = fields[i].name;
    }
    duckdb_logical_type result = duckdb_create_struct_type(types, names, FieldCount);
    for (duckdb_logical_type& type : types) {
        duckdb_destroy_logical_type(&type);
    }
    duckdb_scalar_function function = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(function, "twopole_state_info");
    duckdb_logical_type blob = duckdb_create_logical_type(DUCKDB_TYPE_BLOB);
    duckdb_scalar_function_add_parameter(function, blob);
    duckdb_destroy_logical_type(&blob);
    duckdb_scalar_function_set_return_type(function, result);
    duckdb_destroy_logical_type(&result);
    // A NULL state reaches the function, which gives a NULL struct.
    duckdb_scalar_function_set_special_handling(function);
    duckdb_scalar_function_set_function(function, stateInfo);
    bool registered = duckdb_register_scalar_function(connection, function) == DuckDBSuccess;
    duckdb_destroy_scalar_function(&function);
    return registered;
}

}  // namespace twopole::duckdb
