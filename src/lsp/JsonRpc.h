#pragma once
// JSON-RPC 2.0 messages of the language server protocol, on nlohmann-json. Pure C++.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// What one frame's body is.
struct IncomingMessage {
    enum class Kind {
        kInvalid,       // not JSON, not UTF-8, not an object, or not a JSON-RPC 2.0 message: dropped
        kResponse,      // an answer to a request of ours: id, and result or error
        kRequest,       // a request of the server's: id, method, params
        kNotification,  // method, params
    };
    Kind kind = Kind::kInvalid;
    int64_t id = 0;           // kResponse: our id (responses to ids that are not integers are kInvalid)
    nlohmann::json rawId;     // kRequest: the server's id, as it sent it (number or string)
    std::string method;       // kRequest, kNotification
    nlohmann::json params;    // kRequest, kNotification (null when absent)
    nlohmann::json result;    // kResponse: null when absent or on error
    bool failed = false;      // kResponse: the server answered with an error
    int errorCode = 0;
};

IncomingMessage parseIncoming(std::string_view body);

// Bodies of what the client writes. Text that is not valid UTF-8 is written with U+FFFD in place
// of the bad bytes, never thrown on.
std::string requestBody(int64_t id, std::string_view method, const nlohmann::json& params);
std::string notificationBody(std::string_view method, const nlohmann::json& params);
std::string responseBody(const nlohmann::json& id, const nlohmann::json& result);
std::string errorResponseBody(const nlohmann::json& id, int code, std::string_view message);

// The error codes used.
constexpr int kMethodNotFound = -32601;
constexpr int kRequestCancelled = -32800;
