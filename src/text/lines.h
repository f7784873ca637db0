// The line rule that turns captured bytes into text lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

// Cuts `bytes` into lines and appends them to `lines`. A line ends at CR, at LF,
// or at CR LF (one break); LF CR is two breaks. A NUL ends the text. A break at
// the very end adds no empty line; every other break does; a last line without
// a break is kept. No code-page conversion: bytes stay as they are.
void SplitLines(std::string_view bytes, std::vector<std::string>& lines);

// Every line followed by `line_break`; no lines give an empty text.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view line_break);

} // namespace text
