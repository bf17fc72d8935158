// The commands that change code, with a real gopls.exe and go.exe through the real DLL: format
// with organized imports, references and a rename across two files (one not open), and the
// "add import" quick fix. One gopls serves the whole case; every wait pumps up to a generous bound.

#include "ModalAnswerers.h"
#include "RealGoplsFixture.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr DWORD kBound = 120000;
constexpr int kFormatFile = 15, kRenameSymbol = 16, kQuickFix = 17, kFindReferences = 18;
constexpr int kErrorIndicator = 9;  // the stand-in hands no indicators out: the documented fallback

// An unused import, spacing gofmt changes, and a call of a function of the other file.
const std::string kMain =
    "package main\n"
    "\n"
    "import (\n"
    "\t\"fmt\"\n"
    "\t\"os\"\n"
    ")\n"
    "\n"
    "func main() {\n"
    "\tfmt.Println( greet(\"x\") )\n"
    "}\n";
const std::string kOther = "package main\n\nfunc greet(s string) string { return s }\n";

class CodeEditsE2eTest : public RealGoplsTest {
protected:
    CodeEditsE2eTest() : RealGoplsTest(L"gopls-edits") {}
    void SetUp() override {
        RealGoplsTest::SetUp();
    }
    bool wait(const std::function<bool()>& done) { return editor.pumpUntil(done, kBound); }
    int findDocument(const std::wstring& path) {
        for (size_t i = 0; i < editor.documentCount(); ++i)
            if (lstrcmpiW(editor.document(static_cast<int>(i)).path.c_str(), path.c_str()) == 0) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(CodeEditsE2eTest, FormatReferencesRenameAndAddImportInAModule) {
    const std::wstring module = writeModule(L"edits", "example.com/edits", {{L"other.go", kOther}, {L"main.go", kMain}});
    startEditor();
    const int main = editor.addDocument(module + L"\\main.go", kMain, 0);
    editor.activate(main);
    // gopls has loaded the package once it marks nothing wrong... or says something; wait for its first answer.
    ASSERT_TRUE(wait([&] { return editor.statusFields[0] == L"gopls: ready"; }));

    // Format file: the unused import goes, the call is spaced as gofmt does, in one undo step.
    const size_t history = editor.document(main).undoSteps();
    editor.runCommand(kFormatFile);
    ASSERT_TRUE(wait([&] { return editor.document(main).text != kMain; }));
    const std::string formatted = editor.document(main).text;
    EXPECT_EQ(formatted.find("\"os\""), std::string::npos) << formatted;
    EXPECT_NE(formatted.find("\"fmt\""), std::string::npos) << formatted;
    EXPECT_NE(formatted.find("\tfmt.Println(greet(\"x\"))\n"), std::string::npos) << formatted;
    EXPECT_EQ(editor.document(main).undoSteps(), history + 1);

    // References of greet, from its call: the declaration in other.go and the call.
    const size_t call = formatted.find("greet(");
    editor.document(main).caret = static_cast<intptr_t>(call + 1);
    editor.runCommand(kFindReferences);
    ASSERT_TRUE(wait([&] { return editor.outputText().find(L"references to greet") != std::wstring::npos; }));
    const std::wstring references = editor.outputText();
    EXPECT_EQ(references.rfind(L"2 references to greet\r\n", 0), 0u) << narrow(references);
    // Named from the module's folder, the workspace's.
    EXPECT_NE(references.find(L"\r\nother.go:3:6: func greet(s string) string { return s }\r\n"), std::wstring::npos)
        << narrow(references);
    EXPECT_NE(references.find(L"\r\nmain.go:"), std::wstring::npos) << narrow(references);

    // Rename greet to welcome: other.go, not open, is opened and edited, and not saved.
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(wait([&] { return editor.outputText().find(L"renamed greet to welcome") != std::wstring::npos; }));
        EXPECT_EQ(answerer.offered(), L"greet");
    }
    EXPECT_EQ(editor.outputText().rfind(L"renamed greet to welcome: 2 places in 2 files\r\n", 0), 0u) << narrow(editor.outputText());
    EXPECT_NE(editor.document(main).text.find("fmt.Println(welcome(\"x\"))"), std::string::npos);
    const int other = findDocument(module + L"\\other.go");
    ASSERT_GE(other, 0);
    EXPECT_EQ(editor.document(other).text, "package main\n\nfunc welcome(s string) string { return s }\n");
    EXPECT_TRUE(editor.document(other).modified);
    EXPECT_EQ(readFileBytes(module + L"\\other.go"), kOther);
    EXPECT_EQ(editor.currentIndex(), main);

    // strings.ToUpper without its import: the quick fix adds it.
    const std::string& text = editor.document(main).text;
    const size_t lineEnd = text.find("\n", text.find("fmt.Println(welcome"));
    editor.edit(lineEnd, 0, "\n\tprintln(strings.ToUpper(\"a\"))");
    const size_t strings = editor.document(main).text.find("strings.ToUpper");
    ASSERT_TRUE(wait([&] {
        for (const IndicatorRun& run : editor.indicatorRuns(main, kErrorIndicator))
            if (run.start <= strings && strings < run.end) return true;
        return false;
    }));
    editor.document(main).caret = static_cast<intptr_t>(strings + 2);
    const std::string before = editor.document(main).text;
    {
        MenuChooser chooser(L"strings");
        editor.runCommand(kQuickFix);
        ASSERT_TRUE(wait([&] { return editor.document(main).text != before; }));
        bool offered = false;
        for (const std::wstring& title : chooser.titles()) offered = offered || title.find(L"\"strings\"") != std::wstring::npos;
        EXPECT_TRUE(offered);
    }
    EXPECT_NE(editor.document(main).text.find("\"strings\""), std::string::npos) << editor.document(main).text;
    // A new import makes gopls load the package again (a go list: seconds under Wine) before it
    // answers about the text; gopls 0.22 does that at the next question, so the save waits for
    // the mark under ToUpper to go, gopls's sign that it has.
    ASSERT_TRUE(wait([&] {
        const size_t at = editor.document(main).text.find("strings.ToUpper");
        for (const IndicatorRun& run : editor.indicatorRuns(main, kErrorIndicator))
            if (run.start <= at && at < run.end) return false;
        return true;
    }));

    // A save formats first, within its bound once gopls is warm.
    editor.edit(editor.document(main).text.size(), 0, "\nfunc  spaced( )   {}\n");
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    const std::string saved = readFileBytes(module + L"\\main.go");
    EXPECT_NE(saved.find("\nfunc spaced() {}\n"), std::string::npos) << saved;
    EXPECT_EQ(editor.document(main).text, saved);

    // With a syntax error gopls refuses to format, and the file is saved as it is.
    editor.edit(editor.document(main).text.size(), 0, "func broken( {\n\tx :=   1\n");
    const std::string broken = editor.document(main).text;
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    EXPECT_EQ(readFileBytes(module + L"\\main.go"), broken);
    EXPECT_EQ(editor.document(main).text, broken);
}

// In a folder whose name gopls writes back unescaped ("R&D", sent as R%26D), format file still
// finds the imports' edit of the document: the unused import goes with the spacing.
TEST_F(CodeEditsE2eTest, FormatFileInAFolderWhoseNameGoplsWritesItsOwnWay) {
    const std::wstring module = writeModule(L"R&D", "example.com/rd", {{L"other.go", kOther}, {L"main.go", kMain}});
    startEditor();
    const int main = editor.addDocument(module + L"\\main.go", kMain, 0);
    editor.activate(main);
    ASSERT_TRUE(wait([&] { return editor.statusFields[0] == L"gopls: ready"; }));
    editor.runCommand(kFormatFile);
    ASSERT_TRUE(wait([&] { return editor.document(main).text != kMain; }));
    const std::string formatted = editor.document(main).text;
    EXPECT_NE(formatted.find("\tfmt.Println(greet(\"x\"))\n"), std::string::npos) << formatted;
    EXPECT_EQ(formatted.find("\"os\""), std::string::npos) << formatted;
}

}  // namespace
