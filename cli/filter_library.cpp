/*
 * Finds the continuing-filter module on disk, loads it and exposes its functions as typed
 * pointers. load() settles on one path, from the caller's choice or else from candidatePaths(),
 * opens it, looks up the exports and compares the module's state size with this program's before
 * returning. The returned object owns the module, so its function pointers must not be called once
 * it is destroyed. Problems on the way are thrown as errors whose paths and loader messages are
 * escaped first. restrictSystemSearch() stands apart: it changes the search order of the whole
 * process on Windows and does nothing elsewhere.
 */
#include "filter_library.hpp"

#include "cli_error.hpp"
#include "quoted_text.hpp"

#include <cstdint>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef TWOPOLE_INSTALL_LIBDIR
// Taken relative to the parent of the program's folder. With this default the third candidate path
// equals the second and is dropped.
#define TWOPOLE_INSTALL_LIBDIR "lib"
#endif

namespace twopole_cli {

namespace {

#if defined(_WIN32)
constexpr const char* ModuleFileName = "twopole_stream.dll";
// From the loader update of 2011 on (older headers lack the names).
constexpr DWORD LoadDirectory = 0x00000100;  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
constexpr DWORD LoadSystem32 = 0x00000800;   // LOAD_LIBRARY_SEARCH_SYSTEM32
#elif defined(__APPLE__)
constexpr const char* ModuleFileName = "libtwopole_stream.1.dylib";
#else
constexpr const char* ModuleFileName = "libtwopole_stream.so.1";
#endif

std::filesystem::path programDirectory() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The call returns 0 when it fails, which leaves an empty path; candidatePaths() takes that as
    // an unknown folder.
    buffer.resize(length);
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    // A link that cannot be read sets `error` instead of throwing, and the empty path returned
    // makes candidatePaths() give no candidates.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

// Only ever by a full path: a bare name would let the system look in the
// current folder (on Windows), where anyone's file could be planted.  On
// Windows the module's own dependencies are then looked for beside it and in
// the system folder only.
void* openModule(const std::filesystem::path& path, std::string& problem) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LoadDirectory | LoadSystem32);
    // Windows 7 without its 2011 loader update knows neither flag.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        // The code is read before anything else is called, since another system call could
        // overwrite it.
        const DWORD code = GetLastError();
        problem = "error " + std::to_string(code) +
                  (code == ERROR_BAD_EXE_FORMAT ? " (not a valid Win32 application: 32-bit and 64-bit mixed?)" : "");
    }
    return module;
#else
    // RTLD_NOW resolves the module's symbols here, so a missing one fails the load and not some
    // later call. RTLD_LOCAL keeps its names from being used to resolve those of modules loaded
    // afterwards.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror() describes the latest failure and clears it, so its text is copied into `problem`
    // at once.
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

// Gives null for a name the module does not export; load() decides which of them it can do
// without. `Function` must match the exported signature, as the cast checks nothing.
template <typename Function>
Function findFunction(void* handle, const char* name) {
#if defined(_WIN32)
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(handle), name)));
#else
    return reinterpret_cast<Function>(dlsym(handle, name));
#endif
}

}  // namespace

// The order is the order of preference. For a program in /opt/app/bin it is that folder, then
// /opt/app/lib, then /opt/app joined with the install folder, if that differs. Whether the files
// exist is left to load().
std::vector<std::filesystem::path> FilterLibrary::candidatePaths() {
    const std::filesystem::path here = programDirectory();
    if (here.empty()) return {};
    std::vector<std::filesystem::path> paths = {here / ModuleFileName, here.parent_path() / "lib" / ModuleFileName};
    const std::filesystem::path installed = here.parent_path() / TWOPOLE_INSTALL_LIBDIR / ModuleFileName;
    if (installed != paths.back()) paths.push_back(installed);
    return paths;
}

void FilterLibrary::restrictSystemSearch() {
#if defined(_WIN32)
    // Every later load by name (the system's own delay-loaded DLLs) looks in
    // the system folder only, never in the current folder or on PATH.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    // Looked up at run time because older systems lack the function, and a program linked to it
    // directly would not start there.
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault != nullptr) setDefault(LoadSystem32);
    // Where that is missing, at least the current folder leaves the search.
    SetDllDirectoryW(L"");
#endif
}

FilterLibrary FilterLibrary::load(const std::optional<std::filesystem::path>& twopoleLibrary) {
    std::filesystem::path path;
    if (twopoleLibrary) {
        const std::string given = escapedText(twopoleLibrary->string(), PathTextLimit);
        std::error_code error;
        // Made absolute now, so that the loader is never handed a bare name.
        const std::filesystem::path absolute = std::filesystem::absolute(*twopoleLibrary, error);
        // `error` is also set when absolute() fails, so both failures end in the same message.
        if (error || !std::filesystem::exists(absolute, error))
            throw failure("cannot load the filter library " + given + ": no such file or folder");
        if (std::filesystem::is_directory(absolute, error)) {
            path = absolute / ModuleFileName;
            if (!std::filesystem::exists(path, error))
                throw failure("cannot load the filter library: the folder " + given +
                              " holds no " + ModuleFileName);
        } else {
            // The caller may name the twopole library itself; the module is then taken from the
            // same folder. On Linux, /opt/x/other.so leads to /opt/x/libtwopole_stream.so.1.
            path = absolute.filename() == ModuleFileName ? absolute : absolute.parent_path() / ModuleFileName;
            if (!std::filesystem::exists(path, error))
                throw failure("cannot load the filter library " + given +
                              ": the continuing-filter module " + ModuleFileName + " is not beside it");
        }
    } else {
        const std::vector<std::filesystem::path> candidates = candidatePaths();
        for (const std::filesystem::path& candidate : candidates) {
            std::error_code error;
            // With an error code, a folder that cannot be examined counts as holding nothing, and
            // the search goes on to the next candidate.
            if (std::filesystem::exists(candidate, error)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            std::string message = std::string("cannot find the filter library ") + ModuleFileName;
            if (candidates.empty()) {
                message += ": this program's own folder is unknown";
            } else {
                message += "; looked for it in:";
                for (const std::filesystem::path& candidate : candidates)
                    message += "\n  " + escapedText(candidate.string(), PathTextLimit);
            }
            throw failure(message + "\n(name the twopole library or its folder with --library PATH)");
        }
    }

    const std::string shown = escapedText(path.string(), PathTextLimit);
    FilterLibrary library;
    std::string problem;
    // From here `library` owns the handle, so a throw further down unloads the module through the
    // destructor.
    library.handle_ = openModule(path, problem);
    if (library.handle_ == nullptr) {
        throw failure("cannot load the filter library " + shown + ": " + escapedText(problem, PathTextLimit) +
                      "\n(name the twopole library or its folder with --library PATH)");
    }
    library.description_ = shown;
    library.start = findFunction<TwoPoleStartFunction>(library.handle_, "TwoPoleStart");
    library.advance = findFunction<TwoPoleAdvanceFunction>(library.handle_, "TwoPoleAdvance");
    library.advanceMany = findFunction<TwoPoleAdvanceManyFunction>(library.handle_, "TwoPoleAdvanceMany");
    // This function, TwoPoleLanes and TwoPoleWarmup are not in the list of required names below,
    // so their pointers can be null and must be tested before use.
    library.advanceColumns = findFunction<TwoPoleAdvanceColumnsFunction>(library.handle_, "TwoPoleAdvanceColumns");
    library.lanes = findFunction<TwoPoleLanesFunction>(library.handle_, "TwoPoleLanes");
    library.warmup = findFunction<TwoPoleWarmupFunction>(library.handle_, "TwoPoleWarmup");
    // Needed only for the size check below, so it stays a local and is not kept in the object.
    const auto stateSize = findFunction<TwoPoleStateSizeFunction>(library.handle_, "TwoPoleStateSize");
    for (const auto& [found, name] : {std::pair<bool, const char*>{library.start != nullptr, "TwoPoleStart"},
                                      {library.advance != nullptr, "TwoPoleAdvance"},
                                      {library.advanceMany != nullptr, "TwoPoleAdvanceMany"},
                                      {stateSize != nullptr, "TwoPoleStateSize"}}) {
        // This has to come before the call of stateSize(), which would otherwise go through a null
        // pointer when the export is missing.
        if (!found) throw failure("the library " + shown + " does not export \"" + name + "\"");
    }
    // The states live in this program's memory, laid out by the header.
    if (stateSize() != static_cast<std::int32_t>(sizeof(TwoPoleState)))
        throw failure("the library " + shown + " has states of " + std::to_string(stateSize()) +
                      " bytes, not " + std::to_string(sizeof(TwoPoleState)));
    return library;
}

// The function pointers are copied and stay set in `other`, but they now depend on the new
// object's lifetime. Clearing the old handle leaves a single owner; without that the module would
// be closed twice.
FilterLibrary::FilterLibrary(FilterLibrary&& other) noexcept
    : start(other.start),
      advance(other.advance),
      advanceMany(other.advanceMany),
      advanceColumns(other.advanceColumns),
      lanes(other.lanes),
      warmup(other.warmup),
      handle_(other.handle_),
      description_(std::move(other.description_)) {
    other.handle_ = nullptr;
}

FilterLibrary::~FilterLibrary() {
    // The handle is null after a move or a failed open, and then there is nothing to close.
    if (handle_ != nullptr) closeModule(handle_);
}

}  // namespace twopole_cli
