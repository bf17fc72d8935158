#pragma once
// goCommand: one go sub-command bound to the current file; goRUN: "go run" for the file's program.
// Where the command acts (CommandTarget.h) and the command line are decided purely; looking at the
// disk, preparing GOPATH and starting the child (CommandExecution.cpp) touch the process. Those are
// not virtual, so the pure part links without them.

#include "gocmd/CommandTarget.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ProcessRunner;

// How the editor's thread lives through a run it watches (a go command from the menu): the runner is
// handed over before its start (to put the child in a job and have standard output as it comes),
// while the child runs (watch returns once it has ended, on its own or stopped), and after its
// output was collected (the last piece).
class RunWatch {
public:
    virtual ~RunWatch() = default;
    virtual void prepare(ProcessRunner& runner) = 0;
    virtual void watch(ProcessRunner& runner) = 0;
    virtual void finish(ProcessRunner& runner) = 0;
};

// What the user adds to every go command: flags placed after the sub-command of build, test,
// install, run and vet (as command-line text), and variables set for the child.
struct GoCommandExtras {
    std::wstring flags;
    std::vector<std::pair<std::wstring, std::wstring>> environment;
};

// Whether the user's flags go after this sub-command.
bool takesBuildFlags(const std::wstring& name);

class goCommand {
public:
    goCommand(std::wstring name, std::wstring args);
    virtual ~goCommand() = default;

    // Takes effect at the next binding (flags) and run (environment).
    void setExtras(GoCommandExtras extras) { extras_ = std::move(extras); }
    const std::wstring& name() const { return name_; }

    // Binds to the file as the disk and the editor's environment around it say: false, with an
    // empty command line, when there is nothing to act on.
    bool bindToFile(const std::wstring& goExe, const std::wstring& filePath);
    // The same with the surroundings given, which is the whole of the decision.
    bool bindToFile(const std::wstring& goExe, const std::wstring& filePath, const FileSurroundings& around);

    // Flags that follow the sub-command, before what it acts on; each is one argument, quoted as
    // the child reads it back (commandLineArgument). Set before binding.
    void setFlags(std::vector<std::wstring> flags) { flags_ = std::move(flags); }

    // Readies GOPATH for a GOPATH-mode run: the editor's when unset, or the child's alone when the
    // editor's holds another tree. False when the editor's could not be set.
    bool prepareEnvironment();

    // 0 when GOPATH could not be prepared, 200 start failed, 201 wait failed, 203 collect failed,
    // otherwise the child's exit code.
    int32_t execute(RunWatch* watch = nullptr);

    int32_t exitCode() const { return exitCode_; }
    std::wstring commandLine() const { return commandLine_; }
    std::wstring stdoutText() const { return stdoutText_; }
    std::wstring stderrText() const { return stderrText_; }
    bool hasStdout() const { return !stdoutText_.empty(); }
    bool hasStderr() const { return !stderrText_.empty(); }
    // Standard error past what the runner keeps of a stream (kKeptBytesPerStream), in bytes.
    uint64_t stderrBytesLeftOut() const { return stderrBytesLeftOut_; }

    const std::wstring& filePath() const { return filePath_; }
    const std::wstring& directory() const { return target_.directory; }
    const std::wstring& gopath() const { return target_.tree; }
    const std::wstring& package() const { return target_.package; }
    const CommandTarget& target() const { return target_; }
    GoMode mode() const { return target_.mode; }
    // The GOPATH the child alone gets (set by prepareEnvironment), empty when it inherits the editor's.
    const std::wstring& childGopath() const { return childGopath_; }

protected:
    virtual bool runsProgram() const { return false; }
    // A command of the module as a whole (go mod tidy): it runs in the module's root, names no
    // package, and has nothing to act on outside a module.
    virtual bool actsOnModuleRoot() const { return false; }
    // A build that must write nothing: a main package's program goes to NUL (the file's package
    // clause, read from its head, says which it is).
    virtual bool discardsProgram() const { return false; }

private:
    // -1 until a run completes, so nothing that follows a successful run (the go fmt reload)
    // happens after a run that never completed.
    int32_t exitCode_ = -1;
    std::wstring name_;
    std::wstring args_;
    std::vector<std::wstring> flags_;
    GoCommandExtras extras_;
    std::wstring filePath_;
    CommandTarget target_;
    std::wstring childGopath_;
    std::wstring commandLine_;
    std::wstring stdoutText_;
    std::wstring stderrText_;
    uint64_t stderrBytesLeftOut_ = 0;
};

class goRUN : public goCommand {
public:
    goRUN() : goCommand(L"run", L"") {}

protected:
    bool runsProgram() const override { return true; }
};

// go mod tidy, in the root of the file's module.
class goModTidy : public goCommand {
public:
    goModTidy() : goCommand(L"mod tidy", L"") {}

protected:
    bool actsOnModuleRoot() const override { return true; }
};

// go build that writes nothing the user did not ask for.
class goBuild : public goCommand {
public:
    goBuild() : goCommand(L"build", L"") {}

protected:
    bool discardsProgram() const override { return true; }
};
