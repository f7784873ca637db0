// Runs a command line as a hidden child process with its standard output and
// standard error on two pipes, drains both to their end, and reports what the
// child wrote and how it ended. Knows nothing of windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace capture {

struct Result {
    // False when no child was started: the program was not found, could not be
    // executed, or the pipes or the reader could not be set up. Nothing below is
    // then filled.
    bool started = false;
    // True when the child ended by itself and its exit code could be read.
    bool exit_code_known = false;
    std::uint32_t exit_code = 0;
    std::string out; // every byte of standard output, in order
    std::string err; // every byte of standard error, in order

    bool Succeeded() const { return started && exit_code_known && exit_code == 0; }
};

// Follows standard output as it arrives: handed every byte once, in order, on
// the thread that called Run, in pieces while the child runs (on Windows once
// 8 KiB have come, then each time 64 KiB more have; on POSIX each read), the
// rest before Run returns. It must not throw.
using OutputWatch = std::function<void(std::string_view bytes)>;

// Starts `command_line` hidden, with no standard input, and returns once the
// child has ended, with everything it wrote to either stream; a process it
// started and left behind holding its streams is not waited for. The program is
// the command line's first token, looked up in the search path's absolute
// entries (on Windows after the system folder and the Windows folder), and not
// in the current directory or the program's own folder unless an absolute
// entry names them. On Windows the command line is UTF-8;
// one that is not throws std::runtime_error, and nothing is started. Every
// handle, descriptor and child is released on every path; a std::bad_alloc
// while collecting output is rethrown only after the child has ended and
// everything is released.
// A `watch`, when given, follows standard output meanwhile.
Result Run(const std::string& command_line, const OutputWatch& watch = {});

} // namespace capture
