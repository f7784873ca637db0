#include "text/lines.h"

#include <cstring>

namespace text {
namespace {

// The next CR or LF at or after `from`, or `end`. The positions of the next CR
// and the next LF are remembered between calls, so each memchr covers every
// byte at most once over the whole text. Both are found from `begin` at the
// start: nothing points outside the text, even before the first call.
class BreakFinder {
public:
    BreakFinder(const char* begin, const char* end)
        : end_(end), next_cr_(Find(begin, '\r')), next_lf_(Find(begin, '\n')) {}

    const char* Next(const char* from) {
        if (next_cr_ < from)
            next_cr_ = Find(from, '\r');
        if (next_lf_ < from)
            next_lf_ = Find(from, '\n');
        return next_cr_ < next_lf_ ? next_cr_ : next_lf_;
    }

private:
    const char* Find(const char* from, char c) const {
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
        return hit != nullptr ? static_cast<const char*>(hit) : end_;
    }

    const char* end_;
    const char* next_cr_;
    const char* next_lf_;
};

} // namespace

void SplitLines(std::string_view bytes, std::vector<std::string>& lines) {
    const char* const begin = bytes.data();
    const char* const nul =
        bytes.empty() ? nullptr : static_cast<const char*>(std::memchr(begin, '\0', bytes.size()));
    const char* const end = nul != nullptr ? nul : begin + bytes.size();
    if (begin == end)
        return;

    // One cheap pass to size the list, so a large output is not moved around
    // while it grows.
    // CR LF counts once: an LF right after a CR adds nothing.
    std::size_t breaks = 0;
    char previous = '\0';
    for (const char* p = begin; p < end; ++p) {
        breaks += (*p == '\r') | ((*p == '\n') & (previous != '\r'));
        previous = *p;
    }
    lines.reserve(lines.size() + breaks + 1);

    BreakFinder finder(begin, end);
    const char* line = begin;
    while (line < end) {
        const char* const brk = finder.Next(line);
        lines.emplace_back(line, brk);
        if (brk == end)
            break;
        line = brk + 1;
        if (*brk == '\r' && line < end && *line == '\n')
            ++line;
    }
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view line_break) {
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + line_break.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += line_break;
    }
    return text;
}

} // namespace text
