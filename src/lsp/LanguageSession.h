#pragma once
// The editor's one session with a language server: started on demand, initialized, told of the
// workspace roots and of the documents' texts (while initialize is unanswered, the newest text of
// each document is held), started again when it is lost (stalled, see ServerWatch.h; at most
// kMaxRestartsPerMinute times a minute; after that it gives up for the rest of the editor's
// session), and stopped within bounds at the editor's shutdown.

#include "lsp/Documents.h"
#include "lsp/LanguageClient.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

constexpr int kMaxRestartsPerMinute = 3;

// What the user set for the server: its settings, handed over as initializationOptions and as the
// answer to workspace/configuration for configurationSection; variables set for it over the editor's.
struct ServerOptions {
    nlohmann::json settings;  // null: none given
    std::string configurationSection;
    std::vector<std::pair<std::wstring, std::wstring>> variables;
};

class LanguageSession {
public:
    // logPath: where the server's standard error is appended.
    explicit LanguageSession(std::wstring logPath);
    ~LanguageSession();

    // Starts the server at serverPath when none runs, with root as its first workspace folder
    // (defaults: variables given to it when the editor has none of them). False when it cannot
    // serve: it could not be started, or it was lost too often.
    bool ensureStarted(const std::wstring& serverPath, const std::wstring& root,
                       const std::vector<std::pair<std::wstring, std::wstring>>& defaults);
    bool gaveUp() const { return gaveUp_; }
    // What the server is started with from its next start on.
    void setOptions(ServerOptions options) { options_ = std::move(options); }
    // Where the server's standard error goes from its next start on.
    void setLogPath(std::wstring logPath) { logPath_ = std::move(logPath); }
    bool running() { return client_.running(); }

    // A further workspace folder (workspace/didChangeWorkspaceFolders when it is new).
    void addRoot(const std::wstring& root);
    // didOpen or didChange (full text) when the server does not have this text of the document.
    void sync(const std::string& uri, const std::string& text);
    // didClose when it was open.
    void close(const std::string& uri);

    // A notification of the client's, held like the others until the server is initialized.
    void notify(const std::string& method, const nlohmann::json& params) { send(method, params); }
    // How the server takes a document's changes (TextDocumentSyncKind), known once it is
    // initialized: kWholeText until then, and for a server that names none.
    enum class ChangeSync { kWholeText = 1, kIncremental = 2 };
    ChangeSync changeSync() const { return initialized_ ? changeSync_ : ChangeSync::kWholeText; }

    // Sent once the server is initialized; until then held, in order. 0: not running.
    int64_t request(const std::string& method, const nlohmann::json& params, LanguageClient::AnswerHandler handler);
    void cancel(int64_t id);

    // At the editor's shutdown: polite, bounded (LanguageClient::stop).
    void shutdown();

    // A notification of the server's (diagnostics and such), on the editor's thread.
    std::function<void(const IncomingMessage&)> onNotification;
    // A request of the server's (workspace/applyEdit, window/showDocument), on the editor's thread; it must be
    // answered with respond(). Without a handler it is answered {"applied": false}.
    std::function<void(const IncomingMessage&)> onRequest;
    void respond(const nlohmann::json& id, const nlohmann::json& result) { client_.respond(id, result); }
    // While waiting() says so, for at most ms milliseconds (a save that must not wait longer), the
    // answers to these requests are handled, and the server's answer to its start (which sends
    // requests held for it); nothing else of the editor's or the server's acts meanwhile: the
    // server's other messages wait, in order, until the editor's loop runs again.
    void waitWhile(const std::function<bool()>& waiting, DWORD ms, const std::vector<int64_t>& answers);
    // The server stopped: it was lost, or shut down. What it told of the documents is void.
    std::function<void()> onStopped;
    // What the user is told of the server: "starting", "ready", "stopped (why)".
    std::function<void(const std::string&)> onState;

private:
    void send(const std::string& method, const nlohmann::json& params);
    // While initialize is unanswered only the newest text of a document is held: true when this
    // whole-text didChange replaced the text of a held didOpen or didChange of its document.
    bool replacesHeldText(const std::string& method, const nlohmann::json& params);
    void onInitialized(const IncomingMessage& answer);
    void onLost(const std::string& why);

    void tell(const std::string& state) {
        if (onState) onState(state);
    }

    std::wstring logPath_;
    ServerOptions options_;
    LanguageClient client_;
    DocumentVersions documents_;
    std::set<std::wstring> roots_;
    bool initialized_ = false;
    int64_t initializeId_ = 0;  // the client's id of this start's initialize
    ChangeSync changeSync_ = ChangeSync::kWholeText;
    bool lost_ = false;          // lost since the last start: the next ensureStarted starts again
    bool gaveUp_ = false;
    bool logStarted_ = false;    // the log is emptied once per editor session
    std::deque<unsigned long long> restarts_;  // tick counts of the starts after a loss
    // What waits for the initialize answer: a notification (id 0) or a request's id and body.
    struct Held {
        std::string method;
        nlohmann::json params;
        int64_t requestId = 0;  // the id the caller was given, or 0 for a notification
        LanguageClient::AnswerHandler handler;
    };
    std::deque<Held> held_;
    // Held requests get ids of their own until they are sent; then the client's id is mapped.
    int64_t nextHeldId_ = -1;
    std::map<int64_t, int64_t> sentIds_;  // held id -> client id
};
