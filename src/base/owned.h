// The one shape of a scoped owner: holds one raw system resource (a handle, a
// descriptor, a GDI object) and releases it once, on every path. Each
// platform's owners are this shape with their traits: owned.windows.h,
// owned.posix.h. Header only, below every layer, so capture and ui share it
// without knowing each other.
#pragma once

#include <utility>

namespace base {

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

} // namespace base
