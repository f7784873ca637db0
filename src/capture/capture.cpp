// A run's one sequence; each step's platform side is in process.<platform>.cpp.
#include "capture/capture.h"
#include "capture/command_line.h"
#include "capture/process.h"
#include "capture/stream_sink.h"

#include <string>
#include <vector>

namespace capture {

Result Run(const std::string& command_line, const OutputWatch& watch) {
    Result result;
    std::vector<std::string> arguments = SplitCommandLine(command_line);
    if (arguments.empty() || arguments.front().empty())
        return result;
    const platform::NativePath program = platform::ResolveProgram(arguments.front());
    if (program.empty())
        return result;

    StreamSink out(result.out);
    StreamSink err(result.err);
    {
        platform::HiddenChild child(out, err);
        if (!child.MakePipes() || !child.StartHidden(program, command_line, arguments))
            return result;
        result.started = true;
        child.DrainBoth(watch);
        result.exit_code_known = child.Wait(result.exit_code);
    } // every pipe end, reader and handle is released here
    out.RethrowIfFailed();
    err.RethrowIfFailed();
    return result;
}

} // namespace capture
