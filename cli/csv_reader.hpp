// Reads CSV (RFC 4180: quoted fields with "" for a quote, CRLF, LF or CR line
// ends) one record at a time from a ByteSource, keeping each record's text as
// written.  Only a window of the input is held: the records not yet read
// and the one being read, so memory does not grow with the input.
#pragma once

#include "byte_source.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twopole_cli {

struct CsvField {
    std::string_view raw;  // as written, quotes included
    bool quoted = false;

    // The field's value: quotes removed and "" turned back into ".
    std::string value() const;
    // The same without a copy where it can be: the field itself, or the
    // text inside its quotes; only a field with "" in it is unquoted into
    // `scratch`, which is left alone otherwise.
    std::string_view text(std::string& scratch) const;
};

struct CsvRecord {
    std::size_t line = 0;   // 1-based line on which the record starts
    std::string_view raw;   // the record as written, without its line end
    std::vector<CsvField> fields;
};

class CsvReader {
public:
    // A UTF-8 byte-order mark at the start is skipped (byteOrderMark() says
    // whether there was one).  `delimiter` separates fields: ',' ';' '|' or
    // '\t'.  A record of more than `maxRecord` bytes (its line end apart) is
    // refused.  The buffer starts at `bufferSize` bytes and grows only for a
    // record longer than it (the tests make it tiny).
    CsvReader(ByteSource& source, char delimiter, std::size_t maxRecord = DefaultMaxRecord,
              std::size_t bufferSize = DefaultBufferSize);

    static constexpr std::size_t DefaultBufferSize = 1 << 20;
    // The longest line read by default: far more than a header of 10,000
    // column names, or a row of as many prices, takes.
    static constexpr std::size_t DefaultMaxRecord = std::size_t{16} << 20;
    // The most a limit may be, on every platform.
    static constexpr std::size_t LargestMaxRecord = std::size_t{1} << 30;

    // Reads the next record into `record`; false at the end of the input.
    // The record's text stays valid until the next call.  Line ends after
    // the last record are not records.  Throws CliError (UsageError) for an
    // empty line before the end, a quote that is never closed, text after a
    // closing quote, a quote inside an unquoted field, or a record longer
    // than the limit.
    bool next(CsvRecord& record);

    const std::string& source() const { return source_.name(); }

    // Reads the record that next() gave last once more, split at another
    // delimiter, which holds from then on: a header that shows the file's
    // own delimiter.  Only before the following next().
    void rereadLast(CsvRecord& record, char delimiter);
    char delimiter() const { return delimiter_; }

    // Whether the input starts with a UTF-8 byte-order mark; known once the
    // first record is read.
    bool byteOrderMark() const { return byteOrderMark_; }
    // How the first record's line ends: "\n", "\r\n" or "\r"; "\n" while
    // none has been seen (a file of one line without a line end).
    std::string_view lineEnd() const { return lineEnd_; }

    // True when the next record is not all in the buffer yet (no line end
    // ahead), so that reading it will wait for the source: a slow feed's
    // rows read so far can be sent on first.
    bool mustReadMore() const {
        if (atEnd_) return false;
        const char* const from = buffer_.get() + begin_;
        const std::size_t left = end_ - begin_;
        return std::memchr(from, '\n', left) == nullptr && std::memchr(from, '\r', left) == nullptr;
    }

private:
    enum class Outcome { Record, NeedMore };

    Outcome parse(CsvRecord& record);
    // Moves the unread text to the front and reads at least `wanted` more
    // bytes after it (fewer only at the end of the input); false if the
    // input is over.
    bool fill(std::size_t wanted);
    // Makes room for `size` bytes.  realloc, not a vector: a long line's
    // buffer grows in place where the allocator can (on Linux, pages moved
    // rather than copied), and its new part is not written before it is read
    // into, so the line is held once.
    void reserve(std::size_t size);
    [[noreturn]] void fail(std::size_t line, const std::string& what) const;
    [[noreturn]] void failTooLong(std::size_t line) const;

    struct Free {
        void operator()(char* memory) const { std::free(memory); }
    };

    ByteSource& source_;
    char delimiter_;
    std::size_t maxRecord_;
    std::array<bool, 256> endsPlainText_{};
    std::unique_ptr<char, Free> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;  // the first byte not yet read as a record
    std::size_t end_ = 0;    // the end of the bytes in the buffer
    bool atEnd_ = false;     // the source has nothing more
    bool started_ = false;   // the byte-order mark has been looked for
    bool byteOrderMark_ = false;
    bool lineEndSeen_ = false;
    std::string_view lineEnd_ = "\n";
    std::size_t line_ = 1;
    std::size_t lastStart_ = 0;  // where the record next() gave last starts
    std::size_t lastLine_ = 1;
};

}  // namespace twopole_cli
