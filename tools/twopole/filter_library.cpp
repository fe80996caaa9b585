/*
 * Finds the filter library, loads it and looks up its two routines. FilterLibrary::load takes the
 * path given or tries candidatePaths in order, then opens the module and fills the routine
 * pointers, which are valid only while the module stays loaded. The FilterLibrary object owns the
 * module handle: a move hands it on and the destructor closes it.
 */
#include "filter_library.hpp"

#include "cli_error.hpp"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef TWOPOLE_INSTALL_LIBDIR
#define TWOPOLE_INSTALL_LIBDIR "lib"
#endif

namespace twopole_cli {

namespace {

#if defined(_WIN32)
constexpr const char* ModuleFileName = "twopole.dll";
#elif defined(__APPLE__)
constexpr const char* ModuleFileName = "libtwopole.1.dylib";
#else
constexpr const char* ModuleFileName = "libtwopole.so.1";
#endif

// Gives an empty path when the program's location cannot be read; candidatePaths then returns
// nothing, and load falls back on the system's search.
std::filesystem::path programDirectory() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

void* openModule(const std::filesystem::path& path, std::string& problem) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        const DWORD code = GetLastError();
        problem = "error " + std::to_string(code) +
                  (code == ERROR_BAD_EXE_FORMAT ? " (not a valid Win32 application: 32-bit and 64-bit mixed?)" : "");
    }
    return module;
#else
    // RTLD_NOW resolves the module's symbols here, so an unresolved function fails the load
    // instead of a later call; RTLD_LOCAL keeps its names out of the lookup for modules loaded
    // later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) problem = dlerror();
    return module;
#endif
}

void closeModule(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

// Returns null for a name the module does not export, which load turns into an error.
TwoPoleRoutine findRoutine(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<TwoPoleRoutine>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle), name)));
#else
    return reinterpret_cast<TwoPoleRoutine>(dlsym(handle, name));
#endif
}

}  // namespace

std::vector<std::filesystem::path> FilterLibrary::candidatePaths() {
    const std::filesystem::path here = programDirectory();
    if (here.empty()) return {};
    std::vector<std::filesystem::path> paths = {here / ModuleFileName, here.parent_path() / "lib" / ModuleFileName};
    // For a program in /opt/x/bin, "lib64" gives /opt/x/lib64, while "lib" repeats the path before
    // it and is not added again. An absolute directory replaces the prefix altogether, as the
    // path's / operator does.
    const std::filesystem::path installed = here.parent_path() / TWOPOLE_INSTALL_LIBDIR / ModuleFileName;
    if (installed != paths.back()) paths.push_back(installed);
    return paths;
}

FilterLibrary FilterLibrary::load(const std::optional<std::filesystem::path>& explicitPath) {
    std::filesystem::path path;
    std::string tried;
    if (explicitPath) {
        path = *explicitPath;
    } else {
        for (const std::filesystem::path& candidate : candidatePaths()) {
            std::error_code error;
            // The overload with an error code does not throw, so a candidate that cannot be
            // examined counts as absent.
            if (std::filesystem::exists(candidate, error)) {
                path = candidate;
                break;
            }
            tried += "\n  " + candidate.string();
        }
        // Not beside the program: leave it to the system's library search.
        if (path.empty()) path = ModuleFileName;
    }

    FilterLibrary library;
    std::string problem;
    // The object owns the handle from here on, so when a routine turns out to be missing below,
    // the exception still closes the module through the destructor.
    library.handle_ = openModule(path, problem);
    if (library.handle_ == nullptr) {
        std::string message = "cannot load the filter library " + path.string() + ": " + problem;
        if (!tried.empty()) message += "\nlooked for it in:" + tried + "\n  the system's library search path";
        message += "\n(name the library with --library PATH)";
        throw failure(message);
    }
    library.description_ = path.string();
    library.highpass_ = findRoutine(library.handle_, "Highpass");
    library.superSmoother_ = findRoutine(library.handle_, "SuperSmoother");
    for (const auto& [routine, name] : {std::pair{library.highpass_, "Highpass"},
                                        std::pair{library.superSmoother_, "SuperSmoother"}}) {
        if (routine == nullptr)
            throw failure("the library " + path.string() + " does not export \"" + name + "\"");
    }
    return library;
}

FilterLibrary::FilterLibrary(FilterLibrary&& other) noexcept
    : handle_(other.handle_),
      highpass_(other.highpass_),
      superSmoother_(other.superSmoother_),
      description_(std::move(other.description_)) {
    // Leaves the source with nothing to close; otherwise both destructors would close the same
    // handle.
    other.handle_ = nullptr;
}

FilterLibrary::~FilterLibrary() {
    if (handle_ != nullptr) closeModule(handle_);
}

}  // namespace twopole_cli
