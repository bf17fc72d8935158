// The parts of goCommand that touch the editor process: its environment and the child it starts.
#include "gocmd/CommandModel.h"

#include "process/ProcessRunner.h"

#include <windows.h>

#include <vector>

bool goCommand::prepareEnvironment() {
    if (!needsGopath()) return true;
    constexpr DWORD kEnvVarUnits = 32767;
    std::vector<wchar_t> buffer(kEnvVarUnits, L'\0');
    if (GetEnvironmentVariableW(L"GOPATH", buffer.data(), kEnvVarUnits) != 0) return true;  // never replaced
    return SetEnvironmentVariableW(L"GOPATH", gopath_.c_str()) != FALSE;
}

int32_t goCommand::execute() {
    if (!prepareEnvironment()) return 0;
    ProcessRunner runner(commandLine_, directory_);
    if (!runner.start()) return 200;
    if (!runner.waitFor(INFINITE)) return 201;
    if (!runner.collectOutput()) return 203;
    exitCode_ = static_cast<int32_t>(runner.exitCode());
    stdoutText_ = runner.stdoutText();
    stderrText_ = runner.stderrText();
    return exitCode_;
}
