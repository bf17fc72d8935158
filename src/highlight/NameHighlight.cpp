/*
 * Marks the occurrences of the name under the caret in the main view, once the caret has rested
 * and the language server has answered. Editor notifications drive it: a caret move restarts the
 * wait, rested() sends the request, and answered() draws the marks if document, caret and text are
 * still those asked about. An edit, a change of document, a stopped server or switching off drops
 * the request under way. marked_ holds the occurrences shown in the current document, while
 * markedBuffers_ remembers which documents still carry marks, since these can be cleared only
 * while their document is in the main view.
 */
#include "highlight/NameHighlight.h"

namespace {

// The filled box of a write is translucent, so that the text stays readable under it.
constexpr int kWriteFillAlpha = 60;
// Alpha runs from 0 to 255, so the outline at 140 stands out from the fill at 60.
constexpr int kWriteOutlineAlpha = 140;

}  // namespace

NameHighlight::NameHighlight(const NppHost& host, DocumentSync& sync, bool enabled)
    : host_(host), sync_(sync), enabled_(enabled), rest_(kHighlightRestMs, [this] { rested(); }) {}

// The timer and the pending request both hold a callback on this object, so both are ended before
// its members go.
NameHighlight::~NameHighlight() {
    rest_.stop();
    dropPending();
}

void NameHighlight::setUpIndicators() {
    // Runs at the first answer that has something to mark, and only once.
    if (indicatorsSetUp_) return;
    indicatorsSetUp_ = true;
    readIndicator_ = host_.allocateIndicators(2, readIndicator_);
    writeIndicator_ = readIndicator_ + 1;
    host_.sendToMainView(SCI_INDICSETSTYLE, static_cast<WPARAM>(readIndicator_), INDIC_BOX);
    host_.sendToMainView(SCI_INDICSETSTYLE, static_cast<WPARAM>(writeIndicator_), INDIC_FULLBOX);
    for (int indicator : {readIndicator_, writeIndicator_}) {
        host_.sendToMainView(SCI_INDICSETFORE, static_cast<WPARAM>(indicator), kHighlightColour);
        // Draws the boxes beneath the text and not over it.
        host_.sendToMainView(SCI_INDICSETUNDER, static_cast<WPARAM>(indicator), TRUE);
    }
    host_.sendToMainView(SCI_INDICSETALPHA, static_cast<WPARAM>(writeIndicator_), kWriteFillAlpha);
    host_.sendToMainView(SCI_INDICSETOUTLINEALPHA, static_cast<WPARAM>(writeIndicator_), kWriteOutlineAlpha);
}

// Switching on asks nothing by itself; the next caret move seen in the main view does.
void NameHighlight::setEnabled(bool on) {
    enabled_ = on;
    if (on) return;
    rest_.stop();
    dropPending();
    clearIfMarked();
}

void NameHighlight::serverStopped() {
    rest_.stop();
    dropPending();
    clearIfMarked();
}

void NameHighlight::clearIfMarked() {
    // The occurrences in marked_ are forgotten either way, but the indicators are cleared only if
    // the document now in the main view carries some.
    if (markedBuffers_.count(host_.mainViewBuffer()) != 0) clearMarks();
    marked_.clear();
}

void NameHighlight::dropPending() {
    // An id of 0 means that no request is under way.
    if (pendingId_ != 0) sync_.session().cancel(pendingId_);
    pendingId_ = 0;
    pending_ = AskedAt{};
}

// Acts on whatever document the main view shows, over its full length, so call it only while the
// marked one is there.
void NameHighlight::clearMarks() {
    markedBuffers_.erase(host_.mainViewBuffer());
    const LRESULT length = host_.sendToMainView(SCI_GETLENGTH);
    for (int indicator : {readIndicator_, writeIndicator_}) {
        // Scintilla clears the current indicator only, so each of the two is selected in turn.
        host_.sendToMainView(SCI_SETINDICATORCURRENT, static_cast<WPARAM>(indicator));
        host_.sendToMainView(SCI_INDICATORCLEARRANGE, 0, length);
    }
    marked_.clear();
}

void NameHighlight::caretMoved() {
    const intptr_t caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    if (caret == caret_) return;  // scrolled, restyled or the like
    caret_ = caret;
    // The answer awaited was for the old position.
    dropPending();
    // Along the name marked, the marks stay and nothing is asked again.
    if (!marked_.empty() && caretOnOccurrence(marked_, static_cast<size_t>(caret))) {
        // This holds on any marked occurrence, not just the one first asked about, since all of
        // them belong to the same name.
        rest_.stop();
        return;
    }
    if (!marked_.empty()) clearMarks();
    rest_.touch();
}

void NameHighlight::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case SCN_UPDATEUI:
        if (enabled_ && notification.nmhdr.hwndFrom == host_.data().mainView) caretMoved();
        return;
    case SCN_MODIFIED:
        // Scintilla also reports changes of style and markers here; only inserted or deleted text
        // makes positions stale.
        if ((notification.modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) == 0) return;
        dropPending();
        // The marks are the edited document's: the main view's when it reports the edit.
        if (!marked_.empty() && notification.nmhdr.hwndFrom == host_.data().mainView) clearMarks();
        // No caret position is -1, so the next SCN_UPDATEUI passes the comparison in caretMoved
        // even if the caret stands where it was.
        caret_ = -1;  // the caret that rests after typing asks again
        return;
    case NPPN_BUFFERACTIVATED:
        rest_.stop();
        dropPending();
        caret_ = -1;
        clearIfMarked();  // a document left marked keeps its marks until it is current again
        return;
    case NPPN_FILECLOSED:
        // Its marks went with the document, so the id need not be remembered.
        markedBuffers_.erase(static_cast<intptr_t>(notification.nmhdr.idFrom));
        return;
    default:
        return;
    }
}

void NameHighlight::rested() {
    if (!enabled_ || !sync_.serving() || !sync_.answersMayAct()) return;
    DocumentSync::Snapshot snapshot;
    // The current text is sent before the question, so that the position is counted in the same
    // text the server holds.
    if (host_.mainViewBuffer() == 0 || !sync_.sendCurrent(snapshot)) return;
    const intptr_t caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    if (caret < 0 || !touchesName(snapshot.text(), static_cast<size_t>(caret))) return;
    // The editor counts in bytes, the protocol in lines and characters; the copy converts between
    // them.
    const LspPosition at = snapshot.copy->positionOf(static_cast<size_t>(caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", at.line}, {"character", at.character}}},
    };
    // Must come before pending_ is set, because it resets pending_ too.
    dropPending();
    const AskedAt asked{snapshot.asked.document, caret};
    const int version = snapshot.version;
    pending_ = asked;
    caret_ = caret;
    // The lambda takes asked and version by value, as the answer arrives after these locals are
    // gone.
    pendingId_ = sync_.session().request("textDocument/documentHighlight", params,
                                         [this, asked, version](const IncomingMessage& answer) {
                                             // Cleared first, so that a later dropPending does not
                                             // cancel a request that has been answered.
                                             pendingId_ = 0;
                                             answered(asked, version, answer);
                                         });
}

void NameHighlight::answered(const AskedAt& asked, int version, const IncomingMessage& answer) {
    // Still where it was asked, in the same document, unedited: else the answer is dropped.
    const bool fits = pending_.document == asked.document && pending_.caret == asked.caret &&
                      sync_.unchangedSince(asked.document, version);
    // Reset only after fits has been worked out from it, and before the returns below, so that no
    // outcome leaves it set.
    pending_ = AskedAt{};
    if (answer.failed || !fits || !enabled_ || !sync_.answersMayAct()) return;
    // Asks the view itself as well, since the caret or document may have changed before its
    // notification was handled.
    if (host_.mainViewBuffer() != asked.document || host_.sendToMainView(SCI_GETCURRENTPOS) != asked.caret) return;
    const ServerCopy* copy = sync_.copyOf(asked.document);
    if (copy == nullptr) return;
    std::vector<NameOccurrence> occurrences = nameOccurrences(
        answer.result, [copy](const LspPosition& position) { return copy->offsetOf(position); }, copy->text().size());
    // Old marks go even when the new answer is empty, so a name without occurrences shows none.
    if (!marked_.empty()) clearMarks();
    if (occurrences.empty()) return;
    setUpIndicators();
    for (const NameOccurrence& occurrence : occurrences) {
        host_.sendToMainView(SCI_SETINDICATORCURRENT, static_cast<WPARAM>(occurrence.write ? writeIndicator_ : readIndicator_));
        // The last argument is a length, not an end: an occurrence from 10 to 14 fills 4 bytes
        // from 10.
        host_.sendToMainView(SCI_INDICATORFILLRANGE, occurrence.start, static_cast<LPARAM>(occurrence.end - occurrence.start));
    }
    marked_ = std::move(occurrences);
    // Lets a later activation of this document find and clear the marks after marked_ has been
    // emptied.
    markedBuffers_.insert(asked.document);
}
