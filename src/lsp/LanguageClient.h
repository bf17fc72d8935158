#pragma once
// One connection to a language server: the child process with pipes for its standard input and
// output (its standard error goes to a log file), in a job that ends it with the editor; a writer
// thread, so the editor's thread never waits on a full pipe; a reader thread that frames and parses
// what the server writes and hands it to the editor's thread through a message-only window
// (PostMessage). Every callback runs on the thread that created the client, the editor's.

#include "lsp/JsonRpc.h"
#include "lsp/ServerWatch.h"
#include "process/KillOnCloseJob.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// How long the editor's thread waits at a polite stop: for the answer to "shutdown", then for the
// process to end once its input is closed.
constexpr DWORD kShutdownAnswerMs = 1000;
constexpr DWORD kExitWaitMs = 1000;

// A server that stalls or stops reading counts as lost (ServerWatch.h), noticed by a timer on the
// client's window even while nothing else happens. For the tests: the variable KELTO_LSP_STALL_MS,
// read at each start, replaces both of ServerWatch's time bounds by its value.
constexpr wchar_t kStallBoundVariable[] = L"KELTO_LSP_STALL_MS";

struct ServerLaunch {
    std::wstring program;           // full path of the server
    std::wstring arguments;         // after the program's quoted path, may be empty
    std::wstring workingDirectory;  // empty: the editor's
    std::wstring logPath;           // its standard error is appended here; empty: thrown away
    // Variables set for the child only when the editor's environment has none of that name.
    std::vector<std::pair<std::wstring, std::wstring>> defaults;
    // Variables set for the child over the editor's (after the defaults).
    std::vector<std::pair<std::wstring, std::wstring>> variables;
    // The answers to the server's workspace/configuration requests, by section; a section not
    // named here is answered null.
    nlohmann::json configuration = nlohmann::json::object();
};

class LanguageClient {
public:
    using AnswerHandler = std::function<void(const IncomingMessage&)>;

    LanguageClient();
    ~LanguageClient();
    LanguageClient(const LanguageClient&) = delete;
    LanguageClient& operator=(const LanguageClient&) = delete;

    // Starts the server; false when it could not be started (nothing is left running).
    bool start(const ServerLaunch& launch);
    // True from a successful start until the connection is lost or stopped. A server seen to have
    // ended, stalled or stopped reading, or a stream seen broken, is handled as lost right here
    // (onLost), before any message about it arrives.
    bool running();

    // Queue a request and return its id at once (0 when not running). The handler gets the answer,
    // unless the request is cancelled first or the connection is lost.
    int64_t request(const std::string& method, const nlohmann::json& params, AnswerHandler handler);
    void notify(const std::string& method, const nlohmann::json& params);
    // $/cancelRequest, and the handler is forgotten.
    void cancel(int64_t id);
    bool pending(int64_t id) const { return pending_.count(id) != 0; }

    // polite: "shutdown" (its answer awaited at most kShutdownAnswerMs), "exit", its input closed,
    // at most kExitWaitMs for it to end. Then, either way, the job is ended and the threads joined.
    void stop(bool polite);

    // The connection ended without stop(): the server exited, or its stream broke.
    std::function<void()> onLost;
    // A notification of the server's.
    std::function<void(const IncomingMessage&)> onNotification;
    // A request of the server's that the editor's thread answers (workspace/applyEdit,
    // window/showDocument), with respond(); without a handler it is answered {"applied": false}.
    std::function<void(const IncomingMessage&)> onRequest;
    void respond(const nlohmann::json& id, const nlohmann::json& result);
    // Which of the arrived messages may act now.
    using Admits = std::function<bool(const IncomingMessage&)>;
    // While waiting() says so, for at most ms milliseconds, handles what arrives for this client
    // that admits lets through, and nothing else of the thread's messages. The rest stays queued,
    // in its order, and is handled from the thread's message loop once the wait is over.
    void waitWhile(const std::function<bool()>& waiting, DWORD ms, const Admits& admits);

private:
    struct Shared;  // what the threads and the editor's thread share, kept alive by all of them
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    bool ensureWindow();
    void deliver();
    bool takeAdmitted(Shared& shared, IncomingMessage& message, bool& lost);
    void teardown();
    bool stalled() const;

    HWND window_ = nullptr;
    std::shared_ptr<Shared> shared_;
    KillOnCloseJob job_;
    UniqueHandle process_;
    UniqueHandle readerThread_;
    UniqueHandle writerThread_;
    bool running_ = false;
    int64_t nextId_ = 1;
    struct Pending {
        AnswerHandler handler;
        unsigned long long sentAt = 0;  // tick count
        bool initialize = false;
    };
    std::map<int64_t, Pending> pending_;
    StallBounds bounds_;
    UINT_PTR watchTimer_ = 0;
    const Admits* admits_ = nullptr;  // during waitWhile: what may act; null: everything
};
