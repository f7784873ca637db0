// Checks the line rule against a deliberately plain model of it, byte by byte,
// on arbitrary input.
#include "text/lines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One byte at a time, no look-ahead tricks beyond CR LF.
std::vector<std::string> Model(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string current;
    bool have_current = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0')
            break;
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            have_current = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        current += c;
        have_current = true;
    }
    if (have_current)
        lines.push_back(current);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    text::SplitLines(bytes, lines);
    if (lines != Model(bytes))
        std::abort();
    return 0;
}
