/*
 * Turns a command line into arguments, and a search-path list into the directories worth
 * searching. Both are single left-to-right scans that build new strings, so the results do not
 * refer to the input, and nothing is kept between calls. The two look-up overloads share one
 * template, which cuts the list at each separator, strips quotes for Windows and only then tests
 * whether the entry is absolute.
 */
#include "capture/command_line.h"

namespace capture {

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = command_line.size();
    for (;;) {
        while (i < n && (command_line[i] == ' ' || command_line[i] == '\t'))
            ++i;
        if (i >= n)
            return arguments;
        // Reached only at a non-blank, so a bare "" still gives an empty argument while trailing
        // blanks give none.
        std::string argument;
        bool quoted = false;
        while (i < n) {
            const char c = command_line[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < n && command_line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                // An odd run uses up the quote here: three backslashes and a quote give one
                // backslash and a literal quote. After an even run the quote is left for the next
                // pass, which toggles grouping.
                if (i < n && command_line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // The group stays open after the pair: "a""b c" is the single argument a"b c. A
                // group never closed runs to the end of the input.
                if (quoted && i + 1 < n && command_line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
}

namespace {

// Unsigned, so a negative char turns into a large value and is no letter.
bool IsAsciiLetter(unsigned int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <class Char> bool IsSlash(Char c) {
    return c == Char('/') || c == Char('\\');
}

template <class Char> bool IsAbsolute(std::basic_string_view<Char> dir, bool windows_paths) {
    if (!windows_paths)
        return !dir.empty() && dir.front() == Char('/');
    // Drive-rooted (C:\ or C:/) or UNC (\\server\share); "C:foo" and "\foo" depend
    // on the current drive or directory and do not count.
    if (dir.size() >= 3 && IsAsciiLetter(static_cast<unsigned int>(dir[0])) &&
        dir[1] == Char(':') && IsSlash(dir[2]))
        return true;
    return dir.size() >= 2 && IsSlash(dir[0]) && IsSlash(dir[1]);
}

// One rule for both widths: Windows hands its PATH over as UTF-16, POSIX as bytes.
template <class Char>
std::vector<std::basic_string<Char>> AbsoluteEntries(std::basic_string_view<Char> path_list,
                                                     Char separator, bool windows_paths) {
    std::vector<std::basic_string<Char>> dirs;
    std::size_t start = 0;
    while (start <= path_list.size()) {
        std::size_t stop = path_list.find(separator, start);
        if (stop == std::basic_string_view<Char>::npos)
            stop = path_list.size();
        std::basic_string_view<Char> dir = path_list.substr(start, stop - start);
        // The size check keeps a lone quote from counting as both ends. Stripping comes before the
        // test below, which would otherwise reject a quoted C:\tools.
        if (windows_paths && dir.size() >= 2 && dir.front() == Char('"') && dir.back() == Char('"'))
            dir = dir.substr(1, dir.size() - 2);
        if (IsAbsolute(dir, windows_paths))
            dirs.emplace_back(dir);
        // After the last entry this is size + 1, which ends the loop.
        start = stop + 1;
    }
    return dirs;
}

} // namespace

std::vector<std::string> AbsoluteSearchDirectories(std::string_view path_list, char separator,
                                                   bool windows_paths) {
    return AbsoluteEntries(path_list, separator, windows_paths);
}

std::vector<std::wstring> AbsoluteSearchDirectories(std::wstring_view path_list, wchar_t separator,
                                                    bool windows_paths) {
    return AbsoluteEntries(path_list, separator, windows_paths);
}

} // namespace capture
