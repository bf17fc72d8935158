// The navigation commands with a real gopls.exe and go.exe through the real DLL: the
// implementations of an interface method in two files, the callers of a function (one line a call
// site), and a problem of a file that is never opened. Every wait pumps up to a generous bound.

#include "RealGoplsFixture.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr DWORD kBound = 120000;
constexpr int kGoToImplementation = 28, kShowCallers = 30, kListProblems = 32;

const std::string kShapes =
    "package main\n"
    "\n"
    "type Shape interface {\n"
    "\tArea() int\n"
    "}\n"
    "\n"
    "func describe(s Shape) int {\n"
    "\treturn s.Area()\n"
    "}\n";
const std::string kSquare = "package main\n\ntype square struct{ side int }\n\nfunc (q square) Area() int { return q.side * q.side }\n";
const std::string kMain =
    "package main\n"
    "\n"
    "type circle struct{ r int }\n"
    "\n"
    "func (c circle) Area() int { return 3 * c.r * c.r }\n"
    "\n"
    "func main() {\n"
    "\tprintln(describe(square{2}) + describe(circle{1}))\n"
    "\tprintln(describe(square{3}))\n"
    "}\n";

class NavigationE2eTest : public RealGoplsTest {
protected:
    NavigationE2eTest() : RealGoplsTest(L"gopls-navigation") {}
    bool wait(const std::function<bool()>& done) { return editor.pumpUntil(done, kBound); }
    // The output window's lines, its heading first.
    std::vector<std::wstring> outputLines() const {
        std::vector<std::wstring> lines;
        const std::wstring text = editor.outputText();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(L"\r\n", start);
            if (end == std::wstring::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    bool listed(const std::wstring& line) const {
        for (const std::wstring& shown : outputLines())
            if (shown == line) return true;
        return false;
    }
};

TEST_F(NavigationE2eTest, ImplementationsOfAnInterfaceMethodAndCallersOfAFunction) {
    const std::wstring module =
        writeModule(L"shapes", "example.com/shapes", {{L"shapes.go", kShapes}, {L"square.go", kSquare}, {L"main.go", kMain}});
    startEditor();
    const int shapes = editor.addDocument(module + L"\\shapes.go", kShapes, static_cast<intptr_t>(kShapes.find("Area") + 1));
    editor.activate(shapes);
    ASSERT_TRUE(wait([&] { return editor.statusFields[0] == L"gopls: ready"; }));

    // Area of the interface: the methods of square (square.go, not open) and circle (main.go).
    editor.runCommand(kGoToImplementation);
    ASSERT_TRUE(wait([&] { return editor.outputText().find(L"implementations of Area") != std::wstring::npos; }))
        << narrow(editor.statusFields[0]);
    EXPECT_EQ(outputLines().size(), 3u) << narrow(editor.outputText());
    EXPECT_EQ(outputLines().front(), L"2 implementations of Area");
    EXPECT_TRUE(listed(L"square.go:5:17: func (q square) Area() int { return q.side * q.side }")) << narrow(editor.outputText());
    EXPECT_TRUE(listed(L"main.go:5:17: func (c circle) Area() int { return 3 * c.r * c.r }")) << narrow(editor.outputText());

    // describe is called three times from main, twice on one line: a line each.
    editor.activate(shapes);
    editor.document(shapes).caret = static_cast<intptr_t>(kShapes.find("describe") + 2);
    editor.runCommand(kShowCallers);
    ASSERT_TRUE(wait([&] { return editor.outputText().find(L"callers of describe") != std::wstring::npos; }))
        << narrow(editor.statusFields[0]);
    EXPECT_EQ(outputLines().size(), 4u) << narrow(editor.outputText());
    EXPECT_EQ(outputLines().front(), L"3 callers of describe");
    const std::wstring first = L"println(describe(square{2}) + describe(circle{1}))";
    EXPECT_TRUE(listed(L"main.go:8:10: " + first)) << narrow(editor.outputText());
    EXPECT_TRUE(listed(L"main.go:8:32: " + first)) << narrow(editor.outputText());
    EXPECT_TRUE(listed(L"main.go:9:10: println(describe(square{3}))")) << narrow(editor.outputText());
}

TEST_F(NavigationE2eTest, ListProblemsShowsAnErrorOfAFileNeverOpened) {
    const std::wstring module = writeModule(L"broken", "example.com/broken",
                                            {{L"a.go", "package broken\n\nfunc A() int { return 1 }\n"},
                                             {L"b.go", "package broken\n\nvar b int = \"text\"\n"}});
    startEditor();
    const int a = editor.addDocument(module + L"\\a.go", "package broken\n\nfunc A() int { return 1 }\n", 0);
    editor.activate(a);
    ASSERT_TRUE(wait([&] { return editor.statusFields[0] == L"gopls: ready"; }));
    // gopls publishes b.go's diagnostics once it has checked the package; the list shows what came so far.
    ULONGLONG listedAt = 0;
    ASSERT_TRUE(wait([&] {
        if (GetTickCount64() - listedAt < 500) return false;
        listedAt = GetTickCount64();
        editor.runCommand(kListProblems);
        return editor.outputText().find(L"b.go:3:13: error: ") != std::wstring::npos;
    })) << narrow(editor.outputText());
    EXPECT_EQ(outputLines().front(), L"1 error, 0 warnings") << narrow(editor.outputText());
    EXPECT_EQ(outputLines().size(), 2u) << narrow(editor.outputText());
    EXPECT_NE(outputLines()[1].find(L"\"text\""), std::wstring::npos) << "go's message names the value";
    for (size_t i = 0; i < editor.documentCount(); ++i) {
        EXPECT_EQ(editor.document(static_cast<int>(i)).path.find(L"b.go"), std::wstring::npos) << "b.go was never opened";
    }
}

}  // namespace
