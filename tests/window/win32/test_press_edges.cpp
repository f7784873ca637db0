// A press whose output comes in pieces while netstat runs, against the box
// filled the ordinary way with the same output at once: what the box holds and
// how it stands afterwards (caret, scrolling, visibility) at the edges of the
// pieces, and after what the press takes back.
#include "frmProcess.h"
#include "base/utf16.windows.h"
#include "support/test_support.h"
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

HWND Hwnd(ui::NativeHandle handle) {
    return static_cast<HWND>(handle);
}

// What a person sees of the box, and what a program reads of it.
struct BoxState {
    std::string text;
    DWORD selection_start = 0;
    DWORD selection_end = 0;
    LRESULT first_visible_line = 0;
    LRESULT line_count = 0;
    SCROLLINFO vertical{};
    SCROLLINFO horizontal{};
    bool visible = false;
    LONG style = 0;

    friend bool operator==(const BoxState& a, const BoxState& b) {
        const auto same = [](const SCROLLINFO& x, const SCROLLINFO& y) {
            return x.nMin == y.nMin && x.nMax == y.nMax && x.nPage == y.nPage && x.nPos == y.nPos;
        };
        return a.text == b.text && a.selection_start == b.selection_start &&
               a.selection_end == b.selection_end &&
               a.first_visible_line == b.first_visible_line && a.line_count == b.line_count &&
               same(a.vertical, b.vertical) && same(a.horizontal, b.horizontal) &&
               a.visible == b.visible && a.style == b.style;
    }
    friend std::ostream& operator<<(std::ostream& out, const BoxState& s) {
        const auto bar = [&](const char* name, const SCROLLINFO& i) {
            out << ' ' << name << "[min " << i.nMin << " max " << i.nMax << " page " << i.nPage
                << " pos " << i.nPos << ']';
        };
        out << "{" << s.text.size() << " bytes of text, selection " << s.selection_start << ".."
            << s.selection_end << ", first visible line " << s.first_visible_line << " of "
            << s.line_count;
        bar("vertical", s.vertical);
        bar("horizontal", s.horizontal);
        return out << (s.visible ? ", visible" : ", NOT visible") << ", style 0x" << std::hex
                   << s.style << std::dec << "}";
    }
};

BoxState StateOf(ui::TMemo& memo) {
    HWND box = Hwnd(memo.Handle());
    BoxState state;
    state.text = memo.Text();
    ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&state.selection_start),
                   reinterpret_cast<LPARAM>(&state.selection_end));
    state.first_visible_line = ::SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0);
    state.line_count = ::SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    for (auto [bar, info] : {std::pair{SB_VERT, &state.vertical}, {SB_HORZ, &state.horizontal}}) {
        info->cbSize = sizeof *info;
        info->fMask = SIF_ALL;
        ::GetScrollInfo(box, bar, info);
    }
    state.visible = ::IsWindowVisible(box) != FALSE;
    state.style = ::GetWindowLongW(box, GWL_STYLE);
    return state;
}

// The box's text for `bytes` by the rule, worked out here: a NUL ends the
// text, CR, LF or CR LF end a line, each line is decoded from the OEM code page
// on its own and ends in CR LF in the box.
std::string TextByTheRule(std::string bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            line += bytes[i];
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    std::wstring text;
    for (const std::string& each : lines) {
        const int size = static_cast<int>(each.size());
        std::wstring wide(each.size(), L'\0');
        wide.resize(static_cast<std::size_t>(
            size == 0 ? 0
                      : ::MultiByteToWideChar(::GetOEMCP(), 0, each.data(), size, wide.data(), size)));
        text += wide + L"\r\n";
    }
    return base::Narrow(text);
}

class PressInPieces : public window_test::WindowTest {
protected:
    // The box after a press, and the same box filled the ordinary way, at once,
    // with what the stand-in wrote.
    void PressAndCompare(const std::string& options, const std::string& out) {
        ASSERT_LT(options.size(), 32000u) << "more than the environment holds";
        varnolt_test::SetEnv("VARNOLT_STANDIN", options.c_str());
        window_test::Click(*frmVarnolt);
        const BoxState pressed = StateOf(*frmVarnolt->TAusgabe);
        ASSERT_TRUE(boxes_.empty()) << boxes_.front().text;
        EXPECT_TRUE(pressed.text == TextByTheRule(out))
            << pressed.text.size() << " bytes in the box, " << TextByTheRule(out).size()
            << " by the rule";

        frmVarnolt->TAusgabe->Clear();
        ui::TStringList lines;
        lines.LoadFromBytes(out);
        frmVarnolt->TAusgabe->AppendLines(lines);
        ui::Application->ProcessMessages();
        const BoxState at_once = StateOf(*frmVarnolt->TAusgabe);
        EXPECT_EQ(pressed, at_once);
    }
};

struct Output {
    const char* name;
    std::string options; // for the stand-in
    std::string bytes;   // what they make it write
};

std::string Repeat(const std::string& bytes, int count) {
    std::string all;
    for (int i = 0; i < count; ++i)
        all += bytes;
    return all;
}

// `head`, then `bytes` `count` times, then `tail`: the environment holds only
// a short description of a long output.
Output Repeated(const char* name, const std::string& bytes, int count, const std::string& tail,
                const std::string& head = "") {
    std::string options;
    if (!head.empty())
        options += "--out " + varnolt_test::Hex(head) + " ";
    options += "--out-repeat " + std::to_string(count) + " " + varnolt_test::Hex(bytes);
    if (!tail.empty())
        options += " --out " + varnolt_test::Hex(tail);
    return {name, options, head + Repeat(bytes, count) + tail};
}

std::vector<Output> Outputs() {
    const std::string line62 = std::string(62, 'x') + "\r\n"; // 1024 of them: 64 KiB
    return {
        Repeated("many short lines", std::string(200, 'x') + "\r\n", 3000, ""),
        Repeated("exactly 64 KiB", line62, 1024, ""),
        Repeated("64 KiB ending in CR", line62, 1023, std::string(63, 'y') + "\r"),
        Repeated("CR|LF at 64 KiB", line62, 1023, std::string(63, 'y') + "\r\nzz\r\n"),
        Repeated("lone CR at 64 KiB", line62, 1023, std::string(63, 'y') + "\rzz\r\n"),
        Repeated("no final break after pieces", line62, 3000, std::string(300, 'y')),
        Repeated("long last line", line62, 3000, std::string(5000, 'y') + "\r\n"),
        Repeated("NUL in the last piece", line62, 3000, "ab\0cd\r\n"s),
        Repeated("NUL in the first piece", line62, 3000, "", "ab\0cd\r\n"s),
        Repeated("LF only", std::string(62, 'x') + "\n", 3000, ""),
        Repeated("CR only", std::string(62, 'x') + "\r", 3000, ""),
    };
}

// In code page 932 (the ja_JP run) these are double-byte characters, and
// lines that end in a lead byte; in any other, the same rule holds for what
// they are there.
TEST_F(PressInPieces, DecodingDoubleByteLinesInPieces) {
    const std::string kana = "\x82\xa0\x82\xa2\x82\xa4"; // three characters in Shift-JIS
    const std::string line = std::string(56, 'x') + kana + "\r\n"; // 64 bytes
    const Output outputs[] = {
        Repeated("characters in every line", line, 3000, ""),
        Repeated("a lead byte at each line's end", std::string(61, 'x') + "\x82\r\n", 3000, ""),
        Repeated("a lead byte before the LF of a 64 KiB piece", line, 1023,
                 std::string(61, 'y') + "\x82\n" + kana + "\r\n"),
        Repeated("a lead byte at the very end", line, 3000, "\x82"),
        Repeated("a lead byte and its trail split by CR", line, 3000, "\x82\r\xa0\r\n"),
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        PressAndCompare(output.options, output.bytes);
    }
}

TEST_F(PressInPieces, BoxStandsAsIfFilledAtOnce) {
    for (const Output& output : Outputs()) {
        SCOPED_TRACE(output.name);
        for (bool focused : {false, true}) {
            SCOPED_TRACE(focused ? "box focused" : "button focused");
            if (focused)
                ::SetFocus(Hwnd(frmVarnolt->TAusgabe->Handle()));
            PressAndCompare(output.options, output.bytes);
        }
    }
}
// What a press takes back leaves the box as an emptied box stands, whichever
// control had the focus.
TEST_F(PressInPieces, WhatIsTakenBackLeavesTheBoxAsEmptiedBoxesStand) {
    const std::string lines = "--out-repeat 3000 " + varnolt_test::Hex(std::string(62, 'x') + "\r\n");
    struct Case {
        const char* name;
        std::string options;
        int limit; // the characters the box may hold, 0: no limit
    } cases[] = {
        {"non-zero exit after pieces", lines + " --exit 1", 0},
        {"non-zero exit after a long last line",
         lines + " --out " + varnolt_test::Hex(std::string(3000, 'y')) + " --exit 1", 0},
        {"refused in the second piece", lines, 100000},
        {"refused in the last piece", lines, 191000},
    };
    HWND box = Hwnd(frmVarnolt->TAusgabe->Handle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool focused : {false, true}) {
            SCOPED_TRACE(focused ? "box focused" : "button focused");
            boxes_.clear();
            ::SetFocus(focused ? box : Hwnd(frmVarnolt->cmdShowIT->Handle()));
            ::SendMessageW(box, EM_SETLIMITTEXT, static_cast<WPARAM>(c.limit), 0);
            varnolt_test::SetEnv("VARNOLT_STANDIN", c.options.c_str());
            window_test::Click(*frmVarnolt);
            const BoxState after = StateOf(*frmVarnolt->TAusgabe);
            EXPECT_EQ(Hwnd(frmVarnolt->TAusgabe->Handle()), box);
            EXPECT_EQ(boxes_.size(), c.limit == 0 ? 0u : 1u);
            frmVarnolt->TAusgabe->Clear();
            ui::Application->ProcessMessages();
            EXPECT_EQ(after, StateOf(*frmVarnolt->TAusgabe));
        }
    }
    ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
}

// A process netstat started holds its standard output after netstat ended and
// writes into it later: the press neither waits for it nor shows what it wrote.
TEST_F(PressInPieces, WhatAGrandchildWritesLaterIsNotShown) {
    const std::string line = varnolt_test::Hex(std::string(62, 'x') + "\r\n");
    for (const char* delay : {"0", "300", "3000"}) {
        SCOPED_TRACE(std::string("grandchild writes after ") + delay + " ms");
        const std::string options = "--out-repeat 3000 " + line + " --spawn-grandchild " + delay +
                                    " " + varnolt_test::Hex("LATE\r\n") + " --exit 0";
        varnolt_test::SetEnv("VARNOLT_STANDIN", options.c_str());
        const DWORD pressed = ::GetTickCount();
        window_test::Click(*frmVarnolt);
        const DWORD took = ::GetTickCount() - pressed;
        const std::string text = frmVarnolt->TAusgabe->Text();
        if (std::string(delay) != "0") {
            EXPECT_EQ(text.find("LATE"), std::string::npos);
        }
        EXPECT_EQ(text.size(), 3000u * 64u + (text.find("LATE") == std::string::npos ? 0 : 6));
        // Not a measure of speed: a press that waited would take the 3 s.
        if (std::string(delay) == "3000") {
            EXPECT_LT(took, 3000u) << "the press waited for the grandchild";
        }
        ::Sleep(std::stoul(delay) + 500); // the grandchild ends by itself
    }
}

// The pixels of `rect` on the screen that are not the window colour.
struct ScreenLook {
    RECT rect{};
    DWORD delay_ms = 0;
    long inked = -1; // pixels not of the window colour; -1: not looked
};
DWORD WINAPI LookAtTheScreen(void* parameter) {
    auto& look = *static_cast<ScreenLook*>(parameter);
    ::Sleep(look.delay_ms);
    const int width = look.rect.right - look.rect.left;
    const int height = look.rect.bottom - look.rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    if (::BitBlt(memory, 0, 0, width, height, screen, look.rect.left, look.rect.top, SRCCOPY)) {
        const COLORREF window = ::GetSysColor(COLOR_WINDOW);
        const DWORD background = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
        look.inked = 0;
        for (int i = 0; i < width * height; ++i)
            look.inked += (static_cast<const DWORD*>(bits)[i] & 0xFFFFFF) != background;
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return 0;
}

// What a person sees of the box while netstat runs after an earlier press.
TEST_F(PressInPieces, APersonSeesTheBoxEmptyWhileNetstatRuns) {
    const std::string line = varnolt_test::Hex(std::string(62, 'x') + "\r\n");
    struct Case {
        const char* name;
        std::string options;
    } cases[] = {
        {"netstat writes nothing yet", "--sleep 1500 --out-repeat 10 " + line},
        {"netstat has written pieces", "--out-repeat 3000 " + line + " --sleep 1500"},
    };
    HWND box = Hwnd(frmVarnolt->TAusgabe->Handle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        varnolt_test::SetEnv("VARNOLT_STANDIN", ("--out-repeat 50 " + line).c_str());
        window_test::Click(*frmVarnolt);
        ASSERT_FALSE(frmVarnolt->TAusgabe->Text().empty());
        ::Sleep(200);
        ui::Application->ProcessMessages();

        ScreenLook before;
        ::GetClientRect(box, &before.rect);
        ::MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&before.rect), 2);
        ::InflateRect(&before.rect, -4, -4); // inside the edit's margins, clear of the caret
        LookAtTheScreen(&before);
        ASSERT_GT(before.inked, 0) << "the earlier press's text is not on the screen";

        ScreenLook during = before;
        during.inked = -1;
        during.delay_ms = 900;
        varnolt_test::SetEnv("VARNOLT_STANDIN", c.options.c_str());
        HANDLE looker = ::CreateThread(nullptr, 0, LookAtTheScreen, &during, 0, nullptr);
        ASSERT_NE(looker, nullptr);
        window_test::Click(*frmVarnolt);
        ::WaitForSingleObject(looker, INFINITE);
        ::CloseHandle(looker);
        EXPECT_EQ(during.inked, 0) << "the box showed text while netstat ran";

        // The same look sees an emptied box as empty, once it has been painted.
        ScreenLook after = before;
        after.inked = -1;
        ::Sleep(200);
        ui::Application->ProcessMessages();
        frmVarnolt->TAusgabe->Clear();
        ::UpdateWindow(box);
        LookAtTheScreen(&after);
        EXPECT_EQ(after.inked, 0) << "an emptied box does not look empty";
    }
}

} // namespace
