// What both capture backends share: one owner shape for a system resource (a
// descriptor, a handle), and the sink that collects one stream's bytes.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace capture {

// Owns one raw resource and releases it once, on every path. `Traits` names its
// type, its "none" value, which values are real, and how to release one.
template <class Traits> class Owned {
public:
    using Raw = typename Traits::Raw;

    Owned() = default;
    explicit Owned(Raw raw) : raw_(raw) {}
    Owned(Owned&& other) noexcept : raw_(std::exchange(other.raw_, Traits::None())) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            Close();
            raw_ = std::exchange(other.raw_, Traits::None());
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Close(); }

    Raw get() const { return raw_; }
    bool valid() const { return Traits::IsReal(raw_); }
    void Close() {
        if (valid())
            Traits::Release(raw_);
        raw_ = Traits::None();
    }

private:
    Raw raw_ = Traits::None();
};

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
