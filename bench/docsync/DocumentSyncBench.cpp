// The editor thread's cost of following a document for gopls, each ratio against a reference
// measured in the same run, with the fake gopls.exe of tests/fixtures taking range changes:
//  (a) one "." (its SCN_MODIFIED and SCN_CHARADDED, the edit sent, the list and tip asked) in a
//      50,000-line Go file against the same in a 50-line file — target below 1.5;
//  (b) one keystroke that triggers nothing (SCN_MODIFIED and SCN_CHARADDED of a letter) in the
//      50,000-line file against one NPPM_GETEXTPART round trip — target below 2.
// (a) is the median of its rounds, (b) the best of several, subject and reference interleaved.
//   bench_docsync [rounds]     (default 15)

#include "BenchClock.h"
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

constexpr double kDotTarget = 1.5;
constexpr double kKeystrokeTarget = 2.0;
constexpr int kKeystrokes = 20000;
constexpr DWORD kAnswerBound = 60000;

volatile size_t sink = 0;  // keeps the reference's work from being optimised away

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A Go file of about `lines` lines, non-ASCII text among them, ending where the "." goes.
std::string goFile(int lines) {
    std::string text = "package main\n\nimport \"fmt\"\n\n";
    for (int i = 0; static_cast<int>(std::count(text.begin(), text.end(), '\n')) < lines - 4; ++i) {
        text += "// f" + std::to_string(i) + " d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x98\x80\nfunc f" + std::to_string(i) +
                "() int { return " + std::to_string(i) + " }\n";
    }
    return text + "func main() {\n\tfmt";
}

class Bench {
public:
    explicit Bench(const std::string& text) : text_(text) {}
    bool start() {
        env_.set(L"GOBIN", L"C:\\Go\\bin");  // keeps the toolchain discovery from probing
        env_.set(L"PATH", fixturesDirectory() + L"\\goplsbin");
        env_.set(L"KELTO_FAKE_LSP_SYNC", L"2");
        for (const wchar_t* name : {L"KELTO_FAKE_LSP_LOG", L"KELTO_FAKE_LSP_FAULT", L"KELTO_FAKE_LSP_DIAGNOSTICS",
                                    L"GOPATH"}) {
            env_.unset(name);
        }
        const std::wstring work = editor.makeTempDirectory(L"bench-docsync");
        editor.configDirectory = work;
        const std::wstring dir = work + L"\\m";
        CreateDirectoryW(dir.c_str(), nullptr);
        writeFileBytes(dir + L"\\go.mod", "module example.com/m\n");
        const std::wstring path = dir + L"\\main.go";
        writeFileBytes(path, text_);
        if (!editor.load()) return false;
        editor.keepUndo = false;  // each undo step would copy the whole text: the stand-in's cost
        editor.setInfo();
        editor.ready();
        editor.addDocument(path, text_);
        editor.activate(0);
        return dot(nullptr);  // the server warmed, the document open
    }
    // One "." and its removal; the time of the "." call on the editor's thread.
    bool dot(double* seconds) {
        const size_t lists = editor.messages(SCI_AUTOCSHOW).size();
        const double start = secondsNow();
        editor.type(".");
        const double done = secondsNow();
        if (!editor.pumpUntil([&] { return editor.messages(SCI_AUTOCSHOW).size() > lists; }, kAnswerBound)) return false;
        if (seconds != nullptr) *seconds = done - start;
        editor.edit(static_cast<size_t>(editor.current().caret) - 1, 1, "");
        editor.clearLog();
        return true;
    }
    StandInEditor editor;

private:
    EnvironmentGuard env_;
    std::string text_;
};

using BeNotified = void (*)(SCNotification*);

struct Record {
    SCNotification notification;
    char rest[256];  // the editor's record is longer than the part the plugin reads
};

// (b): keystrokes at the end of the document, against NPPM_GETEXTPART round trips.
void keystrokes(Bench& bench, int rounds, double& best, double& reference) {
    const auto beNotified = reinterpret_cast<BeNotified>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"Kelto.dll"), "beNotified")));
    Record modified = {}, added = {};
    modified.notification.nmhdr.hwndFrom = added.notification.nmhdr.hwndFrom = bench.editor.mainView;
    modified.notification.nmhdr.code = SCN_MODIFIED;
    modified.notification.modificationType = SC_MOD_INSERTTEXT;
    modified.notification.length = 1;
    modified.notification.text = "a";
    added.notification.nmhdr.code = SCN_CHARADDED;
    added.notification.ch = 'a';
    intptr_t position = static_cast<intptr_t>(bench.editor.current().text.size());
    for (int round = 0; round < rounds; ++round) {
        double start = secondsNow();
        for (int i = 0; i < kKeystrokes; ++i) {
            wchar_t extension[MAX_PATH] = {};
            SendMessageW(bench.editor.mainWindow, NPPM_GETEXTPART, 0, reinterpret_cast<LPARAM>(extension));
            sink = sink + extension[1];
        }
        reference = std::min(reference, secondsNow() - start);
        start = secondsNow();
        for (int i = 0; i < kKeystrokes; ++i) {
            modified.notification.position = position++;
            beNotified(&modified.notification);
            beNotified(&added.notification);
        }
        best = std::min(best, secondsNow() - start);
    }
}

// The "." rounds in a file of `lines` lines; then, when asked, the keystrokes of (b) in it.
bool measure(int lines, int rounds, std::vector<double>& dots, double* keystroke, double* reference) {
    Bench bench(goFile(lines));
    if (!bench.start()) {
        std::printf("bench_docsync: no list from the fake gopls (%d lines)\n", lines);
        return false;
    }
    for (int round = 0; round < rounds; ++round) {
        double seconds = 0;
        if (!bench.dot(&seconds)) return false;
        dots.push_back(seconds);
    }
    if (keystroke != nullptr) keystrokes(bench, std::max(3, rounds / 3), *keystroke, *reference);
    bench.editor.shutdown();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<double> small, large;
    double keystroke = 1e30, reference = 1e30;
    if (!measure(50, rounds, small, nullptr, nullptr) || !measure(50000, rounds, large, &keystroke, &reference)) return 1;
    const double ratioA = median(large) / median(small);
    std::printf("(a) editor thread per \".\": 50,000 lines %.3f ms, 50 lines %.3f ms, ratio %.2f (target < %.1f)\n",
                median(large) * 1e3, median(small) * 1e3, ratioA, kDotTarget);
    const double ratioB = keystroke / reference;
    std::printf("(b) keystroke in 50,000 lines: %.0f ns, NPPM_GETEXTPART round trip %.0f ns, ratio %.2f (target < %.1f)\n",
                keystroke / kKeystrokes * 1e9, reference / kKeystrokes * 1e9, ratioB, kKeystrokeTarget);
    return ratioA < kDotTarget && ratioB < kKeystrokeTarget ? 0 : 1;
}
