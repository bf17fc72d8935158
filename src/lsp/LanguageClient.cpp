#include "lsp/LanguageClient.h"

#include "process/ChildInJob.h"

#include "framing/Framing.h"
#include "process/ProcessRunner.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <utility>

namespace {

constexpr wchar_t kWindowClass[] = L"KeltoLanguageClient";
constexpr UINT kArrivedMessage = WM_APP + 1;
constexpr UINT_PTR kWatchTimer = 1;
constexpr unsigned long long kLongestWatchPeriodMs = 1000;
constexpr DWORD kReadBytes = 65536;
constexpr DWORD kThreadEndMs = 1000;
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelTries = 50;

// The clients' windows alive; the class is unregistered after the last, so a DLL unloaded and
// loaded again registers its own window procedure.
int liveWindows = 0;

// The bounds, or KELTO_LSP_STALL_MS's value for both (a test's shorter bound).
StallBounds stallBounds() {
    StallBounds bounds;
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(kStallBoundVariable, value, static_cast<DWORD>(std::size(value)));
    if (length == 0 || length >= std::size(value)) return bounds;
    wchar_t* end = nullptr;
    const unsigned long long ms = wcstoull(value, &end, 10);
    if (end == value || *end != L'\0' || ms == 0) return bounds;
    bounds.quietRequestMs = ms;
    bounds.initializeAnswerMs = ms;
    return bounds;
}

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Ends a thread that may be blocked in a read or write: a while to end by itself, then its I/O
// cancelled until it does.
void joinThread(UniqueHandle& thread) {
    if (!thread) return;
    if (WaitForSingleObject(thread.get(), kThreadEndMs) != WAIT_OBJECT_0) {
        for (int attempt = 0; attempt < kCancelTries; ++attempt) {
            CancelSynchronousIo(thread.get());  // fails when the thread is between two calls
            if (WaitForSingleObject(thread.get(), kCancelRetryMs) == WAIT_OBJECT_0) break;
        }
    }
    thread.reset();
}

// The editor's environment with the defaults added (those it lacks) and the variables set, as a
// CreateProcessW block; empty when nothing is added (the child then inherits it as it is).
std::wstring environmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& defaults,
                              const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
    std::vector<std::pair<std::wstring, std::wstring>> overrides;
    for (const auto& variable : defaults) {
        const bool setByUser = std::any_of(variables.begin(), variables.end(), [&variable](const auto& set) {
            return CompareStringOrdinal(set.first.c_str(), -1, variable.first.c_str(), -1, TRUE) == CSTR_EQUAL;
        });
        SetLastError(ERROR_SUCCESS);
        if (!setByUser && GetEnvironmentVariableW(variable.first.c_str(), nullptr, 0) == 0 &&
            GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            overrides.push_back(variable);
        }
    }
    overrides.insert(overrides.end(), variables.begin(), variables.end());
    std::wstring block;
    if (overrides.empty() || !makeEnvironmentBlock(overrides, block)) return std::wstring();
    return block;
}

}  // namespace

struct LanguageClient::Shared {
    // Set once before the threads start.
    HWND window = nullptr;
    nlohmann::json configuration;  // ServerLaunch::configuration
    UniqueHandle input;   // the writer's: the server's standard input
    UniqueHandle output;  // the reader's: the server's standard output
    UniqueHandle shutdownAnswered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    std::mutex mutex;
    // Outgoing frames; the writer closes the input once closing is set and they are written.
    std::deque<std::string> outbox;
    size_t outboxBytes = 0;  // of the frames waiting in it
    bool closing = false;
    std::condition_variable wake;
    // What the reader read, for the editor's thread; lost: the stream ended or broke, or the
    // server stopped reading. notified: a message is posted and the inbox not yet emptied.
    std::deque<IncomingMessage> inbox;
    bool notified = false;
    bool lost = false;
    int64_t shutdownId = 0;
    unsigned long long lastReadAt = 0;  // tick count of the last bytes read, 0 before any

    void send(std::string body) {
        bool overflowed = false;
        try {
            std::string frame = encodeFrame(body);
            std::lock_guard<std::mutex> lock(mutex);
            if (closing) return;
            if (frame.size() > kMaxOutboxBytes - std::min(outboxBytes, kMaxOutboxBytes)) {
                overflowed = true;  // the server no longer reads what it is sent: lost
            } else {
                outboxBytes += frame.size();
                outbox.push_back(std::move(frame));
            }
        } catch (...) {
            overflowed = true;  // out of memory: as good as lost
        }
        if (overflowed) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                lost = true;
                closing = true;
                outbox.clear();
                outboxBytes = 0;
            }
            PostMessageW(window, kArrivedMessage, 0, 0);  // a failure leaves it to the watch timer
        }
        wake.notify_one();
    }

    // Each thread is handed a reference of its own, which keeps this alive until it has ended.
    static DWORD WINAPI writeLoop(void* reference) {
        std::unique_ptr<std::shared_ptr<Shared>> self(static_cast<std::shared_ptr<Shared>*>(reference));
        (*self)->write();
        return 0;
    }
    static DWORD WINAPI readLoop(void* reference) {
        std::unique_ptr<std::shared_ptr<Shared>> self(static_cast<std::shared_ptr<Shared>*>(reference));
        (*self)->read();
        return 0;
    }

    void write() {
        for (;;) {
            std::string frame;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return !outbox.empty() || closing; });
                if (outbox.empty()) break;  // closing, and all is written
                frame = std::move(outbox.front());
                outbox.pop_front();
                outboxBytes -= frame.size();
            }
            size_t done = 0;
            while (done < frame.size()) {
                DWORD written = 0;
                if (!WriteFile(input.get(), frame.data() + done, static_cast<DWORD>(frame.size() - done), &written,
                               nullptr) ||
                    written == 0) {
                    input.reset();  // the server is gone: what is left is thrown away
                    return;
                }
                done += written;
            }
        }
        input.reset();  // under Wine the server runs on until its input is closed
    }

    // A request of the server's gets the plainest answer that lets it go on.
    void answerServer(const IncomingMessage& message) {
        if (message.method == "workspace/configuration") {
            nlohmann::json results = nlohmann::json::array();
            const auto items = message.params.is_object() ? message.params.find("items") : message.params.end();
            if (message.params.is_object() && items != message.params.end() && items->is_array()) {
                for (const nlohmann::json& item : *items) {
                    const auto section = item.is_object() ? item.find("section") : item.end();
                    const bool named = item.is_object() && section != item.end() && section->is_string() &&
                                       configuration.contains(section->get<std::string>());
                    results.push_back(named ? configuration[section->get<std::string>()] : nlohmann::json());
                }
            }
            send(responseBody(message.rawId, results));
        } else if (message.method == "window/workDoneProgress/create" || message.method == "client/registerCapability" ||
                   message.method == "client/unregisterCapability" || message.method == "window/showMessageRequest") {
            send(responseBody(message.rawId, nullptr));
        } else {
            send(errorResponseBody(message.rawId, kMethodNotFound, "not handled by this client"));
        }
    }

    // One message is posted when the inbox gets its first message, not one a message: a burst must
    // not fill the editor's thread's queue, which the editor's own PostMessage calls need.
    void hand(IncomingMessage message) {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            inbox.push_back(std::move(message));
            post = !notified;
            notified = true;
        }
        if (post && !PostMessageW(window, kArrivedMessage, 0, 0)) {
            std::lock_guard<std::mutex> lock(mutex);
            notified = false;  // the next message tries again
        }
    }

    void read() {
        try {
            readFrames();
        } catch (...) {
            // out of memory: the connection is restarted
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            lost = true;
        }
        PostMessageW(window, kArrivedMessage, 0, 0);
    }

    void readFrames() {
        FrameReader reader;
        std::unique_ptr<char[]> buffer(new char[kReadBytes]);
        bool broken = false;
        while (!broken) {
            DWORD got = 0;
            if (!ReadFile(output.get(), buffer.get(), kReadBytes, &got, nullptr) || got == 0) break;
            {
                std::lock_guard<std::mutex> lock(mutex);
                lastReadAt = GetTickCount64();
            }
            try {
                reader.feed(buffer.get(), got);
                for (FrameReader::Event e = reader.next(); e != FrameReader::Event::kNone; e = reader.next()) {
                    if (e == FrameReader::Event::kBroken) {
                        broken = true;
                        break;
                    }
                    if (e != FrameReader::Event::kFrame) continue;  // an oversized frame was skipped
                    IncomingMessage message = parseIncoming(reader.body());
                    switch (message.kind) {
                    case IncomingMessage::Kind::kInvalid:
                        break;  // dropped
                    case IncomingMessage::Kind::kRequest:
                        // An edit of the workspace, or a document to show, is the editor's to
                        // make: answered from there.
                        if (message.method == "workspace/applyEdit" || message.method == "window/showDocument") {
                            hand(std::move(message));
                        } else {
                            answerServer(message);
                        }
                        break;
                    case IncomingMessage::Kind::kResponse: {
                        bool isShutdown;
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            isShutdown = shutdownId != 0 && message.id == shutdownId;
                        }
                        if (isShutdown) SetEvent(shutdownAnswered.get());
                        hand(std::move(message));
                        break;
                    }
                    case IncomingMessage::Kind::kNotification:
                        hand(std::move(message));
                        break;
                    }
                }
            } catch (...) {
                broken = true;  // out of memory: the connection is restarted
            }
        }
    }
};

LanguageClient::LanguageClient() = default;

LanguageClient::~LanguageClient() {
    stop(false);
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        if (--liveWindows == 0) UnregisterClassW(kWindowClass, thisModule());  // a failure leaves it registered
    }
}

bool LanguageClient::ensureWindow() {
    if (window_ != nullptr) return true;
    const HINSTANCE module = thisModule();
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    wc.lpfnWndProc = &LanguageClient::windowProc;
    RegisterClassExW(&wc);  // fails harmlessly when the class is registered already
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (window_ == nullptr) {
        if (liveWindows == 0) UnregisterClassW(kWindowClass, module);
        return false;
    }
    ++liveWindows;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

LRESULT CALLBACK LanguageClient::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == kArrivedMessage) {
            auto* client = reinterpret_cast<LanguageClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (client != nullptr) client->deliver();
            return 0;
        }
        if (message == WM_TIMER && wParam == kWatchTimer) {
            auto* client = reinterpret_cast<LanguageClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (client != nullptr) client->running();  // a stalled server is handled as lost there
            return 0;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool LanguageClient::start(const ServerLaunch& launch) {
    stop(false);
    if (!ensureWindow()) return false;
    auto shared = std::make_shared<Shared>();
    shared->window = window_;
    shared->configuration = launch.configuration.is_object() ? launch.configuration : nlohmann::json::object();

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    UniqueHandle childInput, childOutput, childError;
    if (!CreatePipe(childInput.put(), shared->input.put(), &inherit, 0)) return false;
    if (!CreatePipe(shared->output.put(), childOutput.put(), &inherit, 0)) return false;
    SetHandleInformation(shared->input.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(shared->output.get(), HANDLE_FLAG_INHERIT, 0);
    childError.reset(openLogForChild(launch.logPath));

    std::wstring commandLine = L"\"" + launch.program + L"\"";
    if (!launch.arguments.empty()) commandLine += L" " + launch.arguments;
    std::wstring environment = environmentBlock(launch.defaults, launch.variables);
    DWORD processId = 0;
    if (!startChildInJob({launch.program, commandLine, environment, launch.workingDirectory, childInput.get(), childOutput.get(),
                          childError.get()},
                         job_, process_, processId)) {
        return false;
    }
    // The child holds its ends now; ours close, so its exit is the end of our reads.
    childInput.reset();
    childOutput.reset();
    childError.reset();

    shared_ = shared;
    auto* writerRef = new std::shared_ptr<Shared>(shared);
    auto* readerRef = new std::shared_ptr<Shared>(shared);
    writerThread_.reset(CreateThread(nullptr, 0, &Shared::writeLoop, writerRef, 0, nullptr));
    if (!writerThread_) delete writerRef;
    readerThread_.reset(CreateThread(nullptr, 0, &Shared::readLoop, readerRef, 0, nullptr));
    if (!readerThread_) delete readerRef;
    if (!writerThread_ || !readerThread_) {
        teardown();
        return false;
    }
    running_ = true;
    bounds_ = stallBounds();
    const unsigned long long period =
        std::max<unsigned long long>(10, std::min(kLongestWatchPeriodMs, bounds_.quietRequestMs / 4));
    watchTimer_ = SetTimer(window_, kWatchTimer, static_cast<UINT>(period), nullptr);  // 0: noticed at use only
    return true;
}

bool LanguageClient::running() {
    if (!running_) return false;
    bool lost = WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        lost = lost || shared_->lost;
    }
    if (!lost && !stalled()) return true;
    teardown();
    if (onLost) onLost();
    return false;
}

int64_t LanguageClient::request(const std::string& method, const nlohmann::json& params, AnswerHandler handler) {
    if (!running()) return 0;
    const int64_t id = nextId_++;
    shared_->send(requestBody(id, method, params));
    pending_[id] = Pending{std::move(handler), GetTickCount64(), method == "initialize"};
    return id;
}

bool LanguageClient::stalled() const {
    ServerClock clock;
    for (const auto& entry : pending_) {
        const Pending& request = entry.second;
        if (request.initialize) {
            clock.initializeOutstanding = true;
            clock.initializeSentAt = request.sentAt;
        } else if (!clock.requestOutstanding || request.sentAt < clock.oldestRequestSentAt) {
            clock.requestOutstanding = true;
            clock.oldestRequestSentAt = request.sentAt;
        }
    }
    if (!clock.requestOutstanding && !clock.initializeOutstanding) return false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (!shared_->inbox.empty()) return false;  // answers wait for the editor's thread, not the server
        clock.lastReadAt = shared_->lastReadAt;
    }
    return serverStalled(clock, GetTickCount64(), bounds_);
}

void LanguageClient::notify(const std::string& method, const nlohmann::json& params) {
    if (running_) shared_->send(notificationBody(method, params));
}

void LanguageClient::respond(const nlohmann::json& id, const nlohmann::json& result) {
    if (running_) shared_->send(responseBody(id, result));
}

void LanguageClient::waitWhile(const std::function<bool()>& waiting, DWORD ms, const Admits& admits) {
    const Admits* outer = admits_;
    admits_ = &admits;
    const unsigned long long end = GetTickCount64() + ms;
    while (window_ != nullptr && waiting()) {
        MSG message;
        // Only this client's window: what arrived, and its watch timer; nothing of the editor's.
        if (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
            continue;
        }
        const unsigned long long now = GetTickCount64();
        if (now >= end) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_POSTMESSAGE | QS_TIMER);
    }
    admits_ = outer;
    if (!shared_ || window_ == nullptr) return;
    // What was held back is handled once the editor's loop runs again.
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        post = !shared_->inbox.empty() && !shared_->notified;
        if (post) shared_->notified = true;
    }
    if (post && !PostMessageW(window_, kArrivedMessage, 0, 0)) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->notified = false;  // the next message that arrives posts again
    }
}

void LanguageClient::cancel(int64_t id) {
    if (pending_.erase(id) == 0) return;
    notify("$/cancelRequest", {{"id", id}});
}

// The next message that may act (the first one, outside a wait); lost when none is left and the
// connection is lost. With none left, the next message to arrive posts again.
bool LanguageClient::takeAdmitted(Shared& shared, IncomingMessage& message, bool& lost) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    for (auto it = shared.inbox.begin(); it != shared.inbox.end(); ++it) {
        if (admits_ != nullptr && !(*admits_)(*it)) continue;  // held until the wait is over
        message = std::move(*it);
        shared.inbox.erase(it);
        return true;
    }
    shared.notified = false;
    lost = shared.lost;
    return false;
}

void LanguageClient::deliver() {
    if (!shared_) return;
    const std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        IncomingMessage message;
        bool lost = false;
        if (!takeAdmitted(*shared, message, lost) && !lost) return;
        if (lost) {
            if (!running_) return;  // stopped on purpose, or reported already
            teardown();
            if (onLost) onLost();
            return;
        }
        if (message.kind == IncomingMessage::Kind::kNotification) {
            if (onNotification) onNotification(message);
            continue;
        }
        if (message.kind == IncomingMessage::Kind::kRequest) {
            // Never left unanswered: the server waits for it. Not taken: not applied.
            if (onRequest) {
                onRequest(message);
            } else {
                respond(message.rawId, {{"applied", false}});
            }
            if (shared_ != shared) return;
            continue;
        }
        const auto found = pending_.find(message.id);
        if (found == pending_.end()) continue;  // cancelled, or an id we never sent: dropped
        AnswerHandler handler = std::move(found->second.handler);
        pending_.erase(found);
        if (handler) handler(message);
        if (shared_ != shared) return;  // the handler stopped or restarted the connection
    }
}

void LanguageClient::stop(bool polite) {
    if (!process_) {
        teardown();
        return;
    }
    if (polite && running()) {
        const int64_t id = nextId_++;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->shutdownId = id;
        }
        shared_->send(requestBody(id, "shutdown", nullptr));
        WaitForSingleObject(shared_->shutdownAnswered.get(), kShutdownAnswerMs);
        shared_->send(notificationBody("exit", nullptr));
    }
    if (shared_) {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->closing = true;
        }
        shared_->wake.notify_one();
    }
    if (polite) WaitForSingleObject(process_.get(), kExitWaitMs);
    teardown();
}

void LanguageClient::teardown() {
    running_ = false;
    pending_.clear();
    if (watchTimer_ != 0) {
        KillTimer(window_, watchTimer_);
        watchTimer_ = 0;
    }
    if (shared_) {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->closing = true;
        }
        shared_->wake.notify_one();
    }
    job_.terminateAll(1);
    if (process_) TerminateProcess(process_.get(), 1);  // a server outside the job; already ended is fine
    joinThread(writerThread_);
    joinThread(readerThread_);
    process_.reset();
    shared_.reset();  // a message still posted finds no connection and does nothing
}
