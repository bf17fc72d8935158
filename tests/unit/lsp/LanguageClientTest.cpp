// The client's connection against the fake gopls.exe of tests/fixtures: what it costs the editor's
// thread and memory when the server sends a burst, stops reading or stalls, and what it leaves
// behind.

#include "lsp/LanguageClient.h"
#include "MessagePump.h"

#include "EnvironmentGuard.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>

// The reader thread's first allocation, its read buffer of 65536 bytes, can be made to fail once.
std::atomic<bool> failNextReadBuffer{false};

void* operator new[](size_t size) {
    if (size == 65536 && failNextReadBuffer.exchange(false)) throw std::bad_alloc();
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace {

constexpr wchar_t kClientClass[] = L"KeltoLanguageClient";
constexpr UINT kArrived = WM_APP + 1;  // what the client posts to its window
constexpr DWORD kBound = 20000;

class LanguageClientTest : public testing::Test {
protected:
    void SetUp() override {
        work = makeTemporaryDirectory(L"lspclient");
        ASSERT_FALSE(work.empty());
        logPath = work + L"\\lsp.log";
        env.set(L"KELTO_FAKE_LSP_LOG", logPath);
        env.unset(L"KELTO_FAKE_LSP_FAULT");
        env.unset(L"KELTO_FAKE_LSP_FAULT_RUNS");
        env.unset(L"KELTO_FAKE_LSP_DIAGNOSTICS");
        env.unset(kStallBoundVariable);
        client.onLost = [this] { ++lost; };
        client.onNotification = [this](const IncomingMessage&) { ++notifications; };
    }
    void TearDown() override {
        client.stop(false);
        removeDirectoryTree(work);
    }

    bool start() {
        return client.start(ServerLaunch{fixturesDirectory() + L"\\goplsbin\\gopls.exe", L"", work, L"", {}});
    }
    size_t logged(const std::string& line) const {
        const std::string text = readFileBytes(logPath);
        size_t count = 0;
        for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
            if (at == 0 || text[at - 1] == '\n') ++count;
        }
        return count;
    }
    // Dispatches the thread's messages until done() or the bound.
    bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return pumpMessagesUntil(done, timeoutMs); }
    // The client's message-only window: this thread's, not one of another test program beside it.
    static HWND clientWindow() {
        for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kClientClass, nullptr); window != nullptr;
             window = FindWindowExW(HWND_MESSAGE, window, kClientClass, nullptr)) {
            if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
        }
        return nullptr;
    }
    // Waits without dispatching anything, as an editor's thread busy elsewhere does.
    static bool waitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        while (!done()) {
            if (GetTickCount64() >= end) return false;
            Sleep(20);
        }
        return true;
    }

    EnvironmentGuard env;
    std::wstring work;
    std::wstring logPath;
    LanguageClient client;
    int lost = 0;
    int notifications = 0;
};

TEST_F(LanguageClientTest, ABurstOfMessagesPostsOneMessageToTheEditorsThread) {
    // 300 diagnostics notifications after a didOpen, while the editor's thread dispatches nothing.
    constexpr int kBurst = 300;
    std::string published = "[";
    for (int i = 0; i < kBurst; ++i) published += std::string(i == 0 ? "" : ",") + R"({"uri":"$DOC","diagnostics":[]})";
    ASSERT_TRUE(writeFileBytes(work + L"\\burst.json", published + "]"));
    env.set(L"KELTO_FAKE_LSP_DIAGNOSTICS", work + L"\\burst.json");
    ASSERT_TRUE(start());
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///C:/a.go"}, {"text", "package a\n"}}}});
    ASSERT_TRUE(waitUntil([&] { return logged("published") == kBurst; }, kBound));

    // What is posted while the reader takes in the burst, taken off the queue and not dispatched.
    const HWND window = clientWindow();
    ASSERT_NE(window, nullptr);
    int posted = 0;
    MSG last = {};
    const ULONGLONG end = GetTickCount64() + 2000;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, window, kArrived, kArrived, PM_REMOVE)) {
            ++posted;
            last = message;
        }
        Sleep(20);
    }
    EXPECT_EQ(posted, 1);
    ASSERT_GE(posted, 1);
    DispatchMessageW(&last);  // the one message delivers what the inbox holds
    EXPECT_TRUE(pumpUntil([&] { return notifications == kBurst; }, kBound));
    // A message that comes after the inbox was emptied is posted again.
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///C:/b.go"}, {"text", "package b\n"}}}});
    EXPECT_TRUE(pumpUntil([&] { return notifications == 2 * kBurst; }, kBound));
    EXPECT_EQ(lost, 0);
}

TEST_F(LanguageClientTest, AServerThatStopsReadingIsLostAtTheOutboxBound) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"stops-reading");
    ASSERT_TRUE(start());
    const std::string text(1 << 20, 'x');  // a 1 MiB document, sent again at each pause
    size_t sent = 0;
    while (sent < kMaxOutboxBytes / 2) {
        client.notify("textDocument/didChange", {{"contentChanges", nlohmann::json::array({{{"text", text}}})}});
        sent += text.size();
    }
    EXPECT_TRUE(client.running()) << "half the bound is still held";
    while (sent <= kMaxOutboxBytes + text.size() && lost == 0) {
        client.notify("textDocument/didChange", {{"contentChanges", nlohmann::json::array({{{"text", text}}})}});
        sent += text.size();
        client.running();
    }
    EXPECT_TRUE(pumpUntil([&] { return lost == 1; }, kBound));
    EXPECT_FALSE(client.running());
    EXPECT_EQ(lost, 1);
}

TEST_F(LanguageClientTest, AStalledServerIsLostWithoutAnythingElseHappening) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"mute");
    env.set(kStallBoundVariable, L"600");
    ASSERT_TRUE(start());
    bool answered = false;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_NE(client.request("textDocument/hover", nlohmann::json::object(),
                             [&](const IncomingMessage&) { answered = true; }),
              0);
    ASSERT_TRUE(pumpUntil([&] { return readFileBytes(logPath).find("textDocument/hover") != std::string::npos; }, kBound));
    // Only the client's own timer runs meanwhile.
    ASSERT_TRUE(pumpUntil([&] { return lost == 1; }, kBound));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(600));
    EXPECT_FALSE(client.running());
    EXPECT_FALSE(answered);
}

TEST_F(LanguageClientTest, AReaderThatCannotAllocateLosesTheServerNotTheEditor) {
    failNextReadBuffer = true;
    ASSERT_TRUE(start());
    EXPECT_TRUE(pumpUntil([&] { return lost == 1; }, kBound));
    EXPECT_FALSE(failNextReadBuffer) << "the reader's buffer was the allocation that failed";
    EXPECT_FALSE(client.running());
    failNextReadBuffer = false;
    ASSERT_TRUE(start()) << "the next start reads again";
    EXPECT_TRUE(client.running());
}

TEST_F(LanguageClientTest, TheWindowClassLeavesWithTheLastClient) {
    WNDCLASSEXW info = {};
    info.cbSize = sizeof(info);
    const auto registered = [&] { return GetClassInfoExW(GetModuleHandleW(nullptr), kClientClass, &info) != FALSE; };
    const ServerLaunch launch{fixturesDirectory() + L"\\goplsbin\\gopls.exe", L"", work, L"", {}};
    std::optional<LanguageClient> first, second;
    first.emplace();
    second.emplace();
    ASSERT_TRUE(first->start(launch));
    ASSERT_TRUE(second->start(launch));
    EXPECT_TRUE(registered());
    first.reset();
    EXPECT_TRUE(registered()) << "one client is left";
    second.reset();
    // A DLL unloaded and loaded again must register its own window procedure.
    EXPECT_FALSE(registered());
    first.emplace();
    EXPECT_TRUE(first->start(launch)) << "a client made afterwards registers it again";
}

}  // namespace
