// The fake go.exe / gocode.exe that other tests stand on: what it records, how FakeToolLog.h
// reads it back, and that it prints, exits and leaves a grandchild as its environment says.

#include "ChildRun.h"
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "TestFiles.h"
#include "process/UniqueHandle.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

// Ids of the running processes with this executable name.
std::vector<DWORD> processesNamed(const std::wstring& name) {
    std::vector<DWORD> ids;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in before the call.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // szExeFile holds the file name without its folder, so callers pass a bare name; upper and
        // lower case count as equal.
        if (lstrcmpiW(entry.szExeFile, name.c_str()) == 0) ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

TEST(FakeTool, RecordsEachRunAndDoesWhatItsEnvironmentSays) {
    const std::wstring directory = programDirectory();
    const std::wstring log = directory + L"\\fake-tool-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    const std::wstring answer = directory + L"\\fake-tool-" + std::to_wstring(GetCurrentProcessId()) + L".answer";
    DeleteFileW(log.c_str());  // result ignored: there may be none
    // The count of 8 carries the bytes past the NUL in the middle and ends with the backslash. C3
    // A9 is one character, so 7 units are expected back.
    ASSERT_TRUE(writeFileBytes(answer, std::string("a\r\nb\0\xC3\xA9\\n", 8)));

    // The record must equal this line unit for unit, so the double space, the quotes and the
    // doubled backslash would show up a line rebuilt from parsed arguments.
    const std::wstring goLine = L"\"" + directory + L"\\fixtures\\gobin\\go.exe\" test  \"a b\\\\\" x";
    const std::wstring goDirectory = directory + L"\\fixtures";
    {
        // The second run expects exit code 0, so KELTO_FAKE_EXIT has to be gone again once this
        // scope ends.
        EnvironmentGuard variables;
        variables.set(L"KELTO_FAKE_LOG", log);
        variables.set(L"GOPATH", L"C:\\go path \u00E9");
        variables.set(L"GO111MODULE", L"off");
        variables.set(L"KELTO_FAKE_STDOUT", L"one\\ntwo\\tthree\\\\four\\q");
        variables.set(L"KELTO_FAKE_STDERR", L"bad \u00E9\\r\\n");
        variables.set(L"KELTO_FAKE_EXIT", L"7");
        const ChildRun run = runCommandLine(goLine, 10000, goDirectory);
        ASSERT_TRUE(run.waited);
        EXPECT_EQ(run.exitCode, 7u);
        EXPECT_EQ(run.out, L"one\ntwo\tthree\\four\\q");
        EXPECT_EQ(run.err, L"bad \u00E9\r\n");
    }

    // A copy under a name of this run's own, so its grandchild (a copy of that) is told apart.
    const std::wstring copyName = L"fake-gocode-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const std::wstring copy = directory + L"\\" + copyName;
    // FALSE lets the copy replace a file of the same name left by an earlier run.
    ASSERT_TRUE(CopyFileW((directory + L"\\fixtures\\gocodebin\\gocode.exe").c_str(), copy.c_str(), FALSE));
    const std::wstring gocodeLine = L"\"" + copy + L"\" -f=json autocomplete 12";
    {
        EnvironmentGuard variables;
        variables.unset(L"GOPATH");
        variables.unset(L"GO111MODULE");
        variables.set(L"KELTO_FAKE_LOG", log);
        variables.set(L"KELTO_FAKE_STDOUT_FILE", answer);
        // Set beside the file to show which one wins: only the file's bytes are expected in the
        // output.
        variables.set(L"KELTO_FAKE_STDOUT", L"not printed");
        variables.set(L"KELTO_FAKE_GRANDCHILD_MS", L"20000");
        const ChildRun run = runCommandLine(gocodeLine, 10000, L"C:\\");
        ASSERT_TRUE(run.waited);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.out, std::wstring(L"a\r\nb\0\u00E9\\n", 7));
        // The grandchild lives for 20 seconds, so a collect that waited for it to end would go far
        // past this bound.
        EXPECT_LT(run.collectMs, 2000u);
    }
    const std::vector<DWORD> grandchildren = processesNamed(copyName);
    EXPECT_EQ(grandchildren.size(), 1u) << "the grandchild lives on after the fake gocode has ended";
    for (DWORD id : grandchildren) {
        UniqueHandle grandchild(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        TerminateProcess(grandchild.get(), 1);  // result ignored: only tidying up
        // TerminateProcess returns before the process is gone, and Windows does not delete the
        // program file of a running process, so the copy can be deleted only after this wait.
        WaitForSingleObject(grandchild.get(), 5000);
    }
    DeleteFileW(copy.c_str());

    const std::vector<FakeToolRecord> records = readFakeToolLog(log);
    ASSERT_EQ(records.size(), 2u) << "one record a run; the grandchild logs nothing";
    EXPECT_EQ(records[0].commandLine, goLine);
    EXPECT_EQ(records[0].currentDirectory, goDirectory);
    EXPECT_EQ(records[0].gopath, L"C:\\go path \u00E9");
    EXPECT_EQ(records[0].go111module, L"off");
    EXPECT_EQ(records[1].commandLine, gocodeLine);
    EXPECT_EQ(records[1].currentDirectory, L"C:\\");
    EXPECT_EQ(records[1].gopath, L"");
    EXPECT_EQ(records[1].go111module, L"");
    // A missing log reads as no records; EnvironmentOverrideTest relies on that when it counts the
    // records before its first run.
    EXPECT_TRUE(readFakeToolLog(directory + L"\\no-such.log").empty());
    DeleteFileW(log.c_str());
    DeleteFileW(answer.c_str());
}

}  // namespace
