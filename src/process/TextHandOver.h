#pragma once
// Text decoded on a reader thread and handed over to the thread that owns the run: the reader
// thread adds each piece read (decoded as one UTF-8 stream, so a character split between two
// reads arrives whole), the owner takes what has come so far. An event is set, and a message
// posted, when text is waiting after none was.

#include "process/UniqueHandle.h"
#include "process/Utf8Stream.h"

#include <windows.h>

#include <cstddef>
#include <mutex>
#include <string>

class TextHandOver {
public:
    // False when the event could not be made. window may be null: then no message is posted.
    bool create(HWND window, UINT message);

    // On the reader thread: decodes the piece and keeps the text for take.
    void add(const char* bytes, size_t count);
    // Once no more is added: decodes what the stream held back at its end.
    void finish();
    // On the owner's thread: the text that has come since the last take; clears the event.
    std::wstring take();
    // Set while text is waiting.
    HANDLE event() const { return event_.get(); }

private:
    std::mutex lock_;
    Utf8StreamDecoder decoder_;  // guarded by lock_
    std::wstring waiting_;       // guarded by lock_
    UniqueHandle event_;
    HWND window_ = nullptr;
    UINT message_ = 0;
};
