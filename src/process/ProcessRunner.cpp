#include "process/ProcessRunner.h"

#include "process/Utf8Stream.h"

#include <utility>

namespace {

constexpr DWORD kStartupFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;  // 0x101
constexpr DWORD kReadBytes = 4096;
constexpr uint32_t kNoExitCode = 0xFFFFFFFF;
// After the child has ended, its last output is already in the pipes and the readers take it
// within microseconds; this bound only keeps a write end held by a left-over process from
// holding up collectOutput.
constexpr DWORD kDrainGraceMs = 300;
// A reader that has been told to stop may be between two reads when its read is cancelled, so
// the cancel is repeated until the thread ends.
constexpr DWORD kCancelRetryMs = 10;
constexpr int kCancelTries = 200;
// Bytes of one block of raw output: large blocks, each allocated once, instead of one buffer
// that is copied as it doubles.
constexpr size_t kBlockBytes = 1 << 20;

// Decodes the blocks as one UTF-8 stream, freeing each once decoded.
std::wstring decodeBlocks(std::vector<std::string>& blocks) {
    size_t total = 0;
    for (const std::string& block : blocks) total += block.size();
    std::wstring text;
    text.reserve(total);  // UTF-8 never gives more units than bytes
    Utf8StreamDecoder decoder;
    for (std::string& block : blocks) {
        decoder.append(block.data(), block.size(), text);
        std::string().swap(block);
    }
    decoder.finish(text);
    blocks.clear();
    return text;
}

}  // namespace

ProcessRunner::ProcessRunner(const std::wstring& commandLine, const std::wstring& workingDirectory)
    : commandLine_(commandLine), workingDirectory_(workingDirectory) {
    pipeAttributes_.nLength = sizeof(pipeAttributes_);
    pipeAttributes_.lpSecurityDescriptor = nullptr;
    pipeAttributes_.bInheritHandle = TRUE;
    startupInfo_.cb = sizeof(startupInfo_);
    startupInfo_.dwFlags = kStartupFlags;
    startupInfo_.wShowWindow = SW_HIDE;
}

ProcessRunner::~ProcessRunner() {
    // Nobody reads the texts any more, so the readers stop at once; a child still running is left
    // to run and finds its pipes closed.
    finishReader(stdoutReader_, 0, false);
    finishReader(stderrReader_, 0, false);
    if (!stdoutReadClosed_) closeReadEnd(stdoutRead_, stdoutReadClosed_);
    if (!stderrReadClosed_) closeReadEnd(stderrRead_, stderrReadClosed_);
}

bool ProcessRunner::start() {
    if (started_) return false;  // one runner serves one run
    started_ = true;

    const bool pipesMade =
        CreatePipe(stdoutRead_.put(), stdoutWrite_.put(), &pipeAttributes_, 0) &&
        SetHandleInformation(stdoutRead_.get(), HANDLE_FLAG_INHERIT, 0) &&
        CreatePipe(stderrRead_.put(), stderrWrite_.put(), &pipeAttributes_, 0) &&
        SetHandleInformation(stderrRead_.get(), HANDLE_FLAG_INHERIT, 0);
    // The readers run before the child exists, so a reader that cannot be made fails the start
    // with no child to clean up; if the child is not created they see the pipes end below.
    if (!pipesMade || !startReader(stdoutReader_, stdoutRead_, stdoutText_) ||
        !startReader(stderrReader_, stderrRead_, stderrText_)) {
        stdoutWrite_.reset();
        stderrWrite_.reset();
        return false;
    }

    startupInfo_.hStdOutput = stdoutWrite_.get();
    startupInfo_.hStdError = stderrWrite_.get();
    const BOOL created = CreateProcessW(nullptr, &commandLine_[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        workingDirectory_.empty() ? nullptr : workingDirectory_.c_str(),
                                        &startupInfo_, &processInfo_);
    // From here only the child, and what inherits from it, holds write ends.
    startupInfo_.hStdOutput = nullptr;
    startupInfo_.hStdError = nullptr;
    stdoutWrite_.reset();
    stderrWrite_.reset();
    if (!created) return false;

    process_.reset(processInfo_.hProcess);
    thread_.reset(processInfo_.hThread);
    processInfo_.hProcess = nullptr;
    processInfo_.hThread = nullptr;
    return true;
}

bool ProcessRunner::waitFor(DWORD milliseconds) {
    // Without a process (a failed start) the wait fails at once.
    if (WaitForSingleObject(process_.get(), milliseconds) == WAIT_OBJECT_0) {
        DWORD code = 0;
        const bool read = GetExitCodeProcess(process_.get(), &code) != FALSE;
        exitCode_ = read ? code : kNoExitCode;
        process_.reset();
        thread_.reset();
        return read;
    }
    if (process_) {
        TerminateProcess(process_.get(), kNoExitCode);  // result ignored: the termination is not waited for
    }
    exitCode_ = kNoExitCode;
    process_.reset();
    thread_.reset();
    return false;
}

bool ProcessRunner::collectOutput() {
    // Called before any wait, the pipes end with the child as usual.
    if (process_) WaitForSingleObject(process_.get(), INFINITE);
    const ULONGLONG deadline = GetTickCount64() + kDrainGraceMs;
    for (PipeReader* reader : {&stdoutReader_, &stderrReader_}) {
        const ULONGLONG now = GetTickCount64();
        finishReader(*reader, now < deadline ? static_cast<DWORD>(deadline - now) : 0, true);
    }
    if (!stdoutReadClosed_) closeReadEnd(stdoutRead_, stdoutReadClosed_);
    if (!stderrReadClosed_) closeReadEnd(stderrRead_, stderrReadClosed_);
    return true;
}

DWORD WINAPI ProcessRunner::readPipe(void* context) {
    PipeReader& reader = *static_cast<PipeReader*>(context);
    char buffer[kReadBytes];
    bool keeping = true;  // false once no more memory is had; the pipe is drained all the same
    while (!reader.stopping.load()) {
        DWORD got = 0;
        // A failed read is the normal end: every write end is closed, or the read was cancelled.
        if (!ReadFile(reader.pipe, buffer, kReadBytes, &got, nullptr) || got == 0) break;
        if (!keeping) continue;
        try {
            if (reader.blocks.empty() || reader.blocks.back().size() + got > kBlockBytes) {
                reader.blocks.emplace_back();
                reader.blocks.back().reserve(kBlockBytes);
            }
            reader.blocks.back().append(buffer, got);
        } catch (...) {
            keeping = false;
        }
    }
    if (!reader.discarding.load()) {
        try {
            reader.decoded = decodeBlocks(reader.blocks);
        } catch (...) {
            // Out of memory: the text stays empty.
        }
    }
    return 0;
}

bool ProcessRunner::startReader(PipeReader& reader, UniqueHandle& readEnd, std::wstring& text) {
    reader.pipe = readEnd.get();
    reader.readEnd = &readEnd;
    reader.text = &text;
    reader.thread.reset(CreateThread(nullptr, 0, &ProcessRunner::readPipe, &reader, 0, nullptr));
    return static_cast<bool>(reader.thread);
}

void ProcessRunner::finishReader(PipeReader& reader, DWORD waitMs, bool keepText) {
    if (!reader.thread) return;
    if (!keepText) reader.discarding.store(true);
    if (WaitForSingleObject(reader.thread.get(), waitMs) != WAIT_OBJECT_0) {
        reader.stopping.store(true);
        bool ended = false;
        for (int attempt = 0; attempt < kCancelTries && !ended; ++attempt) {
            // Fails with ERROR_NOT_FOUND when the reader is between two reads; it then sees stopping.
            CancelSynchronousIo(reader.thread.get());
            ended = WaitForSingleObject(reader.thread.get(), kCancelRetryMs) == WAIT_OBJECT_0;
        }
        if (!ended) {
            // A system without working cancellation: closing the read end fails the blocked read.
            if (reader.readEnd->close()) WaitForSingleObject(reader.thread.get(), INFINITE);
        }
    }
    reader.thread.reset();
    if (!keepText) return;
    try {
        if (reader.text->empty()) {
            *reader.text = std::move(reader.decoded);
        } else {
            *reader.text += reader.decoded;
        }
    } catch (...) {
        // Out of memory: the text keeps what it had.
    }
}

void ProcessRunner::closeReadEnd(UniqueHandle& readEnd, bool& closed) {
    closed = readEnd.close();
}
