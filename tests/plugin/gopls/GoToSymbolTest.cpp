// "go to symbol" through the DLL with the fake gopls: the current file's symbols in the window,
// nested ones indented with their kinds, filtered as the user types; `#` asking the workspace
// again at each change, an older answer dropped; Enter and a double-click opening the symbol's
// file at its name; Escape; a command refused while a go command runs and nothing with gocode alone.

#include "GoplsFixture.h"
#include "SymbolWindowDriver.h"

#include <thread>

namespace {

using nlohmann::json;

constexpr int kGoTest = 1, kGoToSymbol = 27;
constexpr DWORD kBound = 20000;
using symbolwindow::kListControl;
using symbolwindow::kQueryControl;
using symbolwindow::press;
using symbolwindow::rows;
HWND window() { return symbolwindow::find(); }
void typeQuery(const std::wstring& text) { symbolwindow::type(text); }

const std::string kMain =
    "package main\n"
    "\n"
    "type Server struct {\n"
    "\taddr string\n"
    "}\n"
    "\n"
    "func (s *Server) Serve() {}\n"
    "\n"
    "func main() {}\n";
// "var été, " is 9 UTF-16 units and 11 bytes: the name comes after non-ASCII text on its line.
const std::string kHelper = "package main\n\n// \xC3\xA9\xF0\x9F\x98\x80\nvar \xC3\xA9t\xC3\xA9, helper = 1, 2\n";

json range(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}
json documentSymbol(const std::string& name, int kind, int line, int character, json children = json::array()) {
    json symbol = {{"name", name}, {"kind", kind}, {"range", range(line, 0, line + 1, 0)},
                   {"selectionRange", range(line, character, line, character + static_cast<int>(name.size()))}};
    if (!children.empty()) symbol["children"] = children;
    return symbol;
}

class GoToSymbolTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        answersPath = work + L"\\answers.json";
        env.set(L"KELTO_FAKE_LSP_EDITS", answersPath);
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
        ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
        answers = {{"textDocument/documentSymbol", json::array({
                        documentSymbol("Server", 23, 2, 5, json::array({documentSymbol("addr", 8, 3, 1)})),
                        documentSymbol("(*Server).Serve", 6, 6, 17),
                        documentSymbol("main", 12, 8, 5),
                    })}};
        script();
    }
    void script() { ASSERT_TRUE(writeFileBytes(answersPath, answers.dump())); }

    std::wstring pathOf(const std::wstring& name) const { return work + L"\\src\\hello\\" + name; }
    std::string uriOf(const std::wstring& name) const {
        std::string uri = "file:///";
        for (char c : narrow(pathOf(name))) uri += c == '\\' ? '/' : c;
        return uri;
    }
    // The editor started with main.go open, current and sent to gopls.
    int startWithMain() {
        startEditor();
        EXPECT_TRUE(writeFileBytes(pathOf(L"main.go"), kMain));
        const int index = editor.addDocument(pathOf(L"main.go"), kMain, 0);
        editor.activate(index);
        EXPECT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        return index;
    }
    // The command, and its window once gopls's answer has opened it.
    HWND openWindow() {
        editor.runCommand(kGoToSymbol);
        editor.pumpUntil([] { return window() != nullptr && IsWindowVisible(window()); }, kBound);
        return window();
    }
    void settle(DWORD ms = 300) { editor.pumpUntil([] { return false; }, ms); }

    std::wstring answersPath;
    json answers;
};

TEST_F(GoToSymbolTest, TheFilesSymbolsNestedWithTheirKindsFilteredAsTyped) {
    startWithMain();
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    ASSERT_GT(count, kGoToSymbol);
    EXPECT_EQ(std::wstring(items[kGoToSymbol].name), L"go to symbol");
    EXPECT_EQ(items[kGoToSymbol].shortcut, nullptr);

    editor.current().caret = 20;
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_EQ(sent("textDocument/documentSymbol").size(), 1u);
    EXPECT_EQ(sent("textDocument/documentSymbol")[0]["params"], json({{"textDocument", {{"uri", uriOf(L"main.go")}}}}));
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"type Server", L"    field addr", L"method (*Server).Serve", L"func main"}));
    EXPECT_EQ(GetFocus(), GetDlgItem(window(), kQueryControl)) << "typing goes to the box";

    const struct {
        const wchar_t* typed;
        std::vector<std::wstring> shown;
    } cases[] = {
        {L"a", {L"    field addr", L"func main"}},                  // a prefix before the rest
        {L"SERVE", {L"type Server", L"method (*Server).Serve"}},  // a prefix before a word's start
        {L"mn", {L"func main"}},
        {L"xyz", {}},
        {L"", {L"type Server", L"    field addr", L"method (*Server).Serve", L"func main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.typed));
        typeQuery(c.typed);
        EXPECT_EQ(rows(), c.shown);
    }
    EXPECT_EQ(sent("textDocument/documentSymbol").size(), 1u) << "filtered here, not asked again";
    EXPECT_TRUE(sent("workspace/symbol").empty());

    // Escape closes it and opens nothing.
    const int opens = editor.count(NPPM_DOOPEN);
    press(VK_ESCAPE);
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(editor.count(NPPM_DOOPEN), opens);
    EXPECT_EQ(editor.current().caret, 20);
}

TEST_F(GoToSymbolTest, AHashAsksTheWorkspaceAgainAtEachChangeAndDropsAnOlderAnswer) {
    const json storeSave = {{"name", "Store.Save"}, {"kind", 6}, {"containerName", "example.com/m/store"},
                            {"location", {{"uri", uriOf(L"helper.go")}, {"range", range(3, 9, 3, 15)}}}};
    const json storeOpen = {{"name", "StoreOpen"}, {"kind", 12}, {"containerName", "example.com/m/store"},
                            {"location", {{"uri", uriOf(L"helper.go")}, {"range", range(3, 9, 3, 15)}}}};
    answers["workspace/symbol Sto"] = json::array({storeOpen});
    answers["workspace/symbol Stor"] = json::array({storeSave, storeOpen});
    answers["answerDelayMs"] = {{"workspace/symbol", 1500}};
    script();
    startWithMain();
    ASSERT_NE(openWindow(), nullptr);

    typeQuery(L"#Sto");
    typeQuery(L"#Stor");  // before the server has answered the first
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("workspace/symbol").size() == 2; }, kBound));
    const std::vector<json> asked = sent("workspace/symbol");
    EXPECT_EQ(asked[0]["params"], json({{"query", "Sto"}}));
    EXPECT_EQ(asked[1]["params"], json({{"query", "Stor"}}));
    EXPECT_TRUE(rows().empty()) << "the file's symbols are not the workspace's";

    // The older answer comes first (the server reads the second request once it has answered the
    // first, then takes its time again): it shows nothing.
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("answered " + asked[0]["id"].dump()); }, kBound));
    settle(400);
    ASSERT_FALSE(logged("answered " + asked[1]["id"].dump())) << "the second is still on its way";
    EXPECT_TRUE(rows().empty()) << "the answer to \"Sto\" is dropped";
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("answered " + asked[1]["id"].dump()) && !rows().empty(); }, kBound));
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"method Store.Save    example.com/m/store",
                                                 L"func StoreOpen    example.com/m/store"}));

    // Filtered here at once as the text changes, and asked again.
    typeQuery(L"#StorO");
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"func StoreOpen    example.com/m/store"}));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("workspace/symbol").size() == 3; }, kBound));
    // Without the `#`: the file's symbols again, nothing more asked.
    typeQuery(L"main");
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"func main"}));
    settle();
    EXPECT_EQ(sent("workspace/symbol").size(), 3u);
    EXPECT_EQ(sent("textDocument/documentSymbol").size(), 1u);
}

TEST_F(GoToSymbolTest, EnterOrADoubleClickOpensTheSymbolsFileAtItsName) {
    answers["workspace/symbol helper"] = json::array({
        {{"name", "helper"}, {"kind", 13}, {"location", {{"uri", uriOf(L"helper.go")}, {"range", range(3, 9, 3, 15)}}}},
        {{"name", "helperGone"}, {"kind", 13}, {"location", {{"uri", uriOf(L"gone.go")}, {"range", range(0, 0, 0, 1)}}}},
    });
    script();
    const int main = startWithMain();
    struct Case {
        const char* label;
        std::wstring typed;
        int row;
        bool enter;  // else a double-click
        std::wstring file;
        size_t caret;
    } const cases[] = {
        {"the file's own symbol, Enter", L"serve", 1, true, L"main.go", kMain.find("Serve()")},
        {"a workspace symbol after non-ASCII text, a double-click", L"#helper", 0, false, L"helper.go", kHelper.find("helper")},
        {"the second row, Enter after the arrow key", L"", 1, true, L"main.go", kMain.find("addr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        editor.activate(main);
        editor.current().caret = 0;
        const size_t symbolsAsked = sent("workspace/symbol").size();
        ASSERT_NE(openWindow(), nullptr);
        typeQuery(c.typed);
        if (!c.typed.empty() && c.typed[0] == L'#') {
            ASSERT_TRUE(editor.pumpUntil([&] { return rows().size() == 2; }, kBound));
            EXPECT_EQ(sent("workspace/symbol").size(), symbolsAsked + 1);
        }
        const int opens = editor.count(NPPM_DOOPEN);
        const HWND list = GetDlgItem(window(), kListControl);
        if (c.enter) {
            for (int i = 0; i < c.row; ++i) press(VK_DOWN);
            ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.row);
            press(VK_RETURN);
        } else {
            RECT item = {};
            ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(c.row), reinterpret_cast<LPARAM>(&item)), LB_ERR);
            const LPARAM at = MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2);
            SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(list, WM_LBUTTONUP, 0, at);
            SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        }
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.count(NPPM_DOOPEN) == opens + 1; }, kBound));
        EXPECT_EQ(editor.messages(NPPM_DOOPEN).back().text, pathOf(c.file));
        EXPECT_EQ(editor.current().path, pathOf(c.file));
        EXPECT_EQ(static_cast<size_t>(editor.current().caret), c.caret);
        EXPECT_GT(editor.lastIndex(SCI_SCROLLCARET), editor.lastIndex(SCI_GOTOPOS)) << "scrolled into view";
        EXPECT_EQ(window(), nullptr) << "closed";
    }

    // A symbol in a file that is not on disk: the editor is not asked to open (and create) it.
    editor.activate(main);
    ASSERT_NE(openWindow(), nullptr);
    typeQuery(L"#helper");
    ASSERT_TRUE(editor.pumpUntil([&] { return rows().size() == 2; }, kBound));
    const int opens = editor.count(NPPM_DOOPEN);
    press(VK_DOWN);
    press(VK_RETURN);
    settle();
    EXPECT_EQ(editor.count(NPPM_DOOPEN), opens);
    EXPECT_TRUE(editor.createQuestions.empty());
}

TEST_F(GoToSymbolTest, AnAnswerAfterTheCaretMovedOpensNothing) {
    answers["answerDelayMs"] = {{"textDocument/documentSymbol", 800}};
    script();
    startWithMain();
    editor.runCommand(kGoToSymbol);
    editor.current().caret = 3;  // a click elsewhere while gopls works
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/documentSymbol").size() == 1; }, kBound));
    const std::string id = sent("textDocument/documentSymbol")[0]["id"].dump();
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("answered " + id); }, kBound));
    settle();
    EXPECT_EQ(window(), nullptr);
    // Asked again where the caret is now, it opens.
    ASSERT_NE(openWindow(), nullptr);
}

// The command while a go command waits on the editor's thread: the wait takes in the messages
// other threads send, so the plugin can be reached meanwhile (here through a window of the test's
// own, sent a message from another thread); the command is refused quietly.
StandInEditor* commandEditor = nullptr;
bool goCommandReturned = false;
int ranDuringTheGoCommand = 0;

LRESULT CALLBACK commandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
    if (!goCommandReturned) ++ranDuringTheGoCommand;
    commandEditor->runCommand(kGoToSymbol);
    return 0;
}

TEST_F(GoToSymbolTest, RefusedWhileAGoCommandRuns) {
    env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");
    env.set(L"KELTO_FAKE_SLEEP_MS", L"2000");
    startWithMain();
    const HWND reach = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(reach, nullptr);
    SetWindowLongPtrW(reach, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(commandProc));
    commandEditor = &editor;
    goCommandReturned = false;
    ranDuringTheGoCommand = 0;
    std::thread menu([reach] {
        Sleep(500);
        SendMessageW(reach, WM_APP, 0, 0);
    });
    editor.runCommand(kGoTest);  // returns when the fake go.exe has ended
    goCommandReturned = true;
    menu.join();
    DestroyWindow(reach);
    ASSERT_EQ(ranDuringTheGoCommand, 1) << "the command came during the go command";
    ASSERT_EQ(readFakeToolLog(gocodeLogPath).size(), 1u) << "the fake go.exe ran";
    settle(800);
    EXPECT_TRUE(sent("textDocument/documentSymbol").empty());
    EXPECT_EQ(window(), nullptr);
    // Once it has ended, the command works.
    ASSERT_NE(openWindow(), nullptr);
}

TEST_F(GoToSymbolTest, NothingWithGocodeAlone) {
    env.set(L"PATH", fixturesDirectory() + L"\\gocodebin");  // no gopls to be found
    startEditor();
    ASSERT_TRUE(writeFileBytes(pathOf(L"main.go"), kMain));
    editor.activate(editor.addDocument(pathOf(L"main.go"), kMain, 0));
    editor.runCommand(kGoToSymbol);
    settle(800);
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(serverRuns().empty());
}

}  // namespace
