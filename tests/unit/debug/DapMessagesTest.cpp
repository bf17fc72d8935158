// The debug adapter protocol's messages as dlv dap writes and reads them: what the adapter's
// messages are read as (and what is no message), the requests' shapes, and the decisions taken on
// a stop (which thread is shown, what the status bar says).

#include "debug/DapMessages.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Each row is one raw message and the fields parseDapMessage must take from it. The kInvalid rows
// show what a message can't do without: a response that lacks its type, its request_seq or its
// success flag is dropped, and so is an event whose name is absent or is a number.
TEST(DapMessages, WhatTheAdapterWritesIsReadAs) {
    struct Case {
        const char* text;
        DapIncoming::Kind kind;
        // Only a response answers an earlier request, so the event and request rows expect 0 here
        // and false for success.
        int requestSeq;
        bool success;
        const char* nameRead;  // command or event
    };
    // The checks after the loop read rows 1 and 3 by index, so a row inserted above them shifts
    // what those checks see.
    const Case cases[] = {
        {R"({"seq":4,"type":"response","request_seq":2,"success":true,"command":"launch"})", DapIncoming::Kind::kResponse, 2, true, "launch"},
        {R"({"seq":5,"type":"response","request_seq":3,"success":false,"command":"evaluate","message":"could not find symbol"})",
         DapIncoming::Kind::kResponse, 3, false, "evaluate"},
        {R"({"seq":6,"type":"event","event":"stopped","body":{"reason":"pause"}})", DapIncoming::Kind::kEvent, 0, false, "stopped"},
        {R"({"seq":7,"type":"request","command":"runInTerminal","arguments":{"args":["x"]}})", DapIncoming::Kind::kRequest, 0, false, "runInTerminal"},
        // No message of the protocol's: dropped.
        {"not json", DapIncoming::Kind::kInvalid, 0, false, ""},
        {"[1,2]", DapIncoming::Kind::kInvalid, 0, false, ""},
        {R"({"seq":1,"command":"launch"})", DapIncoming::Kind::kInvalid, 0, false, ""},
        {R"({"type":"response","request_seq":2,"command":"launch"})", DapIncoming::Kind::kInvalid, 0, false, ""},
        {R"({"type":"response","success":true,"command":"launch"})", DapIncoming::Kind::kInvalid, 0, false, ""},
        {R"({"type":"response","request_seq":-4,"success":true})", DapIncoming::Kind::kInvalid, 0, false, ""},
        {R"({"type":"event","body":{}})", DapIncoming::Kind::kInvalid, 0, false, ""},
        {R"({"type":"event","event":7})", DapIncoming::Kind::kInvalid, 0, false, ""},
    };
    for (const Case& c : cases) {
        const DapIncoming read = parseDapMessage(c.text);
        EXPECT_EQ(read.kind, c.kind) << c.text;
        // For an invalid message only the kind is checked; its other fields are left open, so
        // callers must look at kind first.
        if (read.kind == DapIncoming::Kind::kInvalid) continue;
        EXPECT_EQ(read.requestSeq, c.requestSeq) << c.text;
        EXPECT_EQ(read.success, c.success) << c.text;
        // An event is named in event, a response or a reverse request in command, so the kind
        // decides which field is compared.
        EXPECT_EQ(read.kind == DapIncoming::Kind::kEvent ? read.event : read.command, c.nameRead) << c.text;
    }
    EXPECT_EQ(parseDapMessage(cases[1].text).message, "could not find symbol");
    // The arguments of a request land in body, the field that the events' and responses' bodies
    // are read from too. In the expected value the inner braces around "x" make a one-element
    // array, as in the text.
    EXPECT_EQ(parseDapMessage(cases[3].text).body, json({{"args", {"x"}}})) << "a reverse request's arguments";
}

// The body is parsed back before it is compared, so the order of its keys and its spacing don't
// matter to this test.
TEST(DapMessages, RequestsAreOneObjectWithTheirSeqAndValidText) {
    // The byte FF can't occur in UTF-8, and nlohmann's dump throws on such text by default. The
    // body therefore has to be written with replacement, or one odd byte in an expression would
    // throw instead of being sent.
    const json written = json::parse(dapRequestBody(9, "evaluate", {{"expression", "s\xFF"}, {"context", "hover"}}));
    EXPECT_EQ(written["seq"], 9);
    EXPECT_EQ(written["type"], "request");
    EXPECT_EQ(written["command"], "evaluate");
    EXPECT_EQ(written["arguments"]["expression"], "s\xEF\xBF\xBD") << "a byte that is no UTF-8 goes as U+FFFD";
    // A nullptr becomes JSON null, which stands for a request without arguments: the key is left
    // out, not written as null.
    EXPECT_FALSE(json::parse(dapRequestBody(1, "configurationDone", nullptr)).contains("arguments"));

    const json initialize = initializeArguments();
    EXPECT_EQ(initialize["linesStartAt1"], true);
    EXPECT_EQ(initialize["columnsStartAt1"], true);
    EXPECT_EQ(initialize["pathFormat"], "path");
    EXPECT_EQ(initialize["supportsRunInTerminalRequest"], false) << "dlv starts the program itself";
}

// The second member of LaunchTarget decides the mode. Empty, it gives "debug" and no args; with a
// test pattern it gives "test" and passes the pattern to the test binary.
TEST(DapMessages, LaunchDebugsThePackageOrOneTestForAmd64) {
    LaunchTarget program{"C:\\shop\\price", "", "-tags=dev", {{"GOFLAGS", "-mod=mod"}}};
    const json debug = launchArguments(program);
    EXPECT_EQ(debug["mode"], "debug");
    EXPECT_EQ(debug["program"], "C:\\shop\\price");
    EXPECT_EQ(debug["outputMode"], "remote") << "the program's output comes as output events only so";
    EXPECT_EQ(debug["buildFlags"], "-tags=dev");
    // The target names GOFLAGS alone; GOARCH is added by launchArguments. The whole object is
    // compared, so one more variable would fail here.
    EXPECT_EQ(debug["env"], json({{"GOFLAGS", "-mod=mod"}, {"GOARCH", "amd64"}}));
    EXPECT_FALSE(debug.contains("args"));
    EXPECT_FALSE(debug.contains("noDebug")) << "a noDebug launch loses the end of the output";

    // Go matches a run pattern level by level at the slashes, so this one selects the subtest ten
    // of TestPrice, and the anchors keep out longer names.
    LaunchTarget test{"C:\\shop\\price", "^TestPrice$/^ten$", "", {}};
    const json tested = launchArguments(test);
    EXPECT_EQ(tested["mode"], "test");
    EXPECT_EQ(tested["args"], json::array({"-test.run", "^TestPrice$/^ten$"}));
    // Empty build flags are left out of the request, not sent as an empty string.
    EXPECT_FALSE(tested.contains("buildFlags"));
}

TEST(DapMessages, BreakpointsGoByLineAndComeBackInOrder) {
    // The braces matter in the expected value: a pair of a string and a value makes an object,
    // while a list of such objects makes an array. So breakpoints is an array of two objects with
    // one line each.
    EXPECT_EQ(setBreakpointsArguments("C:\\shop\\main.go", {3, 12}),
              json({{"source", {{"path", "C:\\shop\\main.go"}}}, {"breakpoints", {{{"line", 3}}, {{"line", 12}}}}}));
    // The third entry is a bare number, not an object. It still takes its place in the result,
    // because answers are matched to the lines sent by position; skipping it would shift those
    // after it.
    const std::vector<PlacedBreakpoint> placed = readPlacedBreakpoints(json::parse(
        R"({"breakpoints":[{"verified":true,"line":4},{"verified":false,"message":"could not find statement"},7]})"));
    ASSERT_EQ(placed.size(), 3u) << "one answer per breakpoint sent, a malformed one unverified";
    EXPECT_TRUE(placed[0].verified);
    EXPECT_EQ(placed[0].line, 4);
    EXPECT_FALSE(placed[1].verified);
    EXPECT_EQ(placed[1].message, "could not find statement");
    EXPECT_FALSE(placed[2].verified);
    EXPECT_TRUE(readPlacedBreakpoints(json::parse("[]")).empty());
}

// The thread is chosen in three steps: the one the stop names, else the last stopped if it is
// still listed, else the first listed. Thread 5 is shown although the list is {1, 3}; a last
// stopped 9 isn't in {4, 6}, so 4 is shown.
TEST(DapMessages, AStopShowsItsThreadOrTheOneLastStoppedOrTheFirst) {
    struct Case {
        const char* body;
        int lastStopped;
        std::vector<int> threads;
        // With no thread named and none listed the result is 0.
        int shown;
        const char* status;
    };
    const Case cases[] = {
        {R"({"reason":"breakpoint","threadId":3})", 0, {1, 3}, 3, "Kelto: stopped at a breakpoint"},
        {R"({"reason":"step","threadId":5})", 3, {1, 3}, 5, "Kelto: stopped after a step"},
        // After a pause dlv names no thread (and null is no thread either).
        {R"({"reason":"pause"})", 3, {1, 3}, 3, "Kelto: stopped (paused)"},
        {R"({"reason":"pause","threadId":null})", 0, {4, 6}, 4, "Kelto: stopped (paused)"},
        {R"({"reason":"pause"})", 9, {4, 6}, 4, "Kelto: stopped (paused)"},
        {R"({"reason":"pause"})", 0, {}, 0, "Kelto: stopped (paused)"},
        {R"({"reason":"exception","threadId":1,"description":"panic","text":"runtime error: index out of range [3] with length 3"})", 0, {1}, 1,
         "Kelto: panic: runtime error: index out of range [3] with length 3"},
        {R"({"reason":"exception","threadId":1})", 0, {1}, 1, "Kelto: panic: (no message)"},
        {R"({"reason":"goroutine","threadId":2})", 0, {2}, 2, "Kelto: stopped (goroutine)"},
    };
    for (const Case& c : cases) {
        // A new Stop for each row keeps a thread id or text of the row before from reaching this
        // one.
        Stop stop;
        ASSERT_TRUE(readStop(json::parse(c.body), stop)) << c.body;
        EXPECT_EQ(threadToShow(stop, c.lastStopped, c.threads), c.shown) << c.body;
        // An exception's status joins its description and text, with "panic" and "(no message)"
        // standing in when they are absent. A reason without wording of its own, such as
        // goroutine, is shown in parentheses.
        EXPECT_EQ(stopStatus(stop), c.status) << c.body;
    }
    Stop stop;
    EXPECT_FALSE(readStop(json::parse(R"({"threadId":1})"), stop)) << "a stop without a reason";
    EXPECT_FALSE(readStop(json::parse("null"), stop));
}

TEST(DapMessages, StackScopesVariablesAndOutputAreRead) {
    // Of the four entries two are dropped, the one with id 0 and the one without an id. Id 7 has
    // no name and is kept with an empty one.
    const json threads = json::parse(R"({"threads":[{"id":1,"name":"main"},{"id":0},{"name":"x"},{"id":7}]})");
    EXPECT_EQ(readThreadIds(threads), (std::vector<int>{1, 7}));
    EXPECT_EQ(readThreads(threads), (std::vector<std::pair<int, std::string>>{{1, "main"}, {7, ""}}));

    const std::vector<StackFrame> frames = readStackFrames(json::parse(
        R"({"stackFrames":[{"id":1000,"name":"main.price","source":{"path":"C:\\shop\\main.go"},"line":12,"column":2},
                           {"id":1001,"name":"runtime.goexit","line":1700}],"totalFrames":2})"));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, 1000);
    EXPECT_EQ(frames[0].name, "main.price");
    // Both spellings mean single backslashes: in the raw string above the doubling is JSON's
    // escape, here it is C++'s.
    EXPECT_EQ(frames[0].path, "C:\\shop\\main.go");
    EXPECT_EQ(frames[0].line, 12);
    EXPECT_EQ(frames[1].path, "") << "a frame without source opens nothing";

    const std::vector<VariableScope> scopes = readScopes(json::parse(
        R"({"scopes":[{"name":"Locals","variablesReference":1001},{"name":"Globals","variablesReference":1002,"expensive":true},{"variablesReference":4}]})"));
    // Three scopes are sent and two come back, as the one without a name is dropped.
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0].name, "Locals");
    EXPECT_EQ(scopes[0].variablesReference, 1001);
    EXPECT_TRUE(scopes[1].expensive);

    const std::vector<Variable> variables = readVariables(json::parse(
        R"({"variables":[{"name":"n","value":"10","type":"int","variablesReference":0},
                         {"name":"p","value":"main.Point {X: 1, Y: 2}","type":"main.Point","variablesReference":1003}]})"));
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables[0].value, "10");
    EXPECT_EQ(variables[1].type, "main.Point");
    EXPECT_EQ(variables[1].variablesReference, 1003) << "expandable";

    std::string category, output;
    ASSERT_TRUE(readOutput(json::parse(R"({"category":"stdout","output":"hello\n"})"), category, output));
    EXPECT_EQ(category, "stdout");
    EXPECT_EQ(output, "hello\n");
    // Both strings still hold the first call's results, so "console" shows that a missing category
    // is overwritten with the default and not left as "stdout".
    ASSERT_TRUE(readOutput(json::parse(R"({"output":"Type 'dlv help'\n"})"), category, output));
    EXPECT_EQ(category, "console");
    EXPECT_FALSE(readOutput(json::parse(R"({"category":"stdout"})"), category, output));
}

}  // namespace
