/*
 * Runs two string functions through tables of cases: one splits a command line into arguments, the
 * other picks the absolute directories out of a search path list. A parameterized fixture hands
 * each row to a single test body, which compares whole vectors, so the order and number of results
 * count as well as their text. Search path rows run twice, narrow and then widened, and a separate
 * test covers characters beyond ASCII.
 */
#include "capture/command_line.h"

#include "support/cases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using varnolt_test::operator<<;

using Args = std::vector<std::string>;

struct SplitCase {
    const char* name;
    const char* command_line;
    Args expected;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, FollowsTheWindowsRules) {
    EXPECT_EQ(capture::SplitCommandLine(GetParam().command_line), GetParam().expected);
}

// A doubled quote inside a group gives one quote and leaves the group open: in "a""b" c the quote
// after b closes it, so c stands alone. Two backslashes before a quote give one and the quote
// still closes; a single one makes the quote plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    ::testing::Values(SplitCase{"Netstat", "netstat -a -n", {"netstat", "-a", "-n"}},
                      SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t ", {}},
                      SplitCase{"RunsOfBlanksAndTabs", "  a \t b  ", {"a", "b"}},
                      SplitCase{"QuotedBlank",
                                R"("C:\Program Files\x.exe" y)",
                                {R"(C:\Program Files\x.exe)", "y"}},
                      SplitCase{"QuotesInsideAWord", R"(a"b c"d)", {"ab cd"}},
                      SplitCase{"EmptyQuoted", R"(a "" b)", {"a", "", "b"}},
                      SplitCase{"BackslashesAlone", R"(a\\b\c)", {R"(a\\b\c)"}},
                      SplitCase{"EvenBackslashesThenQuote", R"("a\\" b)", {R"(a\)", "b"}},
                      SplitCase{"OddBackslashesThenQuote", R"(a\"b)", {R"(a"b)"}},
                      SplitCase{"DoubledQuoteInsideGroup", R"("a""b" c)", {R"(a"b)", "c"}},
                      SplitCase{"ShellCharactersAreJustText",
                                "x; rm -rf / | y $(z)",
                                {"x;", "rm", "-rf", "/", "|", "y", "$(z)"}},
                      SplitCase{"UnclosedQuoteRunsToTheEnd", R"("a b)", {"a b"}}),
    varnolt_test::CaseName());

struct SearchPathCase {
    const char* name;
    const char* path_list;
    char separator;
    // Chosen by the row and not by the platform, so both rule sets are tested on every build.
    bool windows_paths;
    Args expected;
};

class SearchPath : public ::testing::TestWithParam<SearchPathCase> {};

TEST_P(SearchPath, KeepsOnlyAbsoluteDirectories) {
    const SearchPathCase& c = GetParam();
    EXPECT_EQ(capture::AbsoluteSearchDirectories(c.path_list, c.separator, c.windows_paths),
              c.expected);

    // Windows' own PATH comes as UTF-16: the same rule, character for character.
    const auto widen = [](std::string_view text) { return std::wstring(text.begin(), text.end()); };
    // Widening copies each char to one wchar_t, which is right only while the rows stay ASCII.
    std::vector<std::wstring> wide_expected;
    for (const std::string& dir : c.expected)
        wide_expected.push_back(widen(dir));
    EXPECT_EQ(capture::AbsoluteSearchDirectories(widen(c.path_list), wchar_t(c.separator),
                                                 c.windows_paths),
              wide_expected);
}

TEST(SearchPathUtf16, OnlyAsciiLettersNameADrive) {
    // Epsilon and the fullwidth A are letters in Unicode, yet their entries are dropped; beyond
    // the drive letter, or in a share name, such characters are kept.
    EXPECT_EQ(capture::AbsoluteSearchDirectories(
                  L"C:\\\u0395\u03BB;\u0395:\\x;\uFF21:\\y;\\\\\u6F22\\s", L';', true),
              (std::vector<std::wstring>{L"C:\\\u0395\u03BB", L"\\\\\u6F22\\s"}));
}

// C:rel depends on the current directory of drive C and \rooted on the current drive, so neither
// counts as absolute.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchPath,
    ::testing::Values(
        SearchPathCase{"PosixPlain", "/usr/bin:/bin", ':', false, {"/usr/bin", "/bin"}},
        SearchPathCase{"PosixEmptyAndRelative", ":/a::.:bin:./x:/b:", ':', false, {"/a", "/b"}},
        SearchPathCase{"PosixEmptyList", "", ':', false, {}},
        SearchPathCase{"WindowsDrivesAndUnc",
                       R"(C:\Windows;\\srv\share;D:/x)",
                       ';',
                       true,
                       {R"(C:\Windows)", R"(\\srv\share)", "D:/x"}},
        SearchPathCase{
            "WindowsRelativeDropped", R"(;.;bin;C:rel;\rooted;"C:\q")", ';', true, {R"(C:\q)"}}),
    varnolt_test::CaseName());

} // namespace
