// gocode's list while the user types on, and its call tip beside it, through the real Kelto.dll in
// the stand-in editor, whose main view selects and closes lists and tips as the editing component
// does (StandInAutocompletion).

#include "CompletionFixture.h"

namespace {

// gocode's answer after "os.": grouped by kind (constants, functions, types, variables), so the
// whole list is not sorted.
const std::string kOsAnswer =
    "const,,O_APPEND,,int,,os\n"
    "const,,O_CREATE,,int,,os\n"
    "const,,O_RDONLY,,int,,os\n"
    "const,,PathSeparator,,untyped rune,,os\n"
    "func,,Chdir,,func(dir string) error,,os\n"
    "func,,Create,,func(name string) (*File, error),,os\n"
    "func,,Exit,,func(code int),,os\n"
    "func,,Getenv,,func(key string) string,,os\n"
    "func,,Open,,func(name string) (*File, error),,os\n"
    "func,,ReadFile,,func(name string) ([]byte, error),,os\n"
    "func,,WriteFile,,func(name string, data []byte, perm FileMode) error,,os\n"
    "type,,File,,struct,,os\n"
    "type,,FileInfo,,interface,,os\n"
    "type,,FileMode,,uint32,,os\n"
    "var,,Args,,[]string,,os\n"
    "var,,ErrExist,,error,,os\n"
    "var,,ErrNotExist,,error,,os\n"
    "var,,Stderr,,*File,,os\n"
    "var,,Stdin,,*File,,os\n"
    "var,,Stdout,,*File,,os\n";

class GocodeListsTest : public CompletionTest {
protected:
    void SetUp() override {
        CompletionTest::SetUp();
        path = work + L"\\src\\hello\\main.go";
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
        editor.ready();
    }
    // The document, current, with the caret at its end, and the view's list settings as the
    // editor's own completion leaves them (the component's defaults).
    void openAt(const std::string& text) {
        editor.addDocument(path, text);
        editor.autocompletion.setOrder(SC_ORDER_PRESORTED);
        editor.autocompletion.setIgnoreCase(false);
    }
    std::wstring path;
};

TEST_F(GocodeListsTest, TypingAfterTheDotSelectsInTheListAsGocodeOrderedIt) {
    answer(kOsAnswer);
    struct Case {
        const char* typed;
        const char* selected;  // empty: the list closed
    } const cases[] = {
        {"Er", "ErrExist"},    // among the variables, after every function: halving misses it
        {"ErrN", "ErrNotExist"},
        {"E", "Exit"},         // the first, in gocode's order, that starts with it
        {"err", "ErrExist"},   // case ignored, as gopls does
        {"Eq", ""},            // nothing starts with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        openAt(kDocumentStart + "os");
        editor.type(".");
        ASSERT_TRUE(editor.autocompletion.active()) << "shown at the dot";
        EXPECT_EQ(editor.autocompletion.items().size(), 20u);
        editor.type(c.typed);
        EXPECT_EQ(editor.autocompletion.active(), std::string(c.selected) != "");
        if (editor.autocompletion.active()) {
            EXPECT_EQ(editor.autocompletion.selectedItem(), c.selected);
        }
    }
}

TEST_F(GocodeListsTest, TheListShownAtTheDotInsideACallIsNotReplacedByTheCallTip) {
    // At "fmt.Println(os." the list wins over Println's tip, which would close the list the user
    // is about to pick from: gocode is asked for the list alone, not for a tip never shown.
    answer(kOsAnswer + "func,,Println,,func(a ...any) (n int, err error),,fmt\n");
    openAt(kDocumentStart + "fmt.Println(os");
    clear();
    editor.type(".");
    EXPECT_TRUE(editor.autocompletion.active());
    EXPECT_FALSE(editor.callTip.active());
    EXPECT_EQ(editor.count(SCI_CALLTIPSHOW), 0);
    EXPECT_EQ(runs().size(), 1u) << "one gocode run, for the list";
    EXPECT_EQ(editor.count(NPPM_SAVECURRENTFILE), 1);
    editor.type("Exi");
    EXPECT_EQ(editor.autocompletion.selectedItem(), "Exit");

    // A "(" typed with the list open ends the name: the list closes after the keystroke, and the
    // tip of the call just begun is shown.
    editor.type("t(");
    EXPECT_TRUE(editor.callTip.active());
    EXPECT_EQ(editor.callTip.text(), "(code int)");
    EXPECT_FALSE(editor.autocompletion.active());
}

}  // namespace
