// The filter module, loaded at run time by file name and looked up by name,
// exactly as a trading host does.
#pragma once

#include "twopole.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twopole_cli {

class FilterLibrary {
public:
    // Loads `explicitPath` if given; otherwise the first of candidatePaths()
    // that exists, else the module's file name through the system's search.
    // Throws CliError (Failure) saying what it tried, or which routine is missing.
    static FilterLibrary load(const std::optional<std::filesystem::path>& explicitPath);

    // Where the default module is looked for: beside the program, then in the
    // library folder next to the program's folder (build tree and installed tree).
    static std::vector<std::filesystem::path> candidatePaths();

    FilterLibrary(FilterLibrary&& other) noexcept;
    FilterLibrary& operator=(FilterLibrary&&) = delete;
    FilterLibrary(const FilterLibrary&) = delete;
    ~FilterLibrary();

    // Looked up by their exported names when the module is loaded.
    TwoPoleRoutine highpass() const { return highpass_; }
    TwoPoleRoutine superSmoother() const { return superSmoother_; }
    const std::string& description() const { return description_; }

private:
    FilterLibrary() = default;

    void* handle_ = nullptr;
    TwoPoleRoutine highpass_ = nullptr;
    TwoPoleRoutine superSmoother_ = nullptr;
    std::string description_;
};

}  // namespace twopole_cli
