// A run the editor's thread waits on without blocking: standard output handed over as it comes,
// decoded as one stream, and a stop that ends the child with every process it started.

#include "ChildRun.h"
#include "process/UniqueHandle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Numbers from WM_APP up are left to applications, so no system message can be mistaken for this
// one.
constexpr UINT kStdoutMessage = WM_APP + 7;
// What exitCode() gives for a run that was stopped; the fixture's normal end gives 0.
constexpr uint32_t kNoExitCode = 0xFFFFFFFF;

// A message-only window of the test's thread, as the editor's thread has one.
class MessageWindow {
public:
    // STATIC is a system class, so nothing has to be registered. A window belongs to the thread
    // that makes it: that same thread must take its messages and destroy it.
    MessageWindow() : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~MessageWindow() { DestroyWindow(window_); }
    HWND get() const { return window_; }
    // Takes at most one message of this number and returns at once, with false when none is
    // queued.
    bool takeMessage() const {
        MSG message;
        return PeekMessageW(&message, window_, kStdoutMessage, kStdoutMessage, PM_REMOVE) != FALSE;
    }

private:
    HWND window_;
};

// A wait of 0 only polls: a process handle is signalled once the process has ended, so a timeout
// means it still runs. A runner without a process handle counts as not running.
bool running(const ProcessRunner& runner) {
    return runner.processHandle() != nullptr && WaitForSingleObject(runner.processHandle(), 0) == WAIT_TIMEOUT;
}

TEST(RunnerHandOver, StandardOutputArrivesWhileTheChildRunsAndStandardErrorIsWholeAtTheEnd) {
    MessageWindow window;
    ASSERT_NE(window.get(), nullptr);
    // The hex bytes spell "first" and a line feed. The pause keeps "last" apart from them, so the
    // two takes below must each see one piece.
    ProcessRunner runner(childCommandLine({L"outhex:66697273740A", L"err:oops", L"sleep:3000", L"out:last"}),
                         programDirectory());
    runner.handOverStdout(window.get(), kStdoutMessage);
    ASSERT_TRUE(runner.start());
    ASSERT_NE(runner.processHandle(), nullptr);
    // The limit is shorter than the child's pause of 3000 ms, so the signal cannot come from the
    // child's end.
    ASSERT_EQ(WaitForSingleObject(runner.stdoutEvent(), 2500), WAIT_OBJECT_0) << "no output before the child ended";
    EXPECT_TRUE(running(runner));
    EXPECT_EQ(runner.takeStdout(), L"first\n");
    EXPECT_EQ(WaitForSingleObject(runner.stdoutEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "taking clears it";
    EXPECT_TRUE(window.takeMessage()) << "the window is told too";

    ASSERT_TRUE(runner.waitFor(10000));
    // Bytes may still be in the pipe when the child ends, so the rest is collected before the
    // final take.
    runner.collectOutput();
    // takeStdout gives only what came since the last take, while stdoutText keeps everything.
    EXPECT_EQ(runner.takeStdout(), L"last");
    EXPECT_EQ(runner.stdoutText(), L"first\nlast") << "the whole text stays complete";
    EXPECT_EQ(runner.stderrText(), L"oops");
    EXPECT_EQ(runner.exitCode(), 0u);
}

TEST(RunnerHandOver, ACharacterSplitBetweenTwoWritesArrivesWhole) {
    // The first byte of U+00E9 comes, then a pause, then the second.
    ProcessRunner runner(childCommandLine({L"outhex:78*4095", L"outhex:C3", L"sleep:3000", L"outhex:A90A656E64"}),
                         programDirectory());
    runner.handOverStdout();
    ASSERT_TRUE(runner.start());
    std::wstring beforePause;
    // Output may come in several pieces, so they are added up until all 4095 units are there, for
    // about 10 seconds at most.
    for (int i = 0; i < 200 && beforePause.size() < 4095; ++i) {
        if (WaitForSingleObject(runner.stdoutEvent(), 50) == WAIT_OBJECT_0) beforePause += runner.takeStdout();
    }
    Sleep(300);  // the lone first byte has been read by now
    beforePause += runner.takeStdout();
    // Had the child ended, its output would be complete and the lone byte would no longer be
    // waiting for anything.
    EXPECT_TRUE(running(runner)) << "the child should still be in its pause";
    EXPECT_EQ(beforePause, std::wstring(4095, L'x')) << "the lone first byte waits for the second";

    ASSERT_TRUE(runner.waitFor(10000));
    runner.collectOutput();
    EXPECT_EQ(runner.takeStdout(), L"\u00E9\nend");
    EXPECT_EQ(runner.stdoutText(), std::wstring(4095, L'x') + L"\u00E9\nend");
}

enum class Ending { stopInJob, stopWithoutJob, destroyInJob };

// GoogleTest finds this by its name and parameter type and prints the value with it; the suite's
// name generator below uses it too.
void PrintTo(Ending ending, std::ostream* os) {
    *os << (ending == Ending::stopInJob ? "stopInJob" : ending == Ending::stopWithoutJob ? "stopWithoutJob" : "destroyInJob");
}

class RunnerStopTest : public ::testing::TestWithParam<Ending> {};

TEST_P(RunnerStopTest, TheChildAndTheProgramItStartedEndWithinASecond) {
    const Ending ending = GetParam();
    auto runner = std::make_unique<ProcessRunner>(childCommandLine({L"pid", L"grandchild:60000", L"sleep:60000"}),
                                                  programDirectory());
    // The job is asked for before start, so the child belongs to it before the grandchild can
    // appear.
    if (ending != Ending::stopWithoutJob) runner->runInJob();
    runner->handOverStdout();
    ASSERT_TRUE(runner->start());
    std::wstring out;
    for (int i = 0; i < 200 && reportedNumber(out, L"grandchild") == 0; ++i) {
        if (WaitForSingleObject(runner->stdoutEvent(), 50) == WAIT_OBJECT_0) out += runner->takeStdout();
    }
    const DWORD childId = reportedNumber(out, L"pid"), grandchildId = reportedNumber(out, L"grandchild");
    ASSERT_NE(childId, 0u) << out.c_str();
    ASSERT_NE(grandchildId, 0u) << out.c_str();
    // Opened while both still run: an open handle keeps the process object, so the waits below
    // stay valid after the end and the id cannot pass to another process.
    UniqueHandle child(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, childId));
    UniqueHandle grandchild(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchildId));
    ASSERT_TRUE(child);
    ASSERT_TRUE(grandchild);

    // Taken before the stop, so the time the stop itself needs counts towards the second.
    const ULONGLONG stopped = GetTickCount64();
    if (ending == Ending::destroyInJob) {
        // Destroying the runner must end both processes with no call to stop.
        runner.reset();
    } else {
        runner->stop();
    }
    // Both processes share one deadline: if the child is seen to end after 300 ms, the grandchild
    // has 700 ms left. Past the deadline the wait is 0 and only polls; the comparison keeps the
    // unsigned subtraction from wrapping round.
    auto endsBy = [stopped](HANDLE process) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < stopped + 1000 ? static_cast<DWORD>(stopped + 1000 - now) : 0;
        return WaitForSingleObject(process, left) == WAIT_OBJECT_0;
    };
    EXPECT_TRUE(endsBy(child.get()));
    if (ending == Ending::stopWithoutJob) {
        // Outside a job the grandchild is out of reach: what the job is for.
        EXPECT_FALSE(endsBy(grandchild.get()));
        TerminateProcess(grandchild.get(), 1);  // result ignored: only tidying up
    } else {
        EXPECT_TRUE(endsBy(grandchild.get()));
    }
    // After destroyInJob there is no runner left to ask.
    if (!runner) return;

    // The child has ended, so the wait succeeds even though the run was stopped.
    EXPECT_TRUE(runner->waitFor(5000));
    EXPECT_EQ(runner->exitCode(), kNoExitCode) << "a stopped run does not read as a success";
    const ULONGLONG collecting = GetTickCount64();
    runner->collectOutput();
    EXPECT_LT(GetTickCount64() - collecting, 2000u);
    // The pieces taken before the stop and the rest make up the whole text, with nothing lost or
    // doubled.
    EXPECT_EQ(runner->stdoutText(), out + runner->takeStdout());
}

INSTANTIATE_TEST_SUITE_P(Endings, RunnerStopTest,
                         ::testing::Values(Ending::stopInJob, Ending::stopWithoutJob, Ending::destroyInJob),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, which the enumerator names do.
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

}  // namespace
