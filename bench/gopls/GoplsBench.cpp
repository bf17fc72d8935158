// Completion through gopls against gocode, each ratio measured in the same run:
//  (a) time on the editor's thread for one "." with gopls (the request is only sent; the fake
//      gopls.exe of tests/fixtures) against gocode (start, wait, parse; the fake gocode.exe that
//      answers at once) — target below 0.05;
//  (b) "." to the list shown, with a warm real gopls.exe and go.exe (build/go) against the fake
//      gocode that answers at once, on the same file — target below 0.3.
// Each figure is the median of its rounds.
//   bench_gopls [rounds]     (default 15)

#include "BenchClock.h"
#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kEditorThreadTarget = 0.05;
constexpr double kListShownTarget = 0.3;
constexpr DWORD kAnswerBound = 120000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const std::string kText = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt";

struct Timing {
    std::vector<double> editorThread;  // the "." call itself
    std::vector<double> listShown;     // "." to SCI_AUTOCSHOW
};

// One editor with the given PATH; rounds of "." each undone before the next.
bool measure(const std::wstring& path, const std::wstring& file, int rounds, Timing& timing) {
    EnvironmentGuard env;
    std::wstring goRoot = useBuiltGoToolchain(env, L"bench-cache");
    env.set(L"GOBIN", goRoot.empty() ? L"C:\\Go\\bin" : goRoot + L"\\bin");
    env.set(L"PATH", path + (goRoot.empty() ? L"" : L";" + goRoot + L"\\bin"));
    StandInEditor editor;
    const std::wstring work = editor.makeTempDirectory(L"bench-gopls");
    editor.configDirectory = work;
    const std::wstring answer = work + L"\\answer.txt";
    writeFileBytes(answer, "func,,Println,,func(a ...any) (n int, err error),,fmt\n");
    env.set(L"KELTO_FAKE_STDOUT_FILE", answer);
    env.unset(L"KELTO_FAKE_LOG");
    env.unset(L"KELTO_FAKE_LSP_LOG");
    env.unset(L"KELTO_FAKE_LSP_FAULT");
    const std::wstring dir = work + L"\\bench";
    CreateDirectoryW(dir.c_str(), nullptr);
    writeFileBytes(dir + L"\\go.mod", "module example.com/bench\n\ngo 1.19\n");
    const std::wstring target = dir + L"\\" + file;
    writeFileBytes(target, kText);
    if (!editor.load()) return false;
    editor.setInfo();
    editor.ready();
    editor.addDocument(target, kText);
    editor.activate(0);
    for (int round = -1; round < rounds; ++round) {  // round -1 warms the server
        const size_t before = editor.messages(SCI_AUTOCSHOW).size();
        const double start = secondsNow();
        editor.type(".");
        const double sent = secondsNow();
        if (!editor.pumpUntil([&] { return editor.messages(SCI_AUTOCSHOW).size() > before; }, kAnswerBound)) return false;
        const double shown = secondsNow();
        if (round >= 0) {
            timing.editorThread.push_back(sent - start);
            timing.listShown.push_back(shown - start);
        }
        editor.edit(editor.current().text.size() - 1, 1, "");  // the "." taken back
    }
    editor.shutdown();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::wstring fixtures = fixturesDirectory();
    const std::wstring realGopls = builtGoplsDirectory();
    Timing fakeGopls, gocode, realServer;
    if (!measure(fixtures + L"\\goplsbin", L"main.go", rounds, fakeGopls)) {
        std::printf("bench_gopls: the fake gopls gave no list\n");
        return 1;
    }
    if (!measure(fixtures + L"\\gocodebin", L"main.go", rounds, gocode)) {
        std::printf("bench_gopls: the fake gocode gave no list\n");
        return 1;
    }
    const double gocodeThread = median(gocode.editorThread);
    const double ratioA = median(fakeGopls.editorThread) / gocodeThread;
    std::printf("(a) editor thread per \".\": gopls %.3f ms, gocode %.3f ms, ratio %.4f (target < %.2f)\n",
                median(fakeGopls.editorThread) * 1e3, gocodeThread * 1e3, ratioA, kEditorThreadTarget);
    if (realGopls.empty() ||
        !measure(realGopls, L"main.go", rounds, realServer)) {
        std::printf("(b) skipped: no real gopls.exe in build/go/1.24/gopls (tools/x64.sh)\n");
        return ratioA < kEditorThreadTarget ? 0 : 1;
    }
    const double ratioB = median(realServer.listShown) / median(gocode.listShown);
    std::printf("(b) \".\" to list shown: warm gopls %.1f ms, fake gocode %.1f ms, ratio %.3f (target < %.2f)\n",
                median(realServer.listShown) * 1e3, median(gocode.listShown) * 1e3, ratioB, kListShownTarget);
    return ratioA < kEditorThreadTarget && ratioB < kListShownTarget ? 0 : 1;
}
