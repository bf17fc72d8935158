#include "process/PipeReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr DWORD kReadBytes = 4096;
// A thread told to stop may be between two reads when its read is cancelled, so the cancel is
// repeated until the thread ends, within this bound.
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelTries = 200;
// While the pipe is drained after the writer has ended, a thread that makes no pass at all for
// this long is taken to be stuck where cancelling does not reach it, not merely starved.
constexpr DWORD kStuckMs = 5000;

}  // namespace

struct PipeReader::State {
    UniqueHandle pipe;
    ReadObserver observer;
    std::atomic<bool> writerEnded{false};  // the pipe's content is final but for left-over writers
    std::atomic<bool> stopping{false};     // read no more
    std::atomic<unsigned> steps{0};        // counts the thread's passes, so a stuck thread is seen
    UniqueHandle emptied;                  // set once what the pipe held at writerEnded is read
    std::mutex bytesLock;
    ByteBlocks bytes;                      // guarded by bytesLock, as are the four below
    size_t keepAtMost = SIZE_MAX;
    size_t kept = 0;
    bool full = false;                     // the bound was reached, or no more memory was had
    uint64_t leftOut = 0;                  // bytes read and not kept
    bool taken = false;                    // the bytes were handed over: keep no more

    void read();
    void keep(const char* buffer, DWORD count);
};

bool PipeReader::start(UniqueHandle readEnd, ReadObserver observer, size_t keepAtMost) {
    try {
        state_ = std::make_shared<State>();
    } catch (...) {
        return false;
    }
    state_->pipe = std::move(readEnd);
    state_->observer = std::move(observer);
    state_->keepAtMost = keepAtMost;
    state_->emptied.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!state_->emptied) return false;
    auto* share = new (std::nothrow) std::shared_ptr<State>(state_);
    if (share == nullptr) return false;
    thread_.reset(CreateThread(nullptr, 0, &PipeReader::readLoop, share, 0, nullptr));
    if (!thread_) delete share;
    return static_cast<bool>(thread_);
}

void PipeReader::writerEnded() {
    if (state_) state_->writerEnded.store(true);
}

void PipeReader::waitUntilEmptied() {
    if (!thread_) return;
    const HANDLE events[] = {thread_.get(), state_->emptied.get()};
    unsigned lastSteps = state_->steps.load();
    ULONGLONG lastPass = GetTickCount64();
    for (;;) {
        // A read blocked on the emptied pipe is woken, so the thread sees the writer has ended.
        CancelSynchronousIo(thread_.get());  // result ignored: ERROR_NOT_FOUND when not reading
        if (WaitForMultipleObjects(2, events, FALSE, kCancelRetryMs) != WAIT_TIMEOUT) return;
        const unsigned steps = state_->steps.load();
        if (steps != lastSteps) {
            lastSteps = steps;
            lastPass = GetTickCount64();
        } else if (GetTickCount64() - lastPass > kStuckMs) {
            return;  // finish stops it as well as it can
        }
    }
}

void PipeReader::finish(DWORD waitMs, ByteBlocks* into, uint64_t* leftOut) {
    if (!state_) return;
    if (thread_ && WaitForSingleObject(thread_.get(), waitMs) != WAIT_OBJECT_0) {
        state_->stopping.store(true);
        for (int attempt = 0; attempt < kCancelTries; ++attempt) {
            // Fails with ERROR_NOT_FOUND when the thread is between two reads; it then sees stopping.
            CancelSynchronousIo(thread_.get());
            if (WaitForSingleObject(thread_.get(), kCancelRetryMs) == WAIT_OBJECT_0) break;
        }
        // Still running: it is left to end on its own state; nothing here touches what it uses.
    }
    {
        std::lock_guard<std::mutex> lock(state_->bytesLock);
        state_->taken = true;
        if (leftOut != nullptr) *leftOut += state_->leftOut;
        if (into != nullptr) {
            try {
                into->append(std::move(state_->bytes));
            } catch (...) {
                // Out of memory: the text keeps what it had.
            }
        }
    }
    thread_.reset();
    state_.reset();
}

DWORD WINAPI PipeReader::readLoop(void* state) {
    const std::unique_ptr<std::shared_ptr<State>> share(static_cast<std::shared_ptr<State>*>(state));
    (*share)->read();
    return 0;
}

void PipeReader::State::keep(const char* buffer, DWORD count) {
    std::lock_guard<std::mutex> lock(bytesLock);
    if (taken) return;
    // Once anything was left out nothing more is kept: the bytes kept stay one stretch.
    const size_t take = full ? 0 : std::min<size_t>(count, keepAtMost - kept);
    if (take > 0) {
        try {
            std::memcpy(bytes.room(take), buffer, take);
            bytes.commit(take);
            kept += take;
        } catch (...) {
            full = true;  // out of memory: the pipe is drained all the same
            leftOut += count;
            return;
        }
    }
    if (take < count) {
        full = true;
        leftOut += count - take;
    }
}

void PipeReader::State::read() {
    // Reads land in one small buffer that stays in the cache and are then copied on: reading
    // straight into fresh block memory measured markedly slower under Wine.
    char buffer[kReadBytes];
    bool counting = false;  // the writer has ended and what the pipe held then is known
    DWORD owed = 0;         // bytes of that still to read
    while (!stopping.load()) {
        steps.fetch_add(1);
        if (!counting && writerEnded.load()) {
            // Everything the writer wrote is in the pipe now; whatever comes after it is from a
            // process it left behind.
            if (!PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &owed, nullptr)) {
                if (GetLastError() == ERROR_OPERATION_ABORTED) continue;  // the peek was cancelled
                owed = 0;  // the pipe has ended: the reads below find what is left, then fail
            }
            counting = true;
            if (owed == 0) SetEvent(emptied.get());
        }
        DWORD got = 0;
        if (!ReadFile(pipe.get(), buffer, kReadBytes, &got, nullptr)) {
            // A read cancelled to make the thread look again is repeated; any other failure is
            // the normal end: every write end is closed, or the thread is stopping.
            if (GetLastError() == ERROR_OPERATION_ABORTED && !stopping.load()) continue;
            break;
        }
        if (got == 0) break;
        if (counting && owed > 0) {
            owed -= std::min(owed, got);
            if (owed == 0) SetEvent(emptied.get());
        }
        keep(buffer, got);
        if (!observer) continue;
        try {
            observer(buffer, got);
        } catch (...) {
            observer = nullptr;  // one that fails sees no more; the bytes are kept all the same
        }
    }
    pipe.reset();  // no reader any more: a writer left behind sees the pipe broken
}
