#pragma once
// Drains one pipe on a thread of its own while the child runs, so the child never waits on a full
// pipe. The thread only reads, into blocks of memory that nothing else touches until it has ended.

#include "process/ByteBlocks.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <atomic>

class PipeReader {
public:
    PipeReader() = default;
    ~PipeReader() { finish(0, nullptr, nullptr); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Starts reading the read end; false when the thread could not be made.
    bool start(HANDLE pipe);
    // Gives the thread the given time to see the pipe's end, then stops it (cancelling a blocked
    // read; closing readEnd where cancelling does not work) and joins it. With into, the bytes read
    // are appended to it; without, they are thrown away.
    void finish(DWORD waitMs, UniqueHandle* readEnd, ByteBlocks* into);

private:
    static DWORD WINAPI readLoop(void* reader);
    void read();

    HANDLE pipe_ = nullptr;
    std::atomic<bool> stopping_{false};  // read no more
    ByteBlocks bytes_;                   // the thread's own until it has ended
    UniqueHandle thread_;
};
