// The paths the real editor takes around a document, with a real gopls.exe and go.exe through the
// real DLL: a file edited in its clone in the second view and then renamed from the first, Replace
// All (which reports no edit of its own), and File > Rename of a file a later rename would name.
// One gopls serves the whole case; every wait pumps up to a generous bound.

#include "ModalAnswerers.h"
#include "RealGoplsFixture.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr DWORD kBound = 120000;
constexpr int kRenameSymbol = 16;
constexpr int kErrorIndicator = 9;  // the stand-in hands no indicators out: the documented fallback

const std::string kMain =
    "package main\n"
    "\n"
    "var n int32 = 1\n"
    "\n"
    "func main() {\n"
    "\tgreet()\n"
    "\ttakes(n)\n"
    "}\n";
const std::string kHelper =
    "package main\n"
    "\n"
    "func use() { greet() }\n"
    "\n"
    "func greet() {}\n"
    "\n"
    "func check() {}\n"
    "\n"
    "func takes(v int64) { println(v, n) }\n";

class EditorPathsE2eTest : public RealGoplsTest {
protected:
    EditorPathsE2eTest() : RealGoplsTest(L"gopls-paths") {}
    void SetUp() override {
        RealGoplsTest::SetUp();
    }
    bool wait(const std::function<bool()>& done) { return editor.pumpUntil(done, kBound); }
    bool marked(int index, size_t position) {
        for (const IndicatorRun& run : editor.indicatorRuns(index, kErrorIndicator))
            if (run.start <= position && position < run.end) return true;
        return false;
    }
    // Runs "rename symbol" with the caret in the document's first `name`, answering `newName`.
    void rename(int index, const std::string& name, const std::wstring& newName) {
        editor.activateIn(index, 0);
        editor.document(index).caret = static_cast<intptr_t>(editor.document(index).text.find(name) + 1);
        const std::wstring before = editor.outputText();
        RenameAnswerer answerer(newName);
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(wait([&] { return editor.outputText() != before || editor.statusFields[0].rfind(L"Kelto:", 0) == 0; }));
    }
};

TEST_F(EditorPathsE2eTest, ACloneEditedOnTheRightReplaceAllAndARenamedFileReachGopls) {
    const std::wstring module = writeModule(L"paths", "example.com/paths", {{L"main.go", kMain}, {L"helper.go", kHelper}});
    startEditor();
    const int helper = editor.addDocument(module + L"\\helper.go", kHelper, 0);
    editor.activate(helper);
    editor.cloneToOtherView(helper);
    const int main = editor.addDocument(module + L"\\main.go", kMain, 0);
    editor.activate(main);
    // int32 passed as int64: gopls marks the argument.
    const auto argument = [&] { return editor.document(main).text.find("takes(n)") + 6; };
    ASSERT_TRUE(wait([&] { return marked(main, argument()); })) << "gopls's type error";

    // Replace All: the view reports none of its changes, and gopls sees the new type all the same.
    ASSERT_EQ(editor.replaceAll(main, "int32", "int64"), 1);
    EXPECT_TRUE(wait([&] { return !marked(main, argument()); })) << "the error Replace All fixed is no longer marked";

    // On the right, use() now calls check(); then greet is renamed from main.go on the left.
    editor.activateIn(helper, 1);
    const size_t call = kHelper.find("greet()");
    editor.edit(call, 5, "check");
    rename(main, "greet", L"welcome");
    EXPECT_EQ(editor.outputText().rfind(L"renamed greet to welcome: 2 places in 2 files", 0), 0u) << narrow(editor.outputText());
    const std::string& helperText = editor.document(helper).text;
    EXPECT_NE(helperText.find("func use() { check() }"), std::string::npos) << "what was typed on the right stays\n" << helperText;
    EXPECT_NE(helperText.find("func welcome() {}"), std::string::npos) << helperText;
    EXPECT_NE(editor.document(main).text.find("\twelcome()\n"), std::string::npos) << editor.document(main).text;


    // helper.go is saved and renamed out of Go: gopls no longer has it, and a rename of n (used in
    // both files) changes main.go alone; the editor is never asked to open the old name.
    SendMessageW(editor.mainWindow, NPPM_SAVEALLFILES, 0, 0);
    editor.activateIn(helper, 1);
    ASSERT_TRUE(editor.renameFile(helper, module + L"\\helper.go.off"));
    rename(main, "n int64", L"count");
    EXPECT_TRUE(editor.createQuestions.empty());
    EXPECT_EQ(editor.outputText().rfind(L"renamed n to count: 2 places in 1 file", 0), 0u) << narrow(editor.outputText());
    EXPECT_NE(editor.document(main).text.find("var count int64 = 1"), std::string::npos) << editor.document(main).text;
    EXPECT_EQ(editor.document(helper).text.find("count"), std::string::npos) << "the renamed-away file is left as it is";
}

}  // namespace
