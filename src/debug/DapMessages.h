#pragma once
// The debug adapter protocol as dlv dap speaks it: the requests the plugin sends, written as
// message bodies, and what it reads of the adapter's responses and events. Pure C++ on
// nlohmann-json; what does not have the protocol's shape is read as nothing, never thrown on.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One message of the adapter's.
struct DapIncoming {
    enum class Kind {
        kInvalid,   // not JSON, not an object, or no message of the protocol: dropped
        kResponse,  // to a request of ours: requestSeq, command, success, message, body
        kEvent,     // event, body
        kRequest,   // a request of the adapter's (a reverse request): seq, command, arguments in body
    };
    Kind kind = Kind::kInvalid;
    int seq = 0;
    int requestSeq = 0;
    bool success = false;
    std::string command;
    std::string event;
    std::string message;  // a failed response's short reason, else empty
    nlohmann::json body;  // null when absent
};

DapIncoming parseDapMessage(std::string_view text);

// The body of a request (one frame's worth). Text that is not valid UTF-8 is written with U+FFFD.
std::string dapRequestBody(int seq, std::string_view command, const nlohmann::json& arguments);

// The arguments of initialize: the client's capabilities (lines and columns from 1, paths as
// paths, variable types wanted; no terminal of its own, so the adapter runs the program itself).
nlohmann::json initializeArguments();

// What a session debugs: the package in a folder (dlv builds it), or one test of it.
struct LaunchTarget {
    std::string folder;                  // UTF-8 full path of the package's folder
    std::string testPattern;             // empty: the program; else the -test.run pattern
    std::string buildFlags;              // as the go settings give them, one text
    std::vector<std::pair<std::string, std::string>> environment;
};
// The arguments of launch: mode debug or test, the folder as program, the program's output sent
// to the client as output events (outputMode remote), the program built for windows/amd64 (dlv
// has no windows/386).
nlohmann::json launchArguments(const LaunchTarget& target);

// The arguments of setBreakpoints: every breakpoint of one file, by its line from 1.
nlohmann::json setBreakpointsArguments(const std::string& path, const std::vector<int>& lines);

// What setBreakpoints answered for each breakpoint, in the order they were sent.
struct PlacedBreakpoint {
    bool verified = false;
    int line = 0;          // where the adapter placed it (0: not said)
    std::string message;   // why it could not be placed
};
std::vector<PlacedBreakpoint> readPlacedBreakpoints(const nlohmann::json& body);

// A stopped event.
struct Stop {
    std::string reason;              // breakpoint, step, pause, exception, entry, ...
    std::optional<int> threadId;     // absent after a pause
    std::string description;
    std::string text;                // an exception's message
};
bool readStop(const nlohmann::json& body, Stop& stop);
// The thread whose stack is shown: the stop's own, else the one that stopped last, else the first
// the adapter lists; 0 when none is known.
int threadToShow(const Stop& stop, int lastStopped, const std::vector<int>& threads);
// What the status bar says of a stop: "Kelto: stopped at a breakpoint", "... after a step",
// "... (paused)", "Kelto: panic: <its message>".
std::string stopStatus(const Stop& stop);

// The threads (goroutines) a threads answer names: id and name, and the ids alone.
std::vector<std::pair<int, std::string>> readThreads(const nlohmann::json& body);
std::vector<int> readThreadIds(const nlohmann::json& body);

struct StackFrame {
    int id = 0;
    std::string name;
    std::string path;  // empty when the frame has no source (runtime assembly)
    int line = 0;
    int column = 0;
};
std::vector<StackFrame> readStackFrames(const nlohmann::json& body);

struct VariableScope {
    std::string name;
    int variablesReference = 0;
    bool expensive = false;
};
std::vector<VariableScope> readScopes(const nlohmann::json& body);

struct Variable {
    std::string name;
    std::string value;
    std::string type;
    int variablesReference = 0;  // > 0: it has children, fetched when it is expanded
};
std::vector<Variable> readVariables(const nlohmann::json& body);

// An output event: the program's standard output or error, or the adapter's own console text.
bool readOutput(const nlohmann::json& body, std::string& category, std::string& text);
