// Diagnostics, documentation under the mouse and go to definition through the real Kelto.dll, with
// the fake gopls.exe scripted to publish and answer what each case needs.

#include "GoplsFixture.h"
#include "TextConversion.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 20000;
constexpr int kGoTest = 1;
constexpr int kGoToDefinition = 7;
constexpr int kFallbackError = 9, kFallbackWarning = 10;  // what the plugin documents when none is handed out

// Line 3 holds non-ASCII text: "😀" is two UTF-16 units and four bytes.
const std::string kMain =
    "package main\n"
    "\n"
    "func main() {\n"
    "\ts := \"\xF0\x9F\x98\x80\"; println(s, undefinedName)\n"
    "}\n";
// undefinedName on line 3: after "\ts := \"😀\"; println(s, " = 1+5+1+2+1+2+8+3 = 23 units.
constexpr int kNameUnit = 23;

json range(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}
json diagnostic(const json& where, int severity, const std::string& message) {
    return {{"range", where}, {"severity", severity}, {"message", message}};
}

class LanguageFeaturesTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        diagnosticsPath = work + L"\\diagnostics.json";
        hoverPath = work + L"\\hover.json";
        definitionPath = work + L"\\definition.json";
        env.set(L"KELTO_FAKE_LSP_DIAGNOSTICS", diagnosticsPath);
        env.set(L"KELTO_FAKE_LSP_HOVER", hoverPath);
        env.set(L"KELTO_FAKE_LSP_DEFINITION", definitionPath);
        script(diagnosticsPath, json::array());
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
    }

    static void script(const std::wstring& path, const json& value) { ASSERT_TRUE(writeFileBytes(path, value.dump())); }

    // A Go file on disk and open in the editor, current.
    int open(const std::wstring& name, const std::string& text) {
        const std::wstring path = work + L"\\src\\hello\\" + name;
        EXPECT_TRUE(writeFileBytes(path, text));
        const int index = editor.addDocument(path, text, 0);
        editor.activate(index);
        return index;
    }
    std::string uriOf(const std::wstring& name) const {
        std::string uri = "file:///";
        for (char c : narrow(work + L"\\src\\hello\\" + name)) uri += c == '\\' ? '/' : c;
        return uri;
    }

    std::vector<IndicatorRun> runs(int index, int indicator) const { return editor.indicatorRuns(index, indicator); }
    static std::vector<IndicatorRun> one(size_t start, size_t end) { return {IndicatorRun{start, end}}; }
    size_t tipsShown() const { return editor.messages(SCI_CALLTIPSHOW).size(); }
    bool tipClosedAfterLastShown() const {
        return editor.lastIndex(SCI_CALLTIPCANCEL) > editor.lastIndex(SCI_CALLTIPSHOW);
    }
    // Pumps until the fake server logged that many lines starting with prefix.
    bool waitForLogged(const std::string& prefix, size_t count) {
        return editor.pumpUntil([&] {
            size_t n = 0;
            for (const std::string& line : lspLog()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return n >= count;
        }, kBound);
    }
    void settle() { editor.pumpUntil([] { return false; }, 300); }

    std::wstring diagnosticsPath, hoverPath, definitionPath;
};

const size_t kName = kMain.find("undefinedName");

TEST_F(LanguageFeaturesTest, DiagnosticsMarkTheirBytesInOpenDocumentsOnly) {
    // Published at each didOpen: an error over the name after the non-ASCII text, a warning, a
    // range past the document's end, and one for a document the editor does not have open.
    script(diagnosticsPath, json::array({
        {{"uri", uriOf(L"notopen.go")}, {"diagnostics", json::array({diagnostic(range(0, 0, 0, 3), 1, "elsewhere")})}},
        {{"uri", "$DOC"}, {"diagnostics", json::array({
            diagnostic(range(3, kNameUnit, 3, kNameUnit + 13), 1, "undefined: undefinedName"),
            diagnostic(range(0, 0, 0, 7), 2, "a warning"),
            diagnostic(range(4, 0, 40, 9), 1, "past the end"),
        })}},
    }));
    startEditor();
    const int main = open(L"main.go", kMain);
    ASSERT_TRUE(waitForLogged("published", 2));
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(main, kFallbackError).empty(); }, kBound));
    settle();
    EXPECT_EQ(runs(main, kFallbackError),
              (std::vector<IndicatorRun>{{kName, kName + 13}, {kMain.size() - 2, kMain.size()}}))
        << "the name's bytes, and the range past the end clamped to the text's end";
    EXPECT_EQ(runs(main, kFallbackWarning), one(0, 7));
    EXPECT_EQ(editor.indicatorStyles[kFallbackError], INDIC_SQUIGGLE);
    EXPECT_EQ(editor.indicatorStyles[kFallbackWarning], INDIC_SQUIGGLE);
    EXPECT_EQ(editor.indicatorColours[kFallbackError], 0x0000FF) << "red";
    EXPECT_NE(editor.indicatorColours[kFallbackWarning], 0x0000FF);
    EXPECT_EQ(editor.count(SCI_INDICATORFILLRANGE), 3) << "nothing drawn for the document not open";

    // A document that was open and closed: what arrives for it afterwards is ignored.
    const int other = open(L"other.go", "package main\n\nfunc other() {}\n");
    editor.closeIn(other, 0);
    editor.activate(main);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didClose").size() == 1; }, kBound));
    script(diagnosticsPath, json::array({
        {{"uri", uriOf(L"other.go")}, {"diagnostics", json::array({diagnostic(range(0, 0, 0, 7), 1, "closed")})}},
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(2, 5, 2, 9), 1, "now here")})}},
    }));
    editor.edit(kMain.size(), 0, "\n");  // sent when typing pauses; both are published after it
    ASSERT_TRUE(editor.pumpUntil([&] { return runs(main, kFallbackError) == one(kMain.find("main()"), kMain.find("main()") + 4); }, kBound));
    EXPECT_TRUE(runs(main, kFallbackWarning).empty()) << "newer diagnostics replace the older";
    EXPECT_TRUE(runs(other, kFallbackError).empty());
    // Were it kept, it would be drawn when the tab is current again (the model still has it).
    script(diagnosticsPath, json::array());
    editor.activate(other);
    settle();
    EXPECT_TRUE(runs(other, kFallbackError).empty());
}

TEST_F(LanguageFeaturesTest, MarksAreEachDocumentsOwnFollowEditsAndGoWhenGoplsStops) {
    editor.allocatableIndicatorsFrom = 14;  // this editor hands indicators out
    env.set(L"KELTO_FAKE_LSP_FAULT", L"crash");  // at the first completion, at the end
    startEditor();
    const int first = open(L"first.go", kMain);
    const int second = open(L"second.go", "package main\n\nvar x = y\n");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));
    editor.activate(first);
    // Both documents get diagnostics while the first is current: the second's wait for its tab.
    script(diagnosticsPath, json::array({
        {{"uri", uriOf(L"second.go")}, {"diagnostics", json::array({diagnostic(range(2, 8, 2, 9), 1, "undefined: y")})}},
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(3, kNameUnit, 3, kNameUnit + 13), 1, "undefined: undefinedName")})}},
    }));
    editor.edit(kMain.size(), 0, "\n");
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(first, 14).empty(); }, kBound));
    EXPECT_EQ(editor.count(NPPM_ALLOCATEINDICATOR), 1);
    EXPECT_EQ(runs(first, 14), one(kName, kName + 13));
    EXPECT_TRUE(runs(second, 14).empty()) << "drawn only when it is current";
    EXPECT_TRUE(runs(first, kFallbackError).empty());
    // From here on gopls has the marks where the edit below moves them.
    script(diagnosticsPath, json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(4, kNameUnit, 4, kNameUnit + 13), 1, "undefined: undefinedName")})}},
    }));

    editor.activate(second);
    const size_t y = std::string("package main\n\nvar x = y\n").find('y');
    EXPECT_EQ(runs(second, 14), one(y, y + 1));
    EXPECT_EQ(runs(first, 14), one(kName, kName + 13)) << "the first keeps its own";

    // In the first again: text typed before the mark moves it (the component's job) and the
    // message goes with it, for the caret on it.
    editor.activate(first);
    editor.edit(0, 0, "// note\n");
    editor.updateUi();  // the update after the edit: no tip for a caret moved by typing
    const size_t moved = kName + 8;
    EXPECT_EQ(runs(first, 14), one(moved, moved + 13));
    EXPECT_EQ(tipsShown(), 0u);
    editor.current().caret = static_cast<intptr_t>(kName + 2);  // where the mark was: no longer
    editor.updateUi();
    EXPECT_EQ(tipsShown(), 0u);
    editor.current().caret = static_cast<intptr_t>(moved + 10);  // past where it was, on it now
    editor.updateUi();
    ASSERT_EQ(tipsShown(), 1u);
    EXPECT_EQ(editor.messages(SCI_CALLTIPSHOW).back().bytes, "undefined: undefinedName");
    editor.current().caret = 0;
    editor.updateUi();
    EXPECT_TRUE(tipClosedAfterLastShown()) << "the caret left the mark";
    // The edit is sent when typing pauses; the next diagnostics draw the mark where it now is.
    const int fills = editor.count(SCI_INDICATORFILLRANGE);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.count(SCI_INDICATORFILLRANGE) > fills; }, kBound));
    EXPECT_EQ(runs(first, 14), one(moved, moved + 13));
    script(diagnosticsPath, json::array());

    // gopls stops (it crashes at the first completion): the current document's marks go now, the
    // other's when it is current again.
    editor.current().caret = static_cast<intptr_t>(editor.current().text.size());
    editor.type("fmt.");
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("crash"); }, kBound));
    ASSERT_TRUE(editor.pumpUntil([&] { return runs(first, 14).empty(); }, kBound));
    EXPECT_EQ(runs(second, 14), one(y, y + 1));
    editor.activate(second);
    EXPECT_TRUE(runs(second, 14).empty());
}

TEST_F(LanguageFeaturesTest, DiagnosticsOfAnOlderVersionLandWhereTheirTextWentOrAreDropped) {
    env.set(L"KELTO_FAKE_LSP_SYNC", L"2");
    startEditor();
    const int main = open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    const int opened = sent("textDocument/didOpen")[0]["params"]["textDocument"]["version"];
    // Published after the next text sent, but about the text as it was opened.
    script(diagnosticsPath, json::array({{{"uri", "$DOC"}, {"version", opened}, {"diagnostics", json::array({
        diagnostic(range(3, kNameUnit, 3, kNameUnit + 13), 1, "undefined: undefinedName")})}}}));
    editor.edit(0, 0, "// note\n");                                // a line before it
    editor.edit(kMain.find("s :=") + 8, 0, "\xC3\xA9");             // two bytes before it on its line
    const size_t moved = kName + 10;
    ASSERT_TRUE(editor.pumpUntil([&] { return runs(main, kFallbackError) == one(moved, moved + 13); }, kBound));

    // About a version no longer kept: dropped, the marks stay where they are.
    script(diagnosticsPath, json::array({{{"uri", "$DOC"}, {"version", opened - 1}, {"diagnostics", json::array({
        diagnostic(range(0, 0, 0, 3), 1, "long gone")})}}}));
    editor.edit(editor.current().text.size(), 0, "\n");
    ASSERT_TRUE(waitForLogged("published", 2));
    settle();
    EXPECT_EQ(runs(main, kFallbackError), one(moved, moved + 13));
}

TEST_F(LanguageFeaturesTest, TheMouseRestingShowsTheMarksMessageOrTheDocumentation) {
    script(diagnosticsPath, json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(3, kNameUnit, 3, kNameUnit + 13), 1, "undefined: undefinedName")})}},
    }));
    script(hoverPath, {
        {"contents", {{"kind", "markdown"},
                      {"value", "```go\nfunc println(args ...Type)\n```\n\nThe println built-in function formats its "
                                "arguments.\nSpaces are always added.\n\n[`println` on pkg.go.dev](https://pkg.go.dev/builtin#println)"}}},
        {"range", range(3, 12, 3, 19)},
    });
    startEditor();
    const int main = open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(main, kFallbackError).empty(); }, kBound));
    EXPECT_EQ(editor.mouseDwellTime, 500);

    // On the mark: its message, gopls not asked.
    editor.dwellStart(static_cast<intptr_t>(kName + 4));
    ASSERT_EQ(tipsShown(), 1u);
    EXPECT_EQ(editor.messages(SCI_CALLTIPSHOW)[0].bytes, "undefined: undefinedName");
    editor.dwellEnd();
    EXPECT_TRUE(tipClosedAfterLastShown());
    EXPECT_TRUE(sent("textDocument/hover").empty());

    // On println: the documentation's first block as plain text, at the name's start.
    const size_t println = kMain.find("println");
    editor.dwellStart(static_cast<intptr_t>(println + 3));
    ASSERT_TRUE(editor.pumpUntil([&] { return tipsShown() == 2; }, kBound));
    const LoggedMessage tip = editor.messages(SCI_CALLTIPSHOW)[1];
    EXPECT_EQ(tip.bytes, "func println(args ...Type)\n\nThe println built-in function formats its arguments.\n"
                         "Spaces are always added.");
    EXPECT_EQ(tip.wParam, println);
    const json asked = sent("textDocument/hover").at(0)["params"]["position"];
    EXPECT_EQ(asked, json({{"line", 3}, {"character", 15}})) << "the position in UTF-16 units";
    // Typing closes it.
    editor.type("x");
    EXPECT_TRUE(tipClosedAfterLastShown());
}

TEST_F(LanguageFeaturesTest, ALateDocumentationAnswerIsDroppedWhenTheMouseMoved) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"late");
    env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"1000");
    script(hoverPath, {{"contents", {{"kind", "markdown"}, {"value", "```go\nfunc println(args ...Type)\n```"}}}});
    startEditor();
    open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    const size_t println = kMain.find("println");
    editor.dwellStart(static_cast<intptr_t>(println));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/hover").size() == 1; }, kBound));
    editor.dwellEnd();
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("$/cancelRequest").size() == 1; }, kBound));
    EXPECT_EQ(sent("$/cancelRequest")[0]["params"]["id"], sent("textDocument/hover")[0]["id"]);
    ASSERT_TRUE(waitForLogged("answered", 2));  // initialize, then the hover
    settle();
    EXPECT_EQ(tipsShown(), 0u);

    // Resting again and staying: shown.
    editor.dwellStart(static_cast<intptr_t>(println));
    ASSERT_TRUE(editor.pumpUntil([&] { return tipsShown() == 1; }, kBound));
    EXPECT_EQ(editor.messages(SCI_CALLTIPSHOW)[0].bytes, "func println(args ...Type)");
}

TEST_F(LanguageFeaturesTest, GoToDefinitionOpensTheFileWithTheCaretOnTheName) {
    startEditor();
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    ASSERT_GT(count, kGoToDefinition);
    EXPECT_EQ(std::wstring(items[kGoToDefinition].name), L"go to definition");
    ASSERT_NE(items[kGoToDefinition].shortcut, nullptr);
    EXPECT_TRUE(items[kGoToDefinition].shortcut->alt);
    EXPECT_EQ(items[kGoToDefinition].shortcut->key, 'D');

    // A file of the package that is not open, its definition after non-ASCII text on its line.
    const std::string helperText = "package main\n\n// \xC3\xA9\xF0\x9F\x98\x80\nvar \xC3\xA9t\xC3\xA9, helper = 1, 2\n";
    ASSERT_TRUE(writeFileBytes(work + L"\\src\\hello\\helper.go", helperText));
    const int main = open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));

    struct Case {
        const char* label;
        json answer;
        std::wstring file;
        size_t caret;
    } cases[] = {
        // "var été, " is 9 units and 11 bytes.
        {"a single location in another file", {{"uri", uriOf(L"helper.go")}, {"range", range(3, 9, 3, 15)}},
         L"helper.go", helperText.find("helper")},
        {"a list: the first, in the same file", json::array({{{"uri", uriOf(L"main.go")}, {"range", range(2, 5, 2, 9)}},
                                                            {{"uri", uriOf(L"helper.go")}, {"range", range(0, 0, 0, 1)}}}),
         L"main.go", kMain.find("main()")},
        {"a link: its selection range", json::array({{{"targetUri", uriOf(L"helper.go")},
                                                      {"targetRange", range(3, 0, 3, 20)},
                                                      {"targetSelectionRange", range(3, 4, 3, 7)}}}),
         L"helper.go", helperText.find("\xC3\xA9t")},
    };
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        script(definitionPath, c.answer);
        editor.activate(main);
        editor.current().caret = static_cast<intptr_t>(kName + 2);
        const int opens = editor.count(NPPM_DOOPEN);
        editor.runCommand(kGoToDefinition);
        ++asked;
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.count(NPPM_DOOPEN) == opens + 1; }, kBound));
        EXPECT_EQ(editor.messages(NPPM_DOOPEN).back().text, work + L"\\src\\hello\\" + c.file);
        EXPECT_EQ(editor.current().path, work + L"\\src\\hello\\" + c.file);
        EXPECT_EQ(static_cast<size_t>(editor.current().caret), c.caret);
        EXPECT_GT(editor.lastIndex(SCI_SCROLLCARET), editor.lastIndex(SCI_GOTOPOS)) << "scrolled into view";
        EXPECT_EQ(sent("textDocument/definition").size(), static_cast<size_t>(asked));
    }
    const json position = sent("textDocument/definition").at(0)["params"]["position"];
    EXPECT_EQ(position, json({{"line", 3}, {"character", kNameUnit + 2}}));

    // No definition: nothing happens.
    script(definitionPath, nullptr);
    editor.activate(main);
    const int opens = editor.count(NPPM_DOOPEN);
    editor.runCommand(kGoToDefinition);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/definition").size() == 4; }, kBound));
    const std::string id = sent("textDocument/definition").back()["id"].dump();
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("answered " + id); }, kBound));
    settle();
    EXPECT_EQ(editor.count(NPPM_DOOPEN), opens);
}

TEST_F(LanguageFeaturesTest, ADefinitionAnsweredAfterTheCaretMovedIsDropped) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"late");
    env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"1000");
    script(definitionPath, {{"uri", uriOf(L"main.go")}, {"range", range(2, 5, 2, 9)}});
    startEditor();
    open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    editor.current().caret = static_cast<intptr_t>(kName);
    editor.runCommand(kGoToDefinition);
    editor.current().caret = 3;  // a click elsewhere while gopls works
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/definition").size() == 1; }, kBound));
    ASSERT_TRUE(waitForLogged("answered", 2));
    settle();
    EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
    EXPECT_EQ(editor.current().caret, 3);
}

// Each marked line also shows its most severe message at its end, in a style the editor handed
// out: replaced with each publish, gone when gopls stops.
TEST_F(LanguageFeaturesTest, MessagesAtTheLineEndsGoWithTheMarks) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"crash");  // at the first completion, at the end
    script(diagnosticsPath, json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({
            diagnostic(range(3, kNameUnit, 3, kNameUnit + 13), 2, "a warning first"),
            diagnostic(range(3, 1, 3, 2), 1, "declared and not used: s\nmore of it"),
            diagnostic(range(0, 0, 0, 7), 3, "a note"),
        })}},
    }));
    startEditor();
    const int main = open(L"main.go", kMain);
    const auto notes = [&] { return editor.document(main).eolAnnotations(); };
    ASSERT_TRUE(editor.pumpUntil([&] { return !notes().empty(); }, kBound));
    EXPECT_EQ(notes(), (std::map<int, std::string>{{0, "a note"}, {3, "declared and not used: s  +1"}}));
    const int style = editor.eolAnnotationStyleOffset;
    EXPECT_EQ(style, editor.extendedStylesFrom) << "the style the editor handed out, none of the lexer's";
    EXPECT_EQ(editor.document(main).eolAnnotationStyles(), (std::map<int, int>{{0, 0}, {3, 0}})) << "counted from the offset";
    EXPECT_EQ(editor.eolAnnotationVisible, 1);
    EXPECT_EQ(editor.styleColours[style], 0x808080) << "grey";

    // The next publish replaces them.
    script(diagnosticsPath, json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(2, 5, 2, 9), 1, "now here")})}},
    }));
    editor.edit(kMain.size(), 0, "\n");
    ASSERT_TRUE(editor.pumpUntil([&] { return notes() == std::map<int, std::string>{{2, "now here"}}; }, kBound));
    EXPECT_EQ(editor.received[SCI_ALLOCATEEXTENDEDSTYLES], 1) << "asked for once";

    // gopls stops: they go with the marks.
    script(diagnosticsPath, json::array());
    editor.current().caret = static_cast<intptr_t>(editor.current().text.size());
    editor.type("fmt.");
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("crash"); }, kBound));
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.document(main).eolAnnotations().empty(); }, kBound));
    EXPECT_TRUE(runs(main, kFallbackError).empty());
}

TEST_F(LanguageFeaturesTest, NoMessagesAtTheLineEndsWhenSwitchedOff) {
    ASSERT_TRUE(writeFileBytes(work + L"\\Kelto.ini", "[diagnostics]\nat_line_end = false\n"));
    script(diagnosticsPath, json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(3, kNameUnit, 3, kNameUnit + 13), 1, "undefined")})}},
    }));
    startEditor();
    const int main = open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(main, kFallbackError).empty(); }, kBound));
    settle();
    EXPECT_TRUE(editor.document(main).eolAnnotations().empty());
    EXPECT_EQ(editor.received[SCI_ALLOCATEEXTENDEDSTYLES], 0);
}

// Switched off in Kelto.ini while they show: the current document's go at the save, another's when
// it is current again; no restart of gopls for that.
TEST_F(LanguageFeaturesTest, SwitchingThemOffClearsTheMessagesAtTheLineEnds) {
    script(diagnosticsPath, json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({diagnostic(range(0, 0, 0, 7), 1, "undefined")})}},
    }));
    startEditor();
    const int first = open(L"first.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return !editor.document(first).eolAnnotations().empty(); }, kBound));
    const int second = open(L"second.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return !editor.document(second).eolAnnotations().empty(); }, kBound));

    const std::wstring ini = work + L"\\Kelto.ini";
    ASSERT_TRUE(writeFileBytes(ini, "[diagnostics]\nat_line_end = false\n"));
    const int settings = editor.addDocument(ini, "[diagnostics]\nat_line_end = false\n");
    editor.activate(second);
    editor.notify(NPPN_FILESAVED, editor.mainWindow, 0, static_cast<UINT_PTR>(editor.document(settings).bufferId));
    EXPECT_TRUE(editor.document(second).eolAnnotations().empty());
    EXPECT_FALSE(editor.document(first).eolAnnotations().empty()) << "not current: its texts wait for its tab";
    editor.activate(first);
    EXPECT_TRUE(editor.document(first).eolAnnotations().empty());
    EXPECT_FALSE(runs(first, kFallbackError).empty()) << "the marks stay";
    EXPECT_EQ(serverRuns().size(), 1u);
}

// Answers that would act in the editor: each one's request, and how many times it acted so far.
struct ActingAnswer {
    const char* label;
    std::function<void()> ask;
    std::function<int()> acted;
};

class AnswersActTest : public LanguageFeaturesTest {
protected:
    void SetUp() override {
        LanguageFeaturesTest::SetUp();
        env.set(L"KELTO_FAKE_LSP_FAULT", L"late");
        env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"400");
        script(definitionPath, {{"uri", uriOf(L"main.go")}, {"range", range(2, 5, 2, 9)}});
        script(hoverPath, {{"contents", {{"kind", "markdown"}, {"value", "```go\nfunc println(args ...Type)\n```"}}}});
    }
    // The main document back as it was, the caret at position, no list or tip open.
    void reset(intptr_t caret) {
        editor.current().text = kMain;
        editor.current().caret = caret;
        editor.autocompletion.cancel();
        editor.viewCall(editor.mainView, SCI_CALLTIPCANCEL);
    }
    size_t answered() const {
        size_t n = 0;
        for (const std::string& line : lspLog()) n += line.rfind("answered ", 0) == 0 ? 1 : 0;
        return n;
    }
    bool waitForAnswers(size_t count) { return editor.pumpUntil([&] { return answered() >= count; }, kBound); }

    std::vector<ActingAnswer> actingAnswers() {
        const auto count = [this](UINT message) { return [this, message] { return editor.count(message); }; };
        return {
            {"a list", [this] { reset(static_cast<intptr_t>(kMain.size())); editor.type("."); }, count(SCI_AUTOCSHOW)},
            {"a call tip", [this] { reset(static_cast<intptr_t>(kMain.size())); editor.type("println("); }, count(SCI_CALLTIPSHOW)},
            {"documentation", [this] { reset(0); editor.dwellStart(static_cast<intptr_t>(kMain.find("println"))); },
             count(SCI_CALLTIPSHOW)},
            {"a definition", [this] { reset(static_cast<intptr_t>(kName + 2)); editor.runCommand(kGoToDefinition); },
             count(NPPM_DOOPEN)},
        };
    }
};

TEST_F(AnswersActTest, NothingActsUnderAModalBox) {
    // The editor's own "Save?" prompts and message boxes disable its main window.
    startEditor();
    open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    for (const ActingAnswer& answer : actingAnswers()) {
        SCOPED_TRACE(answer.label);
        for (const bool modal : {true, false}) {
            SCOPED_TRACE(modal ? "under a modal box" : "with the editor free");
            const int before = answer.acted();
            const size_t asked = answered();
            answer.ask();
            if (modal) EnableWindow(editor.mainWindow, FALSE);
            ASSERT_TRUE(waitForAnswers(asked + 1));
            settle();
            EnableWindow(editor.mainWindow, TRUE);
            EXPECT_EQ(answer.acted(), before + (modal ? 0 : 1));
        }
    }
}

TEST_F(AnswersActTest, NothingActsWhileAGoCommandRuns) {
    // The command's wait dispatches what the plugin's own windows are posted, gopls's answers too.
    // Each is written 400 ms after it was asked; the command runs far longer, so that it reaches
    // the editor's thread during the wait even on a loaded machine.
    env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");
    env.set(L"KELTO_FAKE_SLEEP_MS", L"3000");
    startEditor();
    open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    for (const ActingAnswer& answer : actingAnswers()) {
        SCOPED_TRACE(answer.label);
        const int before = answer.acted();
        const size_t asked = answered();
        answer.ask();
        editor.runCommand(kGoTest);  // returns when the fake go.exe has ended
        EXPECT_GT(answered(), asked) << "answered during the command";
        ASSERT_TRUE(waitForAnswers(asked + 1));
        settle();
        EXPECT_EQ(answer.acted(), before);
    }
    EXPECT_EQ(readFakeToolLog(gocodeLogPath).size(), 4u) << "the fake go.exe ran each time";
}

TEST_F(AnswersActTest, ADefinitionIsDroppedAtAnEditOfItsDocument) {
    startEditor();
    open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    struct Case {
        const char* label;
        size_t position, removed;
        std::string inserted;
    } const cases[] = {
        {"Delete, which leaves the caret in place", kName + 2, 1, ""},
        {"text inserted after the caret", kMain.size() - 1, 0, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const intptr_t caret = static_cast<intptr_t>(kName + 2);
        reset(caret);
        const size_t asked = answered();
        editor.runCommand(kGoToDefinition);
        editor.edit(c.position, c.removed, c.inserted);
        ASSERT_EQ(editor.current().caret, caret);
        ASSERT_TRUE(waitForAnswers(asked + 1));
        settle();
        EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
        EXPECT_EQ(editor.current().caret, caret);
    }
}

TEST_F(LanguageFeaturesTest, TheMarksOfAClosedDocumentGoWithItAndLandOnNoOther) {
    const std::string second = "package main\n\nvar x = y\n";
    const std::string third = "package main\n\nvar z = w\n";
    script(diagnosticsPath, json::array({
        {{"uri", uriOf(L"first.go")}, {"diagnostics", json::array({diagnostic(range(0, 0, 0, 7), 1, "first")})}},
        {{"uri", uriOf(L"second.go")}, {"diagnostics", json::array({diagnostic(range(2, 8, 2, 9), 1, "second")})}},
        {{"uri", uriOf(L"third.go")}, {"diagnostics", json::array({diagnostic(range(2, 4, 2, 5), 1, "third")})}},
    }));
    startEditor();
    const int first = open(L"first.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(first, kFallbackError).empty(); }, kBound));
    const int middle = open(L"second.go", second);
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(middle, kFallbackError).empty(); }, kBound));
    const int last = open(L"third.go", third);
    ASSERT_TRUE(editor.pumpUntil([&] { return !runs(last, kFallbackError).empty(); }, kBound));
    const std::vector<IndicatorRun> middleMarks = one(second.find('y'), second.find('y') + 1);
    const std::vector<IndicatorRun> lastMarks = one(third.find('z'), third.find('z') + 1);
    editor.activate(middle);
    ASSERT_EQ(runs(middle, kFallbackError), middleMarks);

    // A document in the background closes: the one shown keeps its marks.
    editor.closeIn(first, 0);
    EXPECT_EQ(runs(middle, kFallbackError), middleMarks);

    // Its clone in the second view closes: the buffer is still open, and keeps its marks.
    editor.cloneToOtherView(middle);
    editor.closeIn(middle, 1);
    editor.activate(middle);
    settle();
    EXPECT_EQ(runs(middle, kFallbackError), middleMarks);
    EXPECT_EQ(sent("textDocument/didClose").size(), 1u) << "only first.go";

    // The current document closes: the one the editor shows next keeps its own marks, and gets
    // none of the closed one's.
    editor.closeIn(middle, 0);
    editor.activate(last);
    settle();
    EXPECT_EQ(runs(last, kFallbackError), lastMarks);
    EXPECT_EQ(sent("textDocument/didClose").size(), 2u);
}

TEST_F(LanguageFeaturesTest, AnAnswerAboutATextSinceEditedIsDropped) {
    // The caret stays where it was asked; only the text changes (after it) while gopls works.
    env.set(L"KELTO_FAKE_LSP_FAULT", L"late");
    env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"1000");
    script(definitionPath, {{"uri", uriOf(L"main.go")}, {"range", range(2, 5, 2, 9)}});
    script(hoverPath, {{"contents", {{"kind", "markdown"}, {"value", "```go\nfunc println(args ...Type)\n```"}}}});
    startEditor();
    open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    editor.current().caret = static_cast<intptr_t>(kName);
    editor.runCommand(kGoToDefinition);
    editor.dwellStart(static_cast<intptr_t>(kMain.find("println")));
    editor.edit(kMain.size() - 2, 0, " ");  // before either answer: the server sleeps a second on each
    ASSERT_TRUE(waitForLogged("answered", 3));  // initialize, the definition, the hover
    settle();
    EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
    EXPECT_EQ(tipsShown(), 0u);
    EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(kName));
}

}  // namespace
