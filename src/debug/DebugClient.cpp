/*
 * Runs dlv as a child process and carries requests, answers and events over the link it opens back
 * to the plugin. request() numbers a message and files its handler in pending_, and onMessage()
 * finds the handler again by that number. Bodies made before the connection wait in unsent_. A
 * timer polls for an exited process and overdue answers. However a running session finishes,
 * stop() included, it goes through end(), which clears this shared state once.
 */
#include "debug/DebugClient.h"

#include "process/ChildInJob.h"

#include "process/ProcessRunner.h"

#include <algorithm>
#include <cstdlib>

namespace {

using nlohmann::json;

// The one session the watch timer reaches (a timer procedure takes no pointer of ours).
DebugClient* watched = nullptr;
constexpr UINT kWatchPeriodMs = 250;
// How long a stop waits for dlv to end by itself after its disconnect, before ending it.
constexpr DWORD kDisconnectWaitMs = 500;

// A value that is unset, too long for the buffer or not a positive number falls back to the
// default: "2000" gives 2000, while "abc" parses to 0 and gives 10000.
DWORD stallBound() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(kAdapterStallVariable, value, static_cast<DWORD>(std::size(value)));
    if (length == 0 || length >= std::size(value)) return kAdapterStallMs;
    const long parsed = std::wcstol(value, nullptr, 10);
    return parsed > 0 ? static_cast<DWORD>(parsed) : kAdapterStallMs;
}

}  // namespace

DebugClient::DebugClient() {
    link_.onConnected = [this] {
        // Queued bodies go out in the order they were requested. Their bounds are counted afresh,
        // so the time dlv took to connect is not held against its answers.
        for (const std::string& body : unsent_) link_.send(body);
        unsent_.clear();
        const ULONGLONG now = GetTickCount64();
        for (auto& entry : pending_) entry.second.sentTick = now;  // sent only now
    };
    link_.onMessage = [this](std::string body) { onMessage(body); };
    link_.onClosed = [this](const std::string& why) { end(why); };
}

DebugClient::~DebugClient() {
    onEvent = nullptr;
    onEnded = nullptr;
    stop();
}

bool DebugClient::start(const AdapterLaunch& launch) {
    if (running_) return false;
    unsigned short port = 0;
    // Listening comes before the launch because the port has to stand in dlv's command line.
    if (!link_.listen(port)) return false;
    commandLine_ = L"\"" + launch.program + L"\" dap --client-addr=127.0.0.1:" + std::to_wstring(port);
    std::wstring environment;
    if (!launch.variables.empty() && !makeEnvironmentBlock(launch.variables, environment)) environment.clear();
    const UniqueHandle input(openLogForChild(std::wstring()));  // the null device: nothing to read
    const UniqueHandle output(openLogForChild(launch.logPath));
    DWORD processId = 0;
    if (!startChildInJob({launch.program, commandLine_, environment, launch.workingDirectory, input.get(), output.get(), output.get()},
                         job_, process_, processId)) {
        link_.close();
        return false;
    }
    stallMs_ = stallBound();
    if (!link_.start(processId, stallMs_)) {
        TerminateProcess(process_.get(), 1);
        process_.reset();
        link_.close();
        return false;
    }
    running_ = true;
    nextSeq_ = 1;
    watched = this;
    // With no window given, the timer is dispatched by this thread's message loop, so watch() runs
    // on the thread that called start().
    watchTimer_ = SetTimer(nullptr, 0, kWatchPeriodMs, &DebugClient::onWatchTimer);
    return true;
}

int DebugClient::request(const std::string& command, const json& arguments, AnswerHandler handler) {
    return request(command, arguments, std::move(handler), stallMs_);
}

int DebugClient::request(const std::string& command, const json& arguments, AnswerHandler handler, DWORD boundMs) {
    if (!running_) return 0;
    const int seq = nextSeq_++;
    const std::string body = dapRequestBody(seq, command, arguments);
    // The larger bound counts: launch keeps its 300000 ms against a stall bound of 10000, but a
    // stall bound set to 400000 would win.
    pending_[seq] = Pending{std::move(handler), GetTickCount64(), std::max(boundMs, stallMs_)};
    if (!link_.connected()) {
        unsent_.push_back(body);
    } else if (!link_.send(body)) {
        pending_.erase(seq);
        // The session ends inside this call: onEnded runs before the caller gets its 0, and the
        // handler is dropped without being called.
        end("closed");
        return 0;
    }
    return seq;
}

void DebugClient::onMessage(const std::string& body) {
    const DapIncoming message = parseDapMessage(body);
    switch (message.kind) {
    case DapIncoming::Kind::kResponse: {
        const auto found = pending_.find(message.requestSeq);
        if (found == pending_.end()) return;  // answered twice, or after a stop
        // The handler leaves the map before it runs, because it may make new requests or end the
        // session, and both change pending_.
        AnswerHandler handler = std::move(found->second.handler);
        pending_.erase(found);
        if (handler) handler(message);
        return;
    }
    case DapIncoming::Kind::kEvent:
        if (onEvent) onEvent(message);
        return;
    case DapIncoming::Kind::kRequest: {
        // A reverse request (runInTerminal, startDebugging): offered to nobody, refused.
        const json refusal = {{"seq", nextSeq_++}, {"type", "response"}, {"request_seq", message.seq},
                              {"success", false}, {"command", message.command}, {"message", "not supported"}};
        link_.send(refusal.dump(-1, ' ', false, json::error_handler_t::replace));
        return;
    }
    case DapIncoming::Kind::kInvalid:
        return;
    }
}

void DebugClient::watch() {
    if (!running_) return;
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
        end("ended");
        return;
    }
    const ULONGLONG now = GetTickCount64();
    const bool stalled = std::any_of(pending_.begin(), pending_.end(),
                                     [&](const auto& entry) { return now - entry.second.sentTick > entry.second.boundMs; });
    if (stalled && link_.connected()) end("lost");
}

void CALLBACK DebugClient::onWatchTimer(HWND, UINT, UINT_PTR, DWORD) {
    try {
        if (watched != nullptr) watched->watch();
    } catch (...) {
    }
}

void DebugClient::end(const std::string& why) {
    if (!running_) return;
    // Cleared first, so that a nested or later call returns at the guard above. onEnded comes
    // last, when nothing of the session is left; handlers still pending are dropped without a
    // call.
    running_ = false;
    if (watchTimer_ != 0) KillTimer(nullptr, watchTimer_);
    watchTimer_ = 0;
    if (watched == this) watched = nullptr;
    link_.close();
    job_.terminateAll(1);
    if (process_) TerminateProcess(process_.get(), 1);  // outside the job when it could not be put in
    process_.reset();
    pending_.clear();
    unsent_.clear();
    if (onEnded) onEnded(why);
}

void DebugClient::stop() {
    if (!running_) return;
    if (link_.connected()) {
        // Sent past request(), since no answer is awaited. The wait blocks this thread for up to
        // 500 ms, less when dlv exits sooner.
        link_.send(dapRequestBody(nextSeq_++, "disconnect", {{"terminateDebuggee", true}}));
        WaitForSingleObject(process_.get(), kDisconnectWaitMs);
    }
    // onEnded is put aside while end() runs, so that a stop that was asked for is not reported as
    // the session ending by itself.
    const auto ended = std::move(onEnded);
    onEnded = nullptr;
    end("stopped");
    onEnded = ended;
}
