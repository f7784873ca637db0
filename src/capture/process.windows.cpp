// The capture's steps on Windows: two anonymous pipes, CreateProcessW hidden in
// a console of its own, standard error drained on a second thread while
// standard output is drained here, then the real exit code once the child has
// ended.
#include "capture/process.h"
#include "base/owned.windows.h"
#include "capture/command_line.h"

#include <windows.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace capture::platform {
namespace {

// Each read asks for at most 255 bytes, the program's historic read size.
// Anonymous pipes cannot be read overlapped, so standard error has a thread of
// its own rather than a poll loop with standard output.
constexpr std::size_t kReadChunk = 255;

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

void Drain(HANDLE read_end, StreamSink& sink) noexcept {
    char buffer[kReadChunk];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(read_end, buffer, static_cast<DWORD>(kReadChunk), &got, nullptr))
            return; // end of the stream, or a read error: not told apart
        sink.Append(buffer, got);
    }
}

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
constexpr DWORD kCreationFlags =
    CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE; // 0x04000030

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

// The form layer's strings are UTF-8 on Windows; the wide API takes UTF-16.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(utf8.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    return wide;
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
// absolute PATH entries. Unlike CreateProcess, never in our own folder or the
// current directory: a folder made under C:\ is writable by every local user,
// so a netstat.exe planted there would run with the rights of whoever presses.
// A program given with a path (or a drive) is taken as it is.
NativePath ResolveProgram(const std::string& program) {
    const std::wstring name = Widen(program);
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
    Native(StreamSink& out, StreamSink& err) : out_sink(out), err_sink(err) {}
    ~Native() {
        err.write_end.Close(); // lets the reader see the end if no child holds it
        JoinErrorReader();
    }

    // The error pipe's reader, a thread of its own.
    static DWORD WINAPI DrainError(void* self) {
        Native& n = *static_cast<Native*>(self);
        Drain(n.err.read_end.get(), n.err_sink);
        return 0;
    }

    void JoinErrorReader() {
        if (err_reader.valid())
            ::WaitForSingleObject(err_reader.get(), INFINITE);
        err_reader.Close();
    }

    StreamSink& out_sink;
    StreamSink& err_sink;
    Pipe out;
    Pipe err;
    Handle err_reader;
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
    if (!n.out.Create(security) || !n.err.Create(security))
        return false;

    // The error pipe gets its reader before the child exists, so a child that
    // fills standard error first can never stall us on standard output. Until
    // our write end is closed the reader simply waits. A plain Win32 thread:
    // std::thread would bring its POSIX-threads run-time into the program.
    n.err_reader = Handle(::CreateThread(nullptr, 0, Native::DrainError, &n, 0, nullptr));
    return n.err_reader.valid(); // no thread: treated like a pipe that cannot be made
}

bool HiddenChild::StartHidden(const NativePath& program, const std::string& command_line,
                              std::vector<std::string>& /*arguments*/) {
    Native& n = *native_;
    STARTUPINFOEXW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = kStartupFlags;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdOutput = n.out.write_end.get();
    startup.StartupInfo.hStdError = n.err.write_end.get();
    startup.StartupInfo.hStdInput = nullptr;
    DWORD creation_flags = kCreationFlags;
    InheritOnly inherit_only(n.out.write_end.get(), n.err.write_end.get());
    if (inherit_only.get() != nullptr) {
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = inherit_only.get();
        creation_flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    // CreateProcessW may write into the command line; the string's own
    // terminator ends it.
    std::wstring writable_command = Widen(command_line);
    if (!StartProcess(Startable(program), writable_command, creation_flags, startup, process))
        return false;
    n.process = Handle(process.hProcess);
    n.thread = Handle(process.hThread);

    // From here on each pipe ends as soon as the child, and whatever inherited
    // its write end, has closed it.
    n.out.write_end.Close();
    n.err.write_end.Close();
    return true;
}

void HiddenChild::DrainBoth() noexcept {
    Native& n = *native_;
    Drain(n.out.read_end.get(), n.out_sink);
    n.out.read_end.Close();
    n.JoinErrorReader();
    n.err.read_end.Close();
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
