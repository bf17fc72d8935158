#pragma once
// Runs one command line as a hidden child process and captures its standard output and standard
// error, each through an anonymous pipe of its own, decoded from UTF-8. One runner serves one run.
// Nothing is thrown and nothing is shown.
//
// A plain run (the toolchain probe, a gocode query): start, waitFor, collectOutput, then read the
// results; all on one thread.
//
// A run the editor's thread must survive (a go command): before start, runInJob (so that stop
// ends the child and every process it started) and handOverStdout (standard output as it comes).
// Then, on the editor's thread:
//     start();
//     loop: MsgWaitForMultipleObjectsEx over processHandle() and stdoutEvent(), dispatching the
//           messages that arrive; when stdoutEvent() is set (or the message given to
//           handOverStdout arrives), append takeStdout() to the window; a user's stop: stop();
//     when processHandle() is signalled: waitFor(0), collectOutput(), a last takeStdout(),
//     then stderrText() and exitCode().
// Every call is made on the thread that owns the runner; only the reader threads (the runner's
// own) add to what takeStdout hands out.

#include "process/ByteBlocks.h"
#include "process/KillOnCloseJob.h"
#include "process/PipeReader.h"
#include "process/TextHandOver.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a go command's run keeps of each stream (keepAtMost): far more than the go tools print, as
// much as the output window shows of standard output, and a bound on what a program that prints
// without end costs the editor's memory (and its edit control's time). A run with a time limit
// (gocode's) keeps all it reads.
constexpr size_t kKeptBytesPerStream = size_t{8} << 20;

// This process's environment with the overrides in place (names compared without case), as a
// block of NUL-ended entries and one more NUL, sorted by name without case as CreateProcessW
// expects. False when it cannot be made.
bool makeEnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& overrides, std::wstring& block);

class ProcessRunner {
public:
    ProcessRunner(const std::wstring& commandLine, const std::wstring& workingDirectory);
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // Before start: the child runs in a job object of the runner's own (created suspended, put in
    // the job, then resumed), so that every process it starts is in the job too; stop and the
    // runner's destruction end them all. Where the system gives no job the child runs without.
    void runInJob() { inJob_ = true; }
    // Before start: standard output is also decoded as it arrives and kept for takeStdout. When
    // text is waiting after none was, stdoutEvent() is set and, with a window, message is posted
    // to it (wParam and lParam 0) from the reader thread.
    void handOverStdout(HWND window = nullptr, UINT message = 0);

    // Before start: the child gets the variable with this value (the name compared without case)
    // and the rest of this process's environment as it is; this process's own stays unchanged.
    void setEnvironmentOverride(const std::wstring& name, const std::wstring& value);
    // Before start: each stream keeps at most this many bytes for its text; the rest is read and
    // counted (stdoutBytesLeftOut, stderrBytesLeftOut). handOverStdout still hands over all of it.
    void keepAtMost(size_t bytes) { keepAtMost_ = bytes; }
    // Creates the two pipes and the child; true when the child was created.
    bool start();
    // Waits at most the given time (INFINITE: no limit), counted from this call, for the child to
    // end. True when it ended and its exit code was read; otherwise the child is terminated and
    // the exit code reads 0xFFFFFFFF.
    bool waitFor(DWORD milliseconds);
    // Completes both texts. Once the child has ended, what its pipes still hold is taken to the
    // last byte and reading stops, even if a process it left behind keeps a write end open.
    // Always true.
    bool collectOutput();

    // The child's process handle, signalled when it has ended; null before start, after a
    // failed start and once waitFor has returned. Owned by the runner: wait on it, never close it.
    HANDLE processHandle() const { return process_.get(); }
    // Ends the child now, and with runInJob every process it started; waitFor then reads the
    // exit code 0xFFFFFFFF. Harmless after the child has ended.
    void stop();

    // With handOverStdout: set while decoded standard output waits for takeStdout (null without).
    HANDLE stdoutEvent() const { return stdoutHandOver_ ? stdoutHandOver_->event() : nullptr; }
    // With handOverStdout: the standard output decoded since the last call; after collectOutput
    // the last of it. Taken in turn, the pieces make up the whole standard output, of which
    // stdoutText() holds what was kept.
    std::wstring takeStdout();

    uint32_t exitCode() const { return exitCode_; }
    // The texts, complete after collectOutput: the whole streams up to the bound of keepAtMost,
    // and how many bytes past it were left out.
    std::wstring stdoutText() const;
    std::wstring stderrText() const;
    uint64_t stdoutBytesLeftOut() const { return stdoutLeftOut_; }
    uint64_t stderrBytesLeftOut() const { return stderrLeftOut_; }

private:
    static std::wstring decoded(const ByteBlocks& bytes);
    // Creates the child from program (empty: the command line's first word, as given).
    bool createChild(const std::wstring& program, std::wstring& environment);

    std::wstring commandLine_;  // also the writable command-line buffer of CreateProcessW
    std::wstring workingDirectory_;
    std::vector<std::pair<std::wstring, std::wstring>> environmentOverrides_;
    SECURITY_ATTRIBUTES pipeAttributes_{};
    STARTUPINFOW startupInfo_{};
    PROCESS_INFORMATION processInfo_{};  // ids; its two handles are owned by process_ and thread_
    uint32_t exitCode_ = 0;
    // The texts are kept as the bytes read, in blocks; the accessors decode them, in one pass
    // straight into the text they hand out, which they would have to copy anyway.
    ByteBlocks stdoutBytes_;
    ByteBlocks stderrBytes_;
    size_t keepAtMost_ = SIZE_MAX;
    uint64_t stdoutLeftOut_ = 0;
    uint64_t stderrLeftOut_ = 0;
    UniqueHandle stdoutWrite_;  // the child's ends, held only while it is created
    UniqueHandle stderrWrite_;

    bool inJob_ = false;
    KillOnCloseJob job_;  // ends what still runs of the tree when the runner goes
    // Shared with the stdout reader's thread, which may outlive the runner if it cannot be stopped.
    std::shared_ptr<TextHandOver> stdoutHandOver_;
    UniqueHandle process_;
    UniqueHandle thread_;
    bool started_ = false;
    PipeReader stdoutReader_;  // declared last: they stop before the texts they fill go
    PipeReader stderrReader_;
};
