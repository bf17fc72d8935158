/*
 * Answers the process's own message boxes from a background thread, so code blocked in a modal box
 * goes on without a person. The thread polls the top-level windows for visible dialogs with a
 * wanted title, reads title, owner and text, hands the record to the callback, stores it under the
 * mutex and then posts OK. A separate search, run on the caller's thread, finds one of the
 * process's windows by title.
 */
#include "MessageBoxWatcher.h"

#include <iterator>

MessageBoxWatcher::MessageBoxWatcher(std::vector<std::wstring> titles, std::function<void(const Box&)> onBox)
    : titles_(std::move(titles)), onBox_(std::move(onBox)), thread_([this] { watch(); }) {}

// stop_ is tested only between passes, so the join waits for a running pass, its callback and
// sleeps included.
MessageBoxWatcher::~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
}

std::vector<MessageBoxWatcher::Box> MessageBoxWatcher::boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

namespace {

struct BoxSearch {
    const std::vector<std::wstring>* titles;
    std::vector<HWND> found;
};

BOOL CALLBACK findBoxes(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    wchar_t className[64] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    // #32770 is the system's class for dialogs, message boxes among them.
    if (std::wstring(className) != L"#32770") return TRUE;
    wchar_t title[256] = {};
    // InternalGetWindowText sends no message: the window's thread may be waiting for this one.
    InternalGetWindowText(window, title, static_cast<int>(std::size(title)));
    for (const std::wstring& wanted : *search->titles) {
        if (wanted == title) search->found.push_back(window);
    }
    return TRUE;
}

// The message is the longest static text in the box.
BOOL CALLBACK findLongestStatic(HWND child, LPARAM param) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, static_cast<int>(std::size(className)));
    if (lstrcmpiW(className, L"Static") != 0) return TRUE;
    std::wstring text(4096, L'\0');
    text.resize(static_cast<size_t>(InternalGetWindowText(child, text.data(), static_cast<int>(text.size()))));
    auto* out = reinterpret_cast<std::wstring*>(param);
    // Strictly longer wins: of equal texts the first stays, and an empty static replaces nothing.
    if (text.size() > out->size()) *out = text;
    return TRUE;
}

}  // namespace

void MessageBoxWatcher::watch() {
    while (!stop_) {
        BoxSearch search{&titles_, {}};
        EnumWindows(findBoxes, reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.found) {
            Box record;
            wchar_t title[256] = {};
            InternalGetWindowText(box, title, static_cast<int>(std::size(title)));
            record.title = title;
            record.owner = GetWindow(box, GW_OWNER);
            EnumChildWindows(box, findLongestStatic, reinterpret_cast<LPARAM>(&record.text));
            // Runs on the watcher's thread with the box still open and the mutex free, so the
            // callback may call boxes(), which lacks this record as yet.
            if (onBox_) onBox_(record);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                boxes_.push_back(record);
            }
            // Posted, not sent, so this thread does not block on the box's thread.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            // Wait for the box to go before looking again, so it is recorded once.
            for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(10);
        }
        Sleep(20);
    }
}

namespace {

struct TitleSearch {
    const std::wstring* title;
    HWND found;
};

// Unlike findBoxes it accepts hidden windows and any class, and FALSE ends the enumeration at the
// first match.
BOOL CALLBACK findTitled(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TitleSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    wchar_t title[256] = {};
    InternalGetWindowText(window, title, static_cast<int>(std::size(title)));
    if (*search->title != title) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

// The title must match exactly; without a match the result is nullptr.
HWND findOwnWindow(const std::wstring& title) {
    TitleSearch search{&title, nullptr};
    EnumWindows(findTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
