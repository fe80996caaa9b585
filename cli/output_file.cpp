#include "output_file.hpp"

#include "cli_error.hpp"
#include "interrupt_cleanup.hpp"
#include "quoted_text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace twopole_cli {

namespace fs = std::filesystem;

namespace {

std::string systemMessage(int error) { return std::strerror(error); }

long processId() {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

int closeDescriptor(int descriptor) {
#if defined(_WIN32)
    return _close(descriptor);
#else
    return close(descriptor);
#endif
}

void writeAll(int descriptor, std::string_view bytes, const std::string& name) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
#if defined(_WIN32)
        const int written = _write(descriptor, data, chunk);
#else
        const ssize_t written = ::write(descriptor, data, chunk);
        if (written < 0 && errno == EINTR) continue;
#endif
        if (written <= 0) throw failure("cannot write " + name + ": " + systemMessage(errno));
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

#if defined(_WIN32)
// A new file that Windows deletes when it is closed, however the process
// ends (an error, Ctrl-C, a kill), until commit() keeps it: Windows cannot
// delete a file that another thread has open, so a Ctrl-C handler could not.
int openDeletedOnClose(const fs::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
        return -1;
    }
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    const int descriptor = SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove)
                               ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY)
                               : -1;
    if (descriptor < 0) {
        CloseHandle(file);
        errno = EACCES;
    }
    return descriptor;
}
#endif

// Standard output, a FIFO or a device: bytes go out as they come, and an
// error leaves what was already written.
class DirectOutput final : public OutputTarget {
public:
    DirectOutput(int descriptor, std::string name, bool owned)
        : descriptor_(descriptor), name_(std::move(name)), owned_(owned) {}
    ~DirectOutput() override {
        if (owned_ && descriptor_ >= 0) closeDescriptor(descriptor_);
    }
    void write(std::string_view bytes) override { writeAll(descriptor_, bytes, name_); }
    bool writesThrough() const override { return true; }
    void commit() override {
        if (!owned_) return;
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (closeDescriptor(descriptor) != 0) throw failure("cannot write " + name_ + ": " + systemMessage(errno));
    }

private:
    int descriptor_;
    std::string name_;
    bool owned_;
};

// A new file in the target's folder, so that the final rename stays within
// one file system and is atomic.  On Linux it has no name until it is
// complete (O_TMPFILE), so that nothing is left behind even by SIGKILL.
class ReplacingOutput final : public OutputTarget {
public:
    explicit ReplacingOutput(const fs::path& target)
        : target_(target), name_(escapedText(target.string(), PathTextLimit)) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
#if defined(O_TMPFILE)
        std::error_code error;
        if (fs::exists("/proc/self/fd", error)) {
            descriptor_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            unnamed_ = descriptor_ >= 0;
        }
#endif
        if (!unnamed_) {
            for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
                temporary_ = temporaryName(folder, attempt);
                // Named before it exists: a signal between the two removes
                // nothing that is not ours, as O_EXCL fails on any other file.
                setFileToRemoveOnInterrupt(temporary_.string().c_str());
#if defined(_WIN32)
                descriptor_ = openDeletedOnClose(temporary_);
#else
                descriptor_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
                if (descriptor_ < 0) setFileToRemoveOnInterrupt(nullptr);
                if (descriptor_ < 0 && errno != EEXIST) break;
            }
            if (descriptor_ < 0) {
                temporary_.clear();
                throw failure("cannot write to the folder of " + name_ + ": " + systemMessage(errno));
            }
        }
#if !defined(_WIN32)
        // A file that is replaced keeps its permissions.
        struct stat existing;
        if (stat(target.c_str(), &existing) == 0) fchmod(descriptor_, existing.st_mode & 07777);
#endif
    }

    ~ReplacingOutput() override {
        if (descriptor_ >= 0) closeDescriptor(descriptor_);
        discardName();
    }

    void write(std::string_view bytes) override {
        writeAll(descriptor_, bytes, name_);
#if defined(SYNC_FILE_RANGE_WRITE)
        // Starts writing the file to disk while the rest is computed, so
        // that the fsync before the rename has little left to wait for.
        written_ += bytes.size();
        if (written_ - flushed_ >= FlushStep) {
            sync_file_range(descriptor_, static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                            SYNC_FILE_RANGE_WRITE);
            flushed_ = written_;
        }
#endif
    }
    bool writesThrough() const override { return false; }

    void commit() override {
#if !defined(_WIN32)
        if (fsync(descriptor_) != 0) throw failure("cannot write " + name_ + ": " + systemMessage(errno));
#endif
        if (unnamed_) giveName();
#if defined(_WIN32)
        FILE_DISPOSITION_INFO keep{};
        keep.DeleteFile = FALSE;
        if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_)), FileDispositionInfo,
                                        &keep, sizeof keep))
            throw failure("cannot write " + name_ + " (error " + std::to_string(GetLastError()) + ")");
#endif
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (closeDescriptor(descriptor) != 0) throw failure("cannot write " + name_ + ": " + systemMessage(errno));
#if defined(_WIN32)
        if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw failure("cannot replace " + name_ + " (error " + std::to_string(GetLastError()) + ")");
#else
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
            throw failure("cannot replace " + name_ + ": " + systemMessage(errno));
#endif
        setFileToRemoveOnInterrupt(nullptr);
        temporary_.clear();
    }

private:
    fs::path temporaryName(const fs::path& folder, int attempt) const {
        return folder / ("." + target_.filename().string() + ".tmp-" + std::to_string(processId()) + "-" +
                         std::to_string(attempt));
    }

    // Links the complete unnamed file into the folder under a temporary
    // name, for the rename over the target: a link cannot replace a file.
    void giveName() {
#if defined(O_TMPFILE)
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
        const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = temporaryName(folder, attempt);
            setFileToRemoveOnInterrupt(temporary_.string().c_str());
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
            const int error = errno;
            setFileToRemoveOnInterrupt(nullptr);
            temporary_.clear();
            if (error != EEXIST) throw failure("cannot write " + name_ + ": " + systemMessage(error));
        }
        throw failure("cannot write " + name_ + ": no free temporary name in its folder");
#endif
    }

    void discardName() {
        if (temporary_.empty()) return;
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        setFileToRemoveOnInterrupt(nullptr);
        temporary_.clear();
    }

    fs::path target_;
    std::string name_;
    fs::path temporary_;  // the temporary file's name, while it has one
    int descriptor_ = -1;
    bool unnamed_ = false;
    static constexpr std::uint64_t FlushStep = 8 << 20;
    std::uint64_t written_ = 0, flushed_ = 0;
};

// How many names the file has.  std::filesystem's count comes from the C
// runtime's stat on Windows, which always says 1.
std::uintmax_t hardLinkCount(const fs::path& path) {
#if defined(_WIN32)
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known ? information.nNumberOfLinks : 1;
#else
    std::error_code error;
    const std::uintmax_t links = fs::hard_link_count(path, error);
    return error ? 1 : links;
#endif
}

// Whether this user may write the file itself (not only its folder).
bool mayWrite(const fs::path& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
#else
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
#endif
}

bool isStandardOutput(const std::optional<std::string>& path) { return !path || *path == "-"; }

// Follows symbolic links to the file they end at, which need not exist yet.
fs::path finalTarget(const fs::path& path) {
    fs::path current = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
        const fs::path next = fs::read_symlink(current, error);
        if (error) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw failure("-o " + escapedText(path.string(), PathTextLimit) + ": too many levels of symbolic links");
}

}  // namespace

std::optional<fs::path> replacedFile(const std::optional<std::string>& path) {
    if (isStandardOutput(path)) return std::nullopt;
    std::error_code error;
    const fs::file_status status = fs::status(*path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) return std::nullopt;
    return finalTarget(*path);
}

bool isStandardInput(const fs::path& path) {
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION input{}, target{};
    const HANDLE standardInput = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    if (standardInput == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(standardInput, &input)) return false;
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &target) != 0;
    CloseHandle(file);
    return known && input.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
           input.nFileIndexHigh == target.nFileIndexHigh && input.nFileIndexLow == target.nFileIndexLow;
#else
    struct stat input, target;
    if (fstat(0, &input) != 0 || stat(path.c_str(), &target) != 0) return false;
    return input.st_dev == target.st_dev && input.st_ino == target.st_ino;
#endif
}

std::unique_ptr<OutputTarget> openOutput(const std::optional<std::string>& path) {
    if (isStandardOutput(path)) {
#if defined(_WIN32)
        // The same bytes as on every other platform: no CRLF translation.
        _setmode(1, _O_BINARY);
#endif
        return std::make_unique<DirectOutput>(1, "standard output", false);
    }
    const std::string name = escapedText(*path, PathTextLimit);
    std::error_code error;
    const fs::file_status status = fs::status(*path, error);
    if (fs::is_directory(status)) throw failure("-o " + name + ": is a folder, not a file");
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A FIFO or a device cannot be replaced, only written to.
#if defined(_WIN32)
        const int descriptor = _wopen(fs::path(*path).c_str(), _O_WRONLY | _O_BINARY);
#else
        const int descriptor = open(path->c_str(), O_WRONLY | O_CLOEXEC);
#endif
        if (descriptor < 0) throw failure("cannot open " + name + ": " + systemMessage(errno));
        return std::make_unique<DirectOutput>(descriptor, name, true);
    }
    const fs::path target = finalTarget(*path);
    if (fs::exists(status)) {
        const std::uintmax_t links = hardLinkCount(target);
        if (links > 1)
            throw failure("-o " + name + ": the file has " + std::to_string(links) +
                          " hard links, and replacing it would cut it off from the others; "
                          "write to another file, or remove the other links first");
        // The shell's > would not write it either: replacing it through its
        // folder must not get round its permissions.
        if (!mayWrite(target))
            throw failure("-o " + name + ": the file is read-only for you (" + systemMessage(EACCES) +
                          "); make it writable, or write to another file");
    }
    installInterruptCleanup();
    return std::make_unique<ReplacingOutput>(target);
}

}  // namespace twopole_cli
