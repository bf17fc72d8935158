#include "lsp/LanguageSession.h"

#include "lsp/Workspace.h"

#include <utility>

namespace {

using nlohmann::json;

constexpr unsigned long long kRestartWindowMs = 60000;

std::wstring folderName(const std::wstring& root) {
    const size_t cut = root.find_last_of(L"\\/");
    return cut == std::wstring::npos ? root : root.substr(cut + 1);
}

json workspaceFolder(const std::wstring& root) {
    std::string name;
    for (wchar_t c : folderName(root)) name += c < 0x80 ? static_cast<char>(c) : '_';
    return json{{"uri", fileUri(root)}, {"name", name}};
}

// What this client can take: plain-text completion labels, signature help with offsets, folders.
json clientCapabilities() {
    return json{
        {"textDocument",
         {{"synchronization", {{"dynamicRegistration", false}, {"didSave", false}}},
          {"completion", {{"completionItem", {{"snippetSupport", false}}}, {"contextSupport", false}}},
          {"signatureHelp",
           {{"signatureInformation",
             {{"parameterInformation", {{"labelOffsetSupport", true}}}, {"activeParameterSupport", true}}}}}}},
        {"workspace", {{"workspaceFolders", true}, {"configuration", false},
                       // Files changed on disk are told as the client sees them; it registers no watchers.
                       {"didChangeWatchedFiles", {{"dynamicRegistration", false}}}}},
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
    json kind = *sync;
    if (kind.is_object()) kind = kind.value("change", json(1));
    return kind.is_number_integer() && kind.get<long long>() == 2 ? LanguageSession::ChangeSync::kIncremental
                                                                  : LanguageSession::ChangeSync::kWholeText;
}

}  // namespace

LanguageSession::LanguageSession(std::wstring logPath) : logPath_(std::move(logPath)) {
    client_.onLost = [this] { onLost(); };
    client_.onNotification = [this](const IncomingMessage& message) {
        if (onNotification) onNotification(message);
    };
}

LanguageSession::~LanguageSession() { client_.stop(false); }

bool LanguageSession::ensureStarted(const std::wstring& serverPath, const std::wstring& root,
                                    const std::vector<std::pair<std::wstring, std::wstring>>& defaults) {
    if (gaveUp_) return false;
    if (client_.running()) return true;
    const unsigned long long now = GetTickCount64();
    if (lost_) {
        while (!restarts_.empty() && now - restarts_.front() >= kRestartWindowMs) restarts_.pop_front();
        if (static_cast<int>(restarts_.size()) >= kMaxRestartsPerMinute) {
            gaveUp_ = true;
            return false;
        }
        restarts_.push_back(now);
    }
    lost_ = false;
    if (!logStarted_ && !logPath_.empty()) {
        logStarted_ = true;
        DeleteFileW(logPath_.c_str());  // the log is this editor session's; a failure keeps appending
    }
    ServerLaunch launch{serverPath, std::wstring(), root, logPath_, defaults};
    documents_.clear();
    roots_.clear();
    held_.clear();
    sentIds_.clear();
    initialized_ = false;
    if (!client_.start(launch)) {
        lost_ = true;  // a server that will not start counts as one lost
        return false;
    }
    roots_.insert(root);
    json params = {
        {"processId", GetCurrentProcessId()},
        {"clientInfo", {{"name", "Kelto"}}},
        {"rootUri", fileUri(root)},
        {"capabilities", clientCapabilities()},
        {"workspaceFolders", json::array({workspaceFolder(root)})},
    };
    client_.request("initialize", params, [this](const IncomingMessage& answer) { onInitialized(answer); });
    return true;
}

void LanguageSession::onInitialized(const IncomingMessage& answer) {
    if (answer.failed) {
        // A server that refuses to start is as good as lost.
        client_.stop(false);
        onLost();
        return;
    }
    initialized_ = true;
    changeSync_ = changeSyncOf(answer.result);
    client_.notify("initialized", json::object());
    std::deque<Held> held = std::move(held_);
    held_.clear();
    for (Held& item : held) {
        if (item.requestId == 0) {
            client_.notify(item.method, item.params);
        } else {
            sentIds_[item.requestId] = client_.request(item.method, item.params, std::move(item.handler));
        }
    }
}

void LanguageSession::onLost() {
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
    } else {
        held_.push_back(Held{method, params, 0, nullptr});
    }
}

void LanguageSession::addRoot(const std::wstring& root) {
    if (!client_.running() || roots_.count(root) != 0) return;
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
        send("textDocument/didOpen",
             {{"textDocument", {{"uri", uri}, {"languageId", "go"}, {"version", version}, {"text", text}}}});
        break;
    case DocumentVersions::Send::kChange:
        send("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                        {"contentChanges", json::array({{{"text", text}}})}});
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
    const int64_t id = nextHeldId_--;
    held_.push_back(Held{method, params, id, std::move(handler)});
    return id;
}

void LanguageSession::cancel(int64_t id) {
    if (id == 0) return;
    if (id < 0) {
        const auto sent = sentIds_.find(id);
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
    const bool wasRunning = client_.running();
    client_.stop(true);
    if (wasRunning && onStopped) onStopped();
}
