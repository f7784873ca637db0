/*
 * Cuts bytes into lines at CR, LF or CRLF, stopping at the first NUL, and appends them to the
 * caller's vector without clearing it.
 */
#include "capture/lines.h"

#include <cstring>

namespace capture {

void SplitLines(std::string_view bytes, std::vector<std::string>& lines) {
    const char* const begin = bytes.data();
    const char* const nul =
        bytes.empty() ? nullptr : static_cast<const char*>(std::memchr(begin, '\0', bytes.size()));
    const char* const end = nul != nullptr ? nul : begin + bytes.size();

    const char* line = begin;
    while (line < end) {
        const char* p = line;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        lines.emplace_back(line, p);
        if (p == end)
            break;
        line = p + 1;
        // Without this, "a\r\nb" would gain an empty line between a and b.
        if (*p == '\r' && line < end && *line == '\n')
            ++line;
    }
}

} // namespace capture
