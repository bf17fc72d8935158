#pragma once
// Message boxes of this process found by title from a thread of its own, recorded and closed, so a
// test sees what the plugin would have shown a person and the editor's thread is never stuck.

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MessageBoxWatcher {
public:
    struct Box {
        std::wstring title;
        std::wstring text;
        HWND owner = nullptr;
    };
    // onBox, when given, is called on the watcher's thread for each box before it is closed.
    explicit MessageBoxWatcher(std::vector<std::wstring> titles, std::function<void(const Box&)> onBox = nullptr);
    ~MessageBoxWatcher();
    std::vector<Box> boxes() const;

private:
    void watch();
    std::vector<std::wstring> titles_;
    std::function<void(const Box&)> onBox_;
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A top-level window of this process with exactly this title, or null. Reads titles without
// sending a message, so it may be called while the window's thread waits for something else.
HWND findOwnWindow(const std::wstring& title);
