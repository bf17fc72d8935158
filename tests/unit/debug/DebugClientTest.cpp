// A debug session with the fake dlv.exe of tests/fixtures under Wine: dlv started with the
// client's loopback address, the protocol's whole round (initialize, launch, breakpoints, the stop,
// threads, stack, scopes, variables and their children, a step, a pause whose stop names no
// thread, continue to the end), nothing left running after a stop; and an adapter that never
// answers, never connects, closes or writes no frames ends the session with its reason, within
// its bound, the thread that drives it never held.

#include "debug/DebugClient.h"

#include "EnvironmentGuard.h"
#include "MessagePump.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Callers take false to mean that the condition didn't come true within the time given.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return pumpMessagesUntil(done, timeoutMs); }

// The client reports through two callbacks, which SetUp points at events and ended. The helpers
// below send requests and pump until those members, or an answer, show what the test waits for.
class DebugClientTest : public testing::Test {
protected:
    void SetUp() override {
        const std::wstring folder = makeTemporaryDirectory(L"dap");
        ASSERT_FALSE(folder.empty());
        logPath = folder + L"\\dap.log";
        env.set(L"KELTO_FAKE_DAP_LOG", logPath);
        // Faults and delays are cleared for each test, so a value set outside the test run can't
        // change how the fake behaves.
        env.unset(L"KELTO_FAKE_DAP_FAULT");
        env.unset(kAdapterStallVariable);
        env.unset(L"KELTO_FAKE_DAP_LAUNCH_MS");
        client.onEvent = [this](const DapIncoming& event) { events.push_back(event); };
        client.onEnded = [this](const std::string& why) { ended = why; };
    }
    AdapterLaunch launch() const { return AdapterLaunch{fixturesDirectory() + L"\\dlvbin\\dlv.exe", std::wstring(), std::wstring(), {}}; }
    // The fake's process, from its log's first line.
    DWORD fakePid() const {
        const std::string log = readFileBytes(logPath);
        // The log begins with "start " and the process id. The prefix is six characters long, and
        // stoul stops at the first character that is no digit. A missing or different log gives 0,
        // which callers check before they use the id.
        return log.rfind("start ", 0) == 0 ? static_cast<DWORD>(std::stoul(log.substr(6))) : 0;
    }
    bool processGone(DWORD pid) const {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        // A process id that can't be opened counts as gone. Otherwise the handle is signalled once
        // the process ends, and the wait leaves up to five seconds for an exit still under way.
        if (process == nullptr) return true;
        const bool gone = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
        CloseHandle(process);
        return gone;
    }
    // Sends a request and pumps until it is answered; the answer.
    DapIncoming ask(const std::string& command, const json& arguments = nullptr) {
        DapIncoming answer;
        bool answered = false;
        // A result of 0 means that nothing was sent, as the session test sees after stop().
        EXPECT_NE(client.request(command, arguments, [&](const DapIncoming& got) {
            answer = got;
            answered = true;
        }), 0) << command;
        EXPECT_TRUE(pumpUntil([&] { return answered; }, 10000)) << command;
        // These are EXPECT checks because gtest's ASSERT macros can be used only in functions that
        // return void, and this one returns the answer.
        EXPECT_TRUE(answer.success) << command << ": " << answer.message;
        return answer;
    }
    // Counts from the start of the fixture, since no test empties events. To wait for a second
    // event of the same name, pass 2: with 1 the earlier one would satisfy the wait at once.
    bool waitForEvent(const std::string& name, size_t count = 1) {
        return pumpUntil([&] {
            size_t n = 0;
            for (const DapIncoming& event : events) n += event.event == name;
            return n >= count;
        }, 10000);
    }
    const DapIncoming& lastEvent(const std::string& name) const {
        // Searches from the newest event back. The reference points into the vector, so it holds
        // only until another event is added.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->event == name) return *it;
        // Static, so that the reference returned when nothing matches outlives the call.
        static const DapIncoming none;
        return none;
    }

    // Declared before client and so destroyed after it: the environment stays as set until the
    // client is gone.
    EnvironmentGuard env;
    std::wstring logPath;
    DebugClient client;
    std::vector<DapIncoming> events;
    std::string ended;
};

TEST_F(DebugClientTest, ASessionFromLaunchToTheEnd) {
    ASSERT_TRUE(client.start(launch()));
    // The port differs from run to run, so the match stops at the colon before it. The leading
    // quote is the one that closes the program's path.
    EXPECT_NE(client.commandLine().find(L"\" dap --client-addr=127.0.0.1:"), std::wstring::npos) << narrow(client.commandLine());
    // Asked before dlv connected: sent once it does.
    const DapIncoming capabilities = ask("initialize", initializeArguments());
    EXPECT_EQ(capabilities.body.value("supportsConfigurationDoneRequest", false), true);
    ask("launch", launchArguments(LaunchTarget{"C:\\shop", "", "", {}}));
    // Breakpoints are set only after this event, and configurationDone follows them; the program's
    // first stop is awaited after that.
    ASSERT_TRUE(waitForEvent("initialized"));

    const std::vector<PlacedBreakpoint> placed =
        readPlacedBreakpoints(ask("setBreakpoints", setBreakpointsArguments("C:\\shop\\main.go", {1, 7})).body);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FALSE(placed[0].verified);
    EXPECT_EQ(placed[0].message, "could not find statement at line 1");
    EXPECT_TRUE(placed[1].verified);
    ask("configurationDone");
    ASSERT_TRUE(waitForEvent("stopped"));
    Stop stop;
    ASSERT_TRUE(readStop(lastEvent("stopped").body, stop));
    EXPECT_EQ(stopStatus(stop), "Kelto: stopped at a breakpoint");

    const std::vector<int> threads = readThreadIds(ask("threads").body);
    EXPECT_EQ(threads, (std::vector<int>{1, 2}));
    const int thread = threadToShow(stop, 0, threads);
    const std::vector<StackFrame> frames = readStackFrames(ask("stackTrace", {{"threadId", thread}}).body);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].path, "C:/shop/main.go") << "as dlv names it";
    EXPECT_EQ(frames[0].line, 7);
    // Each answer supplies the key for the next request: the frame's id gives the scopes, a
    // scope's reference its variables, a variable's reference its fields. The sizes are asserted
    // first because the elements are then indexed.
    const std::vector<VariableScope> scopes = readScopes(ask("scopes", {{"frameId", frames[0].id}}).body);
    ASSERT_EQ(scopes.size(), 1u);
    const std::vector<Variable> locals = readVariables(ask("variables", {{"variablesReference", scopes[0].variablesReference}}).body);
    ASSERT_EQ(locals.size(), 2u);
    EXPECT_EQ(locals[0].value, "10");
    ASSERT_GT(locals[1].variablesReference, 0);
    const std::vector<Variable> fields = readVariables(ask("variables", {{"variablesReference", locals[1].variablesReference}}).body);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].name, "Y");
    EXPECT_EQ(ask("evaluate", {{"expression", "i"}, {"context", "hover"}, {"frameId", frames[0].id}}).body.value("result", ""), "42");

    ask("next", {{"threadId", thread}});
    // The breakpoint's stop is still in events, so the step's is the second and the pause's the
    // third.
    ASSERT_TRUE(waitForEvent("stopped", 2));
    ASSERT_TRUE(readStop(lastEvent("stopped").body, stop));
    EXPECT_EQ(stopStatus(stop), "Kelto: stopped after a step");
    EXPECT_EQ(readStackFrames(ask("stackTrace", {{"threadId", thread}}).body).at(0).line, 8);
    ask("pause", {{"threadId", thread}});
    ASSERT_TRUE(waitForEvent("stopped", 3));
    ASSERT_TRUE(readStop(lastEvent("stopped").body, stop));
    EXPECT_FALSE(stop.threadId.has_value());
    EXPECT_EQ(threadToShow(stop, thread, threads), thread) << "the thread that stopped last";

    ask("continue", {{"threadId", thread}});
    ASSERT_TRUE(waitForEvent("terminated"));
    std::string category, output;
    ASSERT_TRUE(readOutput(lastEvent("output").body, category, output));
    EXPECT_EQ(output, "done\n");
    // Read while the session is up, so there is an id to check once stop() has returned.
    const DWORD pid = fakePid();
    ASSERT_NE(pid, 0u);
    client.stop();
    EXPECT_FALSE(client.running());
    EXPECT_TRUE(processGone(pid)) << "no dlv is left running";
    EXPECT_TRUE(ended.empty()) << "a stop asked for is not reported as an end";
    EXPECT_NE(readFileBytes(logPath).find("\"command\":\"disconnect\""), std::string::npos);
    EXPECT_EQ(client.request("threads", nullptr), 0) << "nothing is sent after the session";
}

// The launch takes 1500 ms against a general bound of 500 ms, so it survives only because
// kLaunchStallMs is passed for this one request. The ask helper passes no such bound, so the
// request is made directly.
TEST_F(DebugClientTest, ALaunchThatBuildsLongerThanTheStallBoundIsWaitedFor) {
    env.set(kAdapterStallVariable, L"500");
    env.set(L"KELTO_FAKE_DAP_LAUNCH_MS", L"1500");
    ASSERT_TRUE(client.start(launch()));
    ask("initialize", initializeArguments());
    bool launched = false;
    client.request("launch", launchArguments(LaunchTarget{"C:\\shop", "", "", {}}), [&](const DapIncoming&) { launched = true; }, kLaunchStallMs);
    // Either outcome ends the wait, so a session lost too early fails at the checks below without
    // using up the ten seconds.
    ASSERT_TRUE(pumpUntil([&] { return launched || !ended.empty(); }, 10000));
    EXPECT_TRUE(launched);
    EXPECT_TRUE(ended.empty()) << ended;
    client.stop();
}

// One client goes through all the rows, so this also shows that a session can be started again
// after one that failed.
TEST_F(DebugClientTest, AnAdapterThatFailsEndsTheSessionWithItsReason) {
    struct Case {
        const wchar_t* fault;
        const char* why;
    };
    const Case cases[] = {
        {L"silent", "lost"},                 // a request unanswered past the bound
        {L"no-connect", "no connection"},    // dlv never connects back
        {L"close-after-launch", "closed"},   // the connection closes mid-session
        {L"garbage", "broken"},              // what it writes is no frame
    };
    for (const Case& c : cases) {
        env.set(L"KELTO_FAKE_DAP_FAULT", c.fault);
        env.set(kAdapterStallVariable, L"800");
        // The last row's reason would otherwise end the wait below at once and be compared with
        // this row's.
        ended.clear();
        // A log left from the row before would let fakePid return that run's process id.
        std::remove(narrow(logPath).c_str());
        ASSERT_TRUE(client.start(launch())) << narrow(c.fault);
        client.request("initialize", initializeArguments());
        // Sent without a longer bound of its own, unlike the slow launch in the test above.
        client.request("launch", launchArguments(LaunchTarget{"C:\\shop", "", "", {}}));
        const ULONGLONG started = GetTickCount64();
        // The wait is longer than the ten seconds allowed below, so an end that comes late still
        // gets its reason checked before the time fails.
        ASSERT_TRUE(pumpUntil([&] { return !ended.empty(); }, 15000)) << narrow(c.fault);
        EXPECT_EQ(ended, c.why) << narrow(c.fault);
        EXPECT_LT(GetTickCount64() - started, 10000u) << narrow(c.fault);
        EXPECT_FALSE(client.running());
        const DWORD pid = fakePid();
        ASSERT_NE(pid, 0u) << narrow(c.fault);
        // stop() isn't called here: the failure alone has to end the process.
        EXPECT_TRUE(processGone(pid)) << narrow(c.fault) << ": dlv ended with the session";
    }
}

}  // namespace
