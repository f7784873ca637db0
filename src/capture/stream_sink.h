// The sink that collects one stream's bytes, for the run's sequence and each
// platform's reader.
#pragma once

#include "capture/capture.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace capture {

// Collects one stream's bytes. Once an append has failed (exhausted memory) the
// rest is read and dropped, so the child is never left blocked on a full pipe;
// the failure is rethrown only when the run has released everything.
class StreamSink {
public:
    explicit StreamSink(std::string& bytes) : bytes_(bytes) {}

    void Append(const char* data, std::size_t size) noexcept {
        if (failure_)
            return;
        try {
            bytes_.append(data, size);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    // What was appended and not yet marked seen, for whoever follows the stream
    // as it arrives; nothing once an append has failed, as the run then fails.
    std::string_view Unseen() const {
        if (failure_)
            return {};
        return std::string_view(bytes_).substr(seen_);
    }
    void MarkSeen(std::size_t count) { seen_ += count; }
    // Hands `watch` what it has not seen, where nothing appends meanwhile.
    void TellUnseen(const OutputWatch& watch) {
        const std::string_view unseen = Unseen();
        if (!watch || unseen.empty())
            return;
        watch(unseen);
        MarkSeen(unseen.size());
    }

    void RethrowIfFailed() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::string& bytes_;
    std::size_t seen_ = 0;
    std::exception_ptr failure_;
};

} // namespace capture
