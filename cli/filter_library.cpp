#include "filter_library.hpp"

#include "cli_error.hpp"

#include <cstdint>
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
constexpr const char* ModuleFileName = "twopole_stream.dll";
#elif defined(__APPLE__)
constexpr const char* ModuleFileName = "libtwopole_stream.1.dylib";
#else
constexpr const char* ModuleFileName = "libtwopole_stream.so.1";
#endif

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

template <typename Function>
Function findFunction(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle), name)));
#else
    return reinterpret_cast<Function>(dlsym(handle, name));
#endif
}

}  // namespace

std::vector<std::filesystem::path> FilterLibrary::candidatePaths() {
    const std::filesystem::path here = programDirectory();
    if (here.empty()) return {};
    std::vector<std::filesystem::path> paths = {here / ModuleFileName, here.parent_path() / "lib" / ModuleFileName};
    const std::filesystem::path installed = here.parent_path() / TWOPOLE_INSTALL_LIBDIR / ModuleFileName;
    if (installed != paths.back()) paths.push_back(installed);
    return paths;
}

FilterLibrary FilterLibrary::load(const std::optional<std::filesystem::path>& twopoleLibrary) {
    std::filesystem::path path;
    std::string tried;
    if (twopoleLibrary) {
        std::error_code error;
        if (!std::filesystem::exists(*twopoleLibrary, error))
            throw failure("cannot load the filter library " + twopoleLibrary->string() + ": no such file");
        path = twopoleLibrary->filename() == ModuleFileName ? *twopoleLibrary
                                                             : twopoleLibrary->parent_path() / ModuleFileName;
        // A bare file name would send the system's loader down its search path.
        if (!path.has_parent_path()) path = std::filesystem::path(".") / path;
        if (!std::filesystem::exists(path, error))
            throw failure("cannot load the filter library " + twopoleLibrary->string() +
                          ": the continuing-filter module " + ModuleFileName + " is not beside it");
    } else {
        for (const std::filesystem::path& candidate : candidatePaths()) {
            std::error_code error;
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
    library.handle_ = openModule(path, problem);
    if (library.handle_ == nullptr) {
        std::string message = "cannot load the filter library " + path.string() + ": " + problem;
        if (!tried.empty()) message += "\nlooked for it in:" + tried + "\n  the system's library search path";
        message += "\n(name the twopole library with --library PATH)";
        throw failure(message);
    }
    library.description_ = path.string();
    library.start = findFunction<TwoPoleStartFunction>(library.handle_, "TwoPoleStart");
    library.advance = findFunction<TwoPoleAdvanceFunction>(library.handle_, "TwoPoleAdvance");
    library.advanceMany = findFunction<TwoPoleAdvanceManyFunction>(library.handle_, "TwoPoleAdvanceMany");
    const auto stateSize = findFunction<TwoPoleStateSizeFunction>(library.handle_, "TwoPoleStateSize");
    for (const auto& [found, name] : {std::pair<bool, const char*>{library.start != nullptr, "TwoPoleStart"},
                                      {library.advance != nullptr, "TwoPoleAdvance"},
                                      {library.advanceMany != nullptr, "TwoPoleAdvanceMany"},
                                      {stateSize != nullptr, "TwoPoleStateSize"}}) {
        if (!found) throw failure("the library " + path.string() + " does not export \"" + name + "\"");
    }
    // The states live in this program's memory, laid out by the header.
    if (stateSize() != static_cast<std::int32_t>(sizeof(TwoPoleState)))
        throw failure("the library " + path.string() + " has states of " + std::to_string(stateSize()) +
                      " bytes, not " + std::to_string(sizeof(TwoPoleState)));
    return library;
}

FilterLibrary::FilterLibrary(FilterLibrary&& other) noexcept
    : start(other.start),
      advance(other.advance),
      advanceMany(other.advanceMany),
      handle_(other.handle_),
      description_(std::move(other.description_)) {
    other.handle_ = nullptr;
}

FilterLibrary::~FilterLibrary() {
    if (handle_ != nullptr) closeModule(handle_);
}

}  // namespace twopole_cli
