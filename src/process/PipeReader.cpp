#include "process/PipeReader.h"

#include <cstring>
#include <utility>

namespace {

constexpr DWORD kReadBytes = 4096;
// A thread told to stop may be between two reads when its read is cancelled, so the cancel is
// repeated until the thread ends.
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelTries = 200;

}  // namespace

bool PipeReader::start(HANDLE pipe) {
    pipe_ = pipe;
    thread_.reset(CreateThread(nullptr, 0, &PipeReader::readLoop, this, 0, nullptr));
    return static_cast<bool>(thread_);
}

void PipeReader::finish(DWORD waitMs, UniqueHandle* readEnd, ByteBlocks* into) {
    if (!thread_) return;
    if (WaitForSingleObject(thread_.get(), waitMs) != WAIT_OBJECT_0) {
        stopping_.store(true);
        bool ended = false;
        for (int attempt = 0; attempt < kCancelTries && !ended; ++attempt) {
            // Fails with ERROR_NOT_FOUND when the thread is between two reads; it then sees stopping_.
            CancelSynchronousIo(thread_.get());
            ended = WaitForSingleObject(thread_.get(), kCancelRetryMs) == WAIT_OBJECT_0;
        }
        // A system without working cancellation: closing the read end fails the blocked read.
        if (!ended && readEnd != nullptr && readEnd->close()) WaitForSingleObject(thread_.get(), INFINITE);
    }
    thread_.reset();
    if (into == nullptr) return;
    try {
        into->append(std::move(bytes_));
    } catch (...) {
        // Out of memory: the text keeps what it had.
    }
}

DWORD WINAPI PipeReader::readLoop(void* reader) {
    static_cast<PipeReader*>(reader)->read();
    return 0;
}

void PipeReader::read() {
    // Reads land in one small buffer that stays in the cache and are then copied on: reading
    // straight into fresh block memory measured markedly slower under Wine.
    char buffer[kReadBytes];
    bool keeping = true;  // false once no more memory is had; the pipe is drained all the same
    while (!stopping_.load()) {
        DWORD got = 0;
        // A failed read is the normal end: every write end is closed, or the read was cancelled.
        if (!ReadFile(pipe_, buffer, kReadBytes, &got, nullptr) || got == 0) break;
        if (!keeping) continue;
        try {
            std::memcpy(bytes_.room(got), buffer, got);
            bytes_.commit(got);
        } catch (...) {
            keeping = false;
        }
    }
}
