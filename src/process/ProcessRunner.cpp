#include "process/ProcessRunner.h"

#include "process/ExecutableSearch.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <utility>

namespace {

constexpr DWORD kStartupFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;  // 0x101
constexpr uint32_t kNoExitCode = 0xFFFFFFFF;
// After the child has ended, its last output is already in the pipes and the readers take it
// within microseconds; this bound only keeps a write end held by a left-over process from
// holding up collectOutput.
constexpr DWORD kDrainGraceMs = 300;

std::wstring_view variableName(const std::wstring& entry) {
    // Past the first unit: the entries of the current folders of drives are named "=C:".
    return std::wstring_view(entry).substr(0, entry.find(L'=', 1));
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment with the overrides in place, as a block of NUL-ended entries and one
// more NUL, sorted by name without case as CreateProcessW expects. False when it cannot be made.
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

void ProcessRunner::setEnvironmentOverride(const std::wstring& name, const std::wstring& value) {
    environmentOverrides_.emplace_back(name, value);
}

bool ProcessRunner::start() {
    if (started_) return false;  // one runner serves one run
    started_ = true;
    // A current directory holds at most MAX_PATH - 2 units; for a longer one the system would start
    // the child somewhere else (Wine starts it in the Windows folder), so it is not started at all.
    if (workingDirectory_.size() > MAX_PATH - 2) return false;
    std::wstring environment;  // empty: the child inherits this process's environment
    if (!environmentOverrides_.empty() && !makeEnvironmentBlock(environmentOverrides_, environment)) return false;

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
    const DWORD creationFlags = environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT;
    const BOOL created = !notOnPath &&
        CreateProcessW(program.empty() ? nullptr : program.c_str(), &commandLine_[0], nullptr, nullptr, TRUE,
                       creationFlags, environment.empty() ? nullptr : &environment[0],
                       workingDirectory_.empty() ? nullptr : workingDirectory_.c_str(), &startupInfo_, &processInfo_);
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
