// Where the result goes, written as it is produced: standard output, a FIFO
// or a device written through directly, or a regular file that is replaced
// only when the whole result is written (a temporary file in the target's
// folder, renamed into place).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace twopole_cli {

class OutputTarget {
public:
    virtual ~OutputTarget() = default;
    // Throws CliError (Failure) if the bytes cannot be written.
    virtual void write(std::string_view bytes) = 0;
    // The result is complete: puts a replaced file in place.  Without this
    // call (an error, an exception), a replaced file is left as it was and
    // no temporary file remains.
    virtual void commit() = 0;
    // True where bytes reach their reader as they are written (standard
    // output, a FIFO, a device), false for a file replaced at the end.
    virtual bool writesThrough() const = 0;
};

// `path` is absent or "-" for standard output.  A symbolic link is followed
// to its final target, which is replaced and the link kept.  Throws CliError
// (Failure) for a folder, a file with more than one hard link (replacing it
// would cut it off from its other names), a file this user may not write,
// or a folder that cannot take a new file.
std::unique_ptr<OutputTarget> openOutput(const std::optional<std::string>& path);

// The file that `path` would replace, after symbolic links; nullopt for
// standard output and for targets written through directly.
std::optional<std::filesystem::path> replacedFile(const std::optional<std::string>& path);

// Whether `path` is the very file (the same device and inode, or volume and
// file index) that standard input reads, however either is named: "-o
// f.csv < f.csv" must be refused as "-o f.csv f.csv" is.
bool isStandardInput(const std::filesystem::path& path);

}  // namespace twopole_cli
