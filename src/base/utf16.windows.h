// UTF-8, the program's own strings, and UTF-16, the wide API's: the one
// conversion between them on Windows, below capture and ui alike. (A console
// that writes UTF-8 is decoded by its code page, as every console's output
// is, in ui/win32/codepage.win32.cpp.) UTF-8 that is not well-formed is ours
// and a fault: Widen throws std::runtime_error, so a mangled or empty string
// never goes on to name a program, a file or a window. UTF-16 comes from the
// system, where any sequence of 16-bit units is a valid name (a file may be
// called by a lone surrogate): Narrow takes it as it is, a lone surrogate
// coming out as U+FFFD as the system's own conversion gives it, so such a name
// is still shown and the program still runs.
// Header only, like the owners beside it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {
namespace utf16_detail {

// The conversion calls count in int: longer texts go in parts.
constexpr std::size_t kLargestPart = std::size_t{1} << 28;

// How much of `text` one call converts: at most kLargestPart, ending between
// characters when the text is well-formed. (`Splits` says when an end would
// fall inside a character.) A text that is not fails the call either way.
template <class Char, class Splits>
std::size_t PartLength(std::basic_string_view<Char> text, Splits splits) {
    std::size_t part = std::min(text.size(), kLargestPart);
    for (int step = 0; step < 3 && part < text.size() && splits(text, part); ++step)
        --part;
    return part;
}

} // namespace utf16_detail

inline std::wstring Widen(std::string_view utf8) {
    std::wstring wide;
    while (!utf8.empty()) {
        // Never before a continuation byte.
        const std::size_t part =
            utf16_detail::PartLength(utf8, [](std::string_view text, std::size_t at) {
                return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
            });
        const int length = static_cast<int>(part);
        const int needed =
            ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
        if (needed <= 0)
            throw std::runtime_error("Text is not valid UTF-8");
        const std::size_t before = wide.size();
        wide.resize(before + static_cast<std::size_t>(needed));
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length,
                              wide.data() + before, needed);
        utf8.remove_prefix(part);
    }
    return wide;
}

inline std::string Narrow(std::wstring_view utf16) {
    std::string utf8;
    while (!utf16.empty()) {
        // Never between the two halves of a surrogate pair.
        const std::size_t part =
            utf16_detail::PartLength(utf16, [](std::wstring_view text, std::size_t at) {
                return IS_LOW_SURROGATE(text[at]);
            });
        const int length = static_cast<int>(part);
        const int needed =
            ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
        if (needed <= 0)
            throw std::runtime_error("Text cannot be converted to UTF-8");
        const std::size_t before = utf8.size();
        utf8.resize(before + static_cast<std::size_t>(needed));
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data() + before, needed,
                              nullptr, nullptr);
        utf16.remove_prefix(part);
    }
    return utf8;
}

} // namespace base
