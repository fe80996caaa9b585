/*
 * A small host of DuckDB's engine for the extension's tests: it opens a
 * database in the npm package's libduckdb.so, runs the SQL read from
 * standard input one statement at a time, and prints each result so that
 * no decimal printing stands between the engine's bits and the check.
 *
 *   host [--unsigned] [DATABASE] < script.sql
 *
 * --unsigned opens the database with allow_unsigned_extensions.  Each row is
 * a line of tab-separated values: NULL; a FLOAT as "f" and its 8 hex digits
 * of bit pattern, a DOUBLE as "d" and 16; integers and booleans in decimal;
 * a BLOB as "x" and its bytes in hex; a DATE as YYYY-MM-DD; VARCHAR as it is
 * (tabs, newlines and backslashes escaped with a backslash); a LIST as
 * "[v,v,...]".  After each statement's rows, "ok" or "error: <message>"
 * (the message on one line).  A failed statement does not stop the script:
 * the next ones show that the connection goes on working.  Exits 0 once
 * every statement ran, 2 if the database cannot be opened.
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "duckdb.h"

static void printValue(duckdb_vector vector, idx_t row);

static int isValid(duckdb_vector vector, idx_t row) {
    uint64_t *validity = duckdb_vector_get_validity(vector);
    return validity == NULL || duckdb_validity_row_is_valid(validity, row);
}

static void printText(const char *text, idx_t length) {
    for (idx_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\n' || c == '\t' || c == '\\') {
            printf("\\%c", c == '\n' ? 'n' : c == '\t' ? 't' : '\\');
        } else {
            putchar(c);
        }
    }
}

static void printValue(duckdb_vector vector, idx_t row) {
    if (!isValid(vector, row)) {
        fputs("NULL", stdout);
        return;
    }
    duckdb_logical_type type = duckdb_vector_get_column_type(vector);
    duckdb_type id = duckdb_get_type_id(type);
    duckdb_destroy_logical_type(&type);
    void *data = duckdb_vector_get_data(vector);
    switch (id) {
    case DUCKDB_TYPE_BOOLEAN: printf("%s", ((bool *)data)[row] ? "true" : "false"); break;
    case DUCKDB_TYPE_TINYINT: printf("%d", ((int8_t *)data)[row]); break;
    case DUCKDB_TYPE_SMALLINT: printf("%d", ((int16_t *)data)[row]); break;
    case DUCKDB_TYPE_INTEGER: printf("%" PRId32, ((int32_t *)data)[row]); break;
    case DUCKDB_TYPE_BIGINT: printf("%" PRId64, ((int64_t *)data)[row]); break;
    case DUCKDB_TYPE_UBIGINT: printf("%" PRIu64, ((uint64_t *)data)[row]); break;
    case DUCKDB_TYPE_FLOAT: {
        uint32_t bits;
        memcpy(&bits, (float *)data + row, 4);
        printf("f%08" PRIx32, bits);
        break;
    }
    case DUCKDB_TYPE_DOUBLE: {
        uint64_t bits;
        memcpy(&bits, (double *)data + row, 8);
        printf("d%016" PRIx64, bits);
        break;
    }
    case DUCKDB_TYPE_DATE: {
        duckdb_date_struct date = duckdb_from_date(((duckdb_date *)data)[row]);
        printf("%04" PRId32 "-%02d-%02d", date.year, date.month, date.day);
        break;
    }
    case DUCKDB_TYPE_VARCHAR: {
        duckdb_string_t *text = (duckdb_string_t *)data + row;
        printText(duckdb_string_t_data(text), duckdb_string_t_length(*text));
        break;
    }
    case DUCKDB_TYPE_BLOB: {
        duckdb_string_t *blob = (duckdb_string_t *)data + row;
        const unsigned char *bytes = (const unsigned char *)duckdb_string_t_data(blob);
        putchar('x');
        for (uint32_t i = 0; i < duckdb_string_t_length(*blob); ++i) {
            printf("%02x", bytes[i]);
        }
        break;
    }
    case DUCKDB_TYPE_LIST: {
        duckdb_list_entry entry = ((duckdb_list_entry *)data)[row];
        duckdb_vector child = duckdb_list_vector_get_child(vector);
        putchar('[');
        for (idx_t i = 0; i < entry.length; ++i) {
            if (i > 0) {
                putchar(',');
            }
            printValue(child, entry.offset + i);
        }
        putchar(']');
        break;
    }
    default: printf("?type%d", (int)id); break;
    }
}

static void printResult(duckdb_result *result) {
    idx_t columns = duckdb_column_count(result);
    for (;;) {
        duckdb_data_chunk chunk = duckdb_fetch_chunk(*result);
        if (!chunk) {
            return;
        }
        idx_t rows = duckdb_data_chunk_get_size(chunk);
        for (idx_t row = 0; row < rows; ++row) {
            for (idx_t column = 0; column < columns; ++column) {
                if (column > 0) {
                    putchar('\t');
                }
                printValue(duckdb_data_chunk_get_vector(chunk, column), row);
            }
            putchar('\n');
        }
        duckdb_destroy_data_chunk(&chunk);
    }
}

static void printError(const char *message) {
    fputs("error: ", stdout);
    printText(message, strlen(message));
    putchar('\n');
}

static char *readAll(FILE *input) {
    size_t size = 0, capacity = 1 << 16;
    char *text = malloc(capacity);
    size_t got;
    while (text && (got = fread(text + size, 1, capacity - size - 1, input)) > 0) {
        size += got;
        if (capacity - size < 2) {
            capacity *= 2;
            text = realloc(text, capacity);
        }
    }
    if (text) {
        text[size] = '\0';
    }
    return text;
}

int main(int argc, char **argv) {
    const char *path = NULL;
    int allowUnsigned = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--unsigned") == 0) {
            allowUnsigned = 1;
        } else {
            path = argv[i];
        }
    }
    duckdb_config config;
    duckdb_database database;
    duckdb_connection connection;
    char *openError = NULL;
    if (duckdb_create_config(&config) == DuckDBError ||
        duckdb_set_config(config, "allow_unsigned_extensions", allowUnsigned ? "true" : "false") == DuckDBError ||
        duckdb_open_ext(path, &database, config, &openError) == DuckDBError ||
        duckdb_connect(database, &connection) == DuckDBError) {
        fprintf(stderr, "host: cannot open the database: %s\n", openError ? openError : "(no message)");
        return 2;
    }
    duckdb_destroy_config(&config);

    char *script = readAll(stdin);
    if (!script) {
        fprintf(stderr, "host: out of memory reading the script\n");
        return 2;
    }
    duckdb_extracted_statements statements;
    idx_t count = duckdb_extract_statements(connection, script, &statements);
    if (count == 0) {
        printError(duckdb_extract_statements_error(statements));
    }
    for (idx_t i = 0; i < count; ++i) {
        duckdb_prepared_statement prepared;
        if (duckdb_prepare_extracted_statement(connection, statements, i, &prepared) == DuckDBError) {
            printError(duckdb_prepare_error(prepared));
            duckdb_destroy_prepare(&prepared);
            continue;
        }
        duckdb_result result;
        if (duckdb_execute_prepared(prepared, &result) == DuckDBError) {
            printError(duckdb_result_error(&result));
        } else {
            printResult(&result);
            puts("ok");
        }
        duckdb_destroy_result(&result);
        duckdb_destroy_prepare(&prepared);
    }
    duckdb_destroy_extracted(&statements);
    free(script);
    duckdb_disconnect(&connection);
    duckdb_close(&database);
    return 0;
}
