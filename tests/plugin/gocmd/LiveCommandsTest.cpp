// A go command as the editor lives through it, through the real Kelto.dll with the fake go.exe:
// the editor answers other threads while it waits, standard output shows as it comes, a command
// that runs on can be stopped from the "go command running" window with all it started, and
// nothing of the plugin starts again meanwhile.
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "MessageBoxWatcher.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFmt = 0, kTest = 1, kRun = 3, kComplete = 4;
constexpr wchar_t kRunningCaption[] = L"go command running";

HWND findRunningWindow() { return findOwnWindow(kRunningCaption); }

// Runs body on a thread of its own while the editor's thread runs a command, and joins it after.
class Beside {
public:
    explicit Beside(std::function<void()> body) : thread_(std::move(body)) {}
    ~Beside() { thread_.join(); }

private:
    std::thread thread_;
};

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

// Each process has ended, or does within a second.
void expectEnded(const std::vector<DWORD>& pids) {
    for (DWORD pid : pids) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) continue;  // gone already
        EXPECT_EQ(WaitForSingleObject(process, 1000), WAIT_OBJECT_0) << "process " << pid << " still runs";
        CloseHandle(process);
    }
}

class LiveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");
        env.unset(L"GOPATH");
        clearFakeToolScript(env);
        root = editor.makeTempDirectory(L"live");
        logPath = root + L"\\fake.log";
        pidPath = root + L"\\pids.txt";
        env.set(L"KELTO_FAKE_LOG", logPath);
        const std::wstring package = root + L"\\go\\src\\example\\server";
        ASSERT_TRUE(makeDirectories(package));
        mainGo = package + L"\\main.go";
        ASSERT_TRUE(writeFileBytes(mainGo, "package main\n"));
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
        editor.addDocument(mainGo, "package main\n");
    }

    // The ids of the processes the fake started, the command first.
    std::vector<DWORD> fakePids() const {
        std::vector<DWORD> pids;
        const std::string text = readFileBytes(pidPath);
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            pids.push_back(static_cast<DWORD>(std::stoul(text.substr(start, end - start))));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return pids;
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring root, logPath, pidPath, mainGo;
};

// go run of a program that serves until stopped, which started a program of its own: Stop and
// Escape both end the two within a second; the window said what runs; the output keeps what was
// printed, then "stopped by the user". Meanwhile the editor answered another thread.
TEST_F(LiveCommandsTest, ARunThatGoesOnIsStoppedWithAllItStarted) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Stop");
        DeleteFileW(pidPath.c_str());
        env.set(L"KELTO_FAKE_STDOUT", L"serving on :8080\\n");
        env.set(L"KELTO_FAKE_GRANDCHILD_MS", L"60000");
        env.set(L"KELTO_FAKE_SLEEP_MS", L"60000");
        env.set(L"KELTO_FAKE_PIDFILE", pidPath);
        std::wstring shownCommandLine;
        bool answeredWhileRunning = false;
        std::atomic<ULONGLONG> stopAt{0};
        ULONGLONG returnedAt = 0;
        {
            Beside user([&] {
                HWND window = nullptr;
                // The window may be found while it is still making its controls.
                const bool found = waitUntil(
                    [&] {
                        window = findRunningWindow();
                        wchar_t text[1024] = {};
                        if (window != nullptr) InternalGetWindowText(GetDlgItem(window, 100), text, 1024);
                        shownCommandLine = text;
                        return !shownCommandLine.empty();
                    },
                    20000);
                if (!found) return;
                // Another thread's message to the editor is answered while the command runs.
                DWORD_PTR answer = 0;
                answeredWhileRunning =
                    SendMessageTimeoutW(editor.mainWindow, WM_NULL, 0, 0, SMTO_BLOCK, 2000, &answer) != 0;
                waitUntil([&] { return fakePids().size() == 2; }, 10000);
                stopAt = GetTickCount64();
                if (escape) {
                    PostMessageW(GetFocus() != nullptr ? GetFocus() : GetDlgItem(window, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
                    PostMessageW(GetDlgItem(window, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
                } else {
                    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
                }
            });
            editor.runCommand(kRun);
            returnedAt = GetTickCount64();
        }
        ASSERT_NE(stopAt.load(), 0u) << "the running window never showed";
        EXPECT_LT(returnedAt - stopAt.load(), 1500u) << "stopped within a second (and a little for Wine)";
        EXPECT_EQ(shownCommandLine, fixturesDirectory() + L"\\gobin\\go.exe run " + mainGo);
        EXPECT_TRUE(answeredWhileRunning);
        EXPECT_EQ(findRunningWindow(), nullptr) << "the window went with the command";
        const std::vector<DWORD> pids = fakePids();
        ASSERT_EQ(pids.size(), 2u) << "the command and the program it started";
        expectEnded(pids);
        EXPECT_EQ(editor.outputText(), shownCommandLine + L"\r\nserving on :8080\r\n\r\nstopped by the user\r\n");
        EXPECT_EQ(editor.statusFields[STATUSBAR_DOC_TYPE], L"go run: stopped");
        EXPECT_TRUE(editor.outputShown());
        EXPECT_TRUE(IsWindowEnabled(editor.mainWindow)) << "the editor is usable again";
    }
}

// A command that prints a line every 100 ms: the lines are in the window while it runs; standard
// error follows once it has ended; the window is laid out as for any command.
TEST_F(LiveCommandsTest, StandardOutputShowsAsItComes) {
    env.set(L"KELTO_FAKE_TICKS", L"12");
    env.set(L"KELTO_FAKE_STDERR", L"--- FAIL: TestSlow\\n");
    std::atomic<bool> running{true};
    std::wstring seenWhileRunning;
    bool windowSeen = false;
    {
        Beside watcher([&] {
            // Reading the edit control's text sends it a message: the waiting editor answers.
            waitUntil([&] { return !running || editor.outputText().find(L"tick 3\r\n") != std::wstring::npos; }, 20000);
            if (running) seenWhileRunning = editor.outputText();
            windowSeen = waitUntil([&] { return !running || findRunningWindow() != nullptr; }, 5000) && running;
        });
        editor.runCommand(kTest);
        running = false;
    }
    EXPECT_NE(seenWhileRunning.find(L"tick 1\r\ntick 2\r\ntick 3\r\n"), std::wstring::npos) << "nothing showed before the end";
    EXPECT_EQ(seenWhileRunning.find(L"FAIL"), std::wstring::npos) << "standard error comes after";
    EXPECT_TRUE(windowSeen) << "a command of more than half a second shows the running window";
    std::wstring expected = fixturesDirectory() + L"\\gobin\\go.exe test example\\server\r\n";
    for (int tick = 1; tick <= 12; ++tick) expected += L"tick " + std::to_wstring(tick) + L"\r\n";
    expected += L"\r\n--- FAIL: TestSlow\r\n\r\n";
    EXPECT_EQ(editor.outputText(), expected);
    EXPECT_EQ(findRunningWindow(), nullptr) << "closed by itself when the command ended";
}

// A command shorter than half a second shows no running window at all.
TEST_F(LiveCommandsTest, AShortCommandShowsNoWindow) {
    std::atomic<bool> running{true};
    bool windowSeen = false;
    {
        Beside watcher([&] {
            while (running && !windowSeen) {
                windowSeen = findRunningWindow() != nullptr;
                Sleep(5);
            }
        });
        editor.runCommand(kTest);
        running = false;
    }
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(readFakeToolLog(logPath).size(), 1u);
}

// The editor's thread's time on the processor so far, in milliseconds.
ULONGLONG threadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ms = [](const FILETIME& t) { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

// While a command runs, what the editor's thread dispatches may reach the plugin again (a menu
// command, a typed "."): nothing starts. The user goes to another program and comes back while go
// fmt runs: the check of the files the editor posts itself then waits, without the wait spinning
// on it, until go fmt's document is up to date, and finds it current; nothing is reloaded.
TEST_F(LiveCommandsTest, NothingStartsAgainAndFmtLeavesNoQuestion) {
    env.set(L"PATH", fixturesDirectory() + L"\\gocodebin");  // a gocode that would log a run
    editor.ready();
    env.set(L"KELTO_FAKE_SLEEP_MS", L"1200");
    env.set(L"KELTO_FAKE_REWRITE", mainGo);
    constexpr UINT kReenter = WM_APP + 7;
    int reentered = 0;
    editor.onHostMessageHook = [&](UINT message, WPARAM, LPARAM) {
        if (message != kReenter) return;
        ++reentered;
        editor.runCommand(kTest);
        editor.runCommand(kComplete);
        editor.charAdded('.');
    };
    ULONGLONG elapsed = 0, cpu = 0;
    {
        Beside other([&] {
            waitUntil([&] { return findRunningWindow() != nullptr; }, 10000);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(editor.mainWindow, kReenter, 0, 0, SMTO_BLOCK, 5000, &answer);
            editor.activateApp();  // sent from this thread, as the system sends it
        });
        const ULONGLONG started = GetTickCount64(), cpuBefore = threadCpuMs();
        editor.runCommand(kFmt);
        elapsed = GetTickCount64() - started;
        cpu = threadCpuMs() - cpuBefore;
    }
    editor.onHostMessageHook = nullptr;
    EXPECT_EQ(reentered, 1);
    const auto runs = readFakeToolLog(logPath);
    ASSERT_EQ(runs.size(), 1u) << "only go fmt ran";
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_EQ(editor.current().text, "package main\n// formatted\n");
    EXPECT_TRUE(editor.reloadQuestions.empty()) << "nothing asked while the command ran or at the switch back";
    StandInEditor::pumpMessages();  // the editor's loop runs the check it posted itself
    EXPECT_TRUE(editor.reloadQuestions.empty()) << "the editor found its file current";
    EXPECT_LT(cpu * 2, elapsed) << "the wait slept while the editor's check stayed queued";
    EXPECT_FALSE(editor.outputShown());
}

// The editor is asked to close while a go command runs (taskkill without /F posts WM_CLOSE; a
// WM_CLOSE sent lets it shut down inside the wait; a WM_QUIT): the command and what it started end
// at once, the wait returns within a second, the running window goes and never shows again, and
// the editor then closes as it would have (WM_QUIT kept for its loop).
TEST_F(LiveCommandsTest, TheEditorClosingEndsTheCommandAtOnce) {
    enum class Close { kPosted, kSent, kQuit };
    struct Case {
        const char* label;
        Close how;
        bool closesDuringTheWait;
        bool quitLeft;  // a WM_QUIT waits in the queue when the command returns
    } const cases[] = {
        {"WM_CLOSE posted", Close::kPosted, false, false},
        {"WM_CLOSE sent", Close::kSent, true, true},
        {"WM_QUIT", Close::kQuit, false, true},
    };
    editor.unload();
    const DWORD editorThread = GetCurrentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandInEditor editor;
        ASSERT_TRUE(editor.start());
        editor.addDocument(mainGo, "package main\n");
        DeleteFileW(pidPath.c_str());
        env.set(L"KELTO_FAKE_GRANDCHILD_MS", L"20000");
        env.set(L"KELTO_FAKE_SLEEP_MS", L"20000");
        env.set(L"KELTO_FAKE_PIDFILE", pidPath);
        std::atomic<ULONGLONG> closeAt{0};
        std::atomic<int> windowsSeenAfter{0};
        ULONGLONG returnedAt = 0;
        int closesWhenReturned = -1;
        {
            Beside user([&] {
                if (!waitUntil([&] { return findRunningWindow() != nullptr && fakePids().size() == 2; }, 20000)) return;
                closeAt = GetTickCount64();
                if (c.how == Close::kPosted) PostMessageW(editor.mainWindow, WM_CLOSE, 0, 0);
                if (c.how == Close::kSent) SendMessageW(editor.mainWindow, WM_CLOSE, 0, 0);
                if (c.how == Close::kQuit) PostThreadMessageW(editorThread, WM_QUIT, 3, 0);
                // The running window is not made again against an editor that is going.
                for (int i = 0; i < 100; ++i, Sleep(10)) {
                    if (GetTickCount64() - closeAt > 300 && findRunningWindow() != nullptr) ++windowsSeenAfter;
                }
            });
            editor.runCommand(kRun);
            returnedAt = GetTickCount64();
            closesWhenReturned = editor.closeRequests;
        }
        ASSERT_NE(closeAt.load(), 0u) << "the running window never showed";
        EXPECT_LT(returnedAt - closeAt.load(), 1500u) << "returned within a second (and a little for Wine)";
        EXPECT_EQ(windowsSeenAfter.load(), 0);
        EXPECT_EQ(findRunningWindow(), nullptr);
        const std::vector<DWORD> pids = fakePids();
        ASSERT_EQ(pids.size(), 2u) << "the command and the program it started";
        expectEnded(pids);
        EXPECT_EQ(closesWhenReturned, c.closesDuringTheWait ? 1 : 0);
        MSG quit;
        EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.quitLeft);
        if (c.how == Close::kPosted) {
            StandInEditor::pumpMessages();  // the editor's loop: now it closes
            EXPECT_EQ(editor.closeRequests, 1);
            while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            }
        }
        EXPECT_EQ(editor.closeRequests > 0, !IsWindow(editor.mainWindow));
    }
}

}  // namespace
