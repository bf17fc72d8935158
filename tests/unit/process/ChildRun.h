#pragma once
// Runs tests/fixtures/child.exe (built into fixtures/ beside the test programs) through a
// ProcessRunner the way the plugin does, and times the calls.

#include "TestFiles.h"
#include "process/ProcessRunner.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

inline std::wstring childExePath() { return fixturesDirectory() + L"\\child.exe"; }

inline std::wstring childCommandLine(const std::vector<std::wstring>& words) {
    std::wstring commandLine = L"\"" + childExePath() + L"\"";
    for (const std::wstring& word : words) commandLine += L" " + word;
    return commandLine;
}

struct ChildRun {
    bool started = false;
    bool waited = false;
    uint32_t exitCode = 0;
    std::wstring out;
    std::wstring err;
    uint64_t outLeftOut = 0;  // bytes past what the runner keeps
    uint64_t errLeftOut = 0;
    ULONGLONG waitMs = 0;
    ULONGLONG collectMs = 0;
};

// start; waitFor; collectOutput (also after a failed wait, to see what the child wrote).
inline ChildRun runCommandLine(const std::wstring& commandLine, DWORD limit,
                               const std::wstring& directory = programDirectory()) {
    ChildRun run;
    ProcessRunner runner(commandLine, directory);
    run.started = runner.start();
    ULONGLONG begin = GetTickCount64();
    run.waited = runner.waitFor(limit);
    run.waitMs = GetTickCount64() - begin;
    run.exitCode = runner.exitCode();
    begin = GetTickCount64();
    runner.collectOutput();
    run.collectMs = GetTickCount64() - begin;
    run.out = runner.stdoutText();
    run.err = runner.stderrText();
    run.outLeftOut = runner.stdoutBytesLeftOut();
    run.errLeftOut = runner.stderrBytesLeftOut();
    return run;
}

inline ChildRun runChild(const std::vector<std::wstring>& words, DWORD limit = 30000) {
    return runCommandLine(childCommandLine(words), limit);
}

// The number after "key:" on its own line of the text, or 0.
inline DWORD reportedNumber(const std::wstring& text, const std::wstring& key) {
    const size_t at = text.find(key + L":");
    return at == std::wstring::npos ? 0 : std::wcstoul(text.c_str() + at + key.size() + 1, nullptr, 10);
}
