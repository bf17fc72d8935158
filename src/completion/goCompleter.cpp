// The Win32 half of the completion engine: it reads and drives the main editing view and leaves
// every decision to CompletionScan.

#include "completion/goCompleter.h"

#include "completion/CompletionScan.h"
#include "text/Text.h"

goCompleter::goCompleter(const NppHost& host, DocumentSync& sync, bool goplsCompletes, bool gocodeServes)
    : host(host), gocodeServes(gocodeServes), gocodePath(gocodeServes ? locateGocode() : std::wstring()),
      gopls(std::make_unique<GoplsCompletion>(host, sync, goplsCompletes)) {}

bool goCompleter::handleNotification(const SCNotification& notification) {
    gopls->onNotification(notification);
    // An edit of the text is never a typed character: it costs no question to the editor, so that
    // a keystroke (the edit, then the character) asks whether the document is Go once.
    if (notification.nmhdr.code == SCN_MODIFIED) return false;
    // The Go-file test comes first, for every notification; the sending view is not looked at.
    if (!host.isGoFile()) return false;
    if (notification.nmhdr.code != SCN_CHARADDED) return false;
    switch (notification.ch) {
    case '.':
        autocomplete();
        showCallTip(true);
        break;
    case '(':
    case ')':
        showCallTip();  // a list open now closes after this keystroke
        break;
    default:
        break;
    }
    return false;
}

bool goCompleter::queryCandidates(int offset, std::vector<Candidate>& candidates) {
    if (!gocodeServes) return false;  // only gopls completes: nothing is saved for gocode either
    host.sendToHost(NPPM_SAVECURRENTFILE);  // action message: its result is not looked at
    const std::wstring filePath = host.currentFilePath();
    if (filePath.empty()) return false;
    // gocode reads the saved file, so the offset counts what is on disk.
    const int diskOffset = fileOffset(offset, host.currentEncoding());
    if (diskOffset < 0) return false;
    if (gocodePath.empty()) gocodePath = locateGocode();
    if (gocodePath.empty()) return false;
    return gocodeQuery(gocodePath).run(filePath, diskOffset, candidates);
}

void goCompleter::autocomplete() {
    if (gopls->autocomplete()) return;
    const LRESULT caret = host.sendToMainView(SCI_GETCURRENTPOS);
    if (caret < 0) return;
    std::vector<Candidate> candidates;
    if (!queryCandidates(static_cast<int>(caret), candidates)) return;
    const std::string list = wideToUtf8(buildListText(candidates));
    shownList.show(wordPrefixLength(), list);
}

int goCompleter::wordPrefixLength() {
    return readWordPrefix([this](uintptr_t wParam, char* buffer) -> intptr_t {
        return host.sendToMainView(SCI_GETCURLINE, wParam, reinterpret_cast<LPARAM>(buffer));
    });
}

void goCompleter::showCallTip(bool givesWayToList) {
    if (gopls->showCallTip(givesWayToList)) return;
    host.sendToMainView(SCI_CALLTIPCANCEL);
    // At "." inside a call the list just shown wins: gocode is not asked for a tip never shown.
    if (givesWayToList && shownList.open()) return;
    const CallTipWindow window = callTipWindow(host.sendToMainView(SCI_GETCURRENTPOS));
    if (window.bufferBytes == 0) return;
    std::vector<char> buffer(window.bufferBytes, '\0');
    Sci_TextRangeFull range{window.first, window.end, buffer.data()};
    host.sendToMainView(SCI_GETTEXTRANGEFULL, 0, reinterpret_cast<LPARAM>(&range));
    CallTipTarget target;
    if (!findCallTipTarget(buffer.data(), buffer.size() - 1, window.first, target)) return;
    std::vector<Candidate> candidates;
    if (!queryCandidates(static_cast<int>(target.queryOffset), candidates)) return;
    std::wstring tip;
    if (!findCallTipText(candidates, utf8ToWide(target.identifier), tip)) return;
    const std::string tipText = wideToUtf8(tip);
    host.sendToMainView(SCI_CALLTIPSHOW, static_cast<WPARAM>(target.parenPosition),
                        reinterpret_cast<LPARAM>(tipText.c_str()));
}

void gocodeCompleteCommand(goCompleter* engine, const NppData& hostData) {
    if (engine == nullptr || !NppHost(hostData).isGoFile()) return;
    engine->autocomplete();
}

void gocodeCalltipCommand(goCompleter* engine, const NppData& hostData) {
    if (engine == nullptr || !NppHost(hostData).isGoFile()) return;
    engine->showCallTip();
}
