// The editor thread's cost of a caret move that asks nothing (the 300 ms rest before the name under
// the caret is looked up not over): SCN_UPDATEUI handed to the name highlight, the caret moved
// between two names before each, against one SCI_GETCURRENTPOS round trip to the view, which
// the move needs. The ratio must stay under 2: a move costs that question and a tick read, no
// timer set again, nothing asked of gopls. Each figure is the best of several rounds, subject and
// reference interleaved.
//   bench_highlight [rounds]     (default 7)

#include "BenchClock.h"
#include "StandInEditor.h"
#include "docsync/DocumentSync.h"
#include "highlight/NameHighlight.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kLimit = 2.0;
constexpr int kMoves = 20000;

volatile size_t sink = 0;  // keeps the reference's work from being optimised away

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    StandInEditor editor;  // its windows and the model; the DLL is not loaded: the feature is driven itself
    editor.keepLog = true;
    const std::string text = "package main\n\nfunc main() {\n\tcount := 1\n\tprintln(count)\n}\n";
    editor.addDocument(L"D:\\work\\src\\hello\\main.go", text, 0);
    editor.setCurrent(0);
    const NppData data{editor.mainWindow, editor.mainView, editor.secondView};
    DocumentSync sync(NppHost(data), [] { return std::wstring(); });  // no gopls: nothing could be asked anyway
    NameHighlight highlight(NppHost(data), sync);

    const intptr_t places[2] = {static_cast<intptr_t>(text.find("count")), static_cast<intptr_t>(text.find("println"))};
    struct {
        SCNotification notification;
        char rest[256];  // the editor's record is longer than the part the plugin reads
    } record = {};
    record.notification.nmhdr.hwndFrom = editor.mainView;
    record.notification.nmhdr.code = SCN_UPDATEUI;

    double subject = 1e30, reference = 1e30;
    for (int round = 0; round < rounds; ++round) {
        double start = secondsNow();
        for (int i = 0; i < kMoves; ++i) {
            editor.current().caret = places[i & 1];
            sink = sink + static_cast<size_t>(SendMessageW(editor.mainView, SCI_GETCURRENTPOS, 0, 0));
        }
        reference = std::min(reference, secondsNow() - start);
        start = secondsNow();
        for (int i = 0; i < kMoves; ++i) {
            editor.current().caret = places[i & 1];
            highlight.onNotification(record.notification);
        }
        subject = std::min(subject, secondsNow() - start);
    }
    // Each move asked the view its caret once and nothing else.
    if (!editor.log.empty() || editor.received[SCI_GETCURRENTPOS] != rounds * kMoves * 2) {
        std::printf("a caret move asked more than its caret: %zu actions, %d caret questions for %d moves\n",
                    editor.log.size(), editor.received[SCI_GETCURRENTPOS], rounds * kMoves * 2);
        return 1;
    }
    const double ratio = subject / reference;
    std::printf("caret move before the rest is over: %.0f ns through the name highlight, %.0f ns per"
                " SCI_GETCURRENTPOS round trip, ratio %.2f (limit %.1f)\n",
                subject / kMoves * 1e9, reference / kMoves * 1e9, ratio, kLimit);
    std::fflush(stdout);
    return ratio < kLimit ? 0 : 1;
}
