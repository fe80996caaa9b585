// CRC-32C (Castagnoli, reflected, as in iSCSI): the checksum that a saved
// state of layout version 2 carries.  Table-driven, eight bytes a step, with
// every word assembled from its bytes in little-endian order, so that every
// host (big-endian s390x, 32-bit x86, WebAssembly) computes the same value
// and none needs an instruction set's CRC instructions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twopole::stream {

// The reflected form of the polynomial 0x1EDC6F41.
inline constexpr std::uint32_t Crc32cPolynomial = 0x82F63B78u;

// The running value before the first byte, and what the running value is
// XORed with after the last: all ones, as every CRC-32C user has them.
inline constexpr std::uint32_t Crc32cInitial = 0xFFFFFFFFu;
inline constexpr std::uint32_t Crc32cFinal = 0xFFFFFFFFu;

namespace crc32c_detail {

// Table k gives what a byte does to the running value when k more bytes
// follow it in the same step of eight ("slicing by 8").
struct Tables {
    std::uint32_t byte[8][256];
};

constexpr Tables makeTables() noexcept {
    Tables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit) value = value & 1 ? (value >> 1) ^ Crc32cPolynomial : value >> 1;
        tables.byte[0][n] = value;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t before = tables.byte[k - 1][n];
            tables.byte[k][n] = (before >> 8) ^ tables.byte[0][before & 0xFF];
        }
    return tables;
}

inline constexpr Tables Table = makeTables();

// The check value that every CRC-32C publishes: that of the nine digits
// "123456789".
constexpr std::uint32_t checkValue() noexcept {
    std::uint32_t running = Crc32cInitial;
    for (char digit = '1'; digit <= '9'; ++digit)
        running = (running >> 8) ^ Table.byte[0][(running ^ static_cast<unsigned char>(digit)) & 0xFF];
    return running ^ Crc32cFinal;
}
static_assert(checkValue() == 0xE3069283u, "the CRC-32C table is not Castagnoli's");

inline std::uint32_t littleEndianWord(const unsigned char* from) noexcept {
    return static_cast<std::uint32_t>(from[0]) | static_cast<std::uint32_t>(from[1]) << 8 |
           static_cast<std::uint32_t>(from[2]) << 16 | static_cast<std::uint32_t>(from[3]) << 24;
}

}  // namespace crc32c_detail

// Continues a running CRC-32C (Crc32cInitial before the first bytes; XOR
// the result with Crc32cFinal after the last) over `size` more bytes.
inline std::uint32_t crc32cUpdate(std::uint32_t running, const unsigned char* bytes, std::size_t size) noexcept {
    using crc32c_detail::littleEndianWord;
    const auto& t = crc32c_detail::Table.byte;
    for (; size >= 8; bytes += 8, size -= 8) {
        const std::uint32_t low = running ^ littleEndianWord(bytes);
        const std::uint32_t high = littleEndianWord(bytes + 4);
        running = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
                  t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    if (size >= 4) {
        const std::uint32_t low = running ^ littleEndianWord(bytes);
        running = t[3][low & 0xFF] ^ t[2][(low >> 8) & 0xFF] ^ t[1][(low >> 16) & 0xFF] ^ t[0][low >> 24];
        bytes += 4;
        size -= 4;
    }
    for (; size > 0; ++bytes, --size) running = (running >> 8) ^ t[0][(running ^ *bytes) & 0xFF];
    return running;
}

// What `zeros` more zero bytes do to a running value: a map that is linear
// over the bits, so one table a byte of the value gives it.  With it, two
// halves of a message are checked as two independent chains and joined:
// crc(A then B) = shifted(crc(A), |B|) ^ crc of B from a running value of 0.
template <std::size_t Zeros>
struct Crc32cShift {
    std::uint32_t byte[4][256];

    // Each bit of the value shifted on its own, then every byte value as the
    // sum of its bits' (few steps, for compilers that bound constexpr work).
    constexpr Crc32cShift() noexcept : byte{} {
        std::uint32_t bit[32] = {};
        for (int b = 0; b < 32; ++b) {
            std::uint32_t value = std::uint32_t{1} << b;
            for (std::size_t z = 0; z < Zeros; ++z) value = (value >> 8) ^ crc32c_detail::Table.byte[0][value & 0xFF];
            bit[b] = value;
        }
        for (int k = 0; k < 4; ++k)
            for (std::uint32_t n = 1; n < 256; ++n) {
                const int low = n & 1 ? 0 : n & 2 ? 1 : n & 4 ? 2 : n & 8 ? 3 : n & 16 ? 4 : n & 32 ? 5 : n & 64 ? 6 : 7;
                byte[k][n] = byte[k][n & (n - 1)] ^ bit[8 * k + low];
            }
    }

    std::uint32_t operator()(std::uint32_t running) const noexcept {
        return byte[0][running & 0xFF] ^ byte[1][(running >> 8) & 0xFF] ^ byte[2][(running >> 16) & 0xFF] ^
               byte[3][running >> 24];
    }
};

// The CRC-32C of `size` bytes.
inline std::uint32_t crc32c(const unsigned char* bytes, std::size_t size) noexcept {
    return crc32cUpdate(Crc32cInitial, bytes, size) ^ Crc32cFinal;
}

}  // namespace twopole::stream
