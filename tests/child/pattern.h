// The deterministic bytes the test child writes for --out-pattern/--err-pattern,
// so a test can tell exactly what should have arrived.
#pragma once

#include <cstddef>
#include <string>

namespace varnolt_test {

// 64-byte lines: 62 printable bytes, CR, LF; so lines straddle every read size.
inline char PatternByte(std::size_t i) {
    const std::size_t column = i % 64;
    if (column == 62)
        return '\r';
    if (column == 63)
        return '\n';
    return static_cast<char>('!' + (i / 64 + column) % 90);
}

inline std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(i);
    return bytes;
}

} // namespace varnolt_test
