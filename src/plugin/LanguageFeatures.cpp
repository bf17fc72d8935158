/*
 * Turns editor notifications and gopls callbacks into calls on the diagnostics, hover, definition,
 * symbol and highlight parts, and owns the single call tip they share. The constructor hooks three
 * callbacks into the sync and the destructor unhooks them, since they capture this object. Each
 * notification goes to the marks and the highlighting first, then the switch decides which pending
 * questions to drop and which tip to show or close. tip_ records who opened the tip, so that
 * closeTip cancels nothing when none of these features has one showing.
 */
#include "plugin/LanguageFeatures.h"

LanguageFeatures::LanguageFeatures(const NppHost& host, DocumentSync& sync, bool atLineEnd, bool highlightNames)
    : host_(host), sync_(sync), diagnostics_(host, sync, atLineEnd), hover_(host, sync), definition_(host, sync),
      symbols_(host, sync), highlight_(host, sync, highlightNames) {
    sync_.onServerNotification = [this](const IncomingMessage& message) {
        if (message.method == "textDocument/publishDiagnostics") diagnostics_.onPublished(message.params);
    };
    sync_.onServerStopped = [this] {
        hover_.drop();
        definition_.drop();
        symbols_.drop();
        closeTip();
        diagnostics_.serverStopped();
        highlight_.serverStopped();
    };
    sync_.onDocumentClosed = [this](intptr_t buffer) { diagnostics_.documentClosed(buffer); };
    setUpOnce();
}

LanguageFeatures::~LanguageFeatures() {
    sync_.onServerNotification = nullptr;
    sync_.onServerStopped = nullptr;
    sync_.onDocumentClosed = nullptr;
}

// Called again on every notification until the session runs; setUp_ then stays true, so a later
// restart of gopls does not send the dwell time again.
void LanguageFeatures::setUpOnce() {
    // Only once gopls runs: with gocode alone the editor is left as it was.
    if (setUp_ || !sync_.session().running()) return;
    setUp_ = true;
    host_.sendToMainView(SCI_SETMOUSEDWELLTIME, kMouseDwellMs);
}

void LanguageFeatures::showTip(Tip kind, intptr_t at, const std::string& text) {
    host_.sendToMainView(SCI_CALLTIPSHOW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.c_str()));
    tip_ = kind;
}

void LanguageFeatures::closeTip() {
    if (tip_ == Tip::kNone) return;
    host_.sendToMainView(SCI_CALLTIPCANCEL);
    tip_ = Tip::kNone;
}

void LanguageFeatures::caretMoved() {
    const intptr_t caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    if (caret == lastCaret_) return;
    lastCaret_ = caret;
    // The flag is used up by the first caret move after an edit, so the next move without typing
    // shows tips again.
    if (typed_) {
        typed_ = false;  // moved by typing: no tip
        return;
    }
    const std::string message = diagnostics_.tipAt(caret, true);
    if (!message.empty()) {
        if (tip_ == Tip::kCaret && message == caretTip_) return;  // still on the same marks
        showTip(Tip::kCaret, caret, message);
        caretTip_ = message;
    } else if (tip_ == Tip::kCaret) {
        closeTip();
    }
}

void LanguageFeatures::onNotification(const SCNotification& notification) {
    setUpOnce();
    diagnostics_.onNotification(notification);
    highlight_.onNotification(notification);
    switch (notification.nmhdr.code) {
    case SCN_CHARADDED:
    case SCN_MODIFIED:
        // Styling and indicator changes also arrive as SCN_MODIFIED; without this test they would
        // count as typing and close the tip.
        if (notification.nmhdr.code == SCN_MODIFIED &&
            (notification.modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) == 0) {
            return;
        }
        typed_ = true;
        hover_.drop();
        definition_.drop();  // its position may no longer name what was asked about
        symbols_.drop();
        closeTip();
        return;
    case SCN_UPDATEUI:
        if (notification.nmhdr.hwndFrom == host_.data().mainView) caretMoved();  // marks exist only in Go files
        return;
    case SCN_DWELLSTART: {
        if (notification.nmhdr.hwndFrom != host_.data().mainView || notification.position < 0 || !host_.isGoFile()) return;
        const std::string message = diagnostics_.tipAt(notification.position, false);
        if (!message.empty()) {
            hover_.drop();
            showTip(Tip::kMouse, notification.position, message);
            return;
        }
        // The answer arrives through the callback, possibly later; typing, the end of the dwell or
        // a buffer switch drops the question before then.
        hover_.ask(notification.position, [this](intptr_t at, const std::string& text) { showTip(Tip::kMouse, at, text); });
        return;
    }
    case SCN_DWELLEND:
        hover_.drop();
        if (tip_ == Tip::kMouse) closeTip();
        return;
    case NPPN_BUFFERACTIVATED:
        hover_.drop();
        definition_.drop();
        symbols_.drop();
        closeTip();
        // A caret at the same offset in the newly shown buffer would otherwise look unmoved and
        // get no tip; no real position is -1.
        lastCaret_ = -1;
        return;
    default:
        return;
    }
}

void goToDefinitionCommand(LanguageFeatures* features, const NppData& hostData) {
    if (features == nullptr || !NppHost(hostData).isGoFile()) return;
    features->goToDefinition();
}

void goToSymbolCommand(LanguageFeatures* features, const NppData& hostData) {
    if (features == nullptr || !NppHost(hostData).isGoFile()) return;
    features->goToSymbol();
}
