// The sink that collects one stream's bytes, for the run's sequence and each
// platform's reader.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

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

    void RethrowIfFailed() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::string& bytes_;
    std::exception_ptr failure_;
};

} // namespace capture
