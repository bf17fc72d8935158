#pragma once
// Watchers that answer the plugin's modal windows from a thread of their own, as a user would: the
// rename dialog (its name read, a new one given, OK) and a popup menu (its titles read, an entry
// chosen with the keyboard).

#include "MessageBoxWatcher.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A watcher that answers the rename dialog: reads the name it offers, gives the new one, OK.
class RenameAnswerer {
public:
    explicit RenameAnswerer(std::wstring newName) : newName_(std::move(newName)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const HWND dialog = findOwnWindow(L"Rename symbol");
                if (dialog != nullptr && IsWindowVisible(dialog)) {
                    wchar_t offered[256] = {};
                    GetDlgItemTextW(dialog, 1001, offered, 256);
                    offered_ = offered;
                    SetDlgItemTextW(dialog, 1001, newName_.c_str());
                    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                    return;
                }
                Sleep(20);
            }
        });
    }
    ~RenameAnswerer() {
        stop_ = true;
        thread_.join();
    }
    std::wstring offered() const { return offered_; }

private:
    std::wstring newName_;
    std::wstring offered_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A popup menu of this process (the quick-fix menu): its titles read, then the first entry whose
// title holds `choose` (empty: the first entry) picked with the keyboard.
class MenuChooser {
public:
    explicit MenuChooser(std::wstring choose = std::wstring()) : choose_(std::move(choose)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const HWND menu = FindWindowW(L"#32768", nullptr);
                if (menu != nullptr && IsWindowVisible(menu)) {
                    const HMENU items = reinterpret_cast<HMENU>(SendMessageW(menu, 0x01E1 /* MN_GETHMENU */, 0, 0));
                    for (int i = 0; items != nullptr && i < GetMenuItemCount(items); ++i) {
                        wchar_t title[256] = {};
                        GetMenuStringW(items, static_cast<UINT>(i), title, 256, MF_BYPOSITION);
                        titles_.push_back(title);
                    }
                    size_t pick = 0;
                    for (size_t i = 0; i < titles_.size(); ++i) {
                        if (!choose_.empty() && titles_[i].find(choose_) != std::wstring::npos) {
                            pick = i;
                            break;
                        }
                    }
                    for (size_t i = 0; i <= pick; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
                    return;
                }
                Sleep(20);
            }
        });
    }
    ~MenuChooser() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::wstring> titles() const { return titles_; }

private:
    std::wstring choose_;
    std::vector<std::wstring> titles_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

