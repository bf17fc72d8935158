// The debug adapter's messages: each body read as a message, and its body through every reader
// of the protocol's answers and events; the decisions on a stop stay within what they choose from.
// Input: one message body.

#include "FuzzInput.h"

#include "debug/DapMessages.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const DapIncoming message = parseDapMessage(text);
    if (message.kind == DapIncoming::Kind::kInvalid) return 0;
    FUZZ_CHECK(message.kind != DapIncoming::Kind::kResponse || message.requestSeq > 0);
    FUZZ_CHECK(message.kind != DapIncoming::Kind::kEvent || !message.event.empty());
    const nlohmann::json& body = message.body;
    for (const PlacedBreakpoint& placed : readPlacedBreakpoints(body)) FUZZ_CHECK(placed.line >= 0);
    const std::vector<int> threads = readThreadIds(body);
    for (const int id : threads) FUZZ_CHECK(id > 0);
    Stop stop;
    if (readStop(body, stop)) {
        FUZZ_CHECK(!stop.reason.empty());
        FUZZ_CHECK(stopStatus(stop).rfind("Kelto: ", 0) == 0);
        for (const int last : {0, 3}) {
            const int shown = threadToShow(stop, last, threads);
            FUZZ_CHECK(shown == 0 || (stop.threadId && shown == *stop.threadId) || shown == last ||
                       std::find(threads.begin(), threads.end(), shown) != threads.end());
        }
    }
    for (const StackFrame& frame : readStackFrames(body)) FUZZ_CHECK(frame.line >= 0 && frame.column >= 0);
    for (const VariableScope& scope : readScopes(body)) FUZZ_CHECK(!scope.name.empty() && scope.variablesReference >= 0);
    for (const Variable& variable : readVariables(body)) FUZZ_CHECK(variable.variablesReference >= 0);
    std::string category, output;
    if (readOutput(body, category, output)) FUZZ_CHECK(!category.empty() && !output.empty());
    // What is written back is always one JSON object.
    FUZZ_CHECK(nlohmann::json::parse(dapRequestBody(1, message.command, body), nullptr, false).is_object());
    return 0;
}
