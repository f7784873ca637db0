// The capture's steps on Windows: two anonymous pipes, CreateProcessA hidden in
// a console of its own, standard error drained on a second thread while
// standard output is drained here, then the real exit code once the child has
// ended.
#include "capture/process.h"
#include "base/owned.windows.h"
#include "capture/command_line.h"

#include <windows.h>

#include <memory>
#include <string>
#include <thread>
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
bool StartProcess(const std::string& program, std::vector<char>& command_line, DWORD creation_flags,
                  STARTUPINFOEXA& startup, PROCESS_INFORMATION& process) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             creation_flags, nullptr, nullptr, &startup.StartupInfo, &process))
            return true;
        if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts)
            return false;
    }
}

} // namespace

// Finds the program the way CreateProcess would, minus the current directory:
// our own folder, the system folders, then absolute PATH entries. A program
// given with a path (or a drive) is taken as it is.
std::string ResolveProgram(const std::string& program) {
    if (program.find_first_of("\\/:") != std::string::npos)
        return program;

    std::vector<std::string> dirs;
    char buffer[MAX_PATH + 1];
    DWORD length = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::string own(buffer, length);
        const std::size_t slash = own.find_last_of("\\/");
        if (slash != std::string::npos)
            dirs.push_back(own.substr(0, slash));
    }
    length = ::GetSystemDirectoryA(buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        dirs.emplace_back(buffer, length);
    length = ::GetWindowsDirectoryA(buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        dirs.emplace_back(buffer, length);
    const DWORD path_size = ::GetEnvironmentVariableA("PATH", nullptr, 0);
    if (path_size > 0) {
        std::string path(path_size, '\0');
        const DWORD got = ::GetEnvironmentVariableA("PATH", path.data(), path_size);
        path.resize(got < path_size ? got : 0);
        for (std::string& dir : AbsoluteSearchDirectories(path, ';', true))
            dirs.push_back(std::move(dir));
    }

    for (const std::string& dir : dirs) {
        char found[MAX_PATH + 1];
        const DWORD size =
            ::SearchPathA(dir.c_str(), program.c_str(), ".exe", MAX_PATH, found, nullptr);
        if (size == 0 || size >= MAX_PATH)
            continue;
        const DWORD attributes = ::GetFileAttributesA(found);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::string(found, size);
    }
    return {};
}

struct HiddenChild::Native {
    Native(StreamSink& out, StreamSink& err) : out_sink(out), err_sink(err) {}
    ~Native() {
        err.write_end.Close(); // lets the reader see the end if no child holds it
        if (err_reader.joinable())
            err_reader.join();
    }

    StreamSink& out_sink;
    StreamSink& err_sink;
    Pipe out;
    Pipe err;
    std::thread err_reader;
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
    // our write end is closed the reader simply waits.
    try {
        n.err_reader = std::thread(Drain, n.err.read_end.get(), std::ref(n.err_sink));
    } catch (...) {
        return false; // no thread to be had: treated like a pipe that cannot be made
    }
    return true;
}

bool HiddenChild::StartHidden(const std::string& program, const std::string& command_line,
                              std::vector<std::string>& /*arguments*/) {
    Native& n = *native_;
    STARTUPINFOEXA startup;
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
    std::vector<char> writable_command(command_line.begin(), command_line.end());
    writable_command.push_back('\0');
    if (!StartProcess(program, writable_command, creation_flags, startup, process))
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
    n.err_reader.join();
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
