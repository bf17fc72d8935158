// Two costs of completion, each against a reference measured in the same run:
//  (a) a notification that triggers nothing (a letter typed in a Go file), sent to Kelto.dll's
//      beNotified in the stand-in editor, against the one NPPM_GETEXTPART round trip it needs;
//      the ratio must stay under 1.5;
//  (b) parsing a gocode answer of 20,000 candidate lines and building the list text, against a
//      plain split of the same text into lines: time per candidate and the ratio.
// Each figure is the best of several rounds, the rounds of subject and reference interleaved.
//   bench_completion [rounds]     (default 7)

#include "BenchClock.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "completion/CompletionScan.h"
#include "completion/GocodeClient.h"
#include "text/Text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kNotificationLimit = 1.5;
constexpr int kNotifications = 200000;
constexpr int kAnswerLines = 20000;

volatile size_t sink = 0;  // keeps the measured work from being optimised away

struct Best {
    double subject = 1e30;
    double reference = 1e30;
};

// (a) Returns false when the DLL cannot be driven.
bool benchNotification(int rounds, Best& best) {
    EnvironmentGuard env;
    env.set(L"GOBIN", L"C:\\Go\\bin");  // keeps the toolchain discovery from probing
    StandInEditor editor;
    if (!editor.load()) return false;
    editor.setInfo();
    editor.ready();
    editor.addDocument(L"D:\\work\\src\\hello\\main.go", "package main\n\nfunc main() {\n\tfmt");
    using BeNotified = void (*)(SCNotification*);
    const auto beNotified = reinterpret_cast<BeNotified>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"Kelto.dll"), "beNotified")));
    if (beNotified == nullptr) return false;

    struct {
        SCNotification notification;
        char rest[256];  // the editor's record is longer than the part the plugin reads
    } record = {};
    record.notification.nmhdr.hwndFrom = editor.mainView;
    record.notification.nmhdr.code = SCN_CHARADDED;
    record.notification.ch = 'a';

    for (int round = 0; round < rounds; ++round) {
        double start = secondsNow();
        for (int i = 0; i < kNotifications; ++i) {
            wchar_t extension[MAX_PATH] = {};
            SendMessageW(editor.mainWindow, NPPM_GETEXTPART, 0, reinterpret_cast<LPARAM>(extension));
            sink = sink + extension[1];
        }
        best.reference = std::min(best.reference, secondsNow() - start);
        start = secondsNow();
        for (int i = 0; i < kNotifications; ++i) beNotified(&record.notification);
        best.subject = std::min(best.subject, secondsNow() - start);
    }
    // A notification that triggers nothing asks the editor nothing else and acts on nothing.
    return editor.log.empty() && editor.received[NPPM_GETEXTPART] == rounds * kNotifications * 2;
}

std::wstring makeAnswer() {
    std::wstring text;
    for (int i = 0; i < kAnswerLines; ++i) {
        switch (i % 4) {
        case 0: text += L"func,,Println" + std::to_wstring(i) + L",,func(a ...any) (n int, err error),,fmt\n"; break;
        case 1: text += L"type,,Formatter" + std::to_wstring(i) + L",,interface,,fmt\n"; break;
        case 2: text += L"const,,pi" + std::to_wstring(i) + L",,untyped float,,\n"; break;
        default: text += L"var,,p" + std::to_wstring(i) + L",,point,,\n"; break;
        }
    }
    return text;
}

// (b) Returns false when the parse does not give one candidate a line.
bool benchParse(int rounds, Best& best) {
    const std::wstring answer = makeAnswer();
    for (int round = 0; round < rounds; ++round) {
        double start = secondsNow();
        const std::vector<std::wstring> lines = splitText(answer, L"\n");
        best.reference = std::min(best.reference, secondsNow() - start);
        sink = sink + lines.size();

        start = secondsNow();
        std::vector<Candidate> candidates;
        gocodeQuery::parseCandidates(answer, candidates);
        const std::wstring list = buildListText(candidates);
        best.subject = std::min(best.subject, secondsNow() - start);
        sink = sink + list.size();
        if (candidates.size() != static_cast<size_t>(kAnswerLines)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    Best notification;
    if (!benchNotification(rounds, notification)) {
        std::printf("notification: Kelto.dll could not be driven as expected\n");
        return 1;
    }
    const double notificationRatio = notification.subject / notification.reference;
    std::printf("(a) letter typed in a Go file: %.0f ns through beNotified, %.0f ns per NPPM_GETEXTPART round trip,"
                " ratio %.2f (limit %.1f)\n",
                notification.subject / kNotifications * 1e9, notification.reference / kNotifications * 1e9,
                notificationRatio, kNotificationLimit);

    Best parse;
    if (!benchParse(rounds, parse)) {
        std::printf("parse: the answer did not give one candidate a line\n");
        return 1;
    }
    std::printf("(b) %d-line answer parsed and list built: %.1f ms, %.0f ns per candidate; plain split into lines"
                " %.1f ms; ratio %.2f\n",
                kAnswerLines, parse.subject * 1e3, parse.subject / kAnswerLines * 1e9, parse.reference * 1e3,
                parse.subject / parse.reference);
    std::fflush(stdout);
    return notificationRatio < kNotificationLimit ? 0 : 1;
}
