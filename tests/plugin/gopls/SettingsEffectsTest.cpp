// Kelto.ini through the real Kelto.dll: the "settings" command, each key's effect on completion,
// gopls and the go commands (the fake gopls.exe, gocode.exe and go.exe), a save that applies it, a
// value that cannot be used, a file that cannot be read, and what the status bar is told.

#include "GoplsFixture.h"
#include "MessageBoxWatcher.h"

#include <shlwapi.h>

#include <regex>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 20000;
constexpr int kFmt = 0, kTest = 1, kInstall = 2, kRun = 3, kSettings = 14;
const std::string kStart = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\t";
const std::string kGocodeAnswer = "func,,Gocode,,func(),,fmt\n";

class SettingsEffectsTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        iniPath = work + L"\\Kelto.ini";
        fakeGo = fixturesDirectory() + L"\\gobin\\go.exe";
        env.unset(L"KELTO_FAKE_ECHO_ENV");
        env.unset(L"KELTO_FAKE_EXIT");
        env.unset(L"KELTO_FAKE_LSP_ECHO_ENV");
        env.unset(L"KELTO_FAKE_LSP_ASK_CONFIGURATION");
        env.unset(L"KELTO_SETTINGS_PROBE");
        ASSERT_TRUE(writeFileBytes(gocodeAnswerPath, kGocodeAnswer));
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
    }

    void writeIni(const std::string& text) { ASSERT_TRUE(writeFileBytes(iniPath, text)); }

    // A Go document in a GOPATH tree below the work folder, current, the caret at its end.
    void openGoFile() {
        goFile = work + L"\\src\\hello\\main.go";
        ASSERT_TRUE(writeFileBytes(goFile, kStart + "fmt"));
        goIndex = editor.addDocument(goFile, kStart + "fmt");
        editor.activate(goIndex);
    }

    // The user saves Kelto.ini in the editor: it is written, then NPPN_FILESAVED names it; then
    // the Go document is current again (gopls starts for a Go document).
    void saveIniInEditor(const std::string& text) {
        writeIni(text);
        int index = -1;
        for (size_t i = 0; i < editor.documentCount(); ++i)
            if (editor.document(static_cast<int>(i)).path == iniPath) index = static_cast<int>(i);
        if (index < 0) index = editor.addDocument(iniPath, text, 0, 0);
        editor.document(index).text = text;
        editor.setCurrent(index);
        editor.notify(NPPN_FILESAVED, editor.mainWindow, 0, static_cast<UINT_PTR>(editor.document(index).bufferId));
        editor.activate(goIndex);
    }

    std::vector<FakeToolRecord> goRuns() const {
        std::vector<FakeToolRecord> out;
        for (const FakeToolRecord& record : readFakeToolLog(gocodeLogPath))
            if (record.commandLine.find(L"gobin\\go.exe") != std::wstring::npos) out.push_back(record);
        return out;
    }
    size_t gocodeRuns() const { return readFakeToolLog(gocodeLogPath).size() - goRuns().size(); }
    std::wstring status() { return editor.statusFields[STATUSBAR_DOC_TYPE]; }
    // What the status bar was told, in order, of the texts starting with prefix.
    std::vector<std::wstring> statusTexts(const std::wstring& prefix) const {
        std::vector<std::wstring> texts;
        for (const LoggedMessage& m : editor.messages(NPPM_SETSTATUSBAR)) {
            EXPECT_EQ(m.wParam, STATUSBAR_DOC_TYPE);
            if (m.text.rfind(prefix, 0) == 0) texts.push_back(m.text);
        }
        return texts;
    }
    bool initializedCount(size_t n) {
        return editor.pumpUntil([&] { return sent("initialized").size() >= n; }, kBound);
    }

    std::wstring iniPath, fakeGo, goFile;
    int goIndex = -1;
};

TEST_F(SettingsEffectsTest, TheCommandWritesTheFileOnceAndOpensIt) {
    ASSERT_FALSE(PathFileExistsW(iniPath.c_str()));
    startEditor();
    ASSERT_FALSE(PathFileExistsW(iniPath.c_str())) << "nothing is written until the user asks";
    editor.runCommand(kSettings);
    ASSERT_EQ(editor.messages(NPPM_DOOPEN).size(), 1u);
    EXPECT_EQ(editor.messages(NPPM_DOOPEN)[0].text, iniPath);
    const std::string written = readFileBytes(iniPath);
    for (const char* key : {";engine = auto", ";path =", ";settings = {}", ";flags =", ";env =", ";on_save = true",
                            ";at_line_end = true"})
        EXPECT_NE(written.find(key), std::string::npos) << key;
    // The user's own file is opened as it is.
    writeIni("[go]\nflags = -race\n");
    editor.runCommand(kSettings);
    EXPECT_EQ(readFileBytes(iniPath), "[go]\nflags = -race\n");
    EXPECT_EQ(editor.messages(NPPM_DOOPEN).size(), 2u);
}

// Which engine completes: off (nothing at all), gocode (even with a gopls found, which still
// serves the rest), gopls alone (gocode never asked, even when gopls cannot be found).
TEST_F(SettingsEffectsTest, TheEngineDecidesWhoCompletes) {
    struct Case {
        const char* engine;
        bool goplsOnPath;
        size_t serverRuns, gocodeRuns, completionsSent;
        const char* list;  // nullptr: none shown
    };
    const Case cases[] = {
        {"off", true, 0, 0, 0, nullptr},
        {"gocode", true, 1, 1, 0, "Gocode"},
        {"gopls", false, 0, 0, 0, nullptr},
        {"auto", false, 0, 1, 0, "Gocode"},
        {"gopls", true, 1, 0, 1, "Println\nPrintf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        DeleteFileW(lspLogPath.c_str());
        DeleteFileW(gocodeLogPath.c_str());
        env.set(L"PATH", (c.goplsOnPath ? fakeGoplsDirectory() + L";" : std::wstring()) + fixturesDirectory() + L"\\gocodebin");
        writeIni(std::string("[completion]\nengine = ") + c.engine + "\n");
        startEditor();
        openGoFile();
        if (c.serverRuns > 0) {
            ASSERT_TRUE(initializedCount(1));
        }
        editor.clearLog();
        editor.type(".");
        if (c.completionsSent > 0) {
            ASSERT_TRUE(waitForList(kBound));
        } else {
            editor.pumpUntil([] { return false; }, 300);
        }
        EXPECT_EQ(serverRuns().size(), c.serverRuns);
        EXPECT_EQ(gocodeRuns(), c.gocodeRuns);
        EXPECT_EQ(sent("textDocument/completion").size(), c.completionsSent);
        ASSERT_EQ(lists().size(), c.list == nullptr ? 0u : 1u);
        if (c.list != nullptr) {
            EXPECT_EQ(lists()[0].bytes, c.list);
        }
        editor.shutdown();
        editor.unload();
    }
}

// gopls's path, its settings (with the go flags as buildFlags) in initialize and in the answer to
// its configuration request, and the environment it runs in.
TEST_F(SettingsEffectsTest, GoplsIsStartedAsTheSettingsSay) {
    const std::wstring elsewhere = work + L"\\tools";
    ASSERT_TRUE(makeDirectories(elsewhere));
    ASSERT_TRUE(CopyFileW((fakeGoplsDirectory() + L"\\gopls.exe").c_str(), (elsewhere + L"\\my-gopls.exe").c_str(), FALSE));
    env.set(L"PATH", fixturesDirectory() + L"\\gocodebin");  // no gopls.exe to be found
    env.set(L"KELTO_FAKE_LSP_ECHO_ENV", L"KELTO_SETTINGS_PROBE");
    env.set(L"KELTO_FAKE_LSP_ASK_CONFIGURATION", L"1");
    writeIni("[gopls]\npath = " + narrow(elsewhere) + "\\my-gopls.exe\n"
             "settings = {\"gofumpt\": true, \"buildFlags\": [\"-mod=mod\"]}\n"
             "[go]\nflags = -tags=integration \"-ldflags=-s -w\"\nenv = KELTO_SETTINGS_PROBE=seen by gopls\n");
    startEditor();
    openGoFile();
    ASSERT_TRUE(initializedCount(1));
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("env KELTO_SETTINGS_PROBE=seen by gopls") &&
                                              readFileBytes(lspLogPath).find("\"id\":78") != std::string::npos; },
                                 kBound))
        << readFileBytes(lspLogPath);
    const json expected = json::parse(R"({"gofumpt": true, "buildFlags": ["-mod=mod", "-tags=integration", "-ldflags=-s -w"]})");
    const json initialize = sent("initialize").at(0);
    EXPECT_EQ(initialize["params"]["initializationOptions"], expected);
    EXPECT_EQ(initialize["params"]["capabilities"]["workspace"]["configuration"], true);
    json answer;
    for (const std::string& line : lspLog()) {
        const json message = json::parse(line, nullptr, false);
        if (message.is_object() && message.value("id", json()) == 78 && !message.contains("method")) answer = message;
    }
    EXPECT_EQ(answer["result"], json::array({expected, nullptr})) << "gopls's section, and null for another";
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(gocodeRuns(), 0u);
}

// The go settings on every go command line and in every child's environment; the status bar's
// text after each run.
TEST_F(SettingsEffectsTest, GoPathFlagsAndEnvironmentReachEveryGoCommand) {
    env.set(L"GOBIN", L"C:\\nowhere\\bin");  // only the settings name a go.exe
    env.set(L"KELTO_FAKE_ECHO_ENV", L"KELTO_SETTINGS_PROBE");
    // As the editor may save it: UTF-16 LE with its mark, and CR LF.
    const std::wstring text = L"[go]\r\npath = " + fakeGo + L"\r\nflags = -tags=integration \"-ldflags=-s -w\"\r\n"
                              L"env = KELTO_SETTINGS_PROBE=caf\u00E9; GOFLAGS=-mod=mod\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    ASSERT_TRUE(writeFileBytes(iniPath, bytes));
    startEditor();
    openGoFile();
    editor.clearLog();
    for (int command : {kTest, kInstall, kRun, kFmt}) editor.runCommand(command);
    const std::wstring flags = L" -tags=integration \"-ldflags=-s -w\" ";
    const auto runs = goRuns();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].commandLine, fakeGo + L" test" + flags + L"hello");
    EXPECT_EQ(runs[1].commandLine, fakeGo + L" install" + flags + L"hello");
    EXPECT_EQ(runs[2].commandLine, fakeGo + L" run" + flags + goFile);
    EXPECT_EQ(runs[3].commandLine, fakeGo + L" fmt hello") << "go fmt builds nothing: no flags";
    for (const FakeToolRecord& run : runs) EXPECT_EQ(run.echoed, L"caf\u00E9");
    const std::vector<std::wstring> texts = statusTexts(L"go ");
    ASSERT_EQ(texts.size(), 4u);
    const char* verbs[] = {"test", "install", "run", "fmt"};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(std::regex_match(narrow(texts[i]), std::regex(std::string("go ") + verbs[i] + ": ok, [0-9]+\\.[0-9] s")))
            << narrow(texts[i]);
    }
    env.set(L"KELTO_FAKE_EXIT", L"1");
    editor.runCommand(kTest);
    EXPECT_EQ(status(), L"go test: FAIL");
}

// A value that cannot be used is named with its line in one message; the rest applies.
TEST_F(SettingsEffectsTest, ABadValueIsNamedAndTheRestApplies) {
    env.set(L"KELTO_FAKE_ECHO_ENV", L"KELTO_SETTINGS_PROBE");
    writeIni("[completion]\nengine = fastest\n[go]\npath = " + narrow(fakeGo) +
             "\nflags = -race\nenv = KELTO_SETTINGS_PROBE\n[gopls]\nsettings = {\"gofumpt\": \n");
    MessageBoxWatcher watcher({L"Configuration error"});
    startEditor();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    EXPECT_EQ(watcher.boxes()[0].text,
              L"Kelto.ini: these settings could not be used and keep their defaults:\n"
              L"line 2: engine \"fastest\" is not one of auto, gopls, gocode, off\n"
              L"line 6: env \"KELTO_SETTINGS_PROBE\" is not KEY=VALUE\n"
              L"line 8: settings is not a JSON object");
    EXPECT_EQ(watcher.boxes()[0].owner, editor.mainWindow);
    openGoFile();
    ASSERT_TRUE(initializedCount(1)) << "engine keeps auto: gopls is found and started";
    EXPECT_FALSE(sent("initialize").at(0)["params"].contains("initializationOptions") &&
                 sent("initialize").at(0)["params"]["initializationOptions"].contains("gofumpt"));
    editor.runCommand(kTest);
    ASSERT_EQ(goRuns().size(), 1u);
    EXPECT_EQ(goRuns()[0].commandLine, fakeGo + L" test -race hello");
    EXPECT_EQ(goRuns()[0].echoed, L"");
}

// gopls's settings nested 150,000 deep (900 KB, a file the editor reads) are refused with their
// line; the editor starts, and the rest of the file applies.
TEST_F(SettingsEffectsTest, SettingsNestedTooDeepAreNamedAndTheRestApplies) {
    const size_t levels = 150000;
    std::string deep;
    for (size_t i = 1; i < levels; ++i) deep += "{\"a\":";
    deep += "{}" + std::string(levels - 1, '}');
    writeIni("[gopls]\nsettings = " + deep + "\n[go]\npath = " + narrow(fakeGo) + "\nflags = -race\n");
    ASSERT_LT(readFileBytes(iniPath).size(), size_t{1} << 20);
    MessageBoxWatcher watcher({L"Configuration error"});
    startEditor();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    EXPECT_EQ(watcher.boxes()[0].text,
              L"Kelto.ini: these settings could not be used and keep their defaults:\n"
              L"line 2: settings is nested deeper than 64 levels");
    openGoFile();
    editor.runCommand(kTest);
    ASSERT_EQ(goRuns().size(), 1u);
    EXPECT_EQ(goRuns()[0].commandLine, fakeGo + L" test -race hello");
}

TEST_F(SettingsEffectsTest, AFileThatCannotBeReadStopsNothing) {
    ASSERT_TRUE(CreateDirectoryW(iniPath.c_str(), nullptr));  // Kelto.ini is a folder: it cannot be read
    MessageBoxWatcher watcher({L"Configuration error"});
    startEditor();
    ASSERT_EQ(watcher.boxes().size(), 1u);
    EXPECT_EQ(watcher.boxes()[0].text, L"Error reading/writing configuration file.");
    openGoFile();
    editor.type(".");
    EXPECT_TRUE(waitForList(kBound)) << "the defaults: gopls completes";
}

// Saving Kelto.ini applies it: a gopls change starts gopls again with it, a go change does not
// touch gopls and reaches the next command, the engine off ends gopls.
TEST_F(SettingsEffectsTest, SavingTheFileAppliesIt) {
    startEditor();
    openGoFile();
    ASSERT_TRUE(initializedCount(1));
    EXPECT_FALSE(sent("initialize").at(0)["params"].contains("initializationOptions"));

    saveIniInEditor("[gopls]\nsettings = {\"staticcheck\": true}\n");
    ASSERT_TRUE(initializedCount(2));
    ASSERT_EQ(serverRuns().size(), 2u);
    EXPECT_TRUE(waitForExit(serverRuns()[0], kBound)) << "the first gopls was ended";
    EXPECT_EQ(sent("initialize").at(1)["params"]["initializationOptions"], json::parse(R"({"staticcheck": true})"));

    saveIniInEditor("[gopls]\nsettings = {\"staticcheck\": true}\n[go]\npath = " + narrow(fakeGo) + "\nflags = -race\n");
    ASSERT_TRUE(initializedCount(3)) << "the flags are gopls's buildFlags too";
    editor.runCommand(kTest);
    ASSERT_EQ(goRuns().size(), 1u);
    EXPECT_EQ(goRuns()[0].commandLine, fakeGo + L" test -race hello");

    saveIniInEditor("[gopls]\nsettings = {\"staticcheck\": true}\n[go]\npath = " + narrow(fakeGo) + "\nflags = -race\n"
                    "[format]\non_save = false\n");
    editor.pumpUntil([] { return false; }, 300);
    EXPECT_EQ(serverRuns().size(), 3u) << "nothing gopls is started with changed";

    saveIniInEditor("[completion]\nengine = off\n");
    ASSERT_TRUE(waitForExit(serverRuns()[2], kBound));
    editor.clearLog();
    editor.type(".");
    editor.pumpUntil([] { return false; }, 300);
    EXPECT_EQ(serverRuns().size(), 3u);
    EXPECT_TRUE(lists().empty());
}

// gopls's state on the status bar: started and ready, and stopped with the reason.
TEST_F(SettingsEffectsTest, TheStatusBarFollowsGopls) {
    startEditor();
    EXPECT_TRUE(statusTexts(L"").empty()) << "nothing is written while nothing happened";
    openGoFile();
    ASSERT_TRUE(editor.pumpUntil([&] { return status() == L"gopls: ready"; }, kBound));
    EXPECT_EQ(statusTexts(L""), (std::vector<std::wstring>{L"gopls: starting", L"gopls: ready"}));
    editor.shutdown();
    EXPECT_EQ(status(), L"gopls: stopped (shut down)");
    editor.unload();

    DeleteFileW(lspLogPath.c_str());
    env.set(L"KELTO_FAKE_LSP_FAULT", L"exit-at-initialize");
    env.set(L"KELTO_FAKE_LSP_FAULT_RUNS", L"1");
    editor.clearLog();
    startEditor();
    editor.activate(0);
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("exit"); }, kBound));
    ASSERT_TRUE(waitForExit(serverRuns().at(0), kBound));
    ASSERT_TRUE(editor.pumpUntil([&] { return status() == L"gopls: stopped (it ended)"; }, kBound)) << narrow(status());
}

}  // namespace
