/*
 * Drives a language server through LanguageClient: starts it, sends initialize, and passes
 * documents, notifications and requests on. Until the initialize answer arrives, send() and
 * request() put their work in held_; onInitialized then sends that queue in order, and later calls
 * go straight to the client. ensureStarted has to come first, since the sending methods do nothing
 * while the client is not running. When the client reports a loss, onLost resets what was known of
 * that server and sets lost_, which makes the next ensureStarted count against the restart limit.
 */
#include "lsp/LanguageSession.h"

#include "lsp/Workspace.h"

#include <algorithm>
#include <utility>

namespace {

using nlohmann::json;

constexpr unsigned long long kRestartWindowMs = 60000;

// C:\src\app gives app; a root that ends in a separator gives an empty name.
std::wstring folderName(const std::wstring& root) {
    const size_t cut = root.find_last_of(L"\\/");
    return cut == std::wstring::npos ? root : root.substr(cut + 1);
}

json workspaceFolder(const std::wstring& root) {
    std::string name;
    // Each UTF-16 unit outside ASCII becomes one underscore, so a surrogate pair gives two; the
    // uri is built from the root itself.
    for (wchar_t c : folderName(root)) name += c < 0x80 ? static_cast<char>(c) : '_';
    return json{{"uri", fileUri(root)}, {"name", name}};
}

// What this client can take: plain-text completion labels, signature help with offsets, folders,
// settings asked for, and progress the server reports (its requests for it are answered).
json clientCapabilities(bool configuration) {
    return json{
        {"textDocument",
         {{"synchronization", {{"dynamicRegistration", false}, {"didSave", false}}},
          {"completion", {{"completionItem", {{"snippetSupport", false}}}, {"contextSupport", false}}},
          {"signatureHelp",
           {{"signatureInformation",
             {{"parameterInformation", {{"labelOffsetSupport", true}}}, {"activeParameterSupport", true}}}}}}},
        {"workspace", {{"workspaceFolders", true}, {"configuration", configuration},
                       // Files changed on disk are told as the client sees them; it registers no watchers.
                       {"didChangeWatchedFiles", {{"dynamicRegistration", false}}}}},
        {"window", {{"workDoneProgress", true}}},
        {"general", {{"positionEncodings", json::array({"utf-16"})}}},
    };
}

// textDocumentSync: a kind, or options whose "change" is the kind. 2 is Incremental.
LanguageSession::ChangeSync changeSyncOf(const json& result) {
    if (!result.is_object() || !result.contains("capabilities") || !result["capabilities"].is_object()) {
        return LanguageSession::ChangeSync::kWholeText;
    }
    const json& capabilities = result["capabilities"];
    const auto sync = capabilities.find("textDocumentSync");
    if (sync == capabilities.end()) return LanguageSession::ChangeSync::kWholeText;
    // A bare 2 and {"change": 2} both give kIncremental; an options object without "change" counts
    // as 1, and any other value ends as kWholeText.
    json kind = *sync;
    if (kind.is_object()) kind = kind.value("change", json(1));
    return kind.is_number_integer() && kind.get<long long>() == 2 ? LanguageSession::ChangeSync::kIncremental
                                                                  : LanguageSession::ChangeSync::kWholeText;
}

// What the edit commands need: workspace edits with versioned document changes, the server's
// workspace/applyEdit, code actions as literals (the preferred one marked), rename with its check,
// and window/showDocument, which gopls's commands that browse documentation or assembly ask.
json withEditCapabilities(json capabilities) {
    // Assigning key by key adds to what clientCapabilities set, such as workspaceFolders, instead
    // of replacing the whole workspace object.
    capabilities["workspace"]["applyEdit"] = true;
    capabilities["window"]["showDocument"] = {{"support", true}};
    capabilities["workspace"]["workspaceEdit"] = {{"documentChanges", true}};
    capabilities["textDocument"]["formatting"] = {{"dynamicRegistration", false}};
    capabilities["textDocument"]["rename"] = {{"dynamicRegistration", false}, {"prepareSupport", true}};
    capabilities["textDocument"]["references"] = {{"dynamicRegistration", false}};
    capabilities["textDocument"]["codeAction"] = {
        {"dynamicRegistration", false},
        {"isPreferredSupport", true},
        {"codeActionLiteralSupport",
         {{"codeActionKind",
           {{"valueSet", json::array({"quickfix", "refactor", "refactor.extract", "refactor.inline", "refactor.rewrite",
                                      "source", "source.organizeImports"})}}}}}};
    return capabilities;
}

}  // namespace

LanguageSession::LanguageSession(std::wstring logPath) : logPath_(std::move(logPath)) {
    client_.onLost = [this] { onLost("it ended"); };
    // The owner's handlers are looked up when a message arrives, so they can be set after
    // construction.
    client_.onNotification = [this](const IncomingMessage& message) {
        if (onNotification) onNotification(message);
    };
    client_.onRequest = [this](const IncomingMessage& message) {
        if (onRequest) {
            onRequest(message);
        } else {
            client_.respond(message.rawId, {{"applied", false}});
        }
    };
}

LanguageSession::~LanguageSession() { client_.stop(false); }

bool LanguageSession::ensureStarted(const std::wstring& serverPath, const std::wstring& root,
                                    const std::vector<std::pair<std::wstring, std::wstring>>& defaults) {
    if (gaveUp_) return false;
    if (client_.running()) return true;
    const unsigned long long now = GetTickCount64();
    // Only starts after a loss are counted. With restarts at 0, 10000 and 20000 ms, a call at
    // 30000 finds three entries and gives up; at 60000 the oldest has left the window and the
    // start goes ahead.
    if (lost_) {
        while (!restarts_.empty() && now - restarts_.front() >= kRestartWindowMs) restarts_.pop_front();
        if (static_cast<int>(restarts_.size()) >= kMaxRestartsPerMinute) {
            gaveUp_ = true;
            tell("stopped (it ended " + std::to_string(kMaxRestartsPerMinute) + " times in a minute; not started again)");
            return false;
        }
        restarts_.push_back(now);
    }
    lost_ = false;
    if (!logStarted_ && !logPath_.empty()) {
        logStarted_ = true;
        DeleteFileW(logPath_.c_str());  // the log is this editor session's; a failure keeps appending
    }
    ServerLaunch launch{serverPath, std::wstring(), root, logPath_, defaults, options_.variables};
    // The server asks for its section's settings (an empty object when the user set none), and
    // waits for the answer before it serves.
    const bool configured = !options_.configurationSection.empty();
    if (configured) {
        launch.configuration[options_.configurationSection] =
            options_.settings.is_null() ? json::object() : options_.settings;
    }
    // The new process knows nothing of earlier documents, roots or ids. shutdown() empties only
    // held_, so the rest has to be cleared here, before anything is sent to the new server.
    documents_.clear();
    roots_.clear();
    held_.clear();
    sentIds_.clear();
    initialized_ = false;
    if (!client_.start(launch)) {
        lost_ = true;  // a server that will not start counts as one lost
        tell("stopped (it could not be started)");
        return false;
    }
    tell("starting");
    roots_.insert(root);
    json params = {
        {"processId", GetCurrentProcessId()},
        {"clientInfo", {{"name", "Kelto"}}},
        {"rootUri", fileUri(root)},
        {"capabilities", withEditCapabilities(clientCapabilities(configured))},
        {"workspaceFolders", json::array({workspaceFolder(root)})},
    };
    if (!options_.settings.is_null()) params["initializationOptions"] = options_.settings;
    initializeId_ = client_.request("initialize", params, [this](const IncomingMessage& answer) { onInitialized(answer); });
    return true;
}

// The filter picks the answers that may be handled during the wait. The initialize answer has to
// pass, because handling it sends the held requests being waited for. Held ids are looked up again
// for each message, since the mapping can appear during the wait: with -1 in answers,
// onInitialized may map -1 to 7, and from then on the response with id 7 passes.
void LanguageSession::waitWhile(const std::function<bool()>& waiting, DWORD ms, const std::vector<int64_t>& answers) {
    client_.waitWhile(waiting, ms, [this, &answers](const IncomingMessage& message) {
        if (message.kind != IncomingMessage::Kind::kResponse) return false;
        if (message.id == initializeId_) return true;
        return std::any_of(answers.begin(), answers.end(), [&](int64_t id) {
            const auto sent = id < 0 ? sentIds_.find(id) : sentIds_.end();  // a held request's id, once sent
            return (sent == sentIds_.end() ? id : sent->second) == message.id;
        });
    });
}

void LanguageSession::onInitialized(const IncomingMessage& answer) {
    if (answer.failed) {
        // A server that refuses to start is as good as lost.
        client_.stop(false);
        // Sets lost_, so the next ensureStarted counts as a restart and repeated refusals reach
        // the limit.
        onLost("it refused to initialize");
        return;
    }
    initialized_ = true;
    changeSync_ = changeSyncOf(answer.result);
    tell("ready");
    // The protocol wants this notification before any other from the client, so it goes out ahead
    // of the held ones.
    client_.notify("initialized", json::object());
    // Moved into a local so that the loop does not depend on held_, which onLost, cancel and send
    // can change.
    std::deque<Held> held = std::move(held_);
    held_.clear();
    for (Held& item : held) {
        if (item.requestId == 0) {
            client_.notify(item.method, item.params);
        } else {
            // The caller still has the negative id; the mapping lets cancel and waitWhile find the
            // request under the client's id.
            sentIds_[item.requestId] = client_.request(item.method, item.params, std::move(item.handler));
        }
    }
}

// Clearing documents_ and roots_ makes the next server be told of them afresh. Held requests are
// dropped here without their handlers being called. onStopped runs last, so the callback finds the
// session already reset.
void LanguageSession::onLost(const std::string& why) {
    tell("stopped (" + why + ")");
    lost_ = true;
    initialized_ = false;
    held_.clear();
    sentIds_.clear();
    documents_.clear();
    roots_.clear();
    if (onStopped) onStopped();
}

void LanguageSession::send(const std::string& method, const json& params) {
    if (!client_.running()) return;
    if (initialized_) {
        client_.notify(method, params);
    } else if (!replacesHeldText(method, params)) {
        held_.push_back(Held{method, params, 0, nullptr});
    }
}

// Walks held_ from the newest entry back to the latest one for this document. With a didOpen of
// version 1 held, a change to version 2 rewrites that didOpen to version 2 with the new text and
// nothing is appended, so the server gets one message instead of two.
bool LanguageSession::replacesHeldText(const std::string& method, const json& params) {
    // Only a change that carries the whole text supersedes what is held of the document.
    if (method != "textDocument/didChange") return false;
    const json* changes = params.contains("contentChanges") ? &params["contentChanges"] : nullptr;
    // A change with a range, or one of several changes, builds on the text before it, so it has to
    // be held as an entry of its own.
    if (changes == nullptr || !changes->is_array() || changes->size() != 1 || !(*changes)[0].is_object() ||
        (*changes)[0].contains("range") || !(*changes)[0].contains("text")) {
        return false;
    }
    const json& document = params.value("textDocument", json::object());
    const std::string uri = document.value("uri", "");
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        if (it->requestId != 0) continue;  // a request asks about the text; it does not hold one
        const json& held = it->params.value("textDocument", json::object());
        if (held.value("uri", "") != uri) continue;
        if (it->method == "textDocument/didOpen") {
            it->params["textDocument"]["text"] = (*changes)[0]["text"];
            it->params["textDocument"]["version"] = document.value("version", json());
            return true;
        }
        if (it->method == "textDocument/didChange") {
            it->params = params;
            return true;
        }
        return false;  // closed meanwhile: the change is held after the close
    }
    return false;
}

void LanguageSession::addRoot(const std::wstring& root) {
    if (!client_.running() || roots_.count(root) != 0) return;
    // Recorded at once, even if the notification is only held, so a second call for the same root
    // queues nothing more.
    roots_.insert(root);
    send("workspace/didChangeWorkspaceFolders",
         {{"event", {{"added", json::array({workspaceFolder(root)})}, {"removed", json::array()}}}});
}

void LanguageSession::sync(const std::string& uri, const std::string& text) {
    if (!client_.running()) return;
    int version = 0;
    switch (documents_.update(uri, text, version)) {
    case DocumentVersions::Send::kNothing:
        break;
    case DocumentVersions::Send::kOpen:
        send("textDocument/didOpen", didOpenParams(uri, version, text));
        break;
    case DocumentVersions::Send::kChange:
        send("textDocument/didChange", didChangeParams(uri, version, text));
        break;
    }
}

void LanguageSession::close(const std::string& uri) {
    if (!client_.running() || !documents_.close(uri)) return;
    send("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
}

int64_t LanguageSession::request(const std::string& method, const json& params,
                                 LanguageClient::AnswerHandler handler) {
    if (!client_.running()) return 0;
    if (initialized_) return client_.request(method, params, std::move(handler));
    // Held ids count down from -1, which sets them apart from 0 and from ids already sent. The
    // counter is not reset at a restart, so an id kept from a lost server cannot match a newer
    // request.
    const int64_t id = nextHeldId_--;
    held_.push_back(Held{method, params, id, std::move(handler)});
    return id;
}

void LanguageSession::cancel(int64_t id) {
    if (id == 0) return;
    if (id < 0) {
        const auto sent = sentIds_.find(id);
        // Not sent yet: taking it out of the queue is enough, and its handler is destroyed
        // uncalled. An id found in neither place, such as one from before a restart, is ignored.
        if (sent == sentIds_.end()) {
            for (auto it = held_.begin(); it != held_.end(); ++it) {
                if (it->requestId == id) {
                    held_.erase(it);
                    break;
                }
            }
            return;
        }
        id = sent->second;
        sentIds_.erase(sent);
    }
    client_.cancel(id);
}

void LanguageSession::shutdown() {
    held_.clear();
    // Read before stop(), since afterwards there is no telling whether a server was running and
    // onStopped is due.
    const bool wasRunning = client_.running();
    client_.stop(true);
    if (wasRunning) tell("stopped (shut down)");
    if (wasRunning && onStopped) onStopped();
}
