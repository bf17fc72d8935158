// The plugin shell through the real Kelto.dll in the stand-in editor.
#include "EnvironmentGuard.h"
#include "MessageBoxWatcher.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

namespace {

// Keeps discovery from probing: GOBIN names a folder (no file needs to be there).
class ShellTest : public ::testing::Test {
protected:
    // A failed load is fatal here, and googletest then skips the test body.
    void SetUp() override {
        env.set(L"GOBIN", L"C:\\Go\\bin");
        ASSERT_TRUE(editor.load());
    }
    // Members are destroyed in reverse order: the editor goes first, while GOBIN is still set, and
    // the environment is restored after it. Swapping the two lines would turn that round.
    EnvironmentGuard env;
    StandInEditor editor;
};

TEST_F(ShellTest, CommandTableAsTheEditorReadsIt) {
    editor.setInfo();
    EXPECT_EQ(editor.name(), L"Kelto");
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    // The loop below runs to count and indexes expected with it, so a table of another size has to
    // stop the test here.
    ASSERT_EQ(count, 33);
    constexpr unsigned char kAlt = 1, kCtrl = 2, kShift = 4;
    // An entry that names no modifiers gets Alt, so 'F' for go fmt means Alt+F, while F9 with an
    // explicit 0 means the bare key. Key 0 means no shortcut, and the modifiers are then not
    // looked at.
    const struct { const wchar_t* name; unsigned char key; unsigned char modifiers = kAlt; } expected[] = {
        {L"go fmt", 'F'}, {L"go test", 'T'}, {L"go install", 'I'}, {L"go run", 'R'},
        {L"gocode complete", 'O'}, {L"gocode calltip", 'P'}, {L"show output window", 0},
        {L"go to definition", 'D'}, {L"go test function", 0}, {L"go test coverage", 0}, {L"clear coverage", 0},
        {L"go vet", 0}, {L"go build", 0}, {L"go mod tidy", 0}, {L"settings", 0},
        {L"format file", 0}, {L"rename symbol", 0}, {L"quick fix", 0}, {L"find references", 0},
        // The debugger's, on keys the editor's own map leaves free.
        {L"toggle breakpoint", VK_F9, 0}, {L"debug", VK_F6, 0}, {L"stop debugging", VK_F6, kShift},
        {L"step over", VK_F10, kCtrl}, {L"step into", VK_F11, kCtrl}, {L"step out", VK_F11, kCtrl | kShift},
        {L"pause", 0}, {L"run to cursor", VK_F9, kCtrl},
        // Navigation.
        {L"go to symbol", 0}, {L"go to implementation", 0}, {L"go to type definition", 0}, {L"show callers", 0},
        {L"show callees", 0}, {L"list problems", 0},
    };
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::wstring(items[i].name), expected[i].name);
        EXPECT_EQ(items[i].handler != nullptr, expected[i].name[0] != L'\0');
        EXPECT_FALSE(items[i].checkMarkAtStart);
        if (expected[i].key == 0) {
            EXPECT_EQ(items[i].shortcut, nullptr);
            continue;
        }
        ASSERT_NE(items[i].shortcut, nullptr);
        // For step out the modifiers are 2 | 4 = 6: 6 & 1 is 0, so no Alt, while 6 & 2 and 6 & 4
        // are nonzero, so Ctrl and Shift.
        EXPECT_EQ(items[i].shortcut->alt, (expected[i].modifiers & kAlt) != 0);
        EXPECT_EQ(items[i].shortcut->ctrl, (expected[i].modifiers & kCtrl) != 0);
        EXPECT_EQ(items[i].shortcut->shift, (expected[i].modifiers & kShift) != 0);
        EXPECT_EQ(items[i].shortcut->key, expected[i].key);
    }
    // The bytes the editor reads: 144-byte entries on 32-bit, the shortcut pointer at offset 140.
    const auto* bytes = reinterpret_cast<const unsigned char*>(items);
    // Entry 5 has a shortcut, so a real pointer is compared. On 32-bit it is read from byte 5 *
    // 144 + 140 = 860.
    ShortcutKey* sixth = nullptr;
    memcpy(&sixth, bytes + 5 * sizeof(FuncItem) + offsetof(FuncItem, shortcut), sizeof(sixth));
    EXPECT_EQ(sixth, items[5].shortcut);
    EXPECT_EQ(editor.isUnicode(), TRUE);
}

// Adds up the blocks in use in the process's heaps, which makes a leak visible as growth between
// two calls.
size_t busyHeapBytes() {
    HANDLE heaps[64];
    const DWORD n = GetProcessHeaps(64, heaps);
    size_t total = 0;
    // GetProcessHeaps returns how many heaps there are, which can exceed the 64 handles asked for;
    // the second test keeps the index inside the array.
    for (DWORD i = 0; i < n && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry = {};
        // Held for the whole walk, since another thread allocating between two HeapWalk calls
        // would upset it.
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

TEST_F(ShellTest, RepeatedSetInfoKeepsOneShortcutRecordPerEntry) {
    editor.setInfo();
    FuncItem* items = editor.funcs();
    for (int i = 0; i < 50; ++i) editor.setInfo();  // warm up whatever the runtime caches
    const size_t before = busyHeapBytes();
    for (int i = 0; i < 3000; ++i) editor.setInfo();
    // The limit allows 18000 bytes of growth, a quarter of the 72000 that leaked records would
    // add, so small unrelated allocations do not fail the test.
    const size_t after = busyHeapBytes();
    // Six leaked records per call would be at least 3000 * 6 * 4 bytes.
    EXPECT_LT(after, before + 3000 * 6 * 4 / 4) << "before " << before << " after " << after;
    EXPECT_EQ(editor.funcs(), items);  // the table itself never moves
    for (int i = 0; i < 6; ++i) ASSERT_NE(items[i].shortcut, nullptr);
    EXPECT_EQ(items[6].shortcut, nullptr);
}

// Takes NPPM_GETEXTPART as the sign of a live engine: one charAdded brings 0 questions without an
// engine and 1 with one; 2 would mean that a replaced engine still listens.
TEST_F(ShellTest, EngineLivesFromReadyToShutdown) {
    editor.addDocument(L"C:\\work\\go\\src\\a\\a.go", "package a\n");
    editor.setInfo();
    editor.charAdded('a');
    EXPECT_EQ(editor.received[NPPM_GETEXTPART], 0) << "no engine before NPPN_READY";

    editor.ready();
    // Drops what came before, so the count below belongs to a single notification.
    editor.clearLog();
    editor.charAdded('a');
    EXPECT_EQ(editor.received[NPPM_GETEXTPART], 1);

    editor.ready();  // a second engine replaces the first: still one question per notification
    editor.clearLog();
    editor.charAdded('a');
    EXPECT_EQ(editor.received[NPPM_GETEXTPART], 1);

    editor.shutdown();
    FuncItem* items = editor.funcs();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(items[i].shortcut, nullptr) << i;
    editor.clearLog();
    editor.charAdded('a');
    editor.runCommand(4);
    editor.runCommand(5);
    EXPECT_EQ(editor.received[NPPM_GETEXTPART], 0) << "the engine is gone after NPPN_SHUTDOWN";
    EXPECT_TRUE(editor.log.empty());
}

TEST_F(ShellTest, ShutdownWithoutEngineStillReleasesShortcuts) {
    editor.setInfo();
    editor.shutdown();
    FuncItem* items = editor.funcs();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(items[i].shortcut, nullptr) << i;
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    editor.unload();
    EXPECT_TRUE(watcher.boxes().empty());
}

TEST_F(ShellTest, SettingsDirectoryIsCreatedWhenMissing) {
    // If the folder were already there, its presence after setInfo would prove nothing.
    ASSERT_FALSE(PathFileExistsW(editor.configDirectory.c_str()));
    // One level only is created: the parent must exist.
    const std::wstring parent = editor.configDirectory.substr(0, editor.configDirectory.rfind(L'\\'));
    ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
    MessageBoxWatcher watcher({L"Configuration error"});
    editor.setInfo();
    EXPECT_TRUE(PathIsDirectoryW(editor.configDirectory.c_str()));
    EXPECT_FALSE(PathFileExistsW((editor.configDirectory + L"\\Kelto.ini").c_str())) << "the file is never written";
    editor.unload();
    EXPECT_TRUE(watcher.boxes().empty());
}

TEST_F(ShellTest, UnloadWithoutSetInfoShowsAndSendsNothing) {
    MessageBoxWatcher watcher({L"Configuration error", L"Error"});
    editor.unload();
    EXPECT_TRUE(editor.log.empty());
    EXPECT_TRUE(editor.received.empty());
    EXPECT_TRUE(watcher.boxes().empty());
}

TEST_F(ShellTest, CommandsBeforeReadyAndAfterShutdownDoNothingHarmful) {
    editor.addDocument(L"C:\\work\\go\\src\\a\\a.go", "package a\n");
    editor.setInfo();
    editor.runCommand(4);  // no engine yet
    editor.runCommand(5);
    EXPECT_TRUE(editor.log.empty());
    editor.ready();
    // The log is not cleared in this test, so starting and stopping the engine must leave it
    // empty, just as the commands must.
    editor.shutdown();
    editor.runCommand(4);
    editor.runCommand(5);
    EXPECT_TRUE(editor.log.empty());
}

// When the process ends with the plugin loaded, the plugin is detached under the loader lock while
// the process's windows and threads are going away: it messages nothing and destroys nothing.
TEST(ProcessExitTest, EndingProcessMessagesNothing) {
    StandInEditor editor;  // only for a temporary folder
    const std::wstring trace = editor.makeTempDirectory(L"exit") + L"\\trace.txt";
    std::wstring commandLine = L"\"" + programDirectory() + L"\\plugin_exit_probe.exe\" \"" + trace + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence the string's own buffer. With no
    // program name given, it takes the program from the first quoted part, so a path with spaces
    // holds together.
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the ending process hung";
    // Starts as a failure, so an exit code that cannot be read does not pass for 0.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u);
    // readFileBytes also returns an empty string for a file it cannot read, so without this check
    // a missing trace would pass as a silent one.
    ASSERT_NE(GetFileAttributesW(trace.c_str()), INVALID_FILE_ATTRIBUTES) << "the probe got as far as its exit";
    EXPECT_EQ(readFileBytes(trace), "") << "messages the plugin sent while the process ended";
}

}  // namespace
