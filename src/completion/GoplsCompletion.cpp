// The Win32 half of completion through gopls: it reads the editor's state, sends, and shows what
// arrives; the decisions are in lsp/ (answers, the arrival rule) and the texts gopls has in docsync/.

#include "completion/GoplsCompletion.h"

#include "completion/CompletionScan.h"
#include "completion/EngineChoice.h"
#include "edits/ViewEdits.h"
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

GoplsCompletion::~GoplsCompletion() {
    cancelPending();
    endChosen(false);  // never an undo action left open
}

void GoplsCompletion::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_READY:
    case NPPN_BUFFERACTIVATED:
        cancelPending();
        detailTip_.hide();
        endChosen(false);
        entries_.clear();
        return;
    case SCN_AUTOCSELECTIONCHANGE:
    case SCN_AUTOCSELECTION:
    case SCN_AUTOCCOMPLETED:
    case SCN_AUTOCCANCELLED:
    case SCN_AUTOCCHARDELETED:
        onListNotification(notification);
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
    // What the entries say is known before the list shows: the component reports its first
    // selection while it is being shown.
    detailTip_.hide();
    entries_.clear();
    forEachListedItem(answer.result, kListSeparator, [this](const std::string& label, const nlohmann::json& item) {
        if (!item.is_object()) return;
        Entry entry;
        const auto detail = item.find("detail");
        if (detail != item.end() && detail->is_string()) entry.detail = detail->get<std::string>();
        const auto extra = item.find("additionalTextEdits");
        if (extra != item.end() && extra->is_array() && !extra->empty()) entry.extraEdits = *extra;
        // The list selects the first entry of a label, as this keeps the first.
        if (!entry.detail.empty() || !entry.extraEdits.is_null()) entries_.emplace(label, std::move(entry));
    });
    listDocument_ = asked.document;
    listWordStart_ = host_.sendToMainView(SCI_GETCURRENTPOS) - prefix;
    shownList_.show(prefix, list);
}

void GoplsCompletion::onListNotification(const SCNotification& notification) {
    if (notification.nmhdr.hwndFrom != host_.data().mainView) return;
    // The entry of the list shown last that the notification names (text: the entry, position:
    // the start of the word it completes), or null: another list's, or one with nothing more.
    const auto entryOf = [&]() -> const Entry* {
        if (entries_.empty() || notification.text == nullptr || notification.listType != 0 ||
            notification.position != listWordStart_) {
            return nullptr;
        }
        const auto found = entries_.find(notification.text);
        return found == entries_.end() ? nullptr : &found->second;
    };
    switch (notification.nmhdr.code) {
    case SCN_AUTOCSELECTIONCHANGE: {
        const Entry* entry = entryOf();
        if (entry == nullptr || entry->detail.empty() || host_.mainViewBuffer() != listDocument_) {
            detailTip_.hide();
            return;
        }
        // Above the line the list completes (the list opens below it), from the word's start.
        const WPARAM at = static_cast<WPARAM>(notification.position);
        POINT corner = {static_cast<LONG>(host_.sendToMainView(SCI_POINTXFROMPOSITION, 0, static_cast<LPARAM>(at))),
                        static_cast<LONG>(host_.sendToMainView(SCI_POINTYFROMPOSITION, 0, static_cast<LPARAM>(at)))};
        ClientToScreen(host_.data().mainView, &corner);
        detailTip_.show(host_.data().mainWindow, host_.data().mainView, entry->detail, corner);
        return;
    }
    case SCN_AUTOCSELECTION: {
        detailTip_.hide();
        endChosen(false);
        const Entry* entry = entryOf();
        if (entry == nullptr || entry->extraEdits.is_null() || !sync_.answersMayAct() ||
            host_.mainViewBuffer() != listDocument_) {
            return;
        }
        // The component makes the insertion in an undo group of its own, which nests in this one:
        // one undo step takes back the insertion and the edits made after it.
        host_.sendToMainView(SCI_BEGINUNDOACTION);
        chosenOpen_ = true;
        chosenEdits_ = entry->extraEdits;
        chosenFallback_.touch();
        return;
    }
    case SCN_AUTOCCOMPLETED:
        detailTip_.hide();
        endChosen(true);
        entries_.clear();
        return;
    case SCN_AUTOCCANCELLED:
        detailTip_.hide();
        endChosen(false);
        entries_.clear();
        return;
    case SCN_AUTOCCHARDELETED:
        // Deleting past the word's start closed the list (its SCN_AUTOCCANCELLED came first).
        if (detailTip_.shown() && host_.sendToMainView(SCI_AUTOCACTIVE) == 0) detailTip_.hide();
        return;
    default:
        return;
    }
}

void GoplsCompletion::endChosen(bool make) {
    if (!chosenOpen_) return;
    chosenOpen_ = false;
    chosenFallback_.stop();
    const nlohmann::json edits = std::move(chosenEdits_);
    chosenEdits_ = nullptr;
    if (make) {
        // Their positions are in the text after the insertion, which they do not overlap.
        const std::string text = host_.mainViewText();
        std::vector<ServerTextEdit> read;
        std::vector<ByteReplacement> placed;
        if (readTextEdits(edits, read) && placeEdits(text, read, placed) == EditProblem::kNone) {
            replaceFromLast(ViewCall(host_.data().mainView), placed);
        }
    }
    host_.sendToMainView(SCI_ENDUNDOACTION);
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
