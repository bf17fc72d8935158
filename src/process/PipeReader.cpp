#include "process/PipeReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr DWORD kReadBytes = 4096;
// A thread told to stop may be between two reads when its read is cancelled, so the cancel is
// repeated until the thread ends.
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelTries = 200;
// While the pipe is drained after the writer has ended, a thread that makes no pass at all for
// this long is taken to be stuck where cancelling does not reach it, not merely starved.
constexpr DWORD kStuckMs = 5000;

}  // namespace

bool PipeReader::start(HANDLE pipe, ReadObserver observer) {
    pipe_ = pipe;
    observer_ = std::move(observer);
    emptied_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!emptied_) return false;
    thread_.reset(CreateThread(nullptr, 0, &PipeReader::readLoop, this, 0, nullptr));
    return static_cast<bool>(thread_);
}

void PipeReader::writerEnded() { writerEnded_.store(true); }

bool PipeReader::endedWithin(DWORD milliseconds) const {
    return WaitForSingleObject(thread_.get(), milliseconds) == WAIT_OBJECT_0;
}

void PipeReader::waitUntilEmptied() {
    if (!thread_) return;
    const HANDLE events[] = {thread_.get(), emptied_.get()};
    unsigned lastSteps = steps_.load();
    ULONGLONG lastPass = GetTickCount64();
    for (;;) {
        // A read blocked on the emptied pipe is woken, so the thread sees the writer has ended.
        CancelSynchronousIo(thread_.get());  // result ignored: ERROR_NOT_FOUND when not reading
        if (WaitForMultipleObjects(2, events, FALSE, kCancelRetryMs) != WAIT_TIMEOUT) return;
        const unsigned steps = steps_.load();
        if (steps != lastSteps) {
            lastSteps = steps;
            lastPass = GetTickCount64();
        } else if (GetTickCount64() - lastPass > kStuckMs) {
            return;  // finish stops it as well as it can
        }
    }
}

void PipeReader::finish(DWORD waitMs, UniqueHandle* readEnd, ByteBlocks* into) {
    if (!thread_) return;
    if (!endedWithin(waitMs)) {
        stopping_.store(true);
        bool ended = false;
        for (int attempt = 0; attempt < kCancelTries && !ended; ++attempt) {
            // Fails with ERROR_NOT_FOUND when the thread is between two reads; it then sees stopping_.
            CancelSynchronousIo(thread_.get());
            ended = endedWithin(kCancelRetryMs);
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
    bool keeping = true;      // false once no more memory is had; the pipe is drained all the same
    bool counting = false;    // the writer has ended and what the pipe held then is known
    DWORD owed = 0;           // bytes of that still to read
    while (!stopping_.load()) {
        steps_.fetch_add(1);
        if (!counting && writerEnded_.load()) {
            // Everything the writer wrote is in the pipe now; whatever comes after it is from a
            // process it left behind.
            if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &owed, nullptr)) {
                if (GetLastError() == ERROR_OPERATION_ABORTED) continue;  // the peek was cancelled
                owed = 0;  // the pipe has ended: the reads below find what is left, then fail
            }
            counting = true;
            if (owed == 0) SetEvent(emptied_.get());
        }
        DWORD got = 0;
        if (!ReadFile(pipe_, buffer, kReadBytes, &got, nullptr)) {
            // A read cancelled to make the thread look again is repeated; any other failure is
            // the normal end: every write end is closed, or the thread is stopping.
            if (GetLastError() == ERROR_OPERATION_ABORTED && !stopping_.load()) continue;
            break;
        }
        if (got == 0) break;
        if (counting && owed > 0) {
            owed -= std::min(owed, got);
            if (owed == 0) SetEvent(emptied_.get());
        }
        if (observer_) {
            try {
                observer_(buffer, got);
            } catch (...) {
                // An observer that fails sees no more; the bytes are kept all the same.
                observer_ = nullptr;
            }
        }
        if (!keeping) continue;
        try {
            std::memcpy(bytes_.room(got), buffer, got);
            bytes_.commit(got);
        } catch (...) {
            keeping = false;
        }
    }
}
