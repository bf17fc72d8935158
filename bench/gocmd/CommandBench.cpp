// What a go command costs the editor's thread while it runs: the thread's own time (waiting,
// dispatching messages, appending standard output to the window) against the run's wall time,
// for a child that prints 10,000 lines over a few seconds. Both are measured in the same run,
// several rounds; the ratio must stay below 0.05.
//   bench_gocmd [rounds]     (default 3)

#include "BenchClock.h"
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kLimit = 0.05;
constexpr int kLines = 10000;

double threadSeconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    EnvironmentGuard env;
    env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");
    env.unset(L"GOPATH");
    clearFakeToolScript(env);
    env.unset(L"KELTO_FAKE_LOG");
    env.set(L"KELTO_FAKE_TICKS", std::to_wstring(kLines));
    env.set(L"KELTO_FAKE_TICK_MS", L"1");  // about 1 ms between lines: a run of some seconds, as go test -v
    StandInEditor editor;
    const std::wstring package = editor.makeTempDirectory(L"bench-gocmd") + L"\\go\\src\\example\\ticks";
    if (!makeDirectories(package) || !writeFileBytes(package + L"\\main.go", "package main\n")) return 2;
    if (!editor.load()) return 3;
    editor.setInfo();
    editor.ready();
    editor.addDocument(package + L"\\main.go", "package main\n");

    std::printf("a go command printing %d lines: the editor thread's own time against the run's wall time\n", kLines);
    double worst = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double cpu0 = threadSeconds(), wall0 = secondsNow();
        editor.runCommand(1);
        const double cpu = threadSeconds() - cpu0, wall = secondsNow() - wall0;
        const std::wstring text = editor.outputText();
        const bool whole = text.find(L"tick " + std::to_wstring(kLines) + L"\r\n") != std::wstring::npos;
        const double ratio = cpu / wall;
        worst = std::max(worst, ratio);
        std::printf("  round %d: editor thread %.1f ms, run %.1f ms, ratio %.4f%s\n", round, cpu * 1e3, wall * 1e3,
                    ratio, whole ? "" : " (output incomplete!)");
        if (!whole) return 4;
    }
    std::printf("worst ratio %.4f (target < %.2f): %s\n", worst, kLimit, worst < kLimit ? "met" : "NOT met");
    return 0;
}
