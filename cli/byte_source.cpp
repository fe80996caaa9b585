/*
 * Makes byte streams from a path, standard input or a string. openInput checks and opens the path,
 * wraps the descriptor in a DescriptorSource and passes it to decompressed, whose result the
 * caller reads. textSource skips that layer and hands out its string as it is. Faults in opening
 * are usage errors, while a read that fails later is a failure with status 1.
 */
#include "byte_source.hpp"

#include "cli_error.hpp"
#include "compressed_input.hpp"
#include "quoted_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace twopole_cli {

namespace {

class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int descriptor, std::string name, bool owned)
        : descriptor_(descriptor), name_(std::move(name)), owned_(owned) {}
    ~DescriptorSource() override {
#if defined(_WIN32)
        if (owned_) _close(descriptor_);
#else
        if (owned_) close(descriptor_);
#endif
    }

    std::size_t read(char* buffer, std::size_t size) override {
        // A request is cut to 1 GiB, so it fits the unsigned count and the int result of _read;
        // callers must accept a short read anyway.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        for (;;) {
#if defined(_WIN32)
            const int got = _read(descriptor_, buffer, chunk);
#else
            const ssize_t got = ::read(descriptor_, buffer, chunk);
            // A signal arriving before any data is no error, so the read is tried again.
            if (got < 0 && errno == EINTR) continue;
#endif
            // The disk or the pipe failed, not the data: status 1.
            if (got < 0) throw failure(name_ + ": cannot read: " + std::strerror(errno));
            return static_cast<std::size_t>(got);
        }
    }
    const std::string& name() const override { return name_; }

private:
    int descriptor_;
    std::string name_;
    bool owned_;
};

class TextSource final : public ByteSource {
public:
    // A piece size of 0 is raised to 1, because a read of 0 bytes would pass for the end of the
    // input.
    TextSource(std::string text, std::string name, std::size_t pieceSize)
        : text_(std::move(text)), name_(std::move(name)), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min({size, pieceSize_, text_.size() - position_});
        std::memcpy(buffer, text_.data() + position_, count);
        position_ += count;
        return count;
    }
    const std::string& name() const override { return name_; }

private:
    std::string text_;
    std::string name_;
    std::size_t pieceSize_;
    std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> openInput(const std::string& path) {
    if (path == "-") {
#if defined(_WIN32)
        // Text mode would change CR LF pairs and stop at a Ctrl-Z byte, which ruins compressed
        // input.
        _setmode(0, _O_BINARY);
#endif
        return decompressed(std::make_unique<DescriptorSource>(0, "<stdin>", false));
    }
    // Named in messages; a file name can hold anything a terminal acts on.
    const std::string name = escapedText(path, PathTextLimit);
    std::error_code error;
    // POSIX lets a folder be opened for reading, so it is refused here. With the error_code
    // overload a missing path gives false, and the open below reports the reason.
    if (std::filesystem::is_directory(path, error)) throw usageError(name + ": is a folder, not a file");
#if defined(_WIN32)
    const int descriptor = _wopen(std::filesystem::path(path).c_str(), _O_RDONLY | _O_BINARY);
#else
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (descriptor < 0) throw usageError(name + ": cannot open: " + std::strerror(errno));
    return decompressed(std::make_unique<DescriptorSource>(descriptor, name, true));
}

std::unique_ptr<ByteSource> textSource(std::string text, std::string name, std::size_t pieceSize) {
    return std::make_unique<TextSource>(std::move(text), std::move(name), pieceSize);
}

}  // namespace twopole_cli
