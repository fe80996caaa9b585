#include "csv_reader.hpp"

#include "cli_error.hpp"
#include "text.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace twopole_cli {

std::string CsvField::value() const {
    if (!quoted) return std::string(raw);
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        value += raw[i];
        if (raw[i] == '"') ++i;  // the second quote of a ""
    }
    return value;
}

std::string_view CsvField::text(std::string& scratch) const {
    if (!quoted) return raw;
    const std::string_view inside = raw.substr(1, raw.size() - 2);
    if (inside.find('"') == std::string_view::npos) return inside;
    scratch = value();
    return scratch;
}

CsvReader::CsvReader(ByteSource& source, char delimiter, std::size_t maxRecord, std::size_t bufferSize)
    : source_(source), delimiter_(delimiter), maxRecord_(std::clamp<std::size_t>(maxRecord, 1, LargestMaxRecord)) {
    // A record and its line end, and the byte after a CR, fit in maxRecord_ + 2.
    reserve(std::min(std::max<std::size_t>(bufferSize, 1), maxRecord_ + 2));
    for (const char c : {delimiter, '\r', '\n', '"'}) endsPlainText_[static_cast<unsigned char>(c)] = true;
}

void CsvReader::fail(std::size_t line, const std::string& what) const {
    throw usageError(source() + ":" + std::to_string(line) + ": " + what);
}

void CsvReader::failTooLong(std::size_t line) const {
    const std::string what = "the line is longer than " + byteSize(maxRecord_) +
                             ", the most the tool reads as one line (a line is held in memory whole)";
    if (maxRecord_ >= LargestMaxRecord) fail(line, what);
    const std::size_t larger = maxRecord_ > LargestMaxRecord / 4 ? LargestMaxRecord : maxRecord_ * 4;
    fail(line, what + "; raise the limit with --max-line, e.g. --max-line " + optionSize(larger));
}

void CsvReader::reserve(std::size_t size) {
    if (size <= capacity_) return;
    char* const grown = static_cast<char*>(std::realloc(buffer_.get(), size));
    if (grown == nullptr) throw std::bad_alloc();
    buffer_.release();
    buffer_.reset(grown);
    capacity_ = size;
}

bool CsvReader::fill(std::size_t wanted) {
    if (atEnd_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // A record longer than the buffer: make room for it, up to the most a
    // record and its line end can take.
    if (capacity_ - end_ < wanted)
        reserve(std::max(end_ + wanted, std::min(capacity_ * 2, maxRecord_ + 2)));
    // Whatever one read gives, so that rows from a slow pipe are taken as
    // they arrive; but `wanted` bytes at least, so that a record that did
    // not fit, parsed again from its start after each fill, is parsed a
    // number of times that grows with the log of its length, not the length.
    const std::size_t before = end_;
    while (end_ - before < wanted) {
        const std::size_t got = source_.read(buffer_.get() + end_, capacity_ - end_);
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        end_ += got;
    }
    return end_ > before;
}

bool CsvReader::next(CsvRecord& record) {
    if (!started_) {
        while (end_ - begin_ < 3 && fill(1)) {
        }
        if (end_ - begin_ >= 3 && std::memcmp(buffer_.get() + begin_, "\xEF\xBB\xBF", 3) == 0) {
            begin_ += 3;
            byteOrderMark_ = true;
        }
        started_ = true;
    }
    // A line end where a record should start is an empty line, unless only
    // line ends follow to the end of the input.  Those are dropped as they
    // are read, so that a long run of them takes no memory.
    const std::size_t blankLine = line_;
    bool blank = false;
    for (;;) {
        const char* const text = buffer_.get();
        std::size_t i = begin_;
        while (i < end_ && (text[i] == '\r' || text[i] == '\n')) ++i;
        blank = blank || i > begin_;
        begin_ = i;
        if (i < end_) break;
        if (!fill(1)) return false;
    }
    if (blank) fail(blankLine, "empty line");

    for (;;) {
        const std::size_t line = line_;
        if (parse(record) == Outcome::Record) {
            if (record.raw.size() > maxRecord_) failTooLong(line);
            lastStart_ = static_cast<std::size_t>(record.raw.data() - buffer_.get());
            lastLine_ = line;
            return true;
        }
        line_ = line;
        // Not yet whole: a record of at most maxRecord_ bytes, with its line
        // end and the byte after a CR, is whole in maxRecord_ + 2, so one
        // that is not is refused without reading more of it.
        const std::size_t unread = end_ - begin_;
        if (unread >= maxRecord_ + 2) failTooLong(line);
        fill(std::min(std::max<std::size_t>(unread, 1), maxRecord_ + 2 - unread));
    }
}

void CsvReader::rereadLast(CsvRecord& record, char delimiter) {
    endsPlainText_[static_cast<unsigned char>(delimiter_)] = false;
    for (const char c : {delimiter, '\r', '\n', '"'}) endsPlainText_[static_cast<unsigned char>(c)] = true;
    delimiter_ = delimiter;
    begin_ = lastStart_;
    line_ = lastLine_;
    lineEndSeen_ = false;
    lineEnd_ = "\n";
    next(record);
}

CsvReader::Outcome CsvReader::parse(CsvRecord& record) {
    record.line = line_;
    record.fields.clear();
    const char* const text = buffer_.get();
    const std::size_t size = end_;
    const char delimiter = delimiter_;
    const std::size_t start = begin_;
    std::size_t i = start;
    for (;;) {
        CsvField field;
        const std::size_t fieldStart = i;
        if (i < size && text[i] == '"') {
            const std::size_t openingLine = line_;
            field.quoted = true;
            ++i;
            for (;;) {
                if (i >= size) {
                    if (!atEnd_) return Outcome::NeedMore;
                    fail(openingLine, "quoted field is never closed");
                }
                const char c = text[i];
                if (c == '"') {
                    if (i + 1 >= size && !atEnd_) return Outcome::NeedMore;
                    if (i + 1 < size && text[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (c == '\r' && i + 1 >= size && !atEnd_) return Outcome::NeedMore;
                if (c == '\n' || (c == '\r' && (i + 1 >= size || text[i + 1] != '\n'))) ++line_;
                ++i;
            }
            if (i < size && text[i] != delimiter && text[i] != '\r' && text[i] != '\n')
                fail(line_, "text after the closing quote of a quoted field");
        } else {
            // One table lookup a byte: the delimiter, CR, LF and the quote
            // are the only bytes that end the plain run of a field.
            while (i < size && !endsPlainText_[static_cast<unsigned char>(text[i])]) ++i;
            if (i < size && text[i] == '"') fail(line_, "quote inside an unquoted field (quote the whole field)");
        }
        if (i >= size && !atEnd_) return Outcome::NeedMore;
        field.raw = std::string_view(text + fieldStart, i - fieldStart);
        record.fields.push_back(field);
        if (i < size && text[i] == delimiter) {
            ++i;
            continue;
        }
        break;
    }
    record.raw = std::string_view(text + start, i - start);

    // The line end: CRLF, LF, or a lone CR (which needs the next byte to tell).
    if (i < size && text[i] == '\r') {
        if (i + 1 >= size && !atEnd_) return Outcome::NeedMore;
        ++i;
    }
    if (i < size && text[i] == '\n') ++i;
    if (i > start + record.raw.size()) {
        ++line_;
        if (!lineEndSeen_) {
            const std::size_t length = i - start - record.raw.size();
            lineEnd_ = length == 2 ? "\r\n" : text[i - 1] == '\r' ? "\r" : "\n";
            lineEndSeen_ = true;
        }
    }
    begin_ = i;
    return Outcome::Record;
}

}  // namespace twopole_cli
