#pragma once
// goCommand: one go sub-command bound to the current file; goRUN: "go run" on the file itself.
// Deriving the directory, GOPATH tree and package and composing the command line is pure; only
// prepareEnvironment and execute (CommandExecution.cpp) touch the process environment and start
// the child. They are not virtual, so the pure part links without them.

#include <cstdint>
#include <string>

class goCommand {
public:
    goCommand(std::wstring name, std::wstring args);
    virtual ~goCommand() = default;

    virtual bool buildCommandLine(const std::wstring& goExe);
    // Whether prepareEnvironment makes sure GOPATH is set.
    virtual bool needsGopath() const { return true; }
    bool prepareEnvironment();

    void setFile(const std::wstring& filePath);
    bool derivePackage();
    bool composeCommandLine(const std::wstring& goExe, std::wstring target);
    bool bindToFile(const std::wstring& goExe, const std::wstring& filePath);

    // 0 when GOPATH could not be prepared, 200 start failed, 201 wait failed, 203 collect failed,
    // otherwise the child's exit code.
    int32_t execute();

    int32_t exitCode() const { return exitCode_; }
    std::wstring commandLine() const { return commandLine_; }
    std::wstring stdoutText() const { return stdoutText_; }
    std::wstring stderrText() const { return stderrText_; }
    bool hasStdout() const { return !stdoutText_.empty(); }
    bool hasStderr() const { return !stderrText_.empty(); }

    const std::wstring& filePath() const { return filePath_; }
    const std::wstring& directory() const { return directory_; }
    const std::wstring& gopath() const { return gopath_; }
    const std::wstring& package() const { return package_; }

private:
    // -1 until a run completes, so nothing that follows a successful run (the go fmt reload)
    // happens after a run that never completed.
    int32_t exitCode_ = -1;
    std::wstring name_;
    std::wstring args_;
    std::wstring filePath_;
    std::wstring directory_;
    std::wstring gopath_;
    std::wstring package_;
    std::wstring commandLine_;
    std::wstring stdoutText_;
    std::wstring stderrText_;
};

class goRUN : public goCommand {
public:
    goRUN() : goCommand(L"run", L"") {}
    bool buildCommandLine(const std::wstring& goExe) override;
    bool needsGopath() const override { return false; }  // go run leaves GOPATH alone
};
