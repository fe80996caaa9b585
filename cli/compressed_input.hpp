// Compressed input, recognised by its first bytes rather than by its name:
// gzip (zlib) and zstd (libzstd), decoded a piece at a time as it is read,
// so that memory stays the same whatever the size of the file.
#pragma once

#include "byte_source.hpp"

#include <memory>

namespace twopole_cli {

// `source` itself when it starts with neither magic number (its first bytes
// are read and given back first); otherwise a source of the decoded bytes.
// Their read() throws CliError (UsageError) naming the input for a stream
// that is cut short or damaged, or zstd input where this build reads none.
std::unique_ptr<ByteSource> decompressed(std::unique_ptr<ByteSource> source);

// What this build reads: "gzip and zstd", "gzip", or "" for neither.
const char* compressionsRead();

}  // namespace twopole_cli
