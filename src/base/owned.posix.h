// POSIX's scoped owners: file descriptors.
#pragma once

#include "base/owned.h"

#include <unistd.h>

namespace base {

struct Descriptor {
    using Raw = int;
    static constexpr int None() { return -1; }
    static bool IsReal(int fd) { return fd >= 0; }
    static void Release(int fd) { ::close(fd); }
};
using Fd = Owned<Descriptor>;

} // namespace base
