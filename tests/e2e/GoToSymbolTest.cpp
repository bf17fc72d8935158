// "go to symbol" with the real gopls.exe and go.exe: `#` and a method's name find it in another
// package of the module, and Enter opens that package's file with the caret on the method's name,
// which follows non-ASCII text on its line.

#include "RealGoplsFixture.h"
#include "SymbolWindowDriver.h"
#include "TextConversion.h"

#include <string>
#include <vector>

namespace {

constexpr DWORD kFirstAnswerBound = 120000;
constexpr int kGoToSymbol = 27;

const std::string kMain =
    "package main\n"
    "\n"
    "import \"example.com/shop/store\"\n"
    "\n"
    "func main() {\n"
    "\tprintln(store.New().Checkout())\n"
    "}\n";
// "Störe" is five UTF-16 units and six bytes, before the method's name on its line.
const std::string kStore =
    "package store\n"
    "\n"
    "type St\xC3\xB6re struct{ items int }\n"
    "\n"
    "func New() *St\xC3\xB6re { return &St\xC3\xB6re{} }\n"
    "\n"
    "func (s *St\xC3\xB6re) Checkout() int { return s.items }\n";

class GoToSymbolTest : public RealGoplsTest {
protected:
    GoToSymbolTest() : RealGoplsTest(L"gopls-symbols") {}
};

TEST_F(GoToSymbolTest, AHashFindsAMethodInAnotherPackageAndOpensItAtItsName) {
    const std::wstring module = writeModule(L"shop", "example.com/shop", {{L"main.go", kMain}});
    ASSERT_TRUE(makeDirectories(module + L"\\store"));
    ASSERT_TRUE(writeFileBytes(module + L"\\store\\store.go", kStore));
    startEditor();
    editor.activate(editor.addDocument(module + L"\\main.go", kMain, 0));

    editor.runCommand(kGoToSymbol);
    ASSERT_TRUE(editor.pumpUntil([] { return symbolwindow::find() != nullptr; }, kFirstAnswerBound));
    EXPECT_EQ(symbolwindow::rows(), (std::vector<std::wstring>{L"func main"}));

    symbolwindow::type(L"#Checkout");
    int row = -1;
    ASSERT_TRUE(editor.pumpUntil([&] {
        const std::vector<std::wstring> rows = symbolwindow::rows();
        for (size_t i = 0; i < rows.size() && row < 0; ++i)
            if (rows[i].rfind(L"method ", 0) == 0 && rows[i].find(L"Checkout") != std::wstring::npos) row = static_cast<int>(i);
        return row >= 0;
    }, kFirstAnswerBound)) << "rows: " << symbolwindow::rows().size();
    const HWND list = GetDlgItem(symbolwindow::find(), symbolwindow::kListControl);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    symbolwindow::press(VK_RETURN);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.count(NPPM_DOOPEN) == 1; }, kFirstAnswerBound));
    EXPECT_EQ(lstrcmpiW(editor.current().path.c_str(), (module + L"\\store\\store.go").c_str()), 0)
        << narrow(editor.current().path);
    EXPECT_EQ(static_cast<size_t>(editor.current().caret), kStore.find("Checkout()"));
    EXPECT_EQ(symbolwindow::find(), nullptr);
}

}  // namespace
