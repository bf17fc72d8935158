// ProcessRunner over the fixture child: exit codes, what lands in which text, time limits,
// failed starts, the working directory, standard input and a grandchild holding the pipes.

#include "ChildRun.h"
#include "process/UniqueHandle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Expected from the runner after a failed start and after a limit that ran out; a child killed at
// its limit ends with this code too.
constexpr uint32_t kNoExitCode = 0xFFFFFFFF;

// One run of the fixture child: the words it is given and what must come back. The label becomes
// part of the test's name, so it must be unique and hold only letters, digits or underscores.
struct RunCase {
    const char* label;
    std::vector<std::wstring> words;
    uint32_t exitCode;
    std::wstring out;
    std::wstring err;
};

// Without this GoogleTest would print a failing case as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class RunnerRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunnerRunTest, ExitCodeAndBothTexts) {
    const RunCase& c = GetParam();
    const ChildRun run = runChild(c.words);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.waited);
    EXPECT_LT(run.collectMs, 200u) << "the pipes end with the child; nothing is left to wait for";
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

// The child carries out its words in order, so exit:3 ends it before out:never. Line ends come
// back as written, with no CR LF translation. A byte that is not UTF-8 (FF), or a sequence cut off
// by the end (C3), turns into one U+FFFD. Strings with NULs are built with a length, as a plain
// literal would end at the first NUL. The four bytes of U+1F600 become two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(Cases, RunnerRunTest, ::testing::Values(
    RunCase{"silent", {}, 0, L"", L""},
    RunCase{"exit3", {L"out:before", L"exit:3", L"out:never"}, 3, L"before", L""},
    RunCase{"lineEndsKept", {L"outhex:6C310A6C320D0A0A"}, 0, L"l1\nl2\r\n\n", L""},
    RunCase{"streamsApart", {L"out:one", L"err:two", L"out:three", L"errhex:C3A9"}, 0, L"onethree", L"two\u00E9"},
    RunCase{"utf8AcrossReads", {L"utf8split"}, 0, std::wstring(4095, L'x') + L"\u00E9\nend", L""},
    RunCase{"nulUnitsKept", {L"outhex:6100620000", L"errhex:00"}, 0, std::wstring(L"a\0b\0\0", 5),
            std::wstring(1, L'\0')},
    RunCase{"invalidUtf8", {L"outhex:61FF62", L"errhex:41C3"}, 0, L"a\uFFFDb", L"A\uFFFD"},
    RunCase{"supplementary", {L"outhex:F09F9880"}, 0, L"\U0001F600", L""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

TEST(RunnerStdin, ChildGetsNoStandardInputAndDoesNotWait) {
    const ChildRun run = runChild({L"readstdin"}, 10000);
    ASSERT_TRUE(run.waited);
    // Half the limit, so a child that sat waiting for input would fail here as well.
    EXPECT_LT(run.waitMs, 5000u);
    EXPECT_EQ(run.out, L"stdin: no handle\n");
}

TEST(RunnerLimit, ChildStillRunningAtTheLimitIsTerminated) {
    // The id is written before the long sleep, so it can be read from the output after the child
    // has been killed.
    const ChildRun run = runChild({L"pid", L"sleep:20000"}, 2000);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.waited);
    // GetTickCount64 moves in steps of several milliseconds, so a full wait can measure slightly
    // under 2000.
    EXPECT_GE(run.waitMs, 1900u);
    EXPECT_LT(run.waitMs, 4000u);
    EXPECT_EQ(run.exitCode, kNoExitCode);

    const DWORD pid = reportedNumber(run.out, L"pid");
    ASSERT_NE(pid, 0u) << run.out.c_str();
    // The wait needs SYNCHRONIZE and GetExitCodeProcess the query right. Opening by id fails once
    // the process object is gone.
    UniqueHandle child(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (child) {  // not yet reaped: it must end, killed with the runner's code
        ASSERT_EQ(WaitForSingleObject(child.get(), 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(child.get(), &code));
        // This is the code Windows holds for the process; the check above was on what the runner
        // reports.
        EXPECT_EQ(code, kNoExitCode);
    }
}

TEST(RunnerLimit, LimitCountsFromTheWaitCall) {
    ProcessRunner runner(childCommandLine({L"sleep:3000"}), programDirectory());
    ASSERT_TRUE(runner.start());
    // The wait begins about 2500 ms after the start and may last until 4500, while the child ends
    // at about 3000.
    Sleep(2500);  // a limit counted from start would be over; the child has half a second left
    EXPECT_TRUE(runner.waitFor(2000));
    EXPECT_EQ(runner.exitCode(), 0u);
}

struct StartFailure {
    const char* label;
    std::wstring commandLine;
    std::wstring directory;
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.label; }

class RunnerStartFailureTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(RunnerStartFailureTest, StartFalseThenWaitFalseAtOnce) {
    const StartFailure& c = GetParam();
    // With INFINITE, a waitFor that waited despite the failed start might never return; the finite
    // limit must fail just as fast.
    for (const DWORD limit : {DWORD{INFINITE}, DWORD{2000}}) {
        const ChildRun run = runCommandLine(c.commandLine, limit, c.directory);
        EXPECT_FALSE(run.started);
        EXPECT_FALSE(run.waited);
        EXPECT_LT(run.waitMs, 500u);
        EXPECT_LT(run.collectMs, 500u);
        EXPECT_EQ(run.exitCode, kNoExitCode);
        EXPECT_EQ(run.out, L"");
        EXPECT_EQ(run.err, L"");
    }
}

// Each case has one fault only: the first has a folder that exists, the second a program that
// does.
INSTANTIATE_TEST_SUITE_P(Cases, RunnerStartFailureTest, ::testing::Values(
    StartFailure{"missingExecutable", L"\"" + programDirectory() + L"\\fixtures\\no-such-child.exe\" out:x",
                 programDirectory()},
    StartFailure{"missingWorkingDirectory", childCommandLine({L"out:x"}),
                 programDirectory() + L"\\no such directory"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.label); });

TEST(RunnerDirectory, ChildRunsInTheGivenDirectory) {
    // The space and the character outside ASCII show that the path reaches the child whole.
    const std::wstring directory = programDirectory() + L"\\runner cwd \u00E9";
    CreateDirectoryW(directory.c_str(), nullptr);  // result ignored: it may be left from an earlier run
    const ChildRun run = runCommandLine(childCommandLine({L"cwd"}), 10000, directory);
    ASSERT_TRUE(run.waited);
    EXPECT_EQ(run.out, L"cwd:" + directory + L"\n");
    // Windows does not remove a folder that is a running process's current one, so this comes
    // after the child's end.
    RemoveDirectoryW(directory.c_str());
}

TEST(RunnerDirectory, ABareDriveIsItsRootNotTheDrivesCurrentFolder) {
    // "D:" alone names the current folder of drive D; a file at a drive's root has "D:" as its
    // folder, and its command must run at the root.
    const std::wstring drive = programDirectory().substr(0, 2);
    // A program folder on a network share starts with two backslashes and stops the test here.
    ASSERT_EQ(drive[1], L':');
    wchar_t before[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    const std::wstring elsewhere = programDirectory() + L"\\runner drive cwd";
    CreateDirectoryW(elsewhere.c_str(), nullptr);  // result ignored: it may be left from an earlier run
    // Moves this process off the drive's root. Otherwise the drive's current folder could be the
    // root itself, and the two meanings of "D:" would give the same result.
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.c_str()));
    const ChildRun run = runCommandLine(childCommandLine({L"cwd"}), 10000, drive);
    // Put back before the checks, so that a failing one does not leave later tests in this folder,
    // and before the removal, which fails while the folder is current.
    SetCurrentDirectoryW(before);
    RemoveDirectoryW(elsewhere.c_str());
    ASSERT_TRUE(run.waited);
    EXPECT_EQ(run.out, L"cwd:" + drive + L"\\\n");
}

TEST(RunnerGrandchild, CollectStopsOnceTheChildHasEnded) {
    const ChildRun run = runChild({L"out:before", L"grandchild:20000", L"out:after", L"err:done"}, 10000);
    ASSERT_TRUE(run.waited);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_LT(run.collectMs, 2000u);
    // The grandchild's id is printed between the two words and differs from run to run, so the
    // text is checked in parts: it begins with "before" and holds "after".
    EXPECT_EQ(run.out.find(L"before"), 0u);
    EXPECT_NE(run.out.find(L"after"), std::wstring::npos) << run.out.c_str();
    EXPECT_EQ(run.err, L"done");

    const DWORD pid = reportedNumber(run.out, L"grandchild");
    ASSERT_NE(pid, 0u) << run.out.c_str();
    UniqueHandle grandchild(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(grandchild) << "the grandchild should still hold the pipes";
    // Still running after the collect: the collect returned without waiting for the grandchild's
    // end.
    EXPECT_EQ(WaitForSingleObject(grandchild.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(grandchild.get(), 1);  // result ignored: only tidying up
}

}  // namespace
