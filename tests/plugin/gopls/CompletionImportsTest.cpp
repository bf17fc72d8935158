// Completion that imports, and the detail of the selected entry beside the open list, through the
// real Kelto.dll with the fake gopls.exe scripted to answer the completion as gopls does after
// "strings." in a file that does not import it. The list is the editing component's own, chosen
// from and closed as the user does (ComponentList.h).

#include "ComponentList.h"
#include "EditScript.h"
#include "GoplsFixture.h"

#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 20000;
constexpr UINT SCI_CANCEL = 2325;  // Escape, as the keyboard sends it to the view

const std::string kBefore = "package main\n\nfunc main() {\n\tprintln(";
const std::string kAfter = ")\n}\n";
const std::string kImport = "\nimport \"strings\"\n";
const std::string kUpperDetail = "func(s string) string";

// gopls's answer: the import comes as an edit at the end of the package clause's line, in the
// text after the insertion (which it does not overlap).
json completionAnswer() {
    return {{"isIncomplete", false},
            {"items", json::array({
                 {{"label", "ToUpper"}, {"detail", kUpperDetail},
                  {"additionalTextEdits", json::array({textEdit(range(0, 12, 0, 12), kImport)})}},
                 {{"label", "ToLower"}, {"detail", "func(s string) string // lower"}},
                 {{"label", "Title"}},
             })}};
}

class CompletionImportsTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        editsPath = work + L"\\edits.json";
        env.set(L"KELTO_FAKE_LSP_EDITS", editsPath);
        ASSERT_TRUE(writeFileBytes(editsPath, json({{"textDocument/completion", completionAnswer()}}).dump()));
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
        path = work + L"\\src\\hello\\main.go";
    }

    // main.go open and current, "strings." typed inside the call and the list shown for it.
    void typeDot(bool listExpected = true) {
        const std::string text = kBefore + kAfter;
        ASSERT_TRUE(writeFileBytes(path, text));
        editor.addDocument(path, text, static_cast<intptr_t>(kBefore.size()));
        editor.activate(0);
        ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        editor.type("strings.");
        wordStart = static_cast<intptr_t>(kBefore.size() + 8);
        if (listExpected) ASSERT_TRUE(waitForList(kBound));
    }
    void listNotification(UINT code, const char* entry) { sendListNotification(editor, code, entry, wordStart); }
    void choose(const char* entry) { chooseListEntry(editor, entry); }

    // The plugin's detail tip: a window of this thread's (the DLL's), found by its class.
    static BOOL CALLBACK findTip(HWND window, LPARAM found) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, static_cast<int>(std::size(name)));
        if (std::wstring(name) == L"KeltoDetailTip") *reinterpret_cast<HWND*>(found) = window;
        return TRUE;
    }
    static HWND tipWindow() {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), findTip, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // The tip's text while it is shown; empty when it is not.
    static std::string tipShown() {
        HWND tip = tipWindow();
        if (tip == nullptr || !IsWindowVisible(tip)) return std::string();
        wchar_t text[256] = {};
        GetWindowTextW(tip, text, static_cast<int>(std::size(text)));
        return narrow(text);
    }
    int indexOf(UINT message) const {
        for (size_t i = 0; i < editor.log.size(); ++i)
            if (editor.log[i].message == message) return static_cast<int>(i);
        return -1;
    }
    // Another "strings." typed where the caret is, and the list shown for it.
    void typeDotAgain(const std::string& before) {
        editor.clearLog();
        editor.type(before + "strings.");
        wordStart = editor.current().caret;
        ASSERT_TRUE(waitForList(kBound));
    }
    int undoActionsOpen() const { return editor.count(SCI_BEGINUNDOACTION) - editor.count(SCI_ENDUNDOACTION); }

    std::wstring editsPath, path;
    intptr_t wordStart = 0;
};

TEST_F(CompletionImportsTest, AnEntryThatImportsGetsItsImportInTheSameUndoStep) {
    startEditor();
    typeDot();
    const std::string typed = kBefore + "strings." + kAfter;
    ASSERT_EQ(editor.current().text, typed);
    editor.clearLog();

    choose("ToUpper");
    EXPECT_EQ(editor.current().text, "package main" + kImport + "\n\nfunc main() {\n\tprintln(strings.ToUpper" + kAfter);
    EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(kBefore.size() + kImport.size() + 15))
        << "after the entry, moved on by the import above it";
    // The component's group nests in the plugin's undo action: opened before the insertion (at
    // SCN_AUTOCSELECTION), ended after the import.
    EXPECT_EQ(editor.count(SCI_BEGINUNDOACTION), 1);
    EXPECT_EQ(undoActionsOpen(), 0) << "no undo action left open";
    ASSERT_GE(editor.lastIndex(SCI_REPLACETARGETMINIMAL), 0) << "the import made";
    EXPECT_LT(indexOf(SCI_BEGINUNDOACTION), editor.lastIndex(SCI_REPLACETARGETMINIMAL));
    EXPECT_GT(editor.lastIndex(SCI_ENDUNDOACTION), editor.lastIndex(SCI_REPLACETARGETMINIMAL));

    // One undo takes back the insertion and the import.
    editor.viewCall(editor.mainView, SCI_UNDO);
    EXPECT_EQ(editor.current().text, typed);
}

TEST_F(CompletionImportsTest, AnEntryWithoutExtraEditsIsInsertedAloneAndAnUnfinishedChoiceLeavesNoUndoActionOpen) {
    startEditor();
    typeDot();
    editor.clearLog();
    choose("ToLower");
    EXPECT_EQ(editor.current().text, kBefore + "strings.ToLower" + kAfter);
    EXPECT_EQ(editor.count(SCI_BEGINUNDOACTION), 0) << "the component's own group only";

    // Another list; this time another plugin cancels it in SCN_AUTOCSELECTION, quietly (no
    // insertion, no SCN_AUTOCCOMPLETED): the plugin's undo action ends at the next turn of the loop.
    typeDotAgain(")\n\tprintln(");
    const std::string before = editor.current().text;
    listNotification(SCN_AUTOCSELECTION, "ToUpper");
    EXPECT_EQ(undoActionsOpen(), 1) << "opened for the entry that imports";
    ASSERT_TRUE(editor.pumpUntil([&] { return undoActionsOpen() == 0; }, 2000));
    EXPECT_EQ(editor.current().text, before) << "no import without the insertion";
    editor.autocompletion.cancel();
}

TEST_F(CompletionImportsTest, TheSelectedEntrysDetailShowsBesideTheListAndGoesWithIt) {
    startEditor();
    typeDot();
    // The component selects the first entry as it shows the list.
    ASSERT_TRUE(editor.pumpUntil([&] { return !tipShown().empty(); }, kBound));
    EXPECT_EQ(tipShown(), kUpperDetail);
    EXPECT_TRUE(editor.autocompletion.active()) << "the list stays open";
    EXPECT_EQ(editor.count(SCI_CALLTIPSHOW), 0) << "the component's tip would close the list";
    // Placed at the word's start, above its line.
    POINT corner = {static_cast<LONG>(editor.viewCall(editor.mainView, SCI_POINTXFROMPOSITION, 0, wordStart)),
                    static_cast<LONG>(editor.viewCall(editor.mainView, SCI_POINTYFROMPOSITION, 0, wordStart))};
    ClientToScreen(editor.mainView, &corner);
    RECT placed = {};
    GetWindowRect(tipWindow(), &placed);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_TRUE(placed.bottom == corner.y || placed.top == 0) << placed.top << " " << placed.bottom << " " << corner.y;
    EXPECT_NE(GetForegroundWindow(), tipWindow()) << "never activated";

    selectListEntry(editor, "ToLower");
    EXPECT_EQ(tipShown(), "func(s string) string // lower");
    selectListEntry(editor, "Title");
    EXPECT_TRUE(tipShown().empty()) << "an entry without a detail hides it";

    // It goes with the list, whichever way the list closes.
    struct Case {
        const char* label;
        std::function<void()> close;
    } const cases[] = {
        {"Escape", [&] { editor.viewCall(editor.mainView, SCI_CANCEL); }},
        {"cancelled without a word (SCI_AUTOCCANCEL)", [&] {
             editor.autocompletion.cancel();
             editor.pumpUntil([&] { return tipShown().empty(); }, 1000);
         }},
        {"deleted past its start", [&] { editor.viewCall(editor.mainView, SCI_DELETEBACK); }},
        {"another document", [&] { editor.activate(0); }},
        {"chosen", [&] { choose("ToLower"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        typeDotAgain(" ");  // each case its own list: a list that closed has no entries left
        selectListEntry(editor, "ToUpper");
        ASSERT_EQ(tipShown(), kUpperDetail);
        c.close();
        EXPECT_TRUE(tipShown().empty());
    }
}

TEST_F(CompletionImportsTest, NothingWithGocodeAlone) {
    ASSERT_TRUE(writeFileBytes(work + L"\\Kelto.ini", "[completion]\nengine = gocode\n"));
    ASSERT_TRUE(writeFileBytes(gocodeAnswerPath, "func,,ToUpper,,func(s string) string,,strings\n"));
    startEditor();
    typeDot();
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_EQ(lists()[0].bytes, "ToUpper") << "gocode's list";
    EXPECT_TRUE(sent("textDocument/completion").empty());
    editor.clearLog();
    selectListEntry(editor, "ToUpper");
    EXPECT_TRUE(tipShown().empty());
    choose("ToUpper");
    EXPECT_EQ(editor.current().text, kBefore + "strings.ToUpper" + kAfter);
    EXPECT_EQ(editor.count(SCI_BEGINUNDOACTION), 0) << "the component's own group only";
}

}  // namespace
