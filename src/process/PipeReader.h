#pragma once
// Drains one pipe on a thread of its own while the child runs, so the child never waits on a full
// pipe. What the thread uses (the read end, the bytes, the observer) is shared by the reader and
// the thread, so a thread that cannot be stopped is left running on state of its own, never raced.

#include "process/ByteBlocks.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class PipeReader {
public:
    // Called on the reader thread with each piece read, after it is kept. It must not throw; one
    // that does is called no more.
    using ReadObserver = std::function<void(const char* bytes, size_t count)>;

    PipeReader() = default;
    ~PipeReader() { finish(0, nullptr); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Starts reading the read end, which the reader owns from now on (its thread closes it when it
    // ends); false when the thread could not be made. At most keepAtMost bytes are kept (a UTF-8
    // sequence the bound cuts decodes as U+FFFD); what comes after is read, handed to the observer
    // and counted, never kept.
    bool start(UniqueHandle readEnd, ReadObserver observer = nullptr, size_t keepAtMost = SIZE_MAX);
    // Says that the writer has ended (the child is gone): what the pipe holds now is the end of
    // its output, which the thread reads to the last byte before waitUntilEmptied returns.
    void writerEnded();
    // After writerEnded: waits, however long the thread takes, until it has read what the pipe
    // held then (it may be starved on a loaded machine), or until it has ended.
    void waitUntilEmptied();
    // Gives the thread the given time to see the pipe's end (a process the child left behind may
    // still hold a write end), then stops it, cancelling a blocked read. A thread that a cancel
    // does not reach within a bound is left to run on its own state and end when it can. With
    // into, the bytes kept so far are appended to it; without, they are thrown away. With leftOut,
    // the number of bytes read and not kept is added to it.
    void finish(DWORD waitMs, ByteBlocks* into, uint64_t* leftOut = nullptr);

private:
    struct State;
    static DWORD WINAPI readLoop(void* state);

    std::shared_ptr<State> state_;  // the thread holds a share of its own
    UniqueHandle thread_;
};
