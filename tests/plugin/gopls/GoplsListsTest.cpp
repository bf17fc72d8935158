// gopls's list while the user types on, and its call tip beside it, through the real Kelto.dll and
// the fake gopls.exe, in the stand-in editor whose main view selects and closes lists and tips as
// the editing component does (StandInAutocompletion).

#include "GoplsFixture.h"

namespace {

constexpr DWORD kBound = 20000;

// gopls's answer at "var err error = fmt.": ranked, the one that gives an error first.
const wchar_t kRanked[] = L"Errorf,Append,Appendf,Appendln,Fprint,Fprintf,Fprintln,Println,Sprint,Sprintf";
const std::string kStart = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\t";

class GoplsListsTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        env.set(L"KELTO_FAKE_LSP_ITEMS", kRanked);
        path = work + L"\\src\\hello\\main.go";
    }
    // The document, current, the caret at its end, and the view's list settings as the editor's
    // own completion leaves them (the component's defaults).
    void show(const std::string& text) {
        if (editor.documentCount() == 0) {
            editor.addDocument(path, text);
            editor.activate(0);
            ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        }
        editor.current().text = text;
        editor.current().caret = static_cast<intptr_t>(text.size());
        editor.autocompletion.setOrder(SC_ORDER_PRESORTED);
        editor.autocompletion.setIgnoreCase(false);
    }
    // Pumps until the server has answered every request it was sent (and what came is handled).
    void settle() {
        ASSERT_TRUE(editor.pumpUntil(
            [&] {
                size_t answered = 0;
                for (const std::string& line : lspLog()) answered += line.rfind("answered ", 0) == 0 ? 1 : 0;
                return answered >= 1 + sent("textDocument/completion").size() + sent("textDocument/signatureHelp").size();
            },
            kBound));
        editor.pumpUntil([] { return false; }, 200);
    }
    std::wstring path;
};

TEST_F(GoplsListsTest, TypingAfterTheDotSelectsInTheListAsGoplsRankedIt) {
    startEditor();
    struct Case {
        const char* typed;
        const char* selected;  // empty: the list closed
    } const cases[] = {
        {"E", "Errorf"},  // ranked first, before the sorted rest: halving misses it
        {"Er", "Errorf"},
        {"er", "Errorf"},  // case ignored, as gopls's own matching does
        {"Ex", ""},  // nothing starts with it
    };
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        show(kStart + "var err error = fmt");
        editor.type(".");
        ASSERT_TRUE(waitForList(kBound, ++shown));
        ASSERT_TRUE(editor.autocompletion.active());
        editor.type(c.typed);
        EXPECT_EQ(editor.autocompletion.active(), std::string(c.selected) != "");
        if (editor.autocompletion.active()) {
            EXPECT_EQ(editor.autocompletion.selectedItem(), c.selected);
        }
    }
}

TEST_F(GoplsListsTest, ANameTypedBeforeTheAnswerCameSelectsInIt) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"late");
    env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"700");
    startEditor();
    show(kStart + "var err error = fmt");
    editor.type(".Er");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(lists()[0].wParam, 2u);
    ASSERT_TRUE(editor.autocompletion.active()) << "what was typed ahead found its entry";
    EXPECT_EQ(editor.autocompletion.selectedItem(), "Errorf");
    editor.type("r");
    EXPECT_EQ(editor.autocompletion.selectedItem(), "Errorf");
}

TEST_F(GoplsListsTest, TheListAtTheDotInsideACallIsNotReplacedByTheCallTip) {
    // At "fmt.Println(os." both the list and Println's tip are asked; the list is answered first
    // and the tip, coming after, would close it.
    startEditor();
    show(kStart + "fmt.Println(os");
    editor.type(".");
    settle();
    ASSERT_EQ(sent("textDocument/signatureHelp").size(), 1u);
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_TRUE(editor.autocompletion.active());
    EXPECT_EQ(tips().size(), 0u);
    EXPECT_FALSE(editor.callTip.active());

    // A "(" ends the name and closes the list: the tip of the call just begun is shown.
    editor.type("Println(");
    settle();
    EXPECT_FALSE(editor.autocompletion.active());
    ASSERT_EQ(tips().size(), 1u);
    EXPECT_TRUE(editor.callTip.active());
}

}  // namespace
