#pragma once
// Message boxes of this process found by title from a thread of its own, recorded and closed, so a
// test sees what the plugin would have shown a person and the editor's thread is never stuck.

#include <windows.h>

#include <atomic>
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
    explicit MessageBoxWatcher(std::vector<std::wstring> titles);
    ~MessageBoxWatcher();
    std::vector<Box> boxes() const;

private:
    void watch();
    std::vector<std::wstring> titles_;
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
