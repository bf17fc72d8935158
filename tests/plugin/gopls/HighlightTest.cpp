// The name under the caret highlighted through the real Kelto.dll, with the fake gopls.exe scripted
// to answer textDocument/documentHighlight: asked only once the caret has rested, marked on the
// right bytes with a box for reads and a filled box for writes, gone when the caret leaves the
// name or the text changes, stale answers dropped, and the setting that turns it off.

#include "EditScript.h"
#include "GoplsFixture.h"

#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 20000;
constexpr int kRead = 13, kWrite = 14;  // what the plugin documents when the editor hands none out

// Line 3 holds non-ASCII text before the name: "😀" is two UTF-16 units and four bytes, so
// "count" there starts at unit 12 and byte 14 of its line.
const std::string kMain =
    "package main\n"
    "\n"
    "func main() {\n"
    "\ts := \"\xF0\x9F\x98\x80\"; count := 1\n"
    "\tcount = count + len(s)\n"
    "\tprintln(count)\n"
    "}\n";

const size_t kLine3 = kMain.find("\ts :=");
const size_t kDeclared = kMain.find("count");           // line 3, written
const size_t kAssigned = kMain.find("\tcount =") + 1;   // line 4, written
const size_t kReadBack = kMain.find("= count") + 2;     // line 4, read
const size_t kPrinted = kMain.find("println(count") + 8;  // line 5, a plain text occurrence
const size_t kBlankLine = kMain.find("\n\n") + 1;       // touches no name

// What gopls answers at any of them: the kinds as gopls gives them, the last one with none.
json occurrences() {
    return json::array({
        {{"range", range(3, 12, 3, 17)}, {"kind", 3}},
        {{"range", range(4, 1, 4, 6)}, {"kind", 3}},
        {{"range", range(4, 9, 4, 14)}, {"kind", 2}},
        {{"range", range(5, 9, 5, 14)}},
    });
}

class HighlightTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        editsPath = work + L"\\edits.json";
        env.set(L"KELTO_FAKE_LSP_EDITS", editsPath);
        script({{"textDocument/documentHighlight", occurrences()}});
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
    }
    void script(const json& answers) { ASSERT_TRUE(writeFileBytes(editsPath, answers.dump())); }

    int openMain() {
        const std::wstring path = work + L"\\src\\hello\\main.go";
        EXPECT_TRUE(writeFileBytes(path, kMain));
        const int index = editor.addDocument(path, kMain, 0);
        editor.activate(index);
        EXPECT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        return index;
    }
    // The caret moves to a byte of the main view, as a click or an arrow key does.
    void moveCaret(size_t position) {
        editor.current().caret = static_cast<intptr_t>(position);
        editor.updateUi();
    }
    void wait(DWORD ms) { editor.pumpUntil([] { return false; }, ms); }
    size_t asked() const { return sent("textDocument/documentHighlight").size(); }
    bool waitForAnswers(size_t count) {
        return editor.pumpUntil([&] {
            size_t answers = 0;
            for (const std::string& line : lspLog()) answers += line.rfind("answered ", 0) == 0 ? 1 : 0;
            return answers >= count;
        }, kBound);
    }
    std::vector<IndicatorRun> runs(int index, int indicator) const { return editor.indicatorRuns(index, indicator); }
    bool marked(int index) const { return !runs(index, kRead).empty() || !runs(index, kWrite).empty(); }
    static IndicatorRun name(size_t start) { return IndicatorRun{start, start + 5}; }

    std::wstring editsPath;
};

TEST_F(HighlightTest, ARestOnANameMarksItsOccurrencesTillTheCaretLeavesOrTheTextChanges) {
    startEditor();
    const int main = openMain();

    // A rest cut short by a move asks nothing; the rest after the move asks, at its own place.
    moveCaret(kReadBack + 1);
    wait(150);
    moveCaret(kDeclared + 2);
    const ULONGLONG moved = GetTickCount64();
    wait(200);
    EXPECT_EQ(asked(), 0u) << "the pause is not over";
    ASSERT_TRUE(editor.pumpUntil([&] { return asked() == 1; }, kBound));
    EXPECT_GE(GetTickCount64() - moved, 280u) << "asked before the caret had rested 300 ms";
    const json params = sent("textDocument/documentHighlight")[0]["params"];
    EXPECT_EQ(params["position"], json({{"line", 3}, {"character", 14}})) << "UTF-16 units after the emoji";
    EXPECT_EQ(params["textDocument"]["uri"], sent("textDocument/didOpen")[0]["params"]["textDocument"]["uri"]);

    ASSERT_TRUE(editor.pumpUntil([&] { return marked(main); }, kBound));
    EXPECT_EQ(runs(main, kWrite), (std::vector<IndicatorRun>{name(kDeclared), name(kAssigned)}));
    EXPECT_EQ(runs(main, kRead), (std::vector<IndicatorRun>{name(kReadBack), name(kPrinted)}))
        << "a read and a plain text occurrence alike";
    EXPECT_EQ(kDeclared - kLine3, 14u);
    EXPECT_EQ(editor.indicatorStyles[kRead], INDIC_BOX);
    EXPECT_EQ(editor.indicatorStyles[kWrite], INDIC_FULLBOX);

    // Along the name and onto another of its occurrences, the marks stay and nothing is asked.
    moveCaret(kDeclared + 5);
    moveCaret(kPrinted);
    wait(500);
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(runs(main, kWrite).size(), 2u);

    // Off the name: gone at once, and a rest where no name is asks nothing.
    moveCaret(kBlankLine);
    EXPECT_FALSE(marked(main));
    wait(500);
    EXPECT_EQ(asked(), 1u);

    // Marked again, then an edit: gone.
    moveCaret(kReadBack);
    ASSERT_TRUE(editor.pumpUntil([&] { return marked(main); }, kBound));
    EXPECT_EQ(asked(), 2u);
    editor.edit(kMain.size() - 2, 0, "\n");
    EXPECT_FALSE(marked(main));
}

TEST_F(HighlightTest, TheIndicatorsAreTheOnesTheEditorHandsOut) {
    editor.allocatableIndicatorsFrom = 18;
    startEditor();
    const int main = openMain();
    moveCaret(kAssigned);
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(main, 19).empty(); }, kBound));
    EXPECT_EQ(runs(main, 19), (std::vector<IndicatorRun>{name(kDeclared), name(kAssigned)}));
    EXPECT_EQ(runs(main, 18), (std::vector<IndicatorRun>{name(kReadBack), name(kPrinted)}));
    EXPECT_EQ(editor.indicatorStyles[18], INDIC_BOX);
    EXPECT_EQ(editor.indicatorStyles[19], INDIC_FULLBOX);
    EXPECT_FALSE(marked(main)) << "the fallback indicators are left alone";
}

TEST_F(HighlightTest, AnAnswerThatComesAfterTheCaretMovedOrTheTextChangedIsDropped) {
    script({{"textDocument/documentHighlight", occurrences()},
            {"answerDelayMs", {{"textDocument/documentHighlight", 800}}}});
    startEditor();
    const int main = openMain();

    // The caret moves off while the answer is on its way: the request is cancelled, the answer
    // that still comes is dropped.
    moveCaret(kDeclared);
    ASSERT_TRUE(editor.pumpUntil([&] { return asked() == 1; }, kBound));
    moveCaret(kBlankLine);
    ASSERT_TRUE(editor.pumpUntil([&] { return !sent("$/cancelRequest").empty(); }, kBound));
    EXPECT_EQ(sent("$/cancelRequest")[0]["params"]["id"], sent("textDocument/documentHighlight")[0]["id"]);
    ASSERT_TRUE(waitForAnswers(2));  // initialize, then the highlight
    wait(300);
    EXPECT_EQ(editor.count(SCI_INDICATORFILLRANGE), 0);

    // The text changes while it is on its way (the caret where it was): dropped too.
    moveCaret(kAssigned);
    ASSERT_TRUE(editor.pumpUntil([&] { return asked() == 2; }, kBound));
    editor.edit(kMain.size() - 2, 0, "\n");
    ASSERT_TRUE(waitForAnswers(3));
    wait(300);
    EXPECT_EQ(editor.count(SCI_INDICATORFILLRANGE), 0);
    EXPECT_FALSE(marked(main));

    // Resting and staying: marked.
    moveCaret(kReadBack);
    ASSERT_TRUE(editor.pumpUntil([&] { return marked(main); }, kBound));
}

TEST_F(HighlightTest, TheSettingOffAsksNothingAndOnAgainAsks) {
    const std::wstring ini = work + L"\\Kelto.ini";
    ASSERT_TRUE(writeFileBytes(ini, "[highlight]\nnames = false\n"));
    startEditor();
    const int main = openMain();
    moveCaret(kDeclared);
    wait(700);
    EXPECT_EQ(asked(), 0u);

    // Saved in the editor with the key on: the next rest asks.
    ASSERT_TRUE(writeFileBytes(ini, "[highlight]\nnames = true\n"));
    const int settings = editor.addDocument(ini, "[highlight]\nnames = true\n");
    editor.activate(main);
    editor.notify(NPPN_FILESAVED, editor.mainWindow, 0, static_cast<UINT_PTR>(editor.document(settings).bufferId));
    moveCaret(kAssigned);
    ASSERT_TRUE(editor.pumpUntil([&] { return marked(main); }, kBound));

    // Off again: the marks go now.
    ASSERT_TRUE(writeFileBytes(ini, "[highlight]\nnames = false\n"));
    editor.notify(NPPN_FILESAVED, editor.mainWindow, 0, static_cast<UINT_PTR>(editor.document(settings).bufferId));
    EXPECT_FALSE(marked(main));
    EXPECT_EQ(asked(), 1u);
}

TEST_F(HighlightTest, MarksLeftInADocumentGoWhenItIsCurrentAgain) {
    startEditor();
    const int main = openMain();
    moveCaret(kDeclared);
    ASSERT_TRUE(editor.pumpUntil([&] { return marked(main); }, kBound));
    const std::wstring otherPath = work + L"\\src\\hello\\other.go";
    ASSERT_TRUE(writeFileBytes(otherPath, "package main\n"));
    const int other = editor.addDocument(otherPath, "package main\n", 0);
    editor.activate(other);
    EXPECT_TRUE(marked(main)) << "kept in the document left, as the component keeps indicators";
    editor.activate(main);
    EXPECT_FALSE(marked(main));
}

}  // namespace
