/*
 * Delivers finished content either to standard output or to a file by way of a temporary one. For
 * a file the order is fixed: create the temporary beside the target, write and close it, then
 * rename it over the target. Until that rename the target is untouched, and an exception on the
 * way makes the destructor remove the temporary.
 */
#include "output_file.hpp"

#include "cli_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace twopole_cli {

namespace {

std::string systemMessage(int error) { return std::strerror(error); }

void writeToStandardOutput(std::string_view content) {
#if defined(_WIN32)
    // The same bytes as on every other platform: no CRLF translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Flushing here brings out errors that buffering would otherwise hide until after the return.
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0)
        throw failure("cannot write to standard output: " + systemMessage(errno));
}

// A new file beside the target, so that the final rename stays within one
// file system and is atomic.
struct TemporaryFile {
    // Not empty while there is a temporary file to remove; moveTo clears it.
    std::filesystem::path path;
    int descriptor = -1;

    explicit TemporaryFile(const std::filesystem::path& target) {
        // A bare name has no parent, so "out.csv" in process 4711 first tries
        // "./.out.csv.tmp-4711-0".
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            path = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(processId()) + "-" +
                             std::to_string(attempt));
#if defined(_WIN32)
            descriptor = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
            descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
            // O_EXCL refuses a name that already exists, and only that error is worth another
            // attempt with the next number.
            if (descriptor < 0 && errno != EEXIST) break;
        }
        // Throwing from the constructor skips the destructor, so a file of the same name that
        // belongs to someone else is not removed.
        if (descriptor < 0)
            throw failure("cannot write to the folder of " + target.string() + ": " + systemMessage(errno));
#if !defined(_WIN32)
        // A file that is replaced keeps its permissions.
        struct stat existing;
        // The mask drops the file type bits from st_mode. With no existing target, the mode stays
        // 0666 less the umask.
        if (stat(target.c_str(), &existing) == 0) fchmod(descriptor, existing.st_mode & 07777);
#endif
    }

    ~TemporaryFile() {
        if (descriptor >= 0) closeDescriptor();
        if (!path.empty()) {
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }

    static long processId() {
#if defined(_WIN32)
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }

    int closeDescriptor() {
#if defined(_WIN32)
        const int result = _close(descriptor);
#else
        const int result = close(descriptor);
#endif
        // Reset even when closing failed, so that the destructor does not close the same number
        // again.
        descriptor = -1;
        return result;
    }

    void write(std::string_view content, const std::filesystem::path& target) {
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            // The cap keeps the count within the int that _write returns; 3 GiB goes out in at
            // least three chunks.
            const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
#if defined(_WIN32)
            const int written = _write(descriptor, data, chunk);
#else
            const ssize_t written = ::write(descriptor, data, chunk);
            if (written < 0 && errno == EINTR) continue;
#endif
            // Zero counts as failure too, since the loop would otherwise never advance.
            if (written <= 0) throw failure("cannot write " + target.string() + ": " + systemMessage(errno));
            data += written;
            left -= static_cast<std::size_t>(written);
        }
#if !defined(_WIN32)
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on incomplete content.
        if (fsync(descriptor) != 0) throw failure("cannot write " + target.string() + ": " + systemMessage(errno));
#endif
        // Closing can report a late write error, so it is checked while the old target is still in
        // place.
        if (closeDescriptor() != 0) throw failure("cannot write " + target.string() + ": " + systemMessage(errno));
    }

    void moveTo(const std::filesystem::path& target) {
#if defined(_WIN32)
        if (!MoveFileExW(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw failure("cannot replace " + target.string() + " (error " + std::to_string(GetLastError()) + ")");
#else
        if (std::rename(path.c_str(), target.c_str()) != 0)
            throw failure("cannot replace " + target.string() + ": " + systemMessage(errno));
#endif
        path.clear();
    }
};

}  // namespace

void writeOutput(const std::optional<std::filesystem::path>& file, std::string_view content) {
    if (!file) {
        writeToStandardOutput(content);
        return;
    }
    TemporaryFile temporary(*file);
    temporary.write(content, *file);
    temporary.moveTo(*file);
}

}  // namespace twopole_cli
