// The steps of a run that each platform takes its own way: finding the
// program, making the pipes, starting the child hidden, draining both streams
// and waiting for the child's end. capture.cpp puts them in order once;
// process.windows.cpp and process.posix.cpp implement them, and CMake picks one.
#pragma once

#include "capture/capture.h"
#include "capture/stream_sink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture::platform {

// A program's path as the platform's process calls take it: UTF-16 for
// Windows' wide API, bytes on POSIX.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Where `program` (a command line's first token, never empty) would be started
// from, never from the current directory; empty when it is nowhere.
NativePath ResolveProgram(const std::string& program);

// One child with standard output and standard error on two pipes, read into the
// two sinks. Whatever was obtained is released once, on every path: the
// destructor closes what is still open, ends the readers, and reaps a child
// never waited for.
class HiddenChild {
public:
    HiddenChild(StreamSink& out, StreamSink& err);
    ~HiddenChild();
    HiddenChild(const HiddenChild&) = delete;
    HiddenChild& operator=(const HiddenChild&) = delete;

    // The two pipes, their parent ends never inherited; false when they, or
    // what reads them, cannot be had.
    bool MakePipes();
    // Starts `program` hidden with the pipes' write ends as its standard output
    // and error and no standard input; false when no child was started. Then
    // closes our copies of the write ends, so each stream ends with the child.
    // Windows hands the child `command_line` as written, for the child's own
    // run-time to split; POSIX hands it `arguments`, split by the same rules.
    bool StartHidden(const NativePath& program, const std::string& command_line,
                     std::vector<std::string>& arguments);
    // Reads both streams at once, so a child that fills one pipe never stalls
    // on it while we wait on the other, until both have ended or the child
    // itself has. Then takes what the pipes hold and stops: a process the
    // child left behind holding their write ends is neither waited for nor read.
    // `watch`, when given, is handed standard output's bytes meanwhile, on this
    // thread, and the last of them before this returns.
    void DrainBoth(const OutputWatch& watch) noexcept;
    // Waits for the child's end, which the end of its streams is not; false
    // when its exit code cannot be read (POSIX: it ended by a signal).
    bool Wait(std::uint32_t& exit_code);

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace capture::platform
