#pragma once
// Runs one command line as a hidden child process and captures its standard output and standard
// error, each through an anonymous pipe of its own, decoded from UTF-8. One runner serves one run:
// start, waitFor, collectOutput, then read the results. Nothing is thrown and nothing is shown.

#include "process/ByteBlocks.h"
#include "process/PipeReader.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ProcessRunner {
public:
    ProcessRunner(const std::wstring& commandLine, const std::wstring& workingDirectory);
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // Before start: the child gets the variable with this value (the name compared without case)
    // and the rest of this process's environment as it is; this process's own stays unchanged.
    void setEnvironmentOverride(const std::wstring& name, const std::wstring& value);
    // Creates the two pipes and the child; true when the child was created.
    bool start();
    // Waits at most the given time (INFINITE: no limit), counted from this call, for the child to
    // end. True when it ended and its exit code was read; otherwise the child is terminated and
    // the exit code reads 0xFFFFFFFF.
    bool waitFor(DWORD milliseconds);
    // Completes both texts and closes the read ends. Once the child has ended, what its pipes still
    // hold is taken and reading stops, even if a process it left behind keeps a write end open.
    // Always true.
    bool collectOutput();

    uint32_t exitCode() const { return exitCode_; }
    std::wstring stdoutText() const;
    std::wstring stderrText() const;

private:
    static void closeReadEnd(UniqueHandle& readEnd, bool& closed);
    static std::wstring decoded(const ByteBlocks& bytes);

    std::wstring commandLine_;  // also the writable command-line buffer of CreateProcessW
    std::wstring workingDirectory_;
    std::vector<std::pair<std::wstring, std::wstring>> environmentOverrides_;
    SECURITY_ATTRIBUTES pipeAttributes_{};
    STARTUPINFOW startupInfo_{};
    PROCESS_INFORMATION processInfo_{};  // ids; its two handles are owned by process_ and thread_
    uint32_t exitCode_ = 0;
    // The texts are kept as the bytes read, in blocks; the accessors decode them, in one pass
    // straight into the text they hand out, which they would have to copy anyway.
    ByteBlocks stdoutText_;
    UniqueHandle stdoutRead_;
    UniqueHandle stdoutWrite_;
    bool stdoutReadClosed_ = false;
    UniqueHandle stderrRead_;
    UniqueHandle stderrWrite_;
    ByteBlocks stderrText_;
    bool stderrReadClosed_ = false;

    UniqueHandle process_;
    UniqueHandle thread_;
    bool started_ = false;
    PipeReader stdoutReader_;  // declared last: they stop before the handles they read close
    PipeReader stderrReader_;
};
