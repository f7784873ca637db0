// Standard descriptors a launcher left closed. Whatever the program opens next
// takes the lowest free descriptor: with 2 (or 1) closed, the X connection
// becomes standard error, Qt's first warning is written into the X socket and
// the program hangs before its window shows. So 0, 1 and 2 are made to hold
// /dev/null before anything opens a descriptor of its own.
#include "ui/qt/forms.qt.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ui::qt {

void OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Not close-on-exec: they are standard descriptors, for children too.
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0)
            return; // nowhere to say so; the program runs as it was started
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

namespace {

// Run before every constructor of the libraries, Qt's among them: the dynamic
// linker calls the program's .preinit_array first. It holds only what the
// executable itself was linked with, so TApplication calls the function once
// more, which also pulls this file out of the static library.
void OpenClosedStandardDescriptorsFirst(int, char**, char**) {
    OpenClosedStandardDescriptors();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kBeforeLibraryConstructors)(
    int, char**, char**) = OpenClosedStandardDescriptorsFirst;

} // namespace

} // namespace ui::qt
