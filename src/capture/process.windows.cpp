// The capture's steps on Windows: two anonymous pipes, CreateProcessW hidden in
// a console of its own that has no window, each pipe drained on a thread of its own while this one
// waits for the first of their ends and the child's, handing standard output
// on as it grows when asked to, then the real exit code.
#include "capture/process.h"
#include "base/owned.windows.h"
#include "base/utf16.windows.h"
#include "capture/command_line.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capture::platform {
namespace {

// Each read asks for at most 255 bytes, the program's historic read size.
constexpr DWORD kReadChunk = 255;

// How long a reader asked to stop has, between two cancellations of its read.
constexpr DWORD kCancelRetryMs = 10;

// Standard output is handed to a watch once this much has come, so that the
// watch works on large pieces while the reads go on (the first piece sooner,
// so that the watch starts early), and at most this much at a time, copied
// into a buffer made before the run: nothing is allocated while the reader
// waits for its lock.
constexpr std::size_t kTellFirst = 8 * 1024;
constexpr std::size_t kTellEvery = 64 * 1024;
constexpr std::size_t kTellMost = 4 * kTellEvery;

using base::Handle;

struct Pipe {
    Handle read_end;
    Handle write_end;

    bool Create(SECURITY_ATTRIBUTES& security) {
        // A failed CreatePipe leaves its outputs undefined: they are never taken.
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!::CreatePipe(&read, &write, &security, 0))
            return false;
        read_end = Handle(read);
        write_end = Handle(write);
        // Only the write end is for the child; our read end must not leak into it.
        return ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    }
};

// One pipe and the thread that reads it into its sink. Anonymous pipes cannot
// be read overlapped, so each is read by a thread of its own, blocked in
// ReadFile until the pipe has bytes or has ended.
class Reader {
public:
    explicit Reader(StreamSink& sink) : sink_(sink) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Pipe pipe;

    // Before the child exists, so that a child which fills one pipe first can
    // never stall on it. Until our write end is closed the thread simply
    // waits. A plain Win32 thread: std::thread would bring its POSIX-threads
    // run-time into the program.
    bool Start() {
        grown_ = base::Handle(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!grown_.valid())
            return false;
        thread_ = base::Handle(::CreateThread(nullptr, 0, Run, this, 0, nullptr));
        return thread_.valid();
    }
    // Set each time kTellEvery bytes (at first kTellFirst) have come that
    // nobody has taken yet.
    HANDLE grown() const { return grown_.get(); }
    // The thread, to wait on; null once it is gone.
    HANDLE thread() const { return thread_.get(); }
    // After the thread ended by itself, at the pipe's end.
    void Ended() { thread_.Close(); }

    // Ends the thread, whatever holds the pipe's write end. Its read is
    // cancelled, again until it has ended: it may be between two reads when
    // asked, and then it sees the request before its next.
    void Stop() noexcept {
        if (!thread_.valid())
            return;
        stopping_ = true;
        do
            ::CancelSynchronousIo(thread_.get());
        while (::WaitForSingleObject(thread_.get(), kCancelRetryMs) == WAIT_TIMEOUT);
        thread_.Close();
    }

    // With the thread stopped, once the child has ended: what the pipe holds
    // now. Whatever the child wrote and the thread had not read is in it,
    // ahead of anything written after the child's end, so reading that much
    // and no more takes all of the child's and never waits for a process it
    // left behind.
    void TakeWhatIsHeld() noexcept {
        DWORD held = 0;
        if (!::PeekNamedPipe(pipe.read_end.get(), nullptr, 0, nullptr, &held, nullptr))
            return; // ended and empty
        char buffer[kReadChunk];
        while (held > 0) {
            DWORD got = 0;
            if (!::ReadFile(pipe.read_end.get(), buffer, std::min(held, kReadChunk), &got,
                            nullptr) ||
                got == 0)
                return;
            Append(buffer, got);
            held -= got;
        }
    }

    // While the thread may still append: hands `watch` what it has not seen,
    // through `piece`, never more than its capacity at once.
    void TellWhileReading(std::string& piece, const OutputWatch& watch) noexcept {
        for (;;) {
            ::AcquireSRWLockExclusive(&lock_);
            const std::string_view unseen = sink_.Unseen();
            const std::size_t count = std::min(unseen.size(), piece.capacity());
            piece.assign(unseen.data(), count); // within its capacity: no allocation
            sink_.MarkSeen(count);
            threshold_ = kTellEvery;
            const std::size_t left = unseen.size() - count;
            ::ReleaseSRWLockExclusive(&lock_);
            if (count > 0)
                watch(piece);
            if (left < kTellEvery)
                return;
        }
    }
    // Once the thread is gone.
    void TellTheRest(const OutputWatch& watch) { sink_.TellUnseen(watch); }

private:
    static DWORD WINAPI Run(void* self) {
        Reader& reader = *static_cast<Reader*>(self);
        char buffer[kReadChunk];
        while (!reader.stopping_) {
            DWORD got = 0;
            // Fails at the pipe's end, on a read error and when cancelled.
            if (!::ReadFile(reader.pipe.read_end.get(), buffer, kReadChunk, &got, nullptr))
                break;
            reader.Append(buffer, got);
        }
        return 0;
    }

    void Append(const char* bytes, DWORD size) noexcept {
        ::AcquireSRWLockExclusive(&lock_);
        const std::size_t before = sink_.Unseen().size();
        sink_.Append(bytes, size);
        const std::size_t after = sink_.Unseen().size();
        const bool grown = before < threshold_ && after >= threshold_;
        ::ReleaseSRWLockExclusive(&lock_);
        if (grown)
            ::SetEvent(grown_.get());
    }

    StreamSink& sink_;
    SRWLOCK lock_ = SRWLOCK_INIT; // the sink and the threshold, between the thread and a watch
    std::size_t threshold_ = kTellFirst;
    base::Handle grown_;
    base::Handle thread_;
    std::atomic<bool> stopping_{false};
};

// A list naming the only handles the child may inherit: its two write ends.
class InheritOnly {
public:
    InheritOnly(HANDLE first, HANDLE second) : handles_{first, second} {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_,
                                         sizeof handles_, nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~InheritOnly() {
        if (list_ != nullptr)
            ::DeleteProcThreadAttributeList(list_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    HANDLE handles_[2];
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

constexpr DWORD kStartupFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW; // 0x101
// A console of its own, so that the child writes in the OEM code page the box
// decodes, but one without a window: a console made with a window, even a
// hidden one, is handed to the desktop's terminal where Windows Terminal is
// the default, which has shown such consoles although asked to hide them.
constexpr DWORD kCreationFlags =
    CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW; // 0x0C000020

// Wine reports a child whose host process died before it ran any of its own
// code as ERROR_INTERNAL_ERROR. On a busy machine that happens about once in a
// few thousand starts, and as nothing of the child has run, starting it again
// is safe. Every other failure is final, and so is this one after a few tries.
bool StartProcess(const std::wstring& program, std::wstring& command_line, DWORD creation_flags,
                  STARTUPINFOEXW& startup, PROCESS_INFORMATION& process) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             creation_flags, nullptr, nullptr, &startup.StartupInfo, &process))
            return true;
        if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts)
            return false;
    }
}

// What a Windows call writes into a buffer, however long: the call is handed
// the buffer's size and answers either the length it wrote or, when that did
// not fit, the size it needs with its terminator; 0 means nothing.
template <class Call> std::wstring Written(Call call) {
    std::wstring text(MAX_PATH, L'\0'); // enough for most paths, not a limit
    for (;;) {
        const DWORD got = call(text.data(), static_cast<DWORD>(text.size()));
        if (got < text.size()) {
            text.resize(got);
            return text;
        }
        text.resize(got);
    }
}

// CreateProcess takes a program's path only when it is shorter than MAX_PATH;
// a longer one is handed over in its short (8.3) form, where the volume keeps
// short names. The query takes a long drive path only in its \\?\ form.
std::wstring Startable(const std::wstring& program) {
    if (program.size() < MAX_PATH)
        return program;
    const std::wstring long_form = L"\\\\?\\";
    const bool on_a_drive = program.size() > 2 && program[1] == L':';
    const std::wstring query = on_a_drive ? long_form + program : program;
    std::wstring shorter = Written([&](wchar_t* buffer, DWORD size) {
        return ::GetShortPathNameW(query.c_str(), buffer, size);
    });
    if (on_a_drive && shorter.compare(0, long_form.size(), long_form) == 0)
        shorter.erase(0, long_form.size());
    return !shorter.empty() && shorter.size() < MAX_PATH ? shorter : program;
}

} // namespace

// Finds the program in the system folder, then the Windows folder, then the
// absolute PATH entries. Unlike CreateProcess, not in our own folder (unless
// PATH names it) nor the current directory: a folder made under C:\ is
// writable by every local user, so a netstat.exe planted there would run with
// the rights of whoever presses.
// A program given with a path (or a drive) is taken as it is.
NativePath ResolveProgram(const std::string& program) {
    const std::wstring name = base::Widen(program);
    if (name.find_first_of(L"\\/:") != std::wstring::npos)
        return name;

    std::vector<std::wstring> dirs;
    dirs.push_back(
        Written([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); }));
    dirs.push_back(
        Written([](wchar_t* buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); }));
    const std::wstring path = Written([](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(L"PATH", buffer, size);
    });
    for (std::wstring& dir : AbsoluteSearchDirectories(path, L';', true))
        dirs.push_back(std::move(dir));

    for (const std::wstring& dir : dirs) {
        if (dir.empty())
            continue;
        const std::wstring found = Written([&](wchar_t* buffer, DWORD size) {
            return ::SearchPathW(dir.c_str(), name.c_str(), L".exe", size, buffer, nullptr);
        });
        if (found.empty())
            continue;
        const DWORD attributes = ::GetFileAttributesW(found.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return found;
    }
    return {};
}

struct HiddenChild::Native {
    Native(StreamSink& out, StreamSink& err) : out(out), err(err) {}
    ~Native() {
        // Without a child, closing our write ends lets the readers see the end;
        // with one, Stop does not wait for it either.
        for (Reader* reader : {&out, &err}) {
            reader->pipe.write_end.Close();
            reader->Stop();
        }
    }

    Reader out;
    Reader err;
    Handle process;
    Handle thread;
};

HiddenChild::HiddenChild(StreamSink& out, StreamSink& err)
    : native_(std::make_unique<Native>(out, err)) {}

HiddenChild::~HiddenChild() = default;

bool HiddenChild::MakePipes() {
    Native& n = *native_;
    SECURITY_ATTRIBUTES security;
    ZeroMemory(&security, sizeof security);
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = TRUE;
    // No thread: treated like a pipe that cannot be made.
    return n.out.pipe.Create(security) && n.err.pipe.Create(security) && n.out.Start() &&
           n.err.Start();
}

bool HiddenChild::StartHidden(const NativePath& program, const std::string& command_line,
                              std::vector<std::string>& /*arguments*/) {
    Native& n = *native_;
    // CreateProcessW may write into the command line; the string's own
    // terminator ends it.
    std::wstring writable_command = base::Widen(command_line);
    // Without the list the child would inherit every inheritable handle of
    // ours, so without it there is no child.
    InheritOnly inherit_only(n.out.pipe.write_end.get(), n.err.pipe.write_end.get());
    if (inherit_only.get() == nullptr)
        return false;
    STARTUPINFOEXW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = kStartupFlags;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdOutput = n.out.pipe.write_end.get();
    startup.StartupInfo.hStdError = n.err.pipe.write_end.get();
    startup.StartupInfo.hStdInput = nullptr;
    startup.lpAttributeList = inherit_only.get();

    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!StartProcess(Startable(program), writable_command,
                      kCreationFlags | EXTENDED_STARTUPINFO_PRESENT, startup, process))
        return false;
    n.process = Handle(process.hProcess);
    n.thread = Handle(process.hThread);

    // From here on each pipe ends as soon as the child, and whatever inherited
    // its write end, has closed it.
    n.out.pipe.write_end.Close();
    n.err.pipe.write_end.Close();
    return true;
}

void HiddenChild::DrainBoth(const OutputWatch& watch) noexcept {
    Native& n = *native_;
    Reader* const readers[] = {&n.out, &n.err};
    // The watch follows standard output as it comes only with a buffer to take
    // it through; without one it is handed everything at the end.
    std::string piece;
    bool following = false;
    if (watch) {
        try {
            piece.reserve(kTellMost);
            following = true;
        } catch (const std::bad_alloc&) {
        }
    }
    for (;;) {
        HANDLE waits[4];
        Reader* running[2];
        DWORD count = 0;
        for (Reader* reader : readers) {
            if (reader->thread() != nullptr) {
                running[count] = reader;
                waits[count++] = reader->thread();
            }
        }
        if (count == 0)
            break; // both pipes ended
        const DWORD process = count;
        waits[count++] = n.process.get();
        const bool telling = following && n.out.thread() != nullptr;
        if (telling)
            waits[count++] = n.out.grown();
        const DWORD which = ::WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (which < WAIT_OBJECT_0 + process) {
            running[which - WAIT_OBJECT_0]->Ended();
            continue;
        }
        if (telling && which == WAIT_OBJECT_0 + process + 1) {
            n.out.TellWhileReading(piece, watch);
            continue;
        }
        // The child has ended (or cannot be waited for): a process it left
        // behind may hold the pipes for as long as it lives.
        for (Reader* reader : readers) {
            reader->Stop();
            reader->TakeWhatIsHeld();
        }
        break;
    }
    n.out.pipe.read_end.Close();
    n.err.pipe.read_end.Close();
    n.out.TellTheRest(watch);
}

bool HiddenChild::Wait(std::uint32_t& exit_code) {
    // Without the wait a child still running would report STILL_ACTIVE (259).
    DWORD code = 0;
    if (::WaitForSingleObject(native_->process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(native_->process.get(), &code))
        return false;
    exit_code = code;
    return true;
}

} // namespace capture::platform
