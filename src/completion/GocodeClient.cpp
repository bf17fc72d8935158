// The Win32 half of the gocode client: the search and the child process.

#include "completion/GocodeClient.h"
#include "process/ProcessRunner.h"
#include "text/Text.h"

std::wstring locateGocode() {
    std::wstring path;
    // Each search's result is not needed: the emptiness of the path decides.
    findFileOnPathList(L"gocode.exe", readEnvVar(L"PATH"), path);
    if (path.empty()) findFileOnPathList(L"bin\\gocode.exe", readEnvVar(L"GOPATH"), path);
    return path;
}

bool gocodeQuery::run(const std::wstring& filePath, int offset, std::vector<Candidate>& candidates) const {
    ProcessRunner runner(gocodeCommandLine(gocodePath_, filePath, offset), kGocodeWorkingDirectory);
    if (!runner.start()) return false;
    if (!runner.waitFor(kGocodeTimeLimitMs)) return false;
    if (!runner.collectOutput()) return false;
    // The exit code and the standard error are not looked at.
    parseCandidates(runner.stdoutText(), candidates);
    return true;
}
