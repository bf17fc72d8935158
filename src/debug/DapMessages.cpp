/*
 * Translates between the debug adapter's JSON messages and plain structs, keeping no state between
 * calls. An incoming text goes through parseDapMessage() first, which sorts it into response,
 * event or reverse request; its body then goes to the read function for that answer or event.
 * Outgoing requests take the other way: an arguments function builds the parameters and
 * dapRequestBody() wraps them with number and command. The readers share three small lookups that
 * turn a missing or wrongly typed field into an empty text, 0 or an empty array, so callers test
 * for those values instead of catching exceptions.
 */
#include "debug/DapMessages.h"

#include <algorithm>

namespace {

using nlohmann::json;

// A missing key and a value of another type both give an empty string, so a numeric "name" reads
// as "" rather than throwing.
std::string text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Fractions, negatives and values above the int range become 0, the same as a missing key: 12
// stays 12, while -1 and 4294967296 give 0.
int number(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return 0;
    const auto value = found->get<long long>();
    return value < 0 || value > 0x7FFFFFFF ? 0 : static_cast<int>(value);
}

// The result refers into body or to the static empty array, so it must not be used after body is
// gone; a temporary must not be passed in.
const json& arrayOf(const json& body, const char* key) {
    static const json empty = json::array();
    if (!body.is_object()) return empty;
    const auto found = body.find(key);
    return found != body.end() && found->is_array() ? *found : empty;
}

}  // namespace

DapIncoming parseDapMessage(std::string_view body) {
    DapIncoming incoming;
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // is no object, and kind stays kInvalid.
    const json message = json::parse(body.begin(), body.end(), nullptr, false);
    if (!message.is_object()) return incoming;
    const std::string type = text(message, "type");
    incoming.seq = number(message, "seq");
    const auto payload = message.find("body");
    if (payload != message.end()) incoming.body = *payload;
    if (type == "response") {
        const auto success = message.find("success");
        // A request_seq of 0 is refused together with a missing one, since number() gives 0 for
        // both; DebugClient numbers its requests from 1, so no answer to it is lost.
        if (success == message.end() || !success->is_boolean() || number(message, "request_seq") == 0) return incoming;
        incoming.kind = DapIncoming::Kind::kResponse;
        incoming.requestSeq = number(message, "request_seq");
        incoming.success = success->get<bool>();
        incoming.command = text(message, "command");
        incoming.message = text(message, "message");
    } else if (type == "event") {
        incoming.event = text(message, "event");
        if (incoming.event.empty()) return incoming;
        incoming.kind = DapIncoming::Kind::kEvent;
    } else if (type == "request") {
        incoming.command = text(message, "command");
        if (incoming.command.empty()) return incoming;
        incoming.kind = DapIncoming::Kind::kRequest;
        const auto arguments = message.find("arguments");
        // A reverse request has its parameters under "arguments", so they replace what was taken
        // from "body" above; without them body becomes null.
        incoming.body = arguments != message.end() ? *arguments : json();
    }
    return incoming;
}

// Null arguments leave the key out altogether, which is how configurationDone and threads are
// sent.
std::string dapRequestBody(int seq, std::string_view command, const json& arguments) {
    json message = {{"seq", seq}, {"type", "request"}, {"command", command}};
    if (!arguments.is_null()) message["arguments"] = arguments;
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

json initializeArguments() {
    return {{"clientID", "kelto"},
            {"clientName", "Kelto"},
            {"adapterID", "go"},
            {"locale", "en-US"},
            {"linesStartAt1", true},
            {"columnsStartAt1", true},
            {"pathFormat", "path"},
            {"supportsVariableType", true},
            {"supportsVariablePaging", false},
            {"supportsRunInTerminalRequest", false},
            {"supportsProgressReporting", false}};
}

// The test pattern alone chooses the mode: with ^TestAdd$ it is "test" and args becomes
// ["-test.run", "^TestAdd$"]; with an empty pattern it is "debug" without args.
json launchArguments(const LaunchTarget& target) {
    json arguments = {{"request", "launch"},
                      {"mode", target.testPattern.empty() ? "debug" : "test"},
                      {"program", target.folder},
                      {"cwd", target.folder},
                      {"outputMode", "remote"}};
    if (!target.testPattern.empty()) arguments["args"] = json::array({"-test.run", target.testPattern});
    if (!target.buildFlags.empty()) arguments["buildFlags"] = target.buildFlags;
    json environment = json::object();
    for (const auto& [name, value] : target.environment) environment[name] = value;
    // Written after the loop so that it replaces a GOARCH given in target.environment.
    environment["GOARCH"] = "amd64";  // the only Windows architecture dlv debugs
    arguments["env"] = std::move(environment);
    return arguments;
}

json setBreakpointsArguments(const std::string& path, const std::vector<int>& lines) {
    json breakpoints = json::array();
    for (const int line : lines) breakpoints.push_back({{"line", line}});
    return {{"source", {{"path", path}}}, {"breakpoints", std::move(breakpoints)}};
}

std::vector<PlacedBreakpoint> readPlacedBreakpoints(const json& body) {
    std::vector<PlacedBreakpoint> placed;
    for (const json& breakpoint : arrayOf(body, "breakpoints")) {
        if (!breakpoint.is_object()) {
            // An unreadable entry still takes its place, as unverified: the caller matches answers
            // to lines by index, and skipping one would shift those after it.
            placed.emplace_back();
            continue;
        }
        const auto verified = breakpoint.find("verified");
        placed.push_back({verified != breakpoint.end() && verified->is_boolean() && verified->get<bool>(),
                          number(breakpoint, "line"), text(breakpoint, "message")});
    }
    return placed;
}

bool readStop(const json& body, Stop& stop) {
    if (!body.is_object()) return false;
    stop = Stop();
    stop.reason = text(body, "reason");
    const auto thread = body.find("threadId");
    // An id of 0 or less leaves threadId empty, so that threadToShow() falls back instead of
    // returning it.
    if (thread != body.end() && thread->is_number_integer() && number(body, "threadId") > 0) stop.threadId = number(body, "threadId");
    stop.description = text(body, "description");
    stop.text = text(body, "text");
    return !stop.reason.empty();
}

// When the stop names no thread and 7 stopped last, threads {1, 7} give 7, {1, 4} give 1, and an
// empty list, as after a failed threads request, gives 7 again.
int threadToShow(const Stop& stop, int lastStopped, const std::vector<int>& threads) {
    if (stop.threadId) return *stop.threadId;
    if (lastStopped > 0 && std::find(threads.begin(), threads.end(), lastStopped) != threads.end()) return lastStopped;
    if (lastStopped > 0 && threads.empty()) return lastStopped;
    return threads.empty() ? 0 : threads.front();
}

std::string stopStatus(const Stop& stop) {
    if (stop.reason == "exception" || stop.reason == "panic") {
        const std::string& why = !stop.text.empty() ? stop.text : stop.description;
        return "Kelto: panic: " + (why.empty() ? std::string("(no message)") : why);
    }
    if (stop.reason == "breakpoint" || stop.reason == "function breakpoint" || stop.reason == "data breakpoint")
        return "Kelto: stopped at a breakpoint";
    if (stop.reason == "step") return "Kelto: stopped after a step";
    if (stop.reason == "pause") return "Kelto: stopped (paused)";
    if (stop.reason == "entry") return "Kelto: stopped at the program's entry";
    return "Kelto: stopped (" + stop.reason + ")";
}

std::vector<std::pair<int, std::string>> readThreads(const json& body) {
    std::vector<std::pair<int, std::string>> threads;
    for (const json& thread : arrayOf(body, "threads")) {
        // Threads without a positive id are dropped, because 0 means "no thread" to the callers.
        if (thread.is_object() && number(thread, "id") > 0) threads.emplace_back(number(thread, "id"), text(thread, "name"));
    }
    return threads;
}

std::vector<int> readThreadIds(const json& body) {
    std::vector<int> ids;
    for (const auto& thread : readThreads(body)) ids.push_back(thread.first);
    return ids;
}

std::vector<StackFrame> readStackFrames(const json& body) {
    std::vector<StackFrame> frames;
    for (const json& frame : arrayOf(body, "stackFrames")) {
        if (!frame.is_object()) continue;
        StackFrame read{number(frame, "id"), text(frame, "name"), std::string(), number(frame, "line"), number(frame, "column")};
        const auto source = frame.find("source");
        // A frame without a source keeps an empty path but stays in the list, so that the stack is
        // shown without gaps.
        if (source != frame.end() && source->is_object()) read.path = text(*source, "path");
        frames.push_back(std::move(read));
    }
    return frames;
}

std::vector<VariableScope> readScopes(const json& body) {
    std::vector<VariableScope> scopes;
    for (const json& scope : arrayOf(body, "scopes")) {
        if (!scope.is_object() || text(scope, "name").empty()) continue;
        const auto expensive = scope.find("expensive");
        scopes.push_back({text(scope, "name"), number(scope, "variablesReference"),
                          expensive != scope.end() && expensive->is_boolean() && expensive->get<bool>()});
    }
    return scopes;
}

std::vector<Variable> readVariables(const json& body) {
    std::vector<Variable> variables;
    for (const json& variable : arrayOf(body, "variables")) {
        if (!variable.is_object()) continue;
        variables.push_back({text(variable, "name"), text(variable, "value"), text(variable, "type"),
                             number(variable, "variablesReference")});
    }
    return variables;
}

bool readOutput(const json& body, std::string& category, std::string& output) {
    if (!body.is_object()) return false;
    category = text(body, "category");
    // The protocol takes a missing category as console.
    if (category.empty()) category = "console";
    output = text(body, "output");
    return !output.empty();
}
