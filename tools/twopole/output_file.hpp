// Writes the finished result all at once: to standard output, or to a file
// that is replaced only when the new content is completely written.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace twopole_cli {

// Throws CliError (Failure) if the content cannot be written; a file that
// existed before is then left as it was, and no temporary file remains.
void writeOutput(const std::optional<std::filesystem::path>& file, std::string_view content);

}  // namespace twopole_cli
