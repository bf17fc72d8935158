#include "lsp/LanguageClient.h"

#include "lsp/Framing.h"
#include "process/ProcessRunner.h"

#include <algorithm>
#include <utility>

namespace {

constexpr wchar_t kWindowClass[] = L"KeltoLanguageClient";
constexpr UINT kArrivedMessage = WM_APP + 1;
constexpr DWORD kReadBytes = 65536;
constexpr DWORD kThreadEndMs = 1000;
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelTries = 50;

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
    bool closing = false;
    std::condition_variable wake;
    // What the reader read, for the editor's thread; lost: the stream ended or broke.
    std::deque<IncomingMessage> inbox;
    bool lost = false;
    int64_t shutdownId = 0;

    void send(std::string body) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closing) return;
            outbox.push_back(encodeFrame(body));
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

    void hand(IncomingMessage message) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            inbox.push_back(std::move(message));
        }
        PostMessageW(window, kArrivedMessage, 0, 0);  // a failure leaves it for the next one
    }

    void read() {
        FrameReader reader;
        std::unique_ptr<char[]> buffer(new char[kReadBytes]);
        bool broken = false;
        while (!broken) {
            DWORD got = 0;
            if (!ReadFile(output.get(), buffer.get(), kReadBytes, &got, nullptr) || got == 0) break;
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
                        answerServer(message);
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
        {
            std::lock_guard<std::mutex> lock(mutex);
            lost = true;
        }
        PostMessageW(window, kArrivedMessage, 0, 0);
    }
};

LanguageClient::LanguageClient() = default;

LanguageClient::~LanguageClient() {
    stop(false);
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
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
    if (window_ == nullptr) return false;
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
    if (!launch.logPath.empty()) {
        childError.reset(CreateFileW(launch.logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (childError.get() == INVALID_HANDLE_VALUE) childError.release();
    }
    if (!childError) {
        // Nowhere to log: the null device, never a pipe nobody reads.
        childError.reset(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     0, nullptr));
        if (childError.get() == INVALID_HANDLE_VALUE) childError.release();
    }

    std::wstring commandLine = L"\"" + launch.program + L"\"";
    if (!launch.arguments.empty()) commandLine += L" " + launch.arguments;
    std::wstring environment = environmentBlock(launch.defaults, launch.variables);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.get();
    startup.hStdOutput = childOutput.get();
    startup.hStdError = childError.get();
    PROCESS_INFORMATION info = {};
    // A job of its own for each server: one that was ended takes no new process under Wine.
    job_ = KillOnCloseJob();
    job_.create();  // without a job the server runs as any child; stop() still ends it
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(launch.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        launch.workingDirectory.empty() ? nullptr : launch.workingDirectory.c_str(), &startup, &info)) {
        return false;
    }
    process_.reset(info.hProcess);
    UniqueHandle mainThread(info.hThread);
    job_.assign(process_.get());  // a failure leaves it outside the job; stop() ends it by its handle
    ResumeThread(mainThread.get());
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
    return true;
}

bool LanguageClient::running() {
    if (!running_) return false;
    bool lost = WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        lost = lost || shared_->lost;
    }
    if (!lost) return true;
    teardown();
    if (onLost) onLost();
    return false;
}

int64_t LanguageClient::request(const std::string& method, const nlohmann::json& params, AnswerHandler handler) {
    if (!running()) return 0;
    const int64_t id = nextId_++;
    shared_->send(requestBody(id, method, params));
    handlers_[id] = std::move(handler);
    return id;
}

void LanguageClient::notify(const std::string& method, const nlohmann::json& params) {
    if (running_) shared_->send(notificationBody(method, params));
}

void LanguageClient::cancel(int64_t id) {
    if (handlers_.erase(id) == 0) return;
    notify("$/cancelRequest", {{"id", id}});
}

void LanguageClient::deliver() {
    if (!shared_) return;
    const std::shared_ptr<Shared> shared = shared_;
    for (;;) {
        IncomingMessage message;
        bool lost = false;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (!shared->inbox.empty()) {
                message = std::move(shared->inbox.front());
                shared->inbox.pop_front();
            } else {
                lost = shared->lost;
                if (!lost) return;
            }
        }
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
        const auto found = handlers_.find(message.id);
        if (found == handlers_.end()) continue;  // cancelled, or an id we never sent: dropped
        AnswerHandler handler = std::move(found->second);
        handlers_.erase(found);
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
    handlers_.clear();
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
