// The DLL with the real go.exe on small module projects: a go run of a program that serves until it
// is stopped, stopped from the "go command running" window; a compile error whose line in the
// output window, double-clicked, puts the caret on the error; and a go.mod that asks for a newer Go
// than the one that runs.
#include <winsock2.h>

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
            << "the Windows Go toolchain is missing: `make go` (32-bit) or tools/x64.sh builds it";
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
    EXPECT_EQ(text.find(builtGoRoot() + L"\\bin\\go.exe run .\r\n"), 0u) << narrow(text);
    EXPECT_NE(text.find(L"\r\nstopped by the user\r\n"), std::wstring::npos) << narrow(text);
    ASSERT_NE(serverPid, 0u);
    HANDLE server = OpenProcess(SYNCHRONIZE, FALSE, serverPid);
    if (server != nullptr) {
        EXPECT_EQ(WaitForSingleObject(server, 1000), WAIT_OBJECT_0) << "the program go run built still runs";
        CloseHandle(server);
    }
}

const char kNewerGoMod[] = "module example.com/newer\n\ngo 1.99\n";
const char kHello[] = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"hello\")\n}\n";

// A module proxy on the loopback that takes connections and never answers them: the kernel accepts
// them into the listening socket's backlog, nobody reads.
class SilentProxy {
public:
    SilentProxy() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
        started_ = true;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) return;
        // Kept from the children (they inherit handles for their pipes): close must stop the listening.
        SetHandleInformation(reinterpret_cast<HANDLE>(socket_), HANDLE_FLAG_INHERIT, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(socket_, 16) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentProxy() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        if (started_) WSACleanup();
    }
    std::wstring url() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }
    // True once a connection waits in the backlog: someone asked.
    bool asked() const {
        fd_set waiting;
        FD_ZERO(&waiting);
        FD_SET(socket_, &waiting);
        timeval now{};
        return select(0, &waiting, nullptr, nullptr, &now) == 1;
    }
    int port() const { return port_; }
    // Stops listening: what waits in the backlog is refused, so a go.exe waiting on it ends.
    void close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
};

// The tests' environment says GOTOOLCHAIN=local: go.exe ends at once with its own message.
TEST_F(LiveGoTest, AGoModAskingForANewerGoEndsWithGosOwnMessage) {
    module(L"newer", kHello);
    ASSERT_TRUE(writeFileBytes(root + L"\\newer\\go.mod", kNewerGoMod));
    editor.runCommand(kRun);
    const std::wstring text = editor.outputText();
    EXPECT_NE(text.find(L"\r\ngo: go.mod requires go >= 1.99 (running go " + builtGoLine() + L"."), std::wstring::npos) << narrow(text);
    EXPECT_NE(text.find(L"GOTOOLCHAIN=local)"), std::wstring::npos) << narrow(text);
    EXPECT_EQ(text.find(L"hello"), std::wstring::npos) << narrow(text);
    EXPECT_TRUE(editor.outputShown());
}

// GOTOOLCHAIN left to the user (go.exe's own default, auto): go.exe sets out to fetch that Go from
// the module proxy, which here never answers, and would wait for it for ever. The running window
// stops it; the output window then shows go's message (standard error is shown once the command
// has ended).
TEST_F(LiveGoTest, FetchingTheNewerGoAGoModAsksForIsStoppedFromTheWindow) {
    env.unset(L"GOTOOLCHAIN");
    SilentProxy proxy;
    ASSERT_NE(proxy.port(), 0);
    env.set(L"GOPROXY", proxy.url());
    module(L"newer", kHello);
    ASSERT_TRUE(writeFileBytes(root + L"\\newer\\go.mod", kNewerGoMod));
    std::atomic<ULONGLONG> stopAt{0};
    std::atomic<bool> proxyAsked{false};
    std::thread user([&] {
        // Until go.exe waits on the proxy (or a bound passes: then Stop all the same, so that the
        // test ends), then Stop.
        HWND window = nullptr;
        for (int waited = 0; waited < 60000; waited += 50, Sleep(50)) {
            window = findOwnWindow(L"go command running");
            proxyAsked = proxy.asked();
            if (window != nullptr && proxyAsked) break;
        }
        if (window == nullptr) return;
        Sleep(500);
        stopAt = GetTickCount64();
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    editor.runCommand(kRun);
    const ULONGLONG returnedAt = GetTickCount64();
    user.join();
    const std::wstring text = editor.outputText();
    ASSERT_NE(stopAt.load(), 0u) << narrow(text);
    EXPECT_TRUE(proxyAsked.load()) << "go.exe never asked the proxy for the newer Go: " << narrow(text);
    EXPECT_LT(returnedAt - stopAt.load(), 1500u);
    EXPECT_NE(text.find(L"\r\ngo: downloading go1.99.0 (windows/"), std::wstring::npos) << narrow(text);
    EXPECT_NE(text.find(L"\r\nstopped by the user\r\n"), std::wstring::npos) << narrow(text);
    EXPECT_FALSE(environmentValue(L"GOTOOLCHAIN").has_value()) << "the plugin never sets GOTOOLCHAIN";
}

// The editor started from a project folder whose go.mod asks for a newer Go, GOTOOLCHAIN left to
// go.exe (its default would fetch that Go) and a module proxy that never answers, with GOBIN and
// GOROOT unset: discovery probes the go.exe on PATH with GOTOOLCHAIN=local, so it never asks the
// proxy and start-up ends within seconds. (Were the probe to ask, the test would end it after 30 s
// by closing the proxy.)
TEST(LiveGoStartUpTest, StartUpInAFolderWhoseGoModAsksForANewerGoDoesNotWait) {
    EnvironmentGuard env;
    StandInEditor editor;  // loaded only once the scene is set: discovery runs once per load
    ASSERT_FALSE(useBuiltGoToolchain(env, L"e2e-cache").empty())
        << "the Windows Go toolchain is missing: `make go` (32-bit) or tools/x64.sh builds it";
    const std::wstring folder = editor.makeTempDirectory(L"e2e-startup") + L"\\newer";
    ASSERT_TRUE(makeDirectories(folder));
    ASSERT_TRUE(writeFileBytes(folder + L"\\go.mod", kNewerGoMod));
    ASSERT_TRUE(writeFileBytes(folder + L"\\main.go", kHello));
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    env.set(L"PATH", builtGoRoot() + L"\\bin;" + system);
    for (const wchar_t* name : {L"GOTOOLCHAIN", L"GOROOT", L"GOBIN"}) env.unset(name);
    SilentProxy proxy;
    ASSERT_NE(proxy.port(), 0);
    env.set(L"GOPROXY", proxy.url());
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(started, nullptr);
    std::atomic<bool> proxyClosed{false};
    std::thread watchdog([&] {
        if (WaitForSingleObject(started, 30000) == WAIT_OBJECT_0) return;
        proxyClosed = true;
        proxy.close();
    });
    ASSERT_TRUE(editor.load());
    const ULONGLONG before = GetTickCount64();
    editor.setInfo();
    const ULONGLONG took = GetTickCount64() - before;
    SetEvent(started);
    watchdog.join();
    CloseHandle(started);
    SetCurrentDirectoryW(previous);

    EXPECT_FALSE(proxyClosed.load()) << "start-up waited for the proxy";
    EXPECT_LT(took, 5000u);
    if (!proxyClosed) EXPECT_FALSE(proxy.asked()) << "the probe set out to fetch the newer Go";
    EXPECT_FALSE(environmentValue(L"GOTOOLCHAIN").has_value()) << "the plugin never sets GOTOOLCHAIN";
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
