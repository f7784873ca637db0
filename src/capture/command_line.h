// Command-line splitting and program look-up, shared by the platform backends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace capture {

// Splits a command line into arguments by the Windows C run-time rules, without
// a shell: blanks and tabs separate; double quotes group; 2n backslashes before
// a quote give n backslashes and the quote toggles grouping; 2n+1 give n and a
// literal quote; "" inside a group is a literal quote; other backslashes are
// literal.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The directories of a search-path list (`separator` between them) that are
// absolute, in order. Empty and relative entries are dropped so that a program
// is never picked up from the current directory. The same rule for bytes and
// for UTF-16 (Windows' own PATH).
std::vector<std::string> AbsoluteSearchDirectories(std::string_view path_list, char separator,
                                                   bool windows_paths);
std::vector<std::wstring> AbsoluteSearchDirectories(std::wstring_view path_list, wchar_t separator,
                                                    bool windows_paths);

} // namespace capture
