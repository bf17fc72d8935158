/*
 * Sorts incoming bodies into requests, notifications and responses, and writes the client's own
 * messages. parseIncoming starts from kInvalid and sets another kind only once the required
 * members have passed their checks, so each early return means the message is invalid. The writers
 * share envelope for the version member and dumpBody for the text.
 */
#include "lsp/JsonRpc.h"

namespace {

using nlohmann::json;

std::string dumpBody(const json& message) {
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

json envelope() { return json{{"jsonrpc", "2.0"}}; }

}  // namespace

IncomingMessage parseIncoming(std::string_view body) {
    IncomingMessage message;
    json value = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) return message;
    const auto version = value.find("jsonrpc");
    if (version == value.end() || *version != "2.0") return message;
    const auto id = value.find("id");
    const auto method = value.find("method");
    const bool hasId = id != value.end() && (id->is_number_integer() || id->is_string());
    if (method != value.end()) {
        if (!method->is_string()) return message;
        message.method = method->get<std::string>();
        const auto params = value.find("params");
        if (params != value.end()) message.params = std::move(*params);
        // A method without an id is a notification. With an id that is neither integer nor string,
        // such as null, the kind stays kInvalid although method and params are filled in.
        if (id == value.end()) {
            message.kind = IncomingMessage::Kind::kNotification;
        } else if (hasId) {
            message.kind = IncomingMessage::Kind::kRequest;
            message.rawId = *id;
        }
        return message;
    }
    if (id == value.end() || !id->is_number_integer()) return message;
    const auto result = value.find("result");
    const auto error = value.find("error");
    // The comparison is true when both are absent or both present. A result of null counts as
    // present.
    if ((result == value.end()) == (error == value.end())) return message;  // exactly one of them
    message.kind = IncomingMessage::Kind::kResponse;
    message.id = id->get<int64_t>();
    if (error != value.end()) {
        message.failed = true;
        if (error->is_object()) {
            const auto code = error->find("code");
            if (code != error->end() && code->is_number_integer()) message.errorCode = code->get<int>();
        }
    } else {
        message.result = std::move(*result);
    }
    return message;
}

std::string requestBody(int64_t id, std::string_view method, const json& params) {
    json message = envelope();
    message["id"] = id;
    message["method"] = method;
    // Null stands for no parameters, and the member is then left out.
    if (!params.is_null()) message["params"] = params;
    return dumpBody(message);
}

std::string notificationBody(std::string_view method, const json& params) {
    json message = envelope();
    message["method"] = method;
    if (!params.is_null()) message["params"] = params;
    return dumpBody(message);
}

std::string responseBody(const json& id, const json& result) {
    json message = envelope();
    message["id"] = id;
    // Written even when null, since a response without error must carry a result.
    message["result"] = result;
    return dumpBody(message);
}

std::string errorResponseBody(const json& id, int code, std::string_view text) {
    json message = envelope();
    message["id"] = id;
    message["error"] = json{{"code", code}, {"message", text}};
    return dumpBody(message);
}
