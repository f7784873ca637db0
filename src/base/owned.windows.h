// Windows' scoped owners of kernel handles, GDI objects and the screen's device
// context, and a scope that keeps an object selected into a device context.
// (A window's own handle is owned by its control, a hook and a thread
// attribute list by the code that needs them.)
#pragma once

#include "base/owned.h"

#include <windows.h>

namespace base {

struct KernelHandle {
    using Raw = HANDLE;
    static HANDLE None() { return nullptr; }
    static bool IsReal(HANDLE handle) {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
    static void Release(HANDLE handle) { ::CloseHandle(handle); }
};
using Handle = Owned<KernelHandle>;

template <class Object> struct GdiObject {
    using Raw = Object;
    static Object None() { return nullptr; }
    static bool IsReal(Object object) { return object != nullptr; }
    static void Release(Object object) { ::DeleteObject(object); }
};
using Font = Owned<GdiObject<HFONT>>;

struct ScreenDeviceContext {
    using Raw = HDC;
    static HDC None() { return nullptr; }
    static bool IsReal(HDC dc) { return dc != nullptr; }
    static void Release(HDC dc) { ::ReleaseDC(nullptr, dc); }
};
// The screen's device context, for one scope.
class ScreenDC : public Owned<ScreenDeviceContext> {
public:
    ScreenDC() : Owned(::GetDC(nullptr)) {}
};

// An object selected into a device context for one scope; the one it replaced
// comes back after.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR)
            ::SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

} // namespace base
