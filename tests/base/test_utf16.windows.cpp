// The one conversion between the program's UTF-8 strings and the wide API's
// UTF-16: exact both ways; our UTF-8 that is not well-formed throws rather than
// turning into some other text, the system's UTF-16 is never refused.
#include "base/utf16.windows.h"
#include "support/cases.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Utf16, EveryPlaneRoundTrips) {
    const std::wstring text = L"Programm l\u00E4\u00DFt \u0410 \u30BD \U0001F600";
    const std::string utf8 = "Programm l\xC3\xA4\xC3\x9F"
                             "t \xD0\x90 \xE3\x82\xBD \xF0\x9F\x98\x80";
    EXPECT_EQ(base::Narrow(text), utf8);
    EXPECT_EQ(base::Widen(utf8), text);
    EXPECT_EQ(base::Widen(""), L"");
    EXPECT_EQ(base::Narrow(L""), "");
}

struct IllFormedCase {
    const char* name;
    std::string utf8;
};

class IllFormedUtf8 : public ::testing::TestWithParam<IllFormedCase> {};

TEST_P(IllFormedUtf8, Throws) {
    EXPECT_THROW(base::Widen(GetParam().utf8), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Cases, IllFormedUtf8,
                         ::testing::Values(IllFormedCase{"LoneContinuation", "netstat \x80"},
                                           IllFormedCase{"CutShort", "netstat \xE2\x82"},
                                           IllFormedCase{"Overlong", "\xC0\xAF"},
                                           IllFormedCase{"EncodedSurrogate", "\xED\xA0\x80"},
                                           IllFormedCase{"BeyondUnicode", "\xF4\x90\x80\x80"},
                                           IllFormedCase{"Windows1252", "l\xE4\xDF"}),
                         varnolt_test::CaseName());

// The system's text (a file's name, a window's) may hold a lone surrogate: it
// is shown as U+FFFD, never refused.
TEST(Utf16, LoneSurrogateBecomesReplacement) {
    EXPECT_EQ(base::Narrow(std::wstring(L"a\xD800")), "a\xEF\xBF\xBD");
    EXPECT_EQ(base::Narrow(std::wstring(L"\xDC00z")), "\xEF\xBF\xBDz");
    EXPECT_EQ(base::Narrow(std::wstring(L"\xDE00\xD83D")), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
