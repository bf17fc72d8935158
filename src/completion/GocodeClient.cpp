// The Win32 half of the gocode client: path joins, file attributes and the child process.

#include "completion/GocodeClient.h"
#include "process/ProcessRunner.h"
#include "text/Text.h"

#include <windows.h>
#include <shlwapi.h>

bool findFileOnPathList(const std::wstring& fileName, const std::wstring& listText, std::wstring& result) {
    SplitCursor pieces(listText, L";");
    std::wstring_view piece;
    while (pieces.next(piece)) {
        const std::wstring directory(piece);
        wchar_t joined[MAX_PATH] = {};
        if (PathCombineW(joined, directory.c_str(), fileName.c_str()) == nullptr) continue;
        const DWORD attributes = GetFileAttributesW(joined);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        result = joined;
        return true;
    }
    return false;
}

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
