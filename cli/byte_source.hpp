// Where the input bytes come from, a piece at a time: a file, standard input,
// or (in the tests) text in memory fed in pieces of a chosen size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace twopole_cli {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to `size` bytes of `buffer`; 0 only at the end of the input.
    // Throws CliError (UsageError) naming the input if it cannot be read.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The input's name in messages: the file name, or "<stdin>".
    virtual const std::string& name() const = 0;
};

// `path` is a file name, or "-" for standard input; gzip or zstd input is
// decoded as it is read.  Throws CliError (UsageError) for a folder or a
// file that cannot be opened.
std::unique_ptr<ByteSource> openInput(const std::string& path);

// For the tests: `text`, at most `pieceSize` bytes a read.
std::unique_ptr<ByteSource> textSource(std::string text, std::string name, std::size_t pieceSize);

}  // namespace twopole_cli
