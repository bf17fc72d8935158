// How the DLL runs gocode: the exact command line and directory, where gocode.exe is found and
// when, the time limit, a gocode that leaves a process behind, and the engine's lifetime.

#include "CompletionFixture.h"

namespace {

const std::string kAnswer = "func,,Println,,func(a ...any) (n int, err error),,fmt\n";

TEST_F(CompletionTest, CommandLinePieceByPieceInTheRootDirectory) {
    struct {
        std::wstring gocodeDirectory;  // below the work directory
        bool quoted;
    } const cases[] = {{L"bin", false}, {L"go tools\\bin", true}};
    for (const auto& c : cases) {
        const std::wstring gocode = copyGocodeTo(c.gocodeDirectory);
        env.set(L"PATH", work + L"\\" + c.gocodeDirectory);
        editor.ready();
        answer(kAnswer);
        editor.addDocument(kGoFile, std::string(120, ' '));
        clear();
        editor.runCommand(kCompleteCommand);
        const std::vector<FakeToolRecord> records = runs();
        ASSERT_EQ(records.size(), 1u);
        const std::wstring program = c.quoted ? L"\"" + gocode + L"\"" : gocode;
        EXPECT_EQ(records[0].commandLine, program + L" -f=\"csv\" -in=\"D:\\work\\src\\hello\\main.go\" autocomplete 120");
        EXPECT_EQ(records[0].currentDirectory, L"C:\\");
        EXPECT_EQ(actions(120), (std::vector<std::string>{save(), separator(), list(0, "Println")}));
    }
}

TEST_F(CompletionTest, LocatedThroughPathThenGopath) {
    const std::wstring first = copyGocodeTo(L"first");
    const std::wstring second = copyGocodeTo(L"second");
    const std::wstring inGopathBin = copyGocodeTo(L"go2\\bin");
    copyGocodeTo(L"go1");  // directly in a GOPATH entry: not where gocode is looked for
    CreateDirectoryW((work + L"\\dir").c_str(), nullptr);
    CreateDirectoryW((work + L"\\dir\\gocode.exe").c_str(), nullptr);
    CreateDirectoryW((work + L"\\empty").c_str(), nullptr);
    const std::wstring w = work + L"\\";
    struct {
        const char* label;
        std::wstring path, gopath;
        std::wstring expected;  // the program that ran, or none
    } const cases[] = {
        {"leading ';', a directory named gocode.exe, then the first of two files",
         L";" + w + L"dir;" + w + L"first;" + w + L"second", L"", first},
        {"GOPATH's bin when PATH has none", w + L"empty", w + L"go1;" + w + L"go2", inGopathBin},
        {"gocode.exe directly in a GOPATH entry is not found", w + L"empty", w + L"go1", L""},
        {"PATH comes before GOPATH", w + L"second", w + L"go2", second},
    };
    answer(kAnswer);
    editor.addDocument(kGoFile, kDocumentStart + "fmt.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        env.set(L"PATH", c.path);
        if (c.gopath.empty()) {
            env.unset(L"GOPATH");
        } else {
            env.set(L"GOPATH", c.gopath);
        }
        editor.ready();  // a new engine, which locates gocode again
        clear();
        editor.runCommand(kCompleteCommand);
        const std::vector<FakeToolRecord> records = runs();
        if (c.expected.empty()) {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(actions(0), std::vector<std::string>{save()});  // saved all the same
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].commandLine.substr(0, c.expected.size() + 1), c.expected + L" ");
    }
}

TEST_F(CompletionTest, GocodeThatAppearsLaterIsFound) {
    CreateDirectoryW((work + L"\\later").c_str(), nullptr);
    env.set(L"PATH", work + L"\\later");
    editor.ready();
    answer(kAnswer);
    editor.addDocument(kGoFile, kDocumentStart + "fmt.");
    clear();
    editor.charAdded('.');
    EXPECT_EQ(actions(0), (std::vector<std::string>{save(), cancel()}));
    EXPECT_TRUE(runs().empty());

    const std::wstring gocode = copyGocodeTo(L"later");
    clear();
    editor.charAdded('.');
    EXPECT_EQ(actions(0), (std::vector<std::string>{save(), separator(), list(0, "Println"), cancel()}));
    const std::vector<FakeToolRecord> records = runs();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].commandLine.substr(0, gocode.size()), gocode);
}

TEST_F(CompletionTest, GocodePastTheLimitGivesNothing) {
    editor.ready();
    answer(kAnswer);
    env.set(L"KELTO_FAKE_SLEEP_MS", L"8000");
    editor.addDocument(kGoFile, kDocumentStart + "fmt.");
    clear();
    const ULONGLONG before = GetTickCount64();
    editor.charAdded('.');
    const ULONGLONG elapsed = GetTickCount64() - before;
    EXPECT_EQ(actions(0), (std::vector<std::string>{save(), cancel()}));
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_GE(elapsed, 1900u);  // it waited out the limit...
    EXPECT_LT(elapsed, 3500u);  // ...and not the child's 8 s
}

TEST_F(CompletionTest, BackgroundProcessHoldingThePipesDoesNotDelayTheList) {
    editor.ready();
    answer(kAnswer);
    env.set(L"KELTO_FAKE_GRANDCHILD_MS", L"3000");
    editor.addDocument(kGoFile, kDocumentStart + "fmt.");
    clear();
    const ULONGLONG before = GetTickCount64();
    editor.runCommand(kCompleteCommand);
    const ULONGLONG elapsed = GetTickCount64() - before;
    EXPECT_EQ(actions(0), (std::vector<std::string>{save(), separator(), list(0, "Println")}));
    EXPECT_LT(elapsed, 2000u);  // the pipes stay open for 3 s; the list does not wait for them
}

TEST_F(CompletionTest, NothingBeforeReadyOrAfterShutdown) {
    answer(kAnswer);
    const std::string document = kDocumentStart + "fmt.Println(";
    editor.addDocument(kGoFile, document);
    const auto tryEverything = [this] {
        clear();
        editor.runCommand(kCompleteCommand);
        editor.runCommand(kCalltipCommand);
        editor.charAdded('.');
        editor.charAdded('(');
    };
    tryEverything();
    EXPECT_TRUE(editor.log.empty());
    EXPECT_TRUE(runs().empty());

    editor.ready();
    editor.ready();  // a second engine replaces the first
    clear();
    editor.runCommand(kCalltipCommand);
    const intptr_t caret = static_cast<intptr_t>(document.size());
    EXPECT_EQ(actions(caret), (std::vector<std::string>{cancel(), save(), tip(1, "(a ...any) (n int, err error)")}));
    EXPECT_EQ(runs().size(), 1u);

    editor.shutdown();
    tryEverything();
    EXPECT_TRUE(editor.log.empty());
    EXPECT_TRUE(runs().empty());
}

TEST_F(CompletionTest, EveryNotificationAsksForTheExtensionOnce) {
    editor.ready();
    editor.addDocument(kGoFile, kDocumentStart + "fmt");
    clear();
    editor.charAdded('t');
    constexpr UINT kUpdateUi = 2007;  // a view notification the plugin does not act on
    editor.notify(kUpdateUi, editor.mainView);
    EXPECT_EQ(editor.received[NPPM_GETEXTPART], 2);
    EXPECT_TRUE(editor.log.empty());
}

}  // namespace

namespace {

// gocode reads the saved file, so the offset it is given counts the file's bytes: a UTF-8 byte-order
// mark puts the caret 3 bytes further on disk than in the view; a UTF-16 file, which Go cannot
// read, is not asked about at all. The list and the tip are placed in the view as always.
TEST_F(CompletionTest, OffsetsCountTheFileOnDisk) {
    struct {
        const char* label;
        LRESULT encoding;
        intptr_t shift;  // -1: gocode is not run
    } const cases[] = {
        {"UTF-8 without a mark", 4, 0}, {"ANSI", 0, 0},          {"7-bit", 5, 0},
        {"UTF-8 with a mark", 1, 3},    {"UTF-16 LE", 3, -1},    {"UTF-16 BE without a mark", 6, -1},
    };
    editor.ready();
    answer(kAnswer);
    const std::string text = kDocumentStart + "fmt.Println(";
    const intptr_t caret = static_cast<intptr_t>(text.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        editor.addDocument(kGoFile, text);
        editor.current().encoding = c.encoding;
        clear();
        editor.runCommand(kCompleteCommand);
        editor.runCommand(kCalltipCommand);
        if (c.shift < 0) {
            EXPECT_TRUE(runs().empty());
            EXPECT_EQ(editor.count(SCI_AUTOCSHOW), 0);
            continue;
        }
        // The list at the caret, the tip's query right after "Println", both shifted alike.
        EXPECT_EQ(runOffsetsBeforeCaret(caret), (std::vector<intptr_t>{-c.shift, 1 - c.shift}));
        const auto tips = editor.messages(SCI_CALLTIPSHOW);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(static_cast<intptr_t>(tips[0].wParam), caret - 1) << "placed at the view's \"(\"";
    }
}

}  // namespace
