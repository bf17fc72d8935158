// No growth through the real Kelto.dll: 300 go commands and 300 completion requests of every kind
// leave the editor process's handles, GDI and USER objects where they were after a warm-up, and its
// private bytes within a small bound. The counters themselves are first shown to see a leak.
#include "HardeningFixture.h"
#include "MessageBoxWatcher.h"
#include "ProcessCounters.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string describe(const ProcessCounters& c) {
    char text[160];
    std::snprintf(text, sizeof(text), "handles %lu, GDI %lu, USER %lu, private %.1f KiB", c.handles, c.gdiObjects,
                  c.userObjects, static_cast<double>(c.privateBytes) / 1024.0);
    return text;
}

TEST(ProcessCountersTest, EachCounterSeesADeliberateLeak) {
    const CounterSources how = counterSources();
    std::printf("counters: handles by %s; GDI by %s; USER by %s; private bytes by %s\n", how.handles.c_str(),
                how.gdiObjects.c_str(), how.userObjects.c_str(), how.privateBytes.c_str());
    // A first window makes whatever a thread's first window brings along (Wine: the IME window).
    const HWND first = CreateWindowExW(0, L"STATIC", L"first", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    const ProcessCounters before = readProcessCounters();

    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    const HWND window = CreateWindowExW(0, L"STATIC", L"leak", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    constexpr size_t kLeakBytes = 8u << 20;
    auto* block = static_cast<char*>(VirtualAlloc(nullptr, kLeakBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_TRUE(event != nullptr && brush != nullptr && window != nullptr && block != nullptr);
    std::memset(block, 1, kLeakBytes);  // memory counts once it is used
    const ProcessCounters leaked = readProcessCounters();

    EXPECT_EQ(leaked.handles, before.handles + 1) << describe(before) << " / " << describe(leaked);
    EXPECT_EQ(leaked.gdiObjects, before.gdiObjects + 1);
    EXPECT_EQ(leaked.userObjects, before.userObjects + 1);
    EXPECT_GE(leaked.privateBytes, before.privateBytes + kLeakBytes);

    CloseHandle(event);
    DeleteObject(brush);
    DestroyWindow(window);
    VirtualFree(block, 0, MEM_RELEASE);
    const ProcessCounters after = readProcessCounters();
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.userObjects, before.userObjects);
    DestroyWindow(first);
}

class LeakTest : public HardeningTest {
protected:
    void SetUp() override {
        HardeningTest::SetUp();
        utilGo = packageDir + L"\\util.go";
        ASSERT_TRUE(writeFileBytes(utilGo, "package main\n"));
        const std::wstring looseDir = work + L"\\loose";
        CreateDirectoryW(looseDir.c_str(), nullptr);
        looseGo = looseDir + L"\\main.go";
        ASSERT_TRUE(writeFileBytes(looseGo, "package main\n"));
        editor.addDocument(utilGo, "package main\n");
        looseDocument = editor.addDocument(looseGo, "package main\n");
        goDocument = editor.addDocument(mainGo, kCallDocument);

        // The answers gocode gives, one file each.
        std::string many;
        for (int i = 0; i < 1000; ++i) many += "var,,name" + std::to_string(i) + ",,int,,p\n";
        const std::pair<std::wstring*, std::string> answers[] = {
            {&answerOne, kPrintlnAnswer + "var,,x,,int,,main\nconst,,Pi,,untyped float,,math\n"},
            {&answerEmpty, ""},
            {&answerJunk, "PANIC,,,,\nnot an answer\n,,\xff\xfe,,\n"},
            {&answerMany, many},
        };
        for (const auto& answer : answers) {
            *answer.first = work + L"\\answer" + std::to_wstring(&answer - answers) + L".txt";
            ASSERT_TRUE(writeFileBytes(*answer.first, answer.second));
        }
        std::string big;
        for (int i = 0; i < 400; ++i) big += "line " + std::to_string(i) + " of a longer output\r\n";
        bigStdout = widen(big);
    }

    // One go command of ten kinds, by i: both streams, failures with exit codes, a command line
    // that cannot be built (the message box), go fmt with and without reloads.
    void goCommand(int i) {
        resetFake();
        editor.setCurrent(goDocument);
        editor.document(goDocument).modified = true;  // saved again before every command
        switch (i % 10) {
        case 0:
            env.set(L"KELTO_FAKE_STDOUT", L"ok  \texample/hello\\n");
            env.set(L"KELTO_FAKE_STDERR", L"warning\\n");
            editor.runCommand(kTest);
            break;
        case 1:
            env.set(L"KELTO_FAKE_STDERR", L"cannot install\\n");
            env.set(L"KELTO_FAKE_EXIT", L"1");
            editor.runCommand(kInstall);
            break;
        case 2:
            env.set(L"KELTO_FAKE_STDOUT", bigStdout);
            editor.runCommand(kRun);
            break;
        case 3:
            editor.runCommand(kFmt);  // prints nothing, exit 0: every document reloaded
            break;
        case 4:
            env.set(L"KELTO_FAKE_STDERR", L"main.go:1:1: expected 'package'\\n");
            env.set(L"KELTO_FAKE_EXIT", L"2");
            editor.runCommand(kFmt);
            break;
        case 5:
            editor.runCommand(kTest);  // prints nothing: the window is hidden
            break;
        case 6:
            editor.setCurrent(looseDocument);
            editor.runCommand(kTest);  // no "src": the message box, closed by the watcher
            break;
        case 7:
            env.set(L"KELTO_FAKE_STDOUT", L"partial\\r\\nout");
            env.set(L"KELTO_FAKE_STDERR", L"exit status 3\\n");
            env.set(L"KELTO_FAKE_EXIT", L"3");
            editor.runCommand(kRun);
            break;
        case 8:
            env.set(L"KELTO_FAKE_STDOUT", L"main.go\\n");
            editor.runCommand(kFmt);  // printed and reloaded
            break;
        default:
            env.set(L"KELTO_FAKE_STDOUT", L"=== RUN\\r\\n--- PASS\\rPASS\\n");
            editor.runCommand(kTest);
            break;
        }
        editor.clearLog();
    }

    // One completion request of ten kinds, by i: lists, tips, empty and junk answers, a failing
    // gocode, a large answer, and every sixtieth a gocode that sleeps past the 2000 ms limit.
    void completion(int i) {
        resetFake();
        editor.setCurrent(goDocument);
        const std::wstring* answer = &answerOne;
        int command = kComplete;
        int typed = 0;
        switch (i % 10) {
        case 1: typed = '.'; break;
        case 2: command = kCalltip; break;
        case 3: answer = &answerEmpty; break;
        case 4: typed = '('; break;
        case 5:
            env.set(L"KELTO_FAKE_EXIT", L"1");
            env.set(L"KELTO_FAKE_STDERR", L"gocode: something failed\\n");
            break;
        case 6: answer = &answerJunk; break;
        case 7: typed = 'x'; break;
        case 8: answer = &answerMany; break;
        case 9:
            if (i % 60 == 9) env.set(L"KELTO_FAKE_SLEEP_MS", L"4000");
            break;
        default: break;
        }
        env.set(L"KELTO_FAKE_STDOUT_FILE", *answer);
        if (typed != 0) {
            editor.charAdded(typed);
        } else {
            editor.runCommand(command);
        }
        editor.clearLog();
    }

    std::wstring utilGo, looseGo, answerOne, answerEmpty, answerJunk, answerMany, bigStdout;
    int goDocument = -1, looseDocument = -1;
};

TEST_F(LeakTest, ThreeHundredGoCommandsAndCompletionsLeaveNothingBehind) {
    constexpr int kRounds = 300;
    constexpr int kWarmUp = 20;  // every kind twice, one timeout among them
    // Readings after the warm-up and then every hundred rounds. The heaps settle within the first
    // hundred (about half a MiB, as measured); after that a jump of up to a few hundred KiB comes
    // now and then. A steady leak grows both of the last two hundreds alike; more than 1.3 KiB a
    // round shows in both.
    const std::vector<int> readings = {kWarmUp, 100, 200, kRounds};
    constexpr int64_t kPrivateBound = 2 << 20;
    constexpr int64_t kHundredRoundsBound = 128 * 1024;
    MessageBoxWatcher watcher({L"Error"});
    const ULONGLONG started = GetTickCount64();
    std::vector<ProcessCounters> trend;
    for (int i = 0; i <= kRounds; ++i) {
        if (std::find(readings.begin(), readings.end(), i) != readings.end()) trend.push_back(readProcessCounters());
        if (i == kRounds) break;
        goCommand(i);
        completion(i);
        StandInEditor::pumpMessages();  // windows paint, as between two requests in the editor
    }
    const double seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    for (size_t r = 0; r < readings.size(); ++r) std::printf("after %3d rounds: %s\n", readings[r], describe(trend[r]).c_str());
    const auto growth = [&trend](size_t from, size_t to) {
        return static_cast<int64_t>(trend[to].privateBytes) - static_cast<int64_t>(trend[from].privateBytes);
    };
    std::printf("%d go commands and %d completion requests in %.1f s; private bytes %+lld after the warm-up, "
                "%+lld and %+lld in the last two hundreds\n",
                kRounds, kRounds, seconds, static_cast<long long>(growth(0, 3)),
                static_cast<long long>(growth(1, 2)), static_cast<long long>(growth(2, 3)));

    // Every kind of request comes at least once in each hundred rounds, so a leak of any of them
    // grows a count in both of the last two hundreds. The system may make a cached object of its
    // own once, at a moment that depends on timing (seen on a loaded machine: one GDI object between
    // the warm-up and round 100); one such object shows in at most one hundred and adds a unit or
    // two overall.
    const auto expectSteady = [&trend](const char* what, unsigned long ProcessCounters::*count) {
        const auto grew = [&](size_t from, size_t to) {
            return static_cast<long>(trend[to].*count) - static_cast<long>(trend[from].*count);
        };
        EXPECT_LE(std::min(grew(1, 2), grew(2, 3)), 0) << what << " grew in each of the last two hundreds: "
                                                        << describe(trend[1]) << " -> " << describe(trend[3]);
        EXPECT_LE(grew(0, 3), 2) << what << " after the warm-up: " << describe(trend[0]) << " -> "
                                 << describe(trend[3]);
    };
    expectSteady("handles", &ProcessCounters::handles);
    expectSteady("GDI objects", &ProcessCounters::gdiObjects);
    expectSteady("USER objects", &ProcessCounters::userObjects);
    EXPECT_LT(growth(0, 3), kPrivateBound);
    EXPECT_LT(std::min(growth(1, 2), growth(2, 3)), kHundredRoundsBound);

    // The work really happened: every run of each fake is in the log, every box was closed.
    int goRuns = 0, gocodeRuns = 0;
    for (const FakeToolRecord& run : runs()) {
        if (run.commandLine.rfind(goExe + L" ", 0) == 0) ++goRuns;
        if (run.commandLine.rfind(gocodeExe + L" ", 0) == 0) ++gocodeRuns;
    }
    EXPECT_EQ(goRuns, kRounds - kRounds / 10) << "all but the command lines that could not be built";
    // 'x' never asks, every other request once ('.' for the list alone: the tip gives way to it).
    // A gocode that the 2000 ms limit cut off before it wrote its record (a slow start on a loaded
    // machine) is missing from the log, so a few may be short.
    const int gocodeRequests = kRounds - kRounds / 10;
    EXPECT_LE(gocodeRuns, gocodeRequests);
    EXPECT_GE(gocodeRuns, gocodeRequests - 5);
    EXPECT_EQ(watcher.boxes().size(), static_cast<size_t>(kRounds / 10));
    expectGoTestWorks();
    expectCompletionWorks();
}

}  // namespace
