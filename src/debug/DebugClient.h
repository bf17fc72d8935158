#pragma once
// One session with the debug adapter: dlv.exe started in a job that ends it (and the program it
// debugs) with the session or the editor, connecting back to the plugin's loopback listener
// (`dlv dap --client-addr=127.0.0.1:PORT`); requests sent and their answers handed to their
// handlers, events to onEvent, all on the thread that made the client, never waited for. A session
// whose adapter leaves a request unanswered for the stall bound (10 s) is ended as lost.

#include "debug/AdapterLink.h"
#include "debug/DapMessages.h"
#include "process/KillOnCloseJob.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// How long an answered request may be outstanding before the adapter counts as lost, and how long
// dlv has to connect after it started. For the tests: KELTO_DAP_STALL_MS replaces both.
constexpr DWORD kAdapterStallMs = 10000;
// launch is answered once dlv has built the program (the standard library too, on a cold cache).
constexpr DWORD kLaunchStallMs = 300000;
constexpr wchar_t kAdapterStallVariable[] = L"KELTO_DAP_STALL_MS";

struct AdapterLaunch {
    std::wstring program;           // full path of dlv.exe
    std::wstring workingDirectory;  // the package's folder
    std::wstring logPath;           // dlv's own output is appended here; empty: thrown away
    std::vector<std::pair<std::wstring, std::wstring>> variables;  // set for dlv over the editor's
};

class DebugClient {
public:
    using AnswerHandler = std::function<void(const DapIncoming&)>;

    DebugClient();
    ~DebugClient();
    DebugClient(const DebugClient&) = delete;
    DebugClient& operator=(const DebugClient&) = delete;

    // Listens, starts dlv and returns at once; false when either could not be had (nothing is left
    // running). Requests made before dlv connected are sent when it does.
    bool start(const AdapterLaunch& launch);
    bool running() const { return running_; }
    // The command line dlv was started with.
    const std::wstring& commandLine() const { return commandLine_; }

    // Sends a request (queued until connected) and returns its seq, 0 when the session is over.
    int request(const std::string& command, const nlohmann::json& arguments, AnswerHandler handler = nullptr);
    // The same with a bound of its own for the answer (launch, which builds the program first).
    int request(const std::string& command, const nlohmann::json& arguments, AnswerHandler handler, DWORD boundMs);
    // disconnect (the program ended with it), then dlv and everything it started are ended; no
    // callback runs after it.
    void stop();

    std::function<void(const DapIncoming&)> onEvent;
    // The session ended by itself: "no connection", "closed", "broken", "lost" (no answer within
    // the bound), "ended" (dlv exited).
    std::function<void(const std::string& why)> onEnded;

private:
    void onMessage(const std::string& body);
    void end(const std::string& why);
    void watch();
    static void CALLBACK onWatchTimer(HWND, UINT, UINT_PTR, DWORD);

    AdapterLink link_;
    KillOnCloseJob job_;
    UniqueHandle process_;
    std::wstring commandLine_;
    bool running_ = false;
    int nextSeq_ = 1;
    struct Pending {
        AnswerHandler handler;
        ULONGLONG sentTick = 0;
        DWORD boundMs = kAdapterStallMs;
    };
    std::map<int, Pending> pending_;
    std::vector<std::string> unsent_;  // bodies written before dlv connected
    DWORD stallMs_ = kAdapterStallMs;
    UINT_PTR watchTimer_ = 0;
};
