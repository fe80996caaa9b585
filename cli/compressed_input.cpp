/*
 * Looks at the first four bytes of an input and hands back a source that gives either the same
 * bytes or their decompressed form. The bytes looked at are replayed ahead of the rest, so a
 * decoder sees its stream from the very start. Each decoder pulls compressed pieces from the
 * source it owns into a fixed buffer and keeps unread input between calls, so one piece can serve
 * several reads. A read that returns 0 means the end, and name() passes through the layers so that
 * errors name the original input.
 */
#include "compressed_input.hpp"

#include "cli_error.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#if TWOPOLE_CLI_GZIP
#include <zlib.h>
#endif
#if TWOPOLE_CLI_ZSTD
#include <zstd.h>
#endif

namespace twopole_cli {

namespace {

constexpr std::size_t InputPiece = 1 << 16;

// The bytes read to look at the magic number, given back before the rest.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(std::unique_ptr<ByteSource> inner, std::string prefix)
        : inner_(std::move(inner)), prefix_(std::move(prefix)) {}
    // Gives at most what is left of the prefix and does not top it up from the inner source: with
    // a 4-byte prefix, a request for 65536 returns 4. A short read is therefore not the end.
    std::size_t read(char* buffer, std::size_t size) override {
        if (used_ < prefix_.size()) {
            const std::size_t count = std::min(size, prefix_.size() - used_);
            std::memcpy(buffer, prefix_.data() + used_, count);
            used_ += count;
            return count;
        }
        return inner_->read(buffer, size);
    }
    const std::string& name() const override { return inner_->name(); }

private:
    std::unique_ptr<ByteSource> inner_;
    std::string prefix_;
    std::size_t used_ = 0;
};

[[noreturn]] void failStream(const std::string& name, const char* format, const std::string& what) {
    throw usageError(name + ": the " + format + " input " + what);
}

#if TWOPOLE_CLI_GZIP
// gzip, with every member of a file of several (cat a.gz b.gz) read in turn.
class GzipSource final : public ByteSource {
public:
    explicit GzipSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {
        // 16 + 15: a gzip header and trailer, the largest window.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~GzipSource() override { inflateEnd(&stream_); }

    // Loops until at least one byte is decoded, because a call to inflate can use up input, such
    // as a header, and produce nothing; returning 0 then would look like the end of the data.
    std::size_t read(char* buffer, std::size_t size) override {
        // zlib counts in uInt, which can be narrower than size_t, so a larger request is capped
        // and answered in part.
        const auto wanted = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = wanted;
        while (stream_.avail_out == wanted) {
            if (stream_.avail_in == 0 && !inputOver_) {
                const std::size_t got = inner_->read(input_, sizeof input_);
                inputOver_ = got == 0;
                stream_.next_in = reinterpret_cast<Bytef*>(input_);
                stream_.avail_in = static_cast<uInt>(got);
            }
            if (memberEnded_) {
                if (stream_.avail_in == 0 && inputOver_) break;  // the end of the file
                if (stream_.avail_in == 0) continue;
                // Resets the decoder but leaves next_in and avail_in alone, so the next member is
                // read from the bytes already buffered.
                inflateReset(&stream_);  // another member follows
                memberEnded_ = false;
            }
            if (stream_.avail_in == 0 && inputOver_)
                failStream(name(), "gzip", "ends early: the file is cut short (it may still be being written)");
            const int result = inflate(&stream_, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, so it is let through and the
            // loop fetches more input.
            if (result == Z_STREAM_END) {
                memberEnded_ = true;
            } else if (result == Z_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                failStream(name(), "gzip", std::string("is damaged (") + (stream_.msg ? stream_.msg : "bad data") + ")");
            }
        }
        return wanted - stream_.avail_out;
    }
    const std::string& name() const override { return inner_->name(); }

private:
    std::unique_ptr<ByteSource> inner_;
    // Zeroed, so that zlib uses its default allocators. zlib's state points back to this object,
    // so it must stay at one address after the constructor.
    z_stream stream_{};
    char input_[InputPiece];
    bool inputOver_ = false;
    bool memberEnded_ = false;
};
#endif

#if TWOPOLE_CLI_ZSTD
// zstd, with every frame of a file of several read in turn.
class ZstdSource final : public ByteSource {
public:
    explicit ZstdSource(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)), stream_(ZSTD_createDStream()) {
        if (stream_ == nullptr) throw std::bad_alloc();
    }
    ~ZstdSource() override { ZSTD_freeDStream(stream_); }

    std::size_t read(char* buffer, std::size_t size) override {
        ZSTD_outBuffer out{buffer, size, 0};
        while (out.pos == 0) {
            if (in_.pos == in_.size && !inputOver_) {
                const std::size_t got = inner_->read(input_, sizeof input_);
                inputOver_ = got == 0;
                in_ = {input_, got, 0};
            }
            // The input may end only between frames. After a whole file the last decode returned
            // 0, so frameOpen_ is false and the read returns 0.
            if (in_.pos == in_.size && inputOver_) {
                // Between frames, or in the middle of one.
                if (frameOpen_)
                    failStream(name(), "zstd", "ends early: the file is cut short (it may still be being written)");
                break;
            }
            const std::size_t result = ZSTD_decompressStream(stream_, &out, &in_);
            if (ZSTD_isError(result))
                failStream(name(), "zstd", std::string("is damaged (") + ZSTD_getErrorName(result) + ")");
            // zstd returns 0 only once a frame is fully decoded and flushed; any other value that
            // is not an error means more is to come.
            frameOpen_ = result != 0;
        }
        return out.pos;
    }
    const std::string& name() const override { return inner_->name(); }

private:
    std::unique_ptr<ByteSource> inner_;
    ZSTD_DStream* stream_;
    char input_[InputPiece];
    ZSTD_inBuffer in_{input_, 0, 0};
    bool inputOver_ = false;
    bool frameOpen_ = false;
};
#endif

}  // namespace

std::unique_ptr<ByteSource> decompressed(std::unique_ptr<ByteSource> source) {
    // The first four bytes, however few each read gives (a pipe).
    char magic[4];
    std::size_t have = 0;
    // A pipe may give 1 byte and then 3, so reading goes on until four are held or the input ends.
    // A shorter input, even an empty one, is passed on as plain.
    while (have < sizeof magic) {
        const std::size_t got = source->read(magic + have, sizeof magic - have);
        if (got == 0) break;
        have += got;
    }
    const std::string prefix(magic, have);
    const bool gzip = have >= 2 && prefix.compare(0, 2, "\x1f\x8b") == 0;
    const bool zstd = have >= 4 && prefix == "\x28\xb5\x2f\xfd";
    // From here `source` is empty, so the errors below take the name from `plain`.
    auto plain = std::make_unique<PrefixedSource>(std::move(source), prefix);
    if (gzip) {
#if TWOPOLE_CLI_GZIP
        return std::make_unique<GzipSource>(std::move(plain));
#else
        throw usageError(plain->name() + ": is gzip-compressed, and this build of twopole was made without zlib; "
                         "decompress it first: gzip -dc FILE | twopole ... -");
#endif
    }
    if (zstd) {
#if TWOPOLE_CLI_ZSTD
        return std::make_unique<ZstdSource>(std::move(plain));
#else
        throw usageError(plain->name() + ": is zstd-compressed, which this build of twopole does not read (it is "
                         "built without libzstd, as the Windows tool is" +
                         (TWOPOLE_CLI_GZIP ? std::string(", and reads gzip") : std::string()) +
                         "); decompress it first: zstd -dc FILE | twopole ... -");
#endif
    }
    return plain;
}

const char* compressionsRead() {
    // The macros are values here, so both must be defined, as 0 or 1; an undefined one would pass
    // the #if lines but not compile here.
    return TWOPOLE_CLI_GZIP && TWOPOLE_CLI_ZSTD ? "gzip and zstd" : TWOPOLE_CLI_GZIP ? "gzip" : TWOPOLE_CLI_ZSTD ? "zstd" : "";
}

}  // namespace twopole_cli
