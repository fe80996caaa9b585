// The filter modules, loaded at run time by full path and looked up by name,
// exactly as a trading host does.  The tool filters through the
// continuing-filter module (twopole_stream), whose states carry each series
// from one piece of the input to the next.
#pragma once

#include "twopole_stream.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twopole_cli {

class FilterLibrary {
public:
    // With `twopoleLibrary` (--library, made absolute), the continuing-filter
    // module beside that file (or the file itself, if it is that module), or
    // inside that folder; otherwise the first of candidatePaths() that
    // exists.  Never by bare name, so never from the current folder.  Throws
    // CliError (Failure) naming the places it looked, or which function is
    // missing.
    static FilterLibrary load(const std::optional<std::filesystem::path>& twopoleLibrary);

    // Where the module is looked for by default: beside the program, then in
    // the library folder next to the program's folder (build tree and
    // installed tree).
    static std::vector<std::filesystem::path> candidatePaths();

    // Called first thing: on Windows, no DLL loaded by name later in the
    // process comes from the current folder or PATH.  Nothing elsewhere.
    static void restrictSystemSearch();

    FilterLibrary(FilterLibrary&& other) noexcept;
    FilterLibrary& operator=(FilterLibrary&&) = delete;
    FilterLibrary(const FilterLibrary&) = delete;
    ~FilterLibrary();

    // Looked up by their exported names when the module is loaded.
    TwoPoleStartFunction start = nullptr;
    TwoPoleAdvanceFunction advance = nullptr;
    TwoPoleAdvanceManyFunction advanceMany = nullptr;
    // Optional: only several columns of a wide file need it (null if missing).
    TwoPoleAdvanceColumnsFunction advanceColumns = nullptr;
    // Optional: names the SIMD path in use, for --version (null if missing).
    TwoPoleLanesFunction lanes = nullptr;
    // Optional: only --drop-warmup needs it (null if missing).
    TwoPoleWarmupFunction warmup = nullptr;

    const std::string& description() const { return description_; }

private:
    FilterLibrary() = default;

    void* handle_ = nullptr;
    std::string description_;
};

}  // namespace twopole_cli
