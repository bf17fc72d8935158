#include "plugin/ToolchainDiscovery.h"

#include "process/ExecutableSearch.h"
#include "process/ProcessRunner.h"
#include "text/Text.h"

#include <shlwapi.h>

#include <memory>
#include <new>

namespace {

constexpr DWORD kEnvVarUnits = 32767;  // the largest value an environment variable can hold
// How long the editor's start-up waits for the go.exe probe; a go.exe that started counts as found
// whether or not it has ended by then.
constexpr DWORD kProbeBoundMs = 2000;

constexpr wchar_t kOutOfMemoryText[] = L"Out of memory, fuck!";
constexpr wchar_t kNotFoundText[] =
    L"I couldn't find go.exe, which is necessary to run go commands!\n"
    L"You have neither the GOROOT nor the GOBIN environmement variables set and go.exe could not be "
    L"found on your PATH environment variable either.\n"
    L"\n"
    L"Please make sure you have GO installed on your computer and followed the steps described on: "
    L"https://go.dev/doc/install. Thanks!";

std::wstring currentDirectory() {
    const DWORD units = GetCurrentDirectoryW(0, nullptr);
    if (units == 0) return std::wstring();
    std::wstring directory(units, L'\0');
    const DWORD written = GetCurrentDirectoryW(units, directory.data());
    directory.resize(written < units ? written : 0);
    return directory;
}

}  // namespace

void discoverToolchain(HWND owner, std::wstring& goExePath, bool& goAvailable) {
    goAvailable = false;
    std::unique_ptr<wchar_t[]> variable(new (std::nothrow) wchar_t[kEnvVarUnits]());
    if (!variable) {
        MessageBoxW(owner, kOutOfMemoryText, L"Error", MB_ICONERROR);
        return;
    }
    std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[MAX_PATH]());
    if (!path) {
        MessageBoxW(owner, kOutOfMemoryText, L"Error", MB_ICONERROR);
        return;
    }

    // GOBIN, then GOROOT: the first one with a value decides, joined with the executable's name.
    const struct { const wchar_t* variable; const wchar_t* executable; } sources[] = {
        {L"GOBIN", L"go.exe"},
        {L"GOROOT", L"bin\\go.exe"},
    };
    for (const auto& source : sources) {
        SetLastError(ERROR_SUCCESS);  // so the code looked at below is the one this read left
        const DWORD units = GetEnvironmentVariableW(source.variable, variable.get(), kEnvVarUnits);
        if (units == 0) continue;
        // A value that does not fit the buffer is not in it (its content is undefined); it could
        // not be joined into 260 units either.
        if (units >= kEnvVarUnits) return;
        if (PathCombineW(path.get(), variable.get(), source.executable) == nullptr) return;
        goExePath = commandLineArgument(path.get());
        goAvailable = true;
        return;
    }
    const DWORD readError = GetLastError();
    variable.reset();
    if (readError != ERROR_ENVVAR_NOT_FOUND) return;

    // Neither variable has a value: go.exe is looked for in PATH's absolute entries, so the command
    // lines show the full path and nothing in the editor's or the current folder is ever run. The
    // probe runs what was found; when nothing was, the bare name stays and every start fails.
    goExePath = L"go.exe";
    std::wstring found;
    if (findFileOnPathList(L"go.exe", readEnvVar(L"PATH"), found)) goExePath = commandLineArgument(found);
    // The probe only asks whether go.exe starts. In a folder whose go.mod asks for a newer Go,
    // go.exe would otherwise switch to that toolchain and download it first, for as long as the
    // network takes: GOTOOLCHAIN=local for the probe alone (the editor's own environment, which
    // the go commands inherit, is left as the user has it). A probe still running after the bound
    // is ended with every process it started.
    ProcessRunner probe(goExePath, currentDirectory());
    probe.setEnvironmentOverride(L"GOTOOLCHAIN", L"local");
    probe.runInJob();
    const bool started = probe.start();
    const bool waited = probe.waitFor(kProbeBoundMs);
    if (!waited) probe.stop();
    if (!started && !waited && probe.exitCode() != 0) {
        MessageBoxW(owner, kNotFoundText, L"Configuration error", MB_ICONERROR);
    }
    goAvailable = true;
}
