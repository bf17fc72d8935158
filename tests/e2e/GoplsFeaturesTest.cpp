// Diagnostics, documentation under the mouse and go to definition from a real gopls.exe with a
// real go.exe, through the real DLL. One gopls serves the whole case: its first answer takes
// seconds under Wine, so every wait pumps the editor's messages up to a generous bound.

#include "../plugin/gopls/ComponentList.h"
#include "RealGoplsFixture.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr DWORD kFirstAnswerBound = 120000;
constexpr int kTest = 1, kGoToDefinition = 7;
constexpr int kErrorIndicator = 9;  // the stand-in hands no indicators out: the documented fallback
constexpr int kReadIndicator = 13, kWriteIndicator = 14;  // the name under the caret's, likewise

// A non-ASCII line before the error, and non-ASCII text on its own line before the name.
const std::string kMain =
    "package main\n"
    "\n"
    "import \"fmt\"\n"
    "\n"
    "// h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80\n"
    "func main() {\n"
    "\ts := \"\xF0\x9F\x98\x80\"\n"
    "\tfmt.Println(Helper(), s, \"\xC3\xA9\", undefinedName)\n"
    "}\n";
const std::string kOther = "package main\n\n// Helper is declared in a file of its own.\nfunc Helper() int { return 1 }\n";

class GoplsFeaturesTest : public RealGoplsTest {
protected:
    GoplsFeaturesTest() : RealGoplsTest(L"gopls-features") {}
    void SetUp() override {
        RealGoplsTest::SetUp();
    }

    bool samePath(const std::wstring& a, const std::wstring& b) const { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }
    bool wait(const std::function<bool()>& done) { return editor.pumpUntil(done, kFirstAnswerBound); }
    // A module of its own with main.go and other.go, main.go open and current in the editor.
    int openModule(const std::wstring& folder, const std::string& mainText) {
        module = work + L"\\" + folder;
        EXPECT_TRUE(makeDirectories(module));
        EXPECT_TRUE(writeFileBytes(module + L"\\go.mod", "module example.com/" + narrow(folder) + "\n\ngo 1.19\n"));
        EXPECT_TRUE(writeFileBytes(module + L"\\other.go", kOther));
        EXPECT_TRUE(writeFileBytes(module + L"\\main.go", mainText));
        EXPECT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
        const int index = editor.addDocument(module + L"\\main.go", mainText, 0);
        editor.activate(index);
        return index;
    }
    std::wstring module;
};

TEST_F(GoplsFeaturesTest, MarksDocumentationAndDefinitionsInAModule) {
    const int main = openModule(L"feat", kMain);

    // One error mark, over the undefined name's bytes.
    const size_t name = kMain.find("undefinedName");
    const std::vector<IndicatorRun> expected{{name, name + 13}};
    ASSERT_TRUE(wait([&] { return !editor.indicatorRuns(main, kErrorIndicator).empty(); }));
    editor.pumpUntil([] { return false; }, 500);
    EXPECT_EQ(editor.indicatorRuns(main, kErrorIndicator), expected);

    // The mouse on fmt.Println: its declaration.
    const size_t println = kMain.find("Println");
    editor.dwellStart(static_cast<intptr_t>(println + 2));
    ASSERT_TRUE(wait([&] { return !editor.messages(SCI_CALLTIPSHOW).empty(); }));
    const std::string tip = editor.messages(SCI_CALLTIPSHOW).back().bytes;
    EXPECT_EQ(tip.rfind("func ", 0), 0u) << tip;
    EXPECT_NE(tip.find("Println(a ...any) (n int, err error)"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("```"), std::string::npos) << tip;
    EXPECT_LE(std::count(tip.begin(), tip.end(), '\n'), 19) << tip;
    editor.dwellEnd();

    // Go to definition on Helper: the other file of the package, the caret on the declaration.
    editor.current().caret = static_cast<intptr_t>(kMain.find("Helper") + 2);
    editor.runCommand(kGoToDefinition);
    ASSERT_TRUE(wait([&] { return editor.count(NPPM_DOOPEN) == 1; }));
    EXPECT_TRUE(samePath(editor.current().path, module + L"\\other.go")) << narrow(editor.current().path);
    EXPECT_EQ(static_cast<size_t>(editor.current().caret), kOther.find("Helper() int"));

    // On fmt.Println: the standard library's print.go.
    editor.activate(main);
    editor.current().caret = static_cast<intptr_t>(println + 3);
    editor.runCommand(kGoToDefinition);
    ASSERT_TRUE(wait([&] { return editor.count(NPPM_DOOPEN) == 2; }));
    const std::wstring opened = editor.current().path;
    EXPECT_TRUE(samePath(opened, goRoot + L"\\src\\fmt\\print.go")) << narrow(opened);
    EXPECT_EQ(editor.current().text.substr(static_cast<size_t>(editor.current().caret), 8), "Println(");

    // Fixing the text (declaring the name) clears the mark with the next diagnostics; until then
    // it moves with the text.
    editor.activate(main);
    editor.current().caret = 0;
    const std::string declaration = "var undefinedName = 0\n\n";
    editor.edit(kMain.find("func main"), 0, declaration);
    const std::vector<IndicatorRun> moved{{name + declaration.size(), name + declaration.size() + 13}};
    EXPECT_EQ(editor.indicatorRuns(main, kErrorIndicator), moved);
    ASSERT_TRUE(wait([&] { return editor.indicatorRuns(main, kErrorIndicator).empty(); }));
}

// Edits in several places, one before a 4-byte character and one joining lines, reach gopls as
// range changes: its diagnostics and its definitions are then where the editor's text has them.
TEST_F(GoplsFeaturesTest, AfterEditsInSeveralPlacesPositionsAreRight) {
    const int main = openModule(L"edits", "package main\n\nimport \"fmt\"\n\nfunc main() {\n\ts := \"\xF0\x9F\x98\x80\"\n\tfmt.Println(s)\n}\n");
    editor.pumpUntil([] { return false; }, 1000);

    const auto at = [&](const std::string& needle) { return editor.current().text.find(needle); };
    editor.edit(at("\xF0\x9F\x98\x80"), 0, "\xC3\xA9");                       // before the 4-byte character
    editor.edit(at("func main"), 0, "// \xF0\x9F\x98\x80 top\n");               // a line above
    editor.edit(at("\tfmt.Println"), 0, "\tt := \"\xF0\x9F\x98\x80\"; _ = t; _ = Helper\n");
    editor.current().caret = static_cast<intptr_t>(at("fmt.Println(s)") + 13);
    editor.type(", \"\xC3\xA9\xF0\x9F\x98\x80\", undefinedName");              // typed, after non-ASCII text
    editor.edit(at("\n}"), 1, "");                                                 // joins the last lines
    editor.edit(at("}") + 1, 0, "\n");
    const std::string text = editor.current().text;

    const size_t name = text.find("undefinedName");
    const std::vector<IndicatorRun> expected{{name, name + 13}};
    ASSERT_TRUE(wait([&] { return editor.indicatorRuns(main, kErrorIndicator) == expected; }))
        << text << " " << editor.indicatorRuns(main, kErrorIndicator).size();

    editor.current().caret = static_cast<intptr_t>(text.find("Helper") + 3);
    editor.runCommand(kGoToDefinition);
    ASSERT_TRUE(wait([&] { return editor.count(NPPM_DOOPEN) == 1; }));
    EXPECT_TRUE(samePath(editor.current().path, module + L"\\other.go")) << narrow(editor.current().path);
    EXPECT_EQ(static_cast<size_t>(editor.current().caret), kOther.find("Helper() int"));
}

// The name under the caret: its occurrences as gopls finds them, a write and two reads. Then
// "strings." in a file without the import, and ToUpper chosen from gopls's list: the file has the
// import and the call, in one undo step.
TEST_F(GoplsFeaturesTest, HighlightsTheNameUnderTheCaretAndCompletionImports) {
    // gopls keeps completion within a budget (100 ms) that a first search of the standard
    // library under Wine can miss, leaving the unimported package out: the test gives it longer.
    ASSERT_TRUE(writeFileBytes(work + L"\\Kelto.ini", "[gopls]\nsettings = {\"completionBudget\": \"30s\"}\n"));
    const std::string text = "package main\n\nfunc main() {\n\tcount := 1\n\tcount += count\n\tprintln()\n}\n";
    const int main = openModule(L"imports", text);
    const size_t declared = text.find("count");
    const size_t added = text.find("\tcount +=") + 1;
    const size_t read = text.find("+= count") + 3;
    editor.current().caret = static_cast<intptr_t>(added + 2);
    editor.updateUi();
    ASSERT_TRUE(wait([&] { return !editor.indicatorRuns(main, kReadIndicator).empty(); }));
    // Each occurrence marked once, as a read or a write.
    std::vector<IndicatorRun> all = editor.indicatorRuns(main, kReadIndicator);
    for (const IndicatorRun& run : editor.indicatorRuns(main, kWriteIndicator)) all.push_back(run);
    std::sort(all.begin(), all.end(), [](const IndicatorRun& a, const IndicatorRun& b) { return a.start < b.start; });
    EXPECT_EQ(all, (std::vector<IndicatorRun>{{declared, declared + 5}, {added, added + 5}, {read, read + 5}}));
    // A gopls that tells reads from writes counts the declaration a write.
    const std::vector<IndicatorRun> writes = editor.indicatorRuns(main, kWriteIndicator);
    if (!writes.empty()) EXPECT_EQ(writes.front(), (IndicatorRun{declared, declared + 5}));

    // Completion, asked again when a list came without the package (a budget missed all the same).
    editor.current().caret = static_cast<intptr_t>(text.find("println(") + 8);
    editor.type("strings");
    std::string list;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const size_t before = editor.messages(SCI_AUTOCSHOW).size();
        editor.type(".");
        ASSERT_TRUE(wait([&] { return editor.messages(SCI_AUTOCSHOW).size() > before; }));
        list = "\n" + editor.messages(SCI_AUTOCSHOW).back().bytes + "\n";
        if (list.find("\nToUpper\n") != std::string::npos) break;
        editor.edit(static_cast<size_t>(editor.current().caret) - 1, 1, "");
    }
    ASSERT_NE(list.find("\nToUpper\n"), std::string::npos) << list;
    const std::string typed = editor.current().text;
    chooseListEntry(editor, "ToUpper");
    const std::string completed = editor.current().text;
    const size_t import = completed.find("import \"strings\"");
    ASSERT_NE(import, std::string::npos) << completed;
    EXPECT_EQ(completed.rfind("package main\n", 0), 0u) << completed;
    EXPECT_LT(import, completed.find("func main()")) << completed;
    EXPECT_NE(completed.find("\tprintln(strings.ToUpper)\n"), std::string::npos) << completed;
    editor.viewCall(editor.mainView, SCI_UNDO);
    EXPECT_EQ(editor.current().text, typed) << "one undo step takes back the import and the call";
}

// The two modules of tests/fixtures/workspace's go.work: go to definition leads from one into the
// other, and go test runs in each file's module, go reading the go.work itself.
TEST_F(GoplsFeaturesTest, TheModulesOfAGoWorkAreOneWorkspace) {
    const std::wstring ws = work + L"\\ws";
    ASSERT_TRUE(copyDirectoryTree(fixturesDirectory() + L"\\workspace", ws));
    const std::wstring mainPath = ws + L"\\app\\main.go", libPath = ws + L"\\lib\\greeting.go";
    const std::string mainText = readFileBytes(mainPath), libText = readFileBytes(libPath);
    ASSERT_TRUE(editor.load());
    editor.setInfo();
    editor.ready();
    const int main = editor.addDocument(mainPath, mainText);
    editor.activate(main);

    editor.current().caret = static_cast<intptr_t>(mainText.find("Greeting(") + 3);
    editor.runCommand(kGoToDefinition);
    ASSERT_TRUE(wait([&] { return editor.count(NPPM_DOOPEN) == 1; }));
    EXPECT_TRUE(samePath(editor.current().path, libPath)) << narrow(editor.current().path);
    EXPECT_EQ(static_cast<size_t>(editor.current().caret), libText.find("Greeting(name"));

    struct Case {
        const wchar_t* testFile;
        const wchar_t* ok;
    } cases[] = {
        {L"\\app\\main_test.go", L"ok  \texample.com/app"},  // needs lib, known only through go.work
        {L"\\lib\\greeting_test.go", L"ok  \texample.com/lib"},
    };
    for (const Case& c : cases) {
        const std::wstring path = ws + c.testFile;
        editor.activate(editor.addDocument(path, readFileBytes(path)));
        editor.runCommand(kTest);
        const std::wstring text = editor.outputText();
        EXPECT_EQ(text.find(goRoot + L"\\bin\\go.exe test .\r\n"), 0u) << narrow(text);
        EXPECT_NE(text.find(c.ok), std::wstring::npos) << narrow(text);
    }
}

}  // namespace
