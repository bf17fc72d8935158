#pragma once
// Runs one command line as a hidden child process and captures its standard output and standard
// error, each through an anonymous pipe of its own, decoded from UTF-8. One runner serves one run:
// start, waitFor, collectOutput, then read the results. Nothing is thrown and nothing is shown.

#include "process/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ProcessRunner {
public:
    ProcessRunner(const std::wstring& commandLine, const std::wstring& workingDirectory);
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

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
    std::wstring stdoutText() const { return stdoutText_; }
    std::wstring stderrText() const { return stderrText_; }

private:
    // Drains one pipe on a thread of its own while the child runs, so the child never waits on a
    // full pipe. The loop only reads, as fast as a bare reader; the bytes are decoded once, by the
    // same thread, when its pipe has ended.
    struct PipeReader {
        HANDLE pipe = nullptr;              // the read end, as the thread uses it
        UniqueHandle* readEnd = nullptr;    // the runner's owner of that handle
        std::wstring* text = nullptr;       // the runner's text, completed once the thread has ended
        std::vector<std::string> blocks;    // the bytes read, in blocks of bounded size
        std::wstring decoded;               // the thread's decoding of all blocks
        std::atomic<bool> stopping{false};  // read no more
        std::atomic<bool> discarding{false};  // and decode nothing: the runner is going away
        UniqueHandle thread;
    };

    static DWORD WINAPI readPipe(void* reader);
    bool startReader(PipeReader& reader, UniqueHandle& readEnd, std::wstring& text);
    // Gives the reader's thread the time to see its pipe end, then stops it and joins it; with
    // keepText its decoded text is appended to the runner's text.
    static void finishReader(PipeReader& reader, DWORD waitMs, bool keepText);
    static void closeReadEnd(UniqueHandle& readEnd, bool& closed);

    std::wstring commandLine_;  // also the writable command-line buffer of CreateProcessW
    std::wstring workingDirectory_;
    SECURITY_ATTRIBUTES pipeAttributes_{};
    STARTUPINFOW startupInfo_{};
    PROCESS_INFORMATION processInfo_{};  // ids; its two handles are owned by process_ and thread_
    uint32_t exitCode_ = 0;
    std::wstring stdoutText_;
    UniqueHandle stdoutRead_;
    UniqueHandle stdoutWrite_;
    bool stdoutReadClosed_ = false;
    UniqueHandle stderrRead_;
    UniqueHandle stderrWrite_;
    std::wstring stderrText_;
    bool stderrReadClosed_ = false;

    UniqueHandle process_;
    UniqueHandle thread_;
    bool started_ = false;
    PipeReader stdoutReader_;
    PipeReader stderrReader_;
};
