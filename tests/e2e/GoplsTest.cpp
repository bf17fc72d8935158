// Completion and call tips from a real gopls.exe (tools/build-gopls-windows.sh) with a real go.exe
// (tools/build-go-windows.sh) through the real DLL, in a module and in a GOPATH tree. A first
// answer takes seconds under Wine, so every wait pumps the editor's messages up to a generous bound.

#include "RealGoplsFixture.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DWORD kFirstAnswerBound = 120000;

const std::string kMain = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"hi\")\n}\n";

class GoplsEndToEndTest : public RealGoplsTest {
protected:
    GoplsEndToEndTest() : RealGoplsTest(L"gopls-e2e") {}

    void start() {
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    // Writes the file and opens it in the editor with its text (and the caret at its end) current.
    int open(const std::wstring& path, const std::string& text) {
        EXPECT_TRUE(writeFileBytes(path, text));
        const int index = editor.addDocument(path, text);
        editor.activate(index);
        return index;
    }

    // Types the text and waits for the list that follows it; the list's text, or "" after the bound.
    std::string typeAndList(const std::string& text) {
        const size_t before = editor.messages(SCI_AUTOCSHOW).size();
        editor.type(text);
        if (!editor.pumpUntil([&] { return editor.messages(SCI_AUTOCSHOW).size() > before; }, kFirstAnswerBound))
            return std::string();
        return editor.messages(SCI_AUTOCSHOW).back().bytes;
    }

    static bool listed(const std::string& list, const std::string& name) {
        return ("\n" + list + "\n").find("\n" + name + "\n") != std::string::npos;
    }
};

TEST_F(GoplsEndToEndTest, ModuleListsTipsMethodsOfOtherFilesAndNonAsciiLines) {
    const std::wstring module = work + L"\\greet";
    CreateDirectoryW(module.c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(module + L"\\go.mod", "module example.com/greet\n\ngo 1.19\n"));
    ASSERT_TRUE(writeFileBytes(module + L"\\greeter.go",
                               "package main\n\n// Greeter is declared in a file of its own.\ntype Greeter struct{}\n\n"
                               "func (Greeter) Greet(name string) string { return \"hello \" + name }\n"));
    start();
    open(module + L"\\main.go", "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tvar g Greeter\n\t_ = g\n\tfmt");

    const std::string afterFmt = typeAndList(".");
    EXPECT_TRUE(listed(afterFmt, "Println")) << afterFmt;

    // The call tip, its parameter highlighted.
    editor.clearLog();
    editor.type("Println(");
    ASSERT_TRUE(editor.pumpUntil([&] { return !editor.messages(SCI_CALLTIPSHOW).empty(); }, kFirstAnswerBound));
    const LoggedMessage tip = editor.messages(SCI_CALLTIPSHOW).back();
    EXPECT_NE(tip.bytes.find("Println("), std::string::npos) << tip.bytes;
    EXPECT_EQ(static_cast<intptr_t>(tip.wParam), editor.current().caret - 1);
    ASSERT_EQ(editor.messages(SCI_CALLTIPSETHLT).size(), 1u);
    const LoggedMessage highlight = editor.messages(SCI_CALLTIPSETHLT).back();
    ASSERT_LT(highlight.wParam, static_cast<WPARAM>(highlight.lParam));
    ASSERT_LE(static_cast<size_t>(highlight.lParam), tip.bytes.size());
    EXPECT_EQ(tip.bytes.substr(highlight.wParam, static_cast<size_t>(highlight.lParam) - highlight.wParam), "a ...any");

    // A method of a type declared in another file of the package: the workspace is the module.
    editor.type(")\n\tg");
    EXPECT_TRUE(listed(typeAndList("."), "Greet"));

    // Non-ASCII text before the caret on the same line: the position still counts right.
    editor.type("Greet(\"\")\n\ts := \"h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80\"; _ = s; fmt");
    const std::string afterNonAscii = typeAndList(".");
    EXPECT_TRUE(listed(afterNonAscii, "Println")) << afterNonAscii;
    EXPECT_FALSE(listed(afterNonAscii, "Greet")) << afterNonAscii;
}

TEST_F(GoplsEndToEndTest, GopathTreeListsPrintln) {
    env.set(L"GO111MODULE", L"off");
    const std::wstring gopath = work + L"\\go";
    for (const wchar_t* folder : {L"", L"\\src", L"\\src\\oldstyle"}) CreateDirectoryW((gopath + folder).c_str(), nullptr);
    start();
    // GOPATH is not set: the file's tree is handed to gopls, as the go commands would use it.
    open(gopath + L"\\src\\oldstyle\\main.go", "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt");
    const std::string list = typeAndList(".");
    EXPECT_TRUE(listed(list, "Println")) << list;
}

}  // namespace
