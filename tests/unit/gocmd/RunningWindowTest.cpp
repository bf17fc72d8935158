// The "go command running" window, real under Wine: owned by a test window standing for the
// editor's main window, which it disables while it shows; Stop, Escape, Enter and closing it ask
// to stop; closing it gives the owner back its state and the activation.
#include "gocmd/RunningWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The zeroed buffer makes the result an empty string when the call fails, as for a control that
// does not exist. Text beyond 511 characters would be cut, so the texts compared here must stay
// shorter.
std::wstring textOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

class RunningWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        // The static registers the class once per process: SetUp runs before each test, and a
        // second registration under the same name would fail and leave no atom to create the
        // window with.
        static const ATOM ownerClass = [] {
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"KeltoRunningOwner";
            return RegisterClassExW(&wc);
        }();
        owner = CreateWindowExW(0, MAKEINTATOM(ownerClass), L"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                800, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        // The owner must be active before the window shows, or a test could not tell that closing
        // gives the activation back.
        SetActiveWindow(owner);
    }
    void TearDown() override {
        // Closing comes first, while the owner still exists to be enabled again. The IsWindow
        // check is for the test that destroys the owner itself.
        running.close();
        if (IsWindow(owner)) DestroyWindow(owner);
    }

    // A key as the waiting loop takes it from the queue: to the window with the focus.
    bool press(UINT key) {
        // The message is built by hand and given straight to preTranslate, so no message loop is
        // needed. It is addressed to the focused window, and the result says whether the running
        // window took the key.
        MSG message = {GetFocus(), WM_KEYDOWN, key, 0x00010001, GetTickCount(), {}};
        return running.preTranslate(message);
    }

    // Looked up anew on each call, because a window shown after a close has new controls and an
    // old handle would be stale.
    HWND stopButton() const { return GetDlgItem(running.window(), RunningWindow::kStopId); }

    const std::wstring commandLine = L"C:\\Go\\bin\\go.exe run C:\\work\\go\\src\\example\\hello\\main.go";
    HWND owner = nullptr;
    RunningWindow running;
};

TEST_F(RunningWindowTest, ShowsOwnedAndModalAndCloseGivesTheOwnerBack) {
    ASSERT_TRUE(running.show(owner, commandLine));
    // Kept in a local because the handle is still needed after close(), to check that this very
    // window is gone.
    const HWND window = running.window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(textOf(window), L"go command running");
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsWindowEnabled(owner)) << "modal: the editor takes no input while it shows";
    EXPECT_EQ(textOf(GetDlgItem(window, RunningWindow::kCommandLineId)), commandLine);
    EXPECT_EQ(textOf(GetDlgItem(window, RunningWindow::kElapsedId)), L"0:00");
    EXPECT_EQ(textOf(stopButton()), L"Stop");
    EXPECT_EQ(GetFocus(), stopButton());
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_FALSE(running.stopRequested());
    EXPECT_FALSE(running.show(owner, commandLine)) << "one at a time";

    // Whole seconds are cut off, not rounded: 999 ms stays 0:00 and 65432 ms is 65 s, so 1:05.
    // Minutes run on past the hour, so 3600000 ms is 60:00.
    running.updateElapsed(999);
    EXPECT_EQ(textOf(GetDlgItem(window, RunningWindow::kElapsedId)), L"0:00");
    running.updateElapsed(65432);
    EXPECT_EQ(textOf(GetDlgItem(window, RunningWindow::kElapsedId)), L"1:05");
    running.updateElapsed(3600000);
    EXPECT_EQ(textOf(GetDlgItem(window, RunningWindow::kElapsedId)), L"60:00");

    // The owner has to be enabled before the window goes away: Windows does not activate a
    // disabled owner and could pick some other window, which the GetActiveWindow check below would
    // show.
    running.close();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(running.isShown());
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    // No window class stays behind: a DLL unloaded and loaded again must register its own.
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"KeltoGoCommandRunning", &info));
    running.close();  // a second close does nothing
    EXPECT_TRUE(IsWindowEnabled(owner));

    // Shown again, it starts afresh.
    ASSERT_TRUE(running.show(owner, L"go.exe test example\\hello"));
    EXPECT_EQ(textOf(GetDlgItem(running.window(), RunningWindow::kCommandLineId)), L"go.exe test example\\hello");
    EXPECT_EQ(textOf(GetDlgItem(running.window(), RunningWindow::kElapsedId)), L"0:00");
}

TEST_F(RunningWindowTest, StopEscapeEnterAndClosingAskToStop) {
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas cannot capture; they reach the window through
        // the fixture passed to them.
        void (*act)(RunningWindowTest&);
    };
    const Case cases[] = {
        {"Stop clicked", [](RunningWindowTest& t) { SendMessageW(t.stopButton(), BM_CLICK, 0, 0); }},
        {"Escape", [](RunningWindowTest& t) { EXPECT_TRUE(t.press(VK_ESCAPE)); }},
        {"Enter", [](RunningWindowTest& t) { EXPECT_TRUE(t.press(VK_RETURN)); }},
        {"Enter with the focus on the window itself", [](RunningWindowTest& t) {
             // With the focus moved off the Stop button, Enter is addressed to the window and has
             // no focused button to press, yet it must still ask to stop.
             SetFocus(t.running.window());
             EXPECT_TRUE(t.press(VK_RETURN));
         }},
        {"the window closed", [](RunningWindowTest& t) { SendMessageW(t.running.window(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(running.show(owner, commandLine));
        const HWND window = running.window();
        EXPECT_FALSE(running.stopRequested());
        // Each action merely raises the request. The window and the disabled owner stay as they
        // are until close(), and the next show() must start with the request cleared.
        c.act(*this);
        EXPECT_TRUE(running.stopRequested());
        EXPECT_TRUE(IsWindow(window)) << "the window stays until the command has ended";
        EXPECT_FALSE(IsWindowEnabled(owner));
        running.close();
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}

TEST_F(RunningWindowTest, OtherMessagesAreNotItsOwn) {
    ASSERT_TRUE(running.show(owner, commandLine));
    // A key for another window, and a key that is no dialog key, are left to the loop.
    MSG forOwner = {owner, WM_KEYDOWN, VK_ESCAPE, 0x00010001, GetTickCount(), {}};
    EXPECT_FALSE(running.preTranslate(forOwner));
    MSG paint = {owner, WM_PAINT, 0, 0, GetTickCount(), {}};
    EXPECT_FALSE(running.preTranslate(paint));
    EXPECT_FALSE(running.stopRequested());
    running.close();
    MSG late = {owner, WM_KEYDOWN, VK_ESCAPE, 0x00010001, GetTickCount(), {}};
    EXPECT_FALSE(running.preTranslate(late)) << "nothing to handle once it is closed";
}

TEST_F(RunningWindowTest, AnOwnerDisabledBeforeStaysDisabled) {
    // show() has to note whether the owner was enabled, and close() restores that state instead of
    // enabling it regardless.
    EnableWindow(owner, FALSE);
    ASSERT_TRUE(running.show(owner, commandLine));
    running.close();
    EXPECT_FALSE(IsWindowEnabled(owner)) << "whoever disabled it enables it";
}

TEST_F(RunningWindowTest, DestroyedWithItsOwner) {
    ASSERT_TRUE(running.show(owner, commandLine));
    const HWND window = running.window();
    // Windows destroys owned windows along with their owner, so here the window goes without
    // close() being called. isShown() must notice that, and the later close() and preTranslate()
    // must cope with dead handles.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(running.isShown());
    running.close();  // nothing left to touch
    MSG key = {window, WM_KEYDOWN, VK_ESCAPE, 0x00010001, GetTickCount(), {}};
    EXPECT_FALSE(running.preTranslate(key));
}

TEST_F(RunningWindowTest, NoOwnerNoWindow) {
    EXPECT_FALSE(running.show(nullptr, commandLine));
    EXPECT_FALSE(running.isShown());
}

}  // namespace
