// The DLL with the real go.exe on two small module projects: a go run of a program that serves
// until it is stopped, stopped from the "go command running" window; and a compile error whose line
// in the output window, double-clicked, puts the caret on the error.
#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "MessageBoxWatcher.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr int kTest = 1, kRun = 3;

const char kServer[] =
    "package main\n\nimport (\n\t\"fmt\"\n\t\"os\"\n\t\"time\"\n)\n\n"
    "func main() {\n\tfmt.Println(\"serving, pid\", os.Getpid())\n\tfor {\n\t\ttime.Sleep(time.Second)\n\t}\n}\n";
const char kBroken[] = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(nothing)\n}\n";

class LiveGoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(useBuiltGoToolchain(env, L"e2e-cache").empty())
            << "the Windows Go toolchain is missing: tools/build-go-windows.sh build/go builds it";
        root = editor.makeTempDirectory(L"e2e-live");
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    // A module example.com/<name> with one main.go; returns the file's path.
    std::wstring module(const std::wstring& name, const char* mainGo) {
        const std::wstring folder = root + L"\\" + name;
        EXPECT_TRUE(makeDirectories(folder));
        EXPECT_TRUE(writeFileBytes(folder + L"\\go.mod", "module example.com/" + narrow(name) + "\n\ngo 1.19\n"));
        EXPECT_TRUE(writeFileBytes(folder + L"\\main.go", mainGo));
        editor.addDocument(folder + L"\\main.go", mainGo);
        return folder + L"\\main.go";
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring root;
};

TEST_F(LiveGoTest, GoRunOfAServerIsStoppedFromTheWindow) {
    module(L"server", kServer);
    std::atomic<ULONGLONG> stopAt{0};
    DWORD serverPid = 0;
    std::thread user([&] {
        // Until the program's line shows (go builds it first), then Stop.
        for (int waited = 0; waited < 120000; waited += 50, Sleep(50)) {
            const std::wstring text = editor.outputText();  // answered by the waiting editor
            const size_t at = text.find(L"serving, pid ");
            if (at == std::wstring::npos || text.find(L"\r\n", at) == std::wstring::npos) continue;
            serverPid = static_cast<DWORD>(std::stoul(text.substr(at + 13)));
            const HWND window = findOwnWindow(L"go command running");
            if (window == nullptr) continue;
            stopAt = GetTickCount64();
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
    });
    editor.runCommand(kRun);
    const ULONGLONG returnedAt = GetTickCount64();
    user.join();
    ASSERT_NE(stopAt.load(), 0u) << narrow(editor.outputText());
    EXPECT_LT(returnedAt - stopAt.load(), 1500u);
    const std::wstring text = editor.outputText();
    EXPECT_EQ(text.find(programDirectory() + L"\\go\\goroot\\bin\\go.exe run .\r\n"), 0u) << narrow(text);
    EXPECT_NE(text.find(L"\r\nstopped by the user\r\n"), std::wstring::npos) << narrow(text);
    ASSERT_NE(serverPid, 0u);
    HANDLE server = OpenProcess(SYNCHRONIZE, FALSE, serverPid);
    if (server != nullptr) {
        EXPECT_EQ(WaitForSingleObject(server, 1000), WAIT_OBJECT_0) << "the program go run built still runs";
        CloseHandle(server);
    }
}

TEST_F(LiveGoTest, ACompileErrorLeadsToItsPlace) {
    const std::wstring mainGo = module(L"broken", kBroken);
    editor.addDocument(root + L"\\elsewhere.go", "package x\n");  // the current document is another one
    editor.setCurrent(0);
    editor.runCommand(kTest);
    HWND edit = GetDlgItem(editor.dockedWindow(), 2501);
    ASSERT_NE(edit, nullptr);
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    LRESULT errorLine = -1;
    for (LRESULT line = 0; line < lines && errorLine < 0; ++line) {
        wchar_t buffer[512] = {};
        buffer[0] = static_cast<wchar_t>(std::size(buffer) - 1);
        const LRESULT length = SendMessageW(edit, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer));
        if (std::wstring(buffer, static_cast<size_t>(length)).find(L"main.go:6:14: undefined: nothing") != std::wstring::npos)
            errorLine = line;
    }
    ASSERT_GE(errorLine, 0) << narrow(editor.outputText());
    editor.setCurrent(1);
    const LRESULT first = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(errorLine), 0);
    const LRESULT point = SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(first + 1), 0);
    ASSERT_NE(point, -1);
    SendMessageW(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(LOWORD(point) + 1, HIWORD(point) + 2));
    EXPECT_EQ(editor.current().path, mainGo);
    // Line 6 is "\tfmt.Println(nothing)"; Go counts column 14 in bytes from 1.
    const std::string text = kBroken;
    size_t lineStart = 0;
    for (int line = 1; line < 6; ++line) lineStart = text.find('\n', lineStart) + 1;
    EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(lineStart + 13));
}

}  // namespace
