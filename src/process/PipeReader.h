#pragma once
// Drains one pipe on a thread of its own while the child runs, so the child never waits on a full
// pipe. The thread only reads, into blocks of memory that nothing else touches until it has ended.

#include "process/ByteBlocks.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <functional>

class PipeReader {
public:
    // Called on the reader thread with each piece read, before it is kept.
    using ReadObserver = std::function<void(const char* bytes, size_t count)>;

    PipeReader() = default;
    ~PipeReader() { finish(0, nullptr, nullptr); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Starts reading the read end; false when the thread could not be made.
    bool start(HANDLE pipe, ReadObserver observer = nullptr);
    // Says that the writer has ended (the child is gone): what the pipe holds now is the end of
    // its output, which the thread reads to the last byte before waitUntilEmptied returns.
    void writerEnded();
    // After writerEnded: waits, however long the thread takes, until it has read what the pipe
    // held then (it may be starved on a loaded machine), or until it has ended.
    void waitUntilEmptied();
    // Gives the thread the given time to see the pipe's end (a process the child left behind may
    // still hold a write end), then stops it (cancelling a blocked read; closing readEnd where
    // cancelling does not work) and joins it. With into, the bytes read are appended to it;
    // without, they are thrown away.
    void finish(DWORD waitMs, UniqueHandle* readEnd, ByteBlocks* into);

private:
    static DWORD WINAPI readLoop(void* reader);
    void read();
    bool endedWithin(DWORD milliseconds) const;

    HANDLE pipe_ = nullptr;
    ReadObserver observer_;
    std::atomic<bool> writerEnded_{false};  // the pipe's content is final but for left-over writers
    std::atomic<bool> stopping_{false};     // read no more
    std::atomic<unsigned> steps_{0};        // counts the thread's passes, so a stuck thread is seen
    UniqueHandle emptied_;                  // set once what the pipe held at writerEnded is read
    ByteBlocks bytes_;                      // the thread's own until it has ended
    UniqueHandle thread_;
};
