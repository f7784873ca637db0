// GoogleTest's Notification on a Win32 event. GoogleTest builds its own on
// std::mutex and std::condition_variable, which GCC 12's win32 thread model
// does not have; it takes one provided before it (GTEST_HAS_NOTIFICATION_).
// Included ahead of every source of the Windows tests by tests/CMakeLists.txt.
#pragma once

#include <windows.h>

namespace testing::internal {

class Notification {
public:
    Notification() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { ::CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { ::SetEvent(event_); }
    void WaitForNotification() { ::WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

} // namespace testing::internal
