# twopole_duckdb_headers(<out folder>): a folder holding duckdb.h and
# duckdb_extension.h, DuckDB's C extension API.
#
# TWOPOLE_DUCKDB_HEADERS names a folder that has them already.  Otherwise
# they come from the npm package `duckdb` (its source tree ships them),
# fetched once into the build tree with npm and checked against the pinned
# digest: a package that is not the one pinned is refused, and nothing of
# it but the two headers is kept.  Empty when neither works (no npm, no
# registry): the extension is then not built.
include_guard(GLOBAL)

set(TWOPOLE_DUCKDB_HEADERS "" CACHE PATH "A folder with DuckDB's duckdb.h and duckdb_extension.h (else fetched with npm)")
set(TWOPOLE_DUCKDB_PACKAGE duckdb@1.4.4)
set(TWOPOLE_DUCKDB_PACKAGE_SHA256 5bb967dcbcd517670ba5f169f238fb9d6787e53752c60ebe24386169d76941ed)

function(twopole_duckdb_headers out)
    if(TWOPOLE_DUCKDB_HEADERS)
        if(NOT EXISTS ${TWOPOLE_DUCKDB_HEADERS}/duckdb_extension.h OR NOT EXISTS ${TWOPOLE_DUCKDB_HEADERS}/duckdb.h)
            message(FATAL_ERROR "TWOPOLE_DUCKDB_HEADERS=${TWOPOLE_DUCKDB_HEADERS} has no duckdb.h and duckdb_extension.h")
        endif()
        set(${out} ${TWOPOLE_DUCKDB_HEADERS} PARENT_SCOPE)
        return()
    endif()
    set(folder ${PROJECT_BINARY_DIR}/_deps/duckdb-headers)
    set(${out} "" PARENT_SCOPE)
    if(EXISTS ${folder}/duckdb_extension.h AND EXISTS ${folder}/duckdb.h)
        set(${out} ${folder} PARENT_SCOPE)
        return()
    endif()
    find_program(TWOPOLE_NPM npm NO_CMAKE_FIND_ROOT_PATH)
    if(NOT TWOPOLE_NPM)
        message(STATUS "twopole_duckdb: no npm to fetch DuckDB's headers (Debian: apt-get install npm); not built")
        return()
    endif()
    set(download ${PROJECT_BINARY_DIR}/_deps/duckdb-package)
    file(REMOVE_RECURSE ${download})
    file(MAKE_DIRECTORY ${download})
    message(STATUS "twopole_duckdb: fetching DuckDB's C extension API headers from npm (${TWOPOLE_DUCKDB_PACKAGE})")
    execute_process(COMMAND ${TWOPOLE_NPM} pack --silent ${TWOPOLE_DUCKDB_PACKAGE}
        WORKING_DIRECTORY ${download} RESULT_VARIABLE status OUTPUT_VARIABLE tarball ERROR_VARIABLE npm_error
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT EXISTS ${download}/${tarball})
        message(STATUS "twopole_duckdb: npm pack ${TWOPOLE_DUCKDB_PACKAGE} failed (${npm_error}); not built")
        return()
    endif()
    file(SHA256 ${download}/${tarball} digest)
    if(NOT digest STREQUAL TWOPOLE_DUCKDB_PACKAGE_SHA256)
        message(FATAL_ERROR "twopole_duckdb: ${tarball} has SHA-256 ${digest}, not the pinned ${TWOPOLE_DUCKDB_PACKAGE_SHA256}")
    endif()
    set(inside package/src/duckdb/src/include)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tarball} ${inside}/duckdb.h ${inside}/duckdb_extension.h
        WORKING_DIRECTORY ${download} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "twopole_duckdb: ${tarball} has no ${inside}/duckdb.h and duckdb_extension.h")
    endif()
    file(MAKE_DIRECTORY ${folder})
    file(COPY ${download}/${inside}/duckdb.h ${download}/${inside}/duckdb_extension.h DESTINATION ${folder})
    file(REMOVE_RECURSE ${download})
    set(${out} ${folder} PARENT_SCOPE)
endfunction()
