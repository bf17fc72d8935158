#include "process/ProcessRunner.h"

#include "process/ExecutableSearch.h"

#include <utility>

namespace {

constexpr DWORD kStartupFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;  // 0x101
constexpr uint32_t kNoExitCode = 0xFFFFFFFF;
// After the child has ended, its last output is already in the pipes and the readers take it
// within microseconds; this bound only keeps a write end held by a left-over process from
// holding up collectOutput.
constexpr DWORD kDrainGraceMs = 300;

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
    stdoutReader_.finish(0, &stdoutRead_, nullptr);
    stderrReader_.finish(0, &stderrRead_, nullptr);
    if (!stdoutReadClosed_) closeReadEnd(stdoutRead_, stdoutReadClosed_);
    if (!stderrReadClosed_) closeReadEnd(stderrRead_, stderrReadClosed_);
}

bool ProcessRunner::start() {
    if (started_) return false;  // one runner serves one run
    started_ = true;
    // A current directory holds at most MAX_PATH - 2 units; for a longer one the system would start
    // the child somewhere else (Wine starts it in the Windows folder), so it is not started at all.
    if (workingDirectory_.size() > MAX_PATH - 2) return false;

    const bool pipesMade =
        CreatePipe(stdoutRead_.put(), stdoutWrite_.put(), &pipeAttributes_, 0) &&
        SetHandleInformation(stdoutRead_.get(), HANDLE_FLAG_INHERIT, 0) &&
        CreatePipe(stderrRead_.put(), stderrWrite_.put(), &pipeAttributes_, 0) &&
        SetHandleInformation(stderrRead_.get(), HANDLE_FLAG_INHERIT, 0);
    // The readers run before the child exists, so a reader that cannot be made fails the start
    // with no child to clean up; if the child is not created they see the pipes end below.
    if (!pipesMade || !stdoutReader_.start(stdoutRead_.get()) || !stderrReader_.start(stderrRead_.get())) {
        stdoutWrite_.reset();
        stderrWrite_.reset();
        return false;
    }

    // A bare program name is found on PATH here, never in the editor's or the current folder.
    bool notOnPath = false;
    const std::wstring program = programOnPath(commandLine_, notOnPath);

    startupInfo_.hStdOutput = stdoutWrite_.get();
    startupInfo_.hStdError = stderrWrite_.get();
    const BOOL created = !notOnPath &&
        CreateProcessW(program.empty() ? nullptr : program.c_str(), &commandLine_[0], nullptr, nullptr, TRUE, 0, nullptr,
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
    // Called before any wait, the pipes end with the child as usual (the wait's result is not
    // needed: a failed wait leaves the readers' grace below as the bound).
    if (process_) WaitForSingleObject(process_.get(), INFINITE);
    const ULONGLONG deadline = GetTickCount64() + kDrainGraceMs;
    auto remaining = [deadline] {
        const ULONGLONG now = GetTickCount64();
        return now < deadline ? static_cast<DWORD>(deadline - now) : DWORD{0};
    };
    stdoutReader_.finish(remaining(), &stdoutRead_, &stdoutText_);
    stderrReader_.finish(remaining(), &stderrRead_, &stderrText_);
    if (!stdoutReadClosed_) closeReadEnd(stdoutRead_, stdoutReadClosed_);
    if (!stderrReadClosed_) closeReadEnd(stderrRead_, stderrReadClosed_);
    return true;
}

std::wstring ProcessRunner::stdoutText() const { return decoded(stdoutText_); }

std::wstring ProcessRunner::stderrText() const { return decoded(stderrText_); }

std::wstring ProcessRunner::decoded(const ByteBlocks& bytes) {
    try {
        return bytes.decodeUtf8();
    } catch (...) {
        return std::wstring();  // out of memory for the text
    }
}

void ProcessRunner::closeReadEnd(UniqueHandle& readEnd, bool& closed) {
    closed = readEnd.close();
}
