// The capture's steps on POSIX: pipe2(O_CLOEXEC), posix_spawn into a new
// session, one poll loop over both pipes and the child's end, waitpid for the
// real exit status.
#include "capture/process.h"
#include "base/owned.posix.h"
#include "capture/command_line.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace capture::platform {
namespace {

// A read takes whatever a pipe holds (64 KiB in a pipe of Linux's default
// size): four times fewer system calls than small reads, which halves the cost
// of a large capture.
constexpr std::size_t kReadChunk = 64 * 1024;

// Where the system cannot say how much a pipe holds: the most an unprivileged
// program may grow a pipe to by Linux's default (its pipe-max-size).
constexpr std::size_t kMaxPipeCapacity = 1024 * 1024;

// Without a descriptor that tells the child's end, the loop looks for it this often.
constexpr int kEndCheckMs = 50;

using base::Fd;

// Keeps descriptors 0 to 2 free for the child's standard streams: a parent that
// runs with one of them closed would otherwise hand out a pipe end there, and
// the child's dup2 onto the same number would not clear close-on-exec.
bool AboveStandardStreams(Fd& fd) {
    if (fd.get() > 2)
        return true;
    Fd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved.valid())
        return false;
    fd = std::move(moved);
    return true;
}

bool MakePipe(Fd& read_end, Fd& write_end) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read_end = Fd(ends[0]);
    write_end = Fd(ends[1]);
    return AboveStandardStreams(read_end) && AboveStandardStreams(write_end);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

class SpawnSetup {
public:
    SpawnSetup() {
        actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attributes_ok_ = ::posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actions_ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
        if (attributes_ok_)
            ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Prepare(int standard_input, int standard_output, int standard_error) {
        if (!actions_ok_ || !attributes_ok_)
            return false;
        sigset_t no_signals;
        sigset_t all_signals;
        sigemptyset(&no_signals);
        sigfillset(&all_signals);
        // A new session leaves the child without a controlling terminal; signal
        // mask and dispositions are reset so that nothing we ignore (SIGPIPE)
        // is ignored by the child too.
        return ::posix_spawn_file_actions_adddup2(&actions_, standard_input, 0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, standard_output, 1) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, standard_error, 2) == 0 &&
               // Descriptors we inherited ourselves without close-on-exec stay
               // with us too.
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
               ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID |
                                                            POSIX_SPAWN_SETSIGMASK |
                                                            POSIX_SPAWN_SETSIGDEF) == 0 &&
               ::posix_spawnattr_setsigmask(&attributes_, &no_signals) == 0 &&
               ::posix_spawnattr_setsigdefault(&attributes_, &all_signals) == 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actions_ok_ = false;
    bool attributes_ok_ = false;
};

// Reaps the child on every path. Only reached without a normal wait when
// something unexpected escaped; then the child is killed so the wait cannot hang.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    void Adopt(pid_t pid) { pid_ = pid; }
    pid_t pid() const { return pid_; }

    // Reaps the child if it has ended; true once it has (or cannot be waited
    // for any more), with its status kept for Wait.
    bool Ended() {
        if (pid_ <= 0)
            return true;
        const pid_t got = ::waitpid(pid_, &status_, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR))
            return false;
        status_known_ = got == pid_;
        pid_ = -1; // reaped, or not ours to reap any more (ECHILD)
        return true;
    }

    // Waits for the child's end; false when its status could not be read.
    bool Wait(int& status) {
        while (pid_ > 0) {
            if (::waitpid(pid_, &status_, 0) == pid_) {
                status_known_ = true;
                pid_ = -1;
            } else if (errno != EINTR) {
                pid_ = -1; // not ours to reap any more (ECHILD)
            }
        }
        status = status_;
        return status_known_;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool status_known_ = false;
};

struct Stream {
    Fd read_end;
    StreamSink& sink;
};

// Reads once from a pipe that poll called ready: one read a round, so a
// stream that never pauses cannot keep the loop from noticing the child's end.
// Returns false once the stream has ended (end of file or a read error, which
// are not told apart).
bool ReadReady(Stream& stream, char* buffer) {
    for (;;) {
        const ssize_t got = ::read(stream.read_end.get(), buffer, kReadChunk);
        if (got > 0) {
            stream.sink.Append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Takes what a pipe holds once the child has ended. Whatever the child wrote is
// in the pipe before anything written after its end, and a pipe never holds
// more than its capacity: reading that much, or to the pipe's end, or until it
// is empty, takes every byte of the child's and never waits for a process it
// left behind, however fast that one writes.
void TakeWhatIsHeld(Stream& stream, char* buffer) {
    const int capacity = ::fcntl(stream.read_end.get(), F_GETPIPE_SZ);
    std::size_t left = capacity > 0 ? static_cast<std::size_t>(capacity) : kMaxPipeCapacity;
    while (left > 0) {
        const ssize_t got = ::read(stream.read_end.get(), buffer, std::min(left, kReadChunk));
        if (got > 0) {
            stream.sink.Append(buffer, static_cast<std::size_t>(got));
            left -= static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return; // the end, empty (EAGAIN) or a read error
        }
    }
}

// A descriptor that poll reports readable once the child has ended; none on a
// kernel older than 5.3, where the loop looks for the end between waits.
Fd WatchEnd(pid_t pid) {
#ifdef SYS_pidfd_open
    return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return Fd();
#endif
}

// A parent that ignores SIGCHLD (or sets SA_NOCLDWAIT) hands that on to us
// through exec; the kernel would then reap our child itself, waitpid would
// answer ECHILD and a child that ended with 0 would count as failed. We start
// children only here and reap every one of them, so the default disposition is
// right for the whole life of the process: it is not put back after the run,
// which would only make the next run repeat this. A handler someone installed
// keeps running; only the flag that stops us from reaping goes.
void LetUsReapOurChildren() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return;
    const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    if (!ignored && (current.sa_flags & SA_NOCLDWAIT) == 0)
        return;
    if (ignored)
        current.sa_handler = SIG_DFL;
    current.sa_flags &= ~SA_NOCLDWAIT;
    ::sigaction(SIGCHLD, &current, nullptr);
}

} // namespace

// A program named with a slash is taken as given, as execvp would; otherwise only absolute PATH
// entries are searched.
NativePath ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    std::string path_list;
    if (const char* path = ::getenv("PATH")) {
        path_list = path;
    } else {
        const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
        if (size > 0) {
            path_list.resize(size);
            ::confstr(_CS_PATH, path_list.data(), size);
            path_list.resize(size - 1);
        }
    }
    for (const std::string& dir : AbsoluteSearchDirectories(path_list, ':', false)) {
        std::string candidate = dir;
        if (candidate.back() != '/')
            candidate += '/';
        candidate += program;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

struct HiddenChild::Native {
    Native(StreamSink& out, StreamSink& err) : streams{{Fd(), out}, {Fd(), err}} {}

    Stream streams[2];
    Fd out_write;
    Fd err_write;
    Fd null_input;
    std::vector<char> buffer;
    Child child; // last, so it is reaped before the pipes close
};

HiddenChild::HiddenChild(StreamSink& out, StreamSink& err)
    : native_(std::make_unique<Native>(out, err)) {}

HiddenChild::~HiddenChild() = default;

bool HiddenChild::MakePipes() {
    Native& n = *native_;
    if (!MakePipe(n.streams[0].read_end, n.out_write) ||
        !MakePipe(n.streams[1].read_end, n.err_write))
        return false;
    n.null_input = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!n.null_input.valid() || !AboveStandardStreams(n.null_input))
        return false;
    for (Stream& stream : n.streams) {
        const int flags = ::fcntl(stream.read_end.get(), F_GETFL);
        if (flags < 0 || ::fcntl(stream.read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0)
            return false;
    }
    return true;
}

bool HiddenChild::StartHidden(const NativePath& program, const std::string& /*command_line*/,
                              std::vector<std::string>& arguments) {
    Native& n = *native_;
    // Allocated before the child exists, so nothing can throw between its start
    // and its end.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    n.buffer.resize(kReadChunk);
    SpawnSetup setup;
    if (!setup.Prepare(n.null_input.get(), n.out_write.get(), n.err_write.get()))
        return false;
    LetUsReapOurChildren();
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                      environ) != 0)
        return false;
    n.child.Adopt(pid);

    // From here on each pipe ends when the child (and anything that inherited
    // its write end) has closed it.
    n.out_write.Close();
    n.err_write.Close();
    n.null_input.Close();
    return true;
}

// Ends with the child, not with its pipes: a process it started and left
// behind may hold their write ends for as long as it lives. Every read happens
// on this thread, so the watch is handed each round's bytes as they are.
void HiddenChild::DrainBoth(const OutputWatch& watch) noexcept {
    Native& n = *native_;
    const Fd end_watch = WatchEnd(n.child.pid());
    const auto rounds = [&] {
        for (;;) {
            pollfd polled[3];
            Stream* owners[2];
            nfds_t count = 0;
            for (Stream& stream : n.streams) {
                if (stream.read_end.valid()) {
                    polled[count] = pollfd{stream.read_end.get(), POLLIN, 0};
                    owners[count++] = &stream;
                }
            }
            if (count == 0)
                return;
            const nfds_t streams = count;
            if (end_watch.valid())
                polled[count++] = pollfd{end_watch.get(), POLLIN, 0};
            const int ready = ::poll(polled, count, end_watch.valid() ? -1 : kEndCheckMs);
            if (ready < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                // Cannot wait any more: treat it like a failed read of both streams.
                for (Stream& stream : n.streams)
                    stream.read_end.Close();
                return;
            }
            for (nfds_t i = 0; i < streams; ++i) {
                if (polled[i].revents != 0 && !ReadReady(*owners[i], n.buffer.data()))
                    owners[i]->read_end.Close();
            }
            n.streams[0].sink.TellUnseen(watch);
            const bool may_have_ended = !end_watch.valid() || polled[streams].revents != 0;
            if (may_have_ended && n.child.Ended()) {
                for (Stream& stream : n.streams) {
                    if (stream.read_end.valid())
                        TakeWhatIsHeld(stream, n.buffer.data());
                    stream.read_end.Close();
                }
                return;
            }
        }
    };
    rounds();
    n.streams[0].sink.TellUnseen(watch);
}

bool HiddenChild::Wait(std::uint32_t& exit_code) {
    int status = 0;
    if (!native_->child.Wait(status) || !WIFEXITED(status))
        return false;
    exit_code = static_cast<std::uint32_t>(WEXITSTATUS(status));
    return true;
}

} // namespace capture::platform
