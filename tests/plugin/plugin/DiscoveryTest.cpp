// Toolchain discovery through the real Kelto.dll: which go executable the go commands then run,
// read back as the head of the command line in the output window.
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "MessageBoxWatcher.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

namespace {

const wchar_t kNotFoundText[] =
    L"I couldn't find go.exe, which is necessary to run go commands!\n"
    L"You have neither the GOROOT nor the GOBIN environmement variables set and go.exe could not be "
    L"found on your PATH environment variable either.\n"
    L"\n"
    L"Please make sure you have GO installed on your computer and followed the steps described on: "
    L"https://go.dev/doc/install. Thanks!";

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L"GOBIN", L"GOROOT", L"GOPATH"}) env.unset(name);
        clearFakeToolScript(env);
        root = editor.makeTempDirectory(L"discovery");
        logPath = root + L"\\fake.log";
        env.set(L"KELTO_FAKE_LOG", logPath);
        const std::wstring package = root + L"\\go\\src\\p";
        CreateDirectoryW((root + L"\\go").c_str(), nullptr);
        CreateDirectoryW((root + L"\\go\\src").c_str(), nullptr);
        CreateDirectoryW(package.c_str(), nullptr);
        writeFileBytes(package + L"\\p.go", "package p\n");
        editor.addDocument(package + L"\\p.go", "package p\n");
        // Only the system's own folders: no go.exe to be found unless a test puts one on PATH.
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        systemPath = std::wstring(system);
        env.set(L"PATH", systemPath);
    }

    // Loads the DLL as the editor does and runs "go test"; returns the head of its command line,
    // or "<not run>" when the go commands are switched off.
    std::wstring goExecutable() {
        EXPECT_TRUE(editor.load());
        editor.setInfo();
        editor.runCommand(1);
        if (editor.log.empty()) return L"<not run>";
        const std::wstring text = editor.outputText();
        const size_t end = text.rfind(L" test p\r\n");
        return end == std::wstring::npos ? L"<unexpected: " + text + L">" : text.substr(0, end);
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring root, logPath, systemPath;
};

TEST_F(DiscoveryTest, GobinAndGorootAsTheyAreGiven) {
    const std::wstring longName = L"C:\\" + std::wstring(296, L'g');  // 300 units: the join cannot fit
    const struct { const wchar_t* gobin; const wchar_t* goroot; std::wstring expected; } cases[] = {
        {L"C:\\Go\\bin", nullptr, L"C:\\Go\\bin\\go.exe"},
        {L"C:\\Go\\bin\\", nullptr, L"C:\\Go\\bin\\go.exe"},
        {L"C:\\Program Files\\Go\\bin", nullptr, L"\"C:\\Program Files\\Go\\bin\\go.exe\""},
        {L"C:\\Go\\bin", L"D:\\other", L"C:\\Go\\bin\\go.exe"},
        {L"", L"C:\\Go", L"C:\\Go\\bin\\go.exe"},
        {nullptr, L"C:\\Go\\", L"C:\\Go\\bin\\go.exe"},
        {longName.c_str(), nullptr, L"<not run>"},
        {nullptr, longName.c_str(), L"<not run>"},
        {nullptr, L"", L"<not run>"},  // GOROOT set but empty is not "not set"
    };
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(std::wstring(c.gobin ? c.gobin : L"(unset)") + L" / " + (c.goroot ? c.goroot : L"(unset)")));
        c.gobin ? env.set(L"GOBIN", c.gobin) : env.unset(L"GOBIN");
        c.goroot ? env.set(L"GOROOT", c.goroot) : env.unset(L"GOROOT");
        editor.clearLog();
        EXPECT_EQ(goExecutable(), c.expected);
        editor.unload();
    }
    EXPECT_TRUE(watcher.boxes().empty());
    EXPECT_TRUE(readFakeToolLog(logPath).empty()) << "no probe when GOBIN or GOROOT decides";
}

// go.exe on PATH is resolved to its full path, which the probe and every command line then show.
TEST_F(DiscoveryTest, GoExeOnPathIsProbedOnceWithoutMessage) {
    const std::wstring goExe = fixturesDirectory() + L"\\gobin\\go.exe";
    env.set(L"PATH", L";relative;" + fixturesDirectory() + L"\\gobin;" + systemPath);
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    EXPECT_EQ(goExecutable(), goExe);
    editor.setInfo();  // a second setInfo does not look again
    const auto runs = readFakeToolLog(logPath);
    ASSERT_EQ(runs.size(), 2u) << "the probe, then go test";
    EXPECT_EQ(runs[0].commandLine, goExe);
    EXPECT_EQ(runs[1].commandLine, goExe + L" test p");
    EXPECT_TRUE(watcher.boxes().empty());
}

// The installer's own folder holds a blank, and PATH often holds it in double quotes.
TEST_F(DiscoveryTest, GoExeOnAQuotedPathEntryIsFound) {
    const std::wstring goExe = fixturesDirectory() + L"\\gobin\\go.exe";
    env.set(L"PATH", L"\"" + fixturesDirectory() + L"\\gobin\";" + systemPath);
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    EXPECT_EQ(goExecutable(), goExe);
    const auto runs = readFakeToolLog(logPath);
    ASSERT_EQ(runs.size(), 2u) << "the probe, then go test";
    EXPECT_EQ(runs[0].commandLine, goExe);
    EXPECT_TRUE(watcher.boxes().empty());
}

// A go.exe and a gocode.exe planted in the current folder (which follows the current document, so
// often a project just downloaded) or reached through an empty or relative entry of PATH or GOPATH
// never run: not at discovery, not for a go command, not when "." is typed.
TEST_F(DiscoveryTest, ToolsPlantedInTheCurrentFolderNeverRun) {
    const std::wstring planted = root + L"\\planted";
    CreateDirectoryW(planted.c_str(), nullptr);
    CreateDirectoryW((planted + L"\\bin").c_str(), nullptr);
    for (const std::wstring& copy : {planted + L"\\go.exe", planted + L"\\gocode.exe", planted + L"\\bin\\gocode.exe"}) {
        ASSERT_TRUE(CopyFileW((fixturesDirectory() + L"\\gobin\\go.exe").c_str(), copy.c_str(), FALSE));
    }
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(planted.c_str()));
    env.set(L"PATH", L";.;bin;" + systemPath + L";");
    env.set(L"GOPATH", L";.");
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    EXPECT_EQ(goExecutable(), L"go.exe");
    editor.ready();
    editor.current().text = "package p\n\nimport \"fmt\"\n\nfunc f() { fmt.";
    editor.current().caret = static_cast<intptr_t>(editor.current().text.size());
    editor.charAdded('.');
    editor.runCommand(4);
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(readFakeToolLog(logPath).empty()) << "a planted tool ran";
    const auto boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNotFoundText);
    EXPECT_EQ(editor.count(SCI_AUTOCSHOW), 0);
}

// The menu is filled before anything that can fail: while discovery's message box is up, the
// editor already holds every working entry.
TEST_F(DiscoveryTest, MenuIsFilledBeforeDiscovery) {
    std::vector<bool> handlersWhileBoxShown;
    MessageBoxWatcher watcher({L"Configuration error"}, [&](const MessageBoxWatcher::Box&) {
        int count = 0;
        FuncItem* items = editor.funcs(&count);
        for (int i = 0; i < count; ++i) handlersWhileBoxShown.push_back(items[i].handler != nullptr);
    });
    ASSERT_TRUE(editor.load());
    editor.setInfo();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    // Every entry but "go to symbol" (27), which its own branch registers: until it is merged, empty.
    std::vector<bool> expected(33, true);
    expected[27] = false;
    EXPECT_EQ(handlersWhileBoxShown, expected);
}

TEST_F(DiscoveryTest, NoGoAnywhereTellsTheUserOnceAndStillTries) {
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    EXPECT_EQ(goExecutable(), L"go.exe") << "go commands still try go.exe, found on PATH when it is there";
    editor.setInfo();
    editor.runCommand(1);
    const auto boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, L"Configuration error");
    EXPECT_EQ(boxes[0].text, kNotFoundText);
    EXPECT_EQ(boxes[0].owner, editor.mainWindow) << "discovery runs at setInfo, so the editor owns the box";
}

// A go.exe that does not end (one fetching the newer Go that the current folder's go.mod asks for,
// from a proxy that never answers, or one that simply hangs) holds the editor's start-up for the
// probe's bound only, and is ended then together with what it started. The probe alone ran with
// GOTOOLCHAIN=local; the editor and the go commands never get it. A go.exe that started is found.
TEST_F(DiscoveryTest, AProbeThatDoesNotEndHoldsStartUpBrieflyAndIsEnded) {
    const std::wstring goExe = fixturesDirectory() + L"\\gobin\\go.exe";
    const std::wstring pidPath = root + L"\\pids.txt";
    env.set(L"PATH", fixturesDirectory() + L"\\gobin;" + systemPath);
    env.unset(L"GOTOOLCHAIN");
    env.set(L"KELTO_FAKE_ECHO_ENV", L"GOTOOLCHAIN");
    env.set(L"KELTO_FAKE_SLEEP_MS", L"20000");
    env.set(L"KELTO_FAKE_GRANDCHILD_MS", L"20000");
    env.set(L"KELTO_FAKE_PIDFILE", pidPath);
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    ASSERT_TRUE(editor.load());
    const ULONGLONG before = GetTickCount64();
    editor.setInfo();
    const ULONGLONG took = GetTickCount64() - before;
    EXPECT_LT(took, 6000u) << "start-up waited for the probe";

    std::vector<DWORD> pids;
    const std::string pidText = readFileBytes(pidPath);
    for (size_t start = 0; start < pidText.size();) {
        const size_t end = pidText.find('\n', start);
        pids.push_back(static_cast<DWORD>(std::stoul(pidText.substr(start, end - start))));
        start = end == std::string::npos ? pidText.size() : end + 1;
    }
    EXPECT_EQ(pids.size(), 2u) << "the probe and the program it started";
    for (DWORD pid : pids) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) continue;  // gone already
        EXPECT_EQ(WaitForSingleObject(process, 1000), WAIT_OBJECT_0) << "process " << pid << " was left running";
        CloseHandle(process);
    }
    EXPECT_FALSE(environmentValue(L"GOTOOLCHAIN").has_value()) << "the editor's own environment is unchanged";

    for (const wchar_t* name : {L"KELTO_FAKE_SLEEP_MS", L"KELTO_FAKE_GRANDCHILD_MS", L"KELTO_FAKE_PIDFILE"}) env.unset(name);
    editor.runCommand(1);
    const auto runs = readFakeToolLog(logPath);
    ASSERT_EQ(runs.size(), 2u) << "the probe, then go test";
    EXPECT_EQ(runs[0].commandLine, goExe);
    EXPECT_EQ(runs[0].echoed, L"local");
    EXPECT_EQ(runs[1].commandLine, goExe + L" test p") << "the go.exe the probe started is the one that runs";
    EXPECT_EQ(runs[1].echoed, L"") << "go commands get GOTOOLCHAIN as the user has it";
    EXPECT_TRUE(watcher.boxes().empty());
}

TEST_F(DiscoveryTest, DiscoveryWaitsForSetInfo) {
    env.set(L"PATH", fixturesDirectory() + L"\\gobin;" + systemPath);
    ASSERT_TRUE(editor.load());
    EXPECT_TRUE(readFakeToolLog(logPath).empty()) << "nothing runs under the loader lock";
    editor.unload();
    EXPECT_TRUE(readFakeToolLog(logPath).empty());
}

}  // namespace
