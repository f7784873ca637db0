/*
 * Pins down how bytes are cut into lines and joined again. CR LF, a lone CR and a lone LF each
 * count as one break, a break at the very end opens no further line, and a NUL ends the text. The
 * table runs each input through SplitLines on an empty list; the plain tests cover appending and
 * the round trip through JoinLines.
 */
#include "text/lines.h"

#include "support/cases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using varnolt_test::operator<<;

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// `bytes` is a std::string so that it can hold NULs; such cases need the s suffix, as a plain
// literal would stop at the first one.
struct LineCase {
    const char* name;
    std::string bytes;
    Lines expected;
};

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, CutsBytesIntoLines) {
    Lines lines;
    text::SplitLines(GetParam().bytes, lines);
    EXPECT_EQ(lines, GetParam().expected);
}

// In "\n\r\n\rx" the breaks are LF, CR LF and CR, which gives three empty lines before "x". The
// literals after \x1A are split because a following "c" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRule,
    ::testing::Values(LineCase{"Empty", "", {}}, LineCase{"OnlyCrLf", "\r\n", {""}},
                      LineCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      LineCase{"LoneLf", "a\nb\n", {"a", "b"}},
                      LineCase{"LoneCr", "a\rb\r", {"a", "b"}},
                      LineCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                      LineCase{"CrCrLfGivesEmptyLine", "a\r\r\nb", {"a", "", "b"}},
                      LineCase{"LastLineWithoutBreak", "a\r\nlast", {"a", "last"}},
                      LineCase{"LeadingBreaks", "\n\r\n\rx", {"", "", "", "x"}},
                      LineCase{"OnlyBreaksKeepAllButTheLast", "\r\n\r\n", {"", ""}},
                      LineCase{"NulEndsTheText", "ab\r\n\0cd\r\n"s, {"ab"}},
                      LineCase{"NulMidLineKeepsItsStart", "ab\r\ncd\0ef"s, {"ab", "cd"}},
                      LineCase{"NulFirstGivesNothing", "\0abc"s, {}},
                      LineCase{"CrBeforeNulIsFinalBreak", "ab\r\0\n"s, {"ab"}},
                      LineCase{"HighBytesUntouched",
                               "\x80\xE4\xF6\xFC\xFF\r\n\xDF",
                               {"\x80\xE4\xF6\xFC\xFF", "\xDF"}},
                      LineCase{"DuplicatesAndBlanksKept", "  x \n  x \n", {"  x ", "  x "}},
                      LineCase{"TabsAndControlBytesStayInTheLine",
                               "a\tb\x01\x1A"
                               "c",
                               {"a\tb\x01\x1A"
                                "c"}}),
    varnolt_test::CaseName());

// SplitLines does not clear its list, so a caller that reuses one must empty it first.
TEST(LineRule, AppendsToWhatTheListHolds) {
    Lines lines{"kept"};
    text::SplitLines("new", lines);
    EXPECT_EQ(lines, (Lines{"kept", "new"}));
}

// Joining is what the text boxes are filled with: every line followed by the
// break, blank lines kept, and the rule cuts it back into the same lines.
TEST(LineRule, JoinedLinesEachEndWithTheBreakAndCutBackAlike) {
    // The blank and the padded line would show any trimming or dropping. An empty list joins to
    // nothing, not to a lone break.
    const Lines lines{"a", "", " b "};
    EXPECT_EQ(text::JoinLines(lines, "\r\n"), "a\r\n\r\n b \r\n");
    EXPECT_EQ(text::JoinLines({}, "\r\n"), "");
    Lines cut;
    text::SplitLines(text::JoinLines(lines, "\n"), cut);
    EXPECT_EQ(cut, lines);
}

} // namespace
