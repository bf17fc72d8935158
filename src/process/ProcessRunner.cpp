#include "process/ProcessRunner.h"

#include "process/ExecutableSearch.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <utility>

namespace {

constexpr DWORD kStartupFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;  // 0x101
constexpr uint32_t kNoExitCode = 0xFFFFFFFF;
// After the child has ended and the readers have taken what its pipes held, this bounds the wait
// for a write end that a left-over process still holds.
constexpr DWORD kDrainGraceMs = 300;

std::wstring_view variableName(const std::wstring& entry) {
    // Past the first unit: the entries of the current folders of drives are named "=C:".
    return std::wstring_view(entry).substr(0, entry.find(L'=', 1));
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

bool makeEnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& overrides, std::wstring& block) {
    try {
        struct Strings {  // the one owner of the block GetEnvironmentStringsW hands out
            LPWCH units = GetEnvironmentStringsW();
            ~Strings() { if (units != nullptr) FreeEnvironmentStringsW(units); }  // result ignored
        } strings;
        if (strings.units == nullptr) return false;
        std::vector<std::wstring> entries;
        for (const wchar_t* entry = strings.units; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
        for (const auto& [name, value] : overrides) {
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&name](const std::wstring& entry) { return sameName(variableName(entry), name); }),
                          entries.end());
            entries.push_back(name + L"=" + value);
        }
        std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
            const std::wstring_view left = variableName(a), right = variableName(b);
            return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                        static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
        });
        block.clear();
        for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
        if (entries.empty()) block.push_back(L'\0');
        block.push_back(L'\0');
        return true;
    } catch (...) {
        return false;  // out of memory for the copy
    }
}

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
    stdoutReader_.finish(0, nullptr);
    stderrReader_.finish(0, nullptr);
}

void ProcessRunner::handOverStdout(HWND window, UINT message) {
    if (started_) return;
    try {
        auto handOver = std::make_shared<TextHandOver>();
        if (handOver->create(window, message)) stdoutHandOver_ = std::move(handOver);
    } catch (...) {
        // Out of memory: the output comes at the end only, as without.
    }
}

void ProcessRunner::setEnvironmentOverride(const std::wstring& name, const std::wstring& value) {
    environmentOverrides_.emplace_back(name, value);
}

bool ProcessRunner::start() {
    if (started_) return false;  // one runner serves one run
    started_ = true;
    // A current directory holds at most MAX_PATH - 2 units; for a longer one the system would start
    // the child somewhere else (Wine starts it in the Windows folder), so it is not started at all.
    if (workingDirectory_.size() > MAX_PATH - 2) return false;
    // "D:" alone would be the current folder of drive D; the folder of a file at the root is the root.
    if (workingDirectory_.size() == 2 && workingDirectory_[1] == L':') workingDirectory_ += L'\\';
    std::wstring environment;  // empty: the child inherits this process's environment
    if (!environmentOverrides_.empty() && !makeEnvironmentBlock(environmentOverrides_, environment)) return false;

    UniqueHandle stdoutRead, stderrRead;
    const bool pipesMade =
        CreatePipe(stdoutRead.put(), stdoutWrite_.put(), &pipeAttributes_, 0) &&
        SetHandleInformation(stdoutRead.get(), HANDLE_FLAG_INHERIT, 0) &&
        CreatePipe(stderrRead.put(), stderrWrite_.put(), &pipeAttributes_, 0) &&
        SetHandleInformation(stderrRead.get(), HANDLE_FLAG_INHERIT, 0);
    PipeReader::ReadObserver observer;
    if (stdoutHandOver_) {
        std::shared_ptr<TextHandOver> handOver = stdoutHandOver_;
        observer = [handOver](const char* bytes, size_t count) { handOver->add(bytes, count); };
    }
    // The readers run before the child exists, so a reader that cannot be made fails the start
    // with no child to clean up; if the child is not created they see the pipes end below.
    if (!pipesMade || !stdoutReader_.start(std::move(stdoutRead), std::move(observer), keepAtMost_) ||
        !stderrReader_.start(std::move(stderrRead), nullptr, keepAtMost_)) {
        stdoutWrite_.reset();
        stderrWrite_.reset();
        return false;
    }

    // A bare program name is found on PATH here, never in the editor's or the current folder.
    bool notOnPath = false;
    const std::wstring program = programOnPath(commandLine_, notOnPath);

    startupInfo_.hStdOutput = stdoutWrite_.get();
    startupInfo_.hStdError = stderrWrite_.get();
    const bool created = !notOnPath && createChild(program, environment);
    // From here only the child, and what inherits from it, holds write ends.
    startupInfo_.hStdOutput = nullptr;
    startupInfo_.hStdError = nullptr;
    stdoutWrite_.reset();
    stderrWrite_.reset();
    return created;
}

bool ProcessRunner::createChild(const std::wstring& program, std::wstring& environment) {
    // In a job, the child is put in it before it runs a single instruction, so nothing it starts
    // escapes the job.
    const bool inJob = inJob_ && job_.create();
    const DWORD flags = (inJob ? CREATE_SUSPENDED : 0) | (environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
    if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), &commandLine_[0], nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : &environment[0], workingDirectory_.empty() ? nullptr : workingDirectory_.c_str(), &startupInfo_,
                        &processInfo_)) {
        return false;
    }
    process_.reset(processInfo_.hProcess);
    thread_.reset(processInfo_.hThread);
    processInfo_.hProcess = nullptr;
    processInfo_.hThread = nullptr;
    if (inJob) {
        // A child that cannot be put in the job runs outside it; stop then ends the child alone.
        job_.assign(process_.get());  // result deliberately ignored, as above
        if (ResumeThread(thread_.get()) == static_cast<DWORD>(-1)) {
            TerminateProcess(process_.get(), kNoExitCode);  // result ignored: it never ran
            process_.reset();
            thread_.reset();
            return false;
        }
    }
    return true;
}

void ProcessRunner::stop() {
    job_.terminateAll(kNoExitCode);
    // The child itself too, in case it could not be put in the job or there is none.
    if (process_) TerminateProcess(process_.get(), kNoExitCode);  // result ignored: it may have ended
}

std::wstring ProcessRunner::takeStdout() {
    if (!stdoutHandOver_) return std::wstring();
    try {
        return stdoutHandOver_->take();
    } catch (...) {
        return std::wstring();
    }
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
    // What the child wrote is all in the pipes now: each reader takes it to the last byte, however
    // late it is scheduled. Only then does the grace run, for a write end a left-over process holds.
    stdoutReader_.writerEnded();
    stderrReader_.writerEnded();
    stdoutReader_.waitUntilEmptied();
    stderrReader_.waitUntilEmptied();
    const ULONGLONG deadline = GetTickCount64() + kDrainGraceMs;
    auto remaining = [deadline] {
        const ULONGLONG now = GetTickCount64();
        return now < deadline ? static_cast<DWORD>(deadline - now) : DWORD{0};
    };
    stdoutReader_.finish(remaining(), &stdoutBytes_, &stdoutLeftOut_);
    stderrReader_.finish(remaining(), &stderrBytes_, &stderrLeftOut_);
    if (stdoutHandOver_) stdoutHandOver_->finish();
    return true;
}

std::wstring ProcessRunner::stdoutText() const { return decoded(stdoutBytes_); }

std::wstring ProcessRunner::stderrText() const { return decoded(stderrBytes_); }

std::wstring ProcessRunner::decoded(const ByteBlocks& bytes) {
    try {
        return bytes.decodeUtf8();
    } catch (...) {
        return std::wstring();  // out of memory for the text
    }
}
