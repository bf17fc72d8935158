// The Win32 half of completion through gopls: it reads the editor's state, sends, and shows what
// arrives; the decisions are in lsp/ (answers, the arrival rule) and the texts gopls has in docsync/.

#include "completion/GoplsCompletion.h"

#include "completion/CompletionScan.h"
#include "completion/EngineChoice.h"
#include "lsp/Positions.h"
#include "text/Text.h"

#include <windows.h>

#include <vector>

namespace {

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring locateGopls() {
    for (const std::wstring& folder :
         goplsSearchFolders(readEnvVar(L"PATH"), readEnvVar(L"GOPATH"), readEnvVar(L"USERPROFILE"))) {
        const std::wstring candidate = folder + ((folder.back() == L'\\' || folder.back() == L'/') ? L"" : L"\\") +
                                       L"gopls.exe";
        if (fileExists(candidate)) return candidate;
    }
    return std::wstring();
}

GoplsCompletion::GoplsCompletion(const NppHost& host, DocumentSync& sync, bool completes)
    : host_(host), completes_(completes), sync_(sync) {}

GoplsCompletion::~GoplsCompletion() { cancelPending(); }

void GoplsCompletion::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_READY:
    case NPPN_BUFFERACTIVATED:
        cancelPending();
        return;
    case SCN_CHARADDED:
        // What the list and tip keystrokes send is handled by goCompleter; a blank or other
        // punctuation moves the editor away from where pending answers were asked.
        if (notification.ch != '.' && notification.ch != '(' && notification.ch != ')' &&
            !isIdentifierByte(static_cast<unsigned char>(notification.ch))) {
            cancelPending();
        }
        return;
    default:
        return;
    }
}

void GoplsCompletion::cancelPending() {
    sync_.session().cancel(completionId_);
    sync_.session().cancel(signatureId_);
    completionId_ = 0;
    signatureId_ = 0;
}

bool GoplsCompletion::autocomplete() {
    if (!completes_ || !sync_.serving()) return false;
    if (host_.mainViewBuffer() == 0) return true;  // the second view's document: nothing is asked
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot)) return false;  // not started: gocode serves this one
    const LspPosition position = snapshot.copy->positionOf(static_cast<size_t>(snapshot.asked.caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", position.line}, {"character", position.character}}},
    };
    sync_.session().cancel(completionId_);  // a newer request of the same kind supersedes the older
    const AskedAt asked = snapshot.asked;
    completionId_ = sync_.session().request("textDocument/completion", params, [this, asked](const IncomingMessage& answer) {
        completionId_ = 0;
        showList(asked, answer);
    });
    return true;
}

bool GoplsCompletion::showCallTip(bool givesWayToList) {
    if (!completes_ || !sync_.serving()) return false;
    if (host_.mainViewBuffer() == 0) return true;
    host_.sendToMainView(SCI_CALLTIPCANCEL);
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot)) return false;
    const CallTipWindow window = callTipWindow(snapshot.asked.caret);
    if (window.bufferBytes == 0 || window.end > static_cast<intptr_t>(snapshot.text().size())) return true;
    CallTipTarget target;
    const char* bytes = snapshot.text().data() + window.first;
    if (!findCallTipTarget(bytes, static_cast<size_t>(window.end - window.first), window.first, target)) {
        sync_.session().cancel(signatureId_);  // no call here: an older tip's answer would not fit either
        signatureId_ = 0;
        return true;
    }
    const LspPosition position = snapshot.copy->positionOf(static_cast<size_t>(snapshot.asked.caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", position.line}, {"character", position.character}}},
    };
    sync_.session().cancel(signatureId_);
    const AskedAt asked = snapshot.asked;
    const intptr_t paren = target.parenPosition;
    signatureId_ = sync_.session().request("textDocument/signatureHelp", params,
                                           [this, asked, paren, givesWayToList](const IncomingMessage& answer) {
                                        signatureId_ = 0;
                                        showTip(asked, paren, givesWayToList, answer);
                                    });
    return true;
}

bool GoplsCompletion::stillFits(const AskedAt& asked) const { return editorStillAt(host_, asked); }

void GoplsCompletion::showList(const AskedAt& asked, const IncomingMessage& answer) {
    if (answer.failed || !sync_.answersMayAct() || !stillFits(asked)) return;
    const std::string list = completionListText(answer.result, kListSeparator);
    if (list.empty()) return;
    const int prefix = readWordPrefix([this](uintptr_t wParam, char* buffer) -> intptr_t {
        return host_.sendToMainView(SCI_GETCURLINE, wParam, reinterpret_cast<LPARAM>(buffer));
    });
    shownList_.show(prefix, list);
}

void GoplsCompletion::showTip(const AskedAt& asked, intptr_t parenPosition, bool givesWayToList,
                              const IncomingMessage& answer) {
    if (answer.failed || !sync_.answersMayAct() || !stillFits(asked)) return;
    // Showing a tip closes the list: the list asked at the same "." wins whichever came first.
    if (givesWayToList && shownList_.open()) return;
    CallTip tip;
    if (!signatureCallTip(answer.result, tip)) return;
    host_.sendToMainView(SCI_CALLTIPSHOW, static_cast<WPARAM>(parenPosition), reinterpret_cast<LPARAM>(tip.text.c_str()));
    if (tip.highlightEnd > tip.highlightStart) {
        host_.sendToMainView(SCI_CALLTIPSETHLT, tip.highlightStart, static_cast<LPARAM>(tip.highlightEnd));
    }
}
