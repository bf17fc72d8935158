#include "process/TextHandOver.h"

#include <utility>

bool TextHandOver::create(HWND window, UINT message) {
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    window_ = window;
    message_ = message;
    return static_cast<bool>(event_);
}

void TextHandOver::add(const char* bytes, size_t count) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        const bool wasEmpty = waiting_.empty();
        try {
            decoder_.append(bytes, count, waiting_);
        } catch (...) {
            return;  // out of memory: this piece is not shown as it comes; the final text has it
        }
        first = wasEmpty && !waiting_.empty();
        if (first) SetEvent(event_.get());
    }
    // One message for text waiting after none was, so the owner's queue is not flooded.
    if (first && window_ != nullptr) PostMessageW(window_, message_, 0, 0);  // result ignored: the event says it too
}

void TextHandOver::finish() {
    std::lock_guard<std::mutex> lock(lock_);
    const bool wasEmpty = waiting_.empty();
    try {
        decoder_.finish(waiting_);
    } catch (...) {
        return;
    }
    if (wasEmpty && !waiting_.empty()) SetEvent(event_.get());
}

std::wstring TextHandOver::take() {
    std::lock_guard<std::mutex> lock(lock_);
    ResetEvent(event_.get());
    return std::exchange(waiting_, std::wstring());
}
