// The real dlv.exe (windows/amd64, built from the distribution's delve source by
// tools/build-dlv-windows.sh) debugging a program of the real go.exe under wine64: its version, and
// a whole session of its debug adapter (dlv dap), which the debugger feature will drive. dlv
// connects to the test (reverse mode, --client-addr), as the plugin's adapter will: the socket is the
// test's own, on the loopback address. delve has no windows/386: the 32-bit build skips these.
#include "BareDapClient.h"
#include "BuiltDelve.h"
#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "TestFiles.h"
#include "TextConversion.h"
#include "process/ProcessRunner.h"
#include "process/UniqueHandle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Every wait is bounded. Building the program under the debugger (go build -gcflags=all=-N -l,
// the standard library included on a cold cache) is the slow step; each other answer takes
// milliseconds.
constexpr auto kLaunchTime = std::chrono::seconds(240);
constexpr auto kAnswerTime = std::chrono::seconds(30);
constexpr DWORD kExitMilliseconds = 30000;

// A loop whose line 12 runs three times (at its first stop total is 1, at its second 3), then an
// hour's wait: the program ends before that only when the debugger ends it.
constexpr char kCounter[] =
    "package main\n"
    "\n"
    "import (\n"
    "\t\"fmt\"\n"
    "\t\"time\"\n"
    ")\n"
    "\n"
    "func main() {\n"
    "\ttotal := 0\n"
    "\tfor i := 1; i <= 3; i++ {\n"
    "\t\ttotal += i\n"
    "\t\tfmt.Println(total)\n"
    "\t}\n"
    "\ttime.Sleep(time.Hour)\n"
    "}\n";
constexpr int kLoopLine = 12;

// The processes whose parent is this one (Wine keeps parent ids in its snapshots), opened to be
// waited on, with their file names.
std::vector<std::pair<std::wstring, UniqueHandle>> childrenOf(DWORD parent) {
    std::vector<std::pair<std::wstring, UniqueHandle>> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != parent) continue;
        UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (process) children.emplace_back(entry.szExeFile, std::move(process));
    }
    CloseHandle(snapshot);
    return children;
}

class DelveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!delveBuildsForThisWidth()) GTEST_SKIP() << "delve has no windows/386: only the 64-bit build debugs";
        dlv = builtDelvePath();
        ASSERT_FALSE(dlv.empty()) << "dlv.exe is missing: tools/build-dlv-windows.sh build/go builds it";
        goRoot = useBuiltGoToolchain(env, L"e2e-cache");
        ASSERT_FALSE(goRoot.empty()) << "the Windows Go toolchain is missing: tools/build-go-windows.sh build/go builds it";
        // dlv runs `go build` through PATH.
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        env.set(L"PATH", goRoot + L"\\bin;" + system);
        work = makeTemporaryDirectory(L"dlv");
        ASSERT_FALSE(work.empty());
        module = work + L"\\counter";
        ASSERT_TRUE(makeDirectories(module));
        ASSERT_TRUE(writeFileBytes(module + L"\\go.mod", "module example.com/counter\n\ngo 1.22\n"));
        ASSERT_TRUE(writeFileBytes(module + L"\\main.go", kCounter));
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        winsock = true;
    }
    void TearDown() override {
        if (winsock) WSACleanup();
        if (!work.empty()) removeDirectoryTree(work);
    }

    // The locals of the frame at the top of the thread's stack, by name; the frame's line and
    // function name under "(line)" and "(function)". Empty when an answer did not come.
    std::map<std::string, std::string> topFrame(DapClient& dap, int threadId) {
        std::map<std::string, std::string> values;
        const auto trace = dap.response(dap.request("stackTrace", {{"threadId", threadId}, {"startFrame", 0}, {"levels", 1}}));
        if (!trace || !trace->value("success", false) || (*trace)["body"]["stackFrames"].empty()) return values;
        const json& frame = (*trace)["body"]["stackFrames"][0];
        values["(line)"] = std::to_string(frame.value("line", 0));
        values["(function)"] = frame.value("name", "");
        values["(file)"] = frame.value("source", json::object()).value("name", "");
        const auto scopes = dap.response(dap.request("scopes", {{"frameId", frame.value("id", 0)}}));
        if (!scopes || !scopes->value("success", false)) return values;
        for (const json& scope : (*scopes)["body"]["scopes"]) {
            if (scope.value("name", "") != "Locals") continue;
            const auto variables = dap.response(dap.request("variables", {{"variablesReference", scope.value("variablesReference", 0)}}));
            if (!variables || !variables->value("success", false)) return values;
            for (const json& variable : (*variables)["body"]["variables"])
                values[variable.value("name", "")] = variable.value("value", "");
        }
        return values;
    }

    EnvironmentGuard env;
    std::wstring dlv, goRoot, work, module;
    bool winsock = false;
};

TEST_F(DelveTest, VersionIsTheSourcePackages) {
    ProcessRunner run(L"\"" + dlv + L"\" version", work);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor(kExitMilliseconds));
    run.collectOutput();
    const std::string out = narrow(run.stdoutText());
    std::printf("%s", out.c_str());
    EXPECT_EQ(run.exitCode(), 0u) << narrow(run.stderrText());
    EXPECT_NE(out.find("Delve Debugger"), std::string::npos) << out;
    EXPECT_NE(out.find("Version: 1.24.0"), std::string::npos) << out;
}

// One debug session as an editor's debugger runs it: the adapter's capabilities, a program launched
// (built by dlv with the real go.exe), a breakpoint in a loop hit twice with the locals read each
// time, and the end, after which neither dlv nor the program is left running.
TEST_F(DelveTest, DebugAdapterStopsAtABreakpointInALoopAndShowsTheLocals) {
    // Kept from dlv (it inherits handles for its pipes): only the test listens.
    unsigned short listening = 0;
    Socket listener = listenOnLoopback(listening);
    ASSERT_NE(listener.get(), INVALID_SOCKET);
    const std::wstring port = std::to_wstring(listening);

    // In a job that kills on close: whatever happens below, dlv and what it started end with the runner.
    ProcessRunner adapter(L"\"" + dlv + L"\" dap --client-addr=127.0.0.1:" + port, module);
    adapter.runInJob();
    ASSERT_TRUE(adapter.start());
    const DWORD dlvId = GetProcessId(adapter.processHandle());
    ASSERT_TRUE(readable(listener.get(), Clock::now() + kAnswerTime)) << "dlv did not connect";
    Socket connection(accept(listener.get(), nullptr, nullptr));
    ASSERT_NE(connection.get(), INVALID_SOCKET);
    DapClient dap(connection.get());

    const auto capabilities = dap.response(dap.request("initialize", {{"clientID", "kelto"}, {"adapterID", "go"},
                                                                      {"linesStartAt1", true}, {"columnsStartAt1", true},
                                                                      {"pathFormat", "path"}}));
    ASSERT_TRUE(capabilities && capabilities->value("success", false)) << dap.transcript();
    EXPECT_TRUE((*capabilities)["body"].value("supportsConfigurationDoneRequest", false)) << capabilities->dump();

    const int launch = dap.request("launch", {{"request", "launch"}, {"mode", "debug"}, {"program", narrow(module)}});
    const auto launched = dap.response(launch, kLaunchTime);
    ASSERT_TRUE(launched) << "no answer to launch\n" << dap.transcript();
    ASSERT_TRUE(launched->value("success", false)) << launched->dump();
    ASSERT_TRUE(dap.event(0, "initialized")) << dap.transcript();

    const std::string source = narrow(module + L"\\main.go");
    const auto set = dap.response(dap.request("setBreakpoints", {{"source", {{"path", source}}},
                                                                 {"breakpoints", {{{"line", kLoopLine}}}}}));
    ASSERT_TRUE(set && set->value("success", false)) << dap.transcript();
    ASSERT_EQ((*set)["body"]["breakpoints"].size(), 1u) << set->dump();
    EXPECT_TRUE((*set)["body"]["breakpoints"][0].value("verified", false)) << set->dump();
    EXPECT_EQ((*set)["body"]["breakpoints"][0].value("line", 0), kLoopLine) << set->dump();

    size_t mark = dap.received.size();
    const auto done = dap.response(dap.request("configurationDone"));
    ASSERT_TRUE(done && done->value("success", false)) << dap.transcript();
    const auto first = dap.event(mark, "stopped");
    ASSERT_TRUE(first) << dap.transcript();
    EXPECT_EQ((*first)["body"].value("reason", ""), "breakpoint") << first->dump();
    const int threadId = (*first)["body"].value("threadId", 0);

    // The program dlv started, a child of dlv, is alive and stopped.
    const auto debuggees = childrenOf(dlvId);
    ASSERT_EQ(debuggees.size(), 1u) << "dlv's children";
    const HANDLE debuggee = debuggees[0].second.get();
    std::printf("the debuggee: %s\n", narrow(debuggees[0].first).c_str());
    EXPECT_EQ(WaitForSingleObject(debuggee, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    auto frame = topFrame(dap, threadId);
    EXPECT_EQ(frame["(function)"], "main.main") << dap.transcript();
    EXPECT_EQ(frame["(file)"], "main.go");
    EXPECT_EQ(frame["(line)"], std::to_string(kLoopLine));
    EXPECT_EQ(frame["total"], "1");
    EXPECT_EQ(frame["i"], "1");

    mark = dap.received.size();
    const auto continued = dap.response(dap.request("continue", {{"threadId", threadId}}));
    ASSERT_TRUE(continued && continued->value("success", false)) << dap.transcript();
    const auto second = dap.event(mark, "stopped");
    ASSERT_TRUE(second) << dap.transcript();
    frame = topFrame(dap, (*second)["body"].value("threadId", threadId));
    EXPECT_EQ(frame["(line)"], std::to_string(kLoopLine)) << dap.transcript();
    EXPECT_EQ(frame["total"], "3") << "the loop ran once more";
    EXPECT_EQ(frame["i"], "2");

    const auto disconnected = dap.response(dap.request("disconnect", {{"terminateDebuggee", true}}));
    EXPECT_TRUE(disconnected && disconnected->value("success", false)) << dap.transcript();
    EXPECT_EQ(WaitForSingleObject(debuggee, kExitMilliseconds), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the program outlived the session";
    ASSERT_TRUE(adapter.waitFor(kExitMilliseconds)) << "dlv outlived the session";
    adapter.collectOutput();
    EXPECT_EQ(adapter.exitCode(), 0u) << narrow(adapter.stdoutText()) << narrow(adapter.stderrText());
}

}  // namespace
