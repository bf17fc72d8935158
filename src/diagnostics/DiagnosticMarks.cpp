#include "diagnostics/DiagnosticMarks.h"

#include "diagnostics/LineEndNotes.h"
#include "lsp/Locations.h"
#include "text/Text.h"

#include <windows.h>

#include <vector>

namespace {

// The one instance the send timer reaches (a timer procedure takes no pointer of ours).
DiagnosticMarks* timerOwner = nullptr;

}  // namespace

DiagnosticMarks::DiagnosticMarks(const NppHost& host, DocumentSync& sync, bool atLineEnd)
    : host_(host), sync_(sync), atLineEnd_(atLineEnd) {
    timerOwner = this;
}

DiagnosticMarks::~DiagnosticMarks() {
    if (sendTimer_ != 0) KillTimer(nullptr, sendTimer_);
    if (timerOwner == this) timerOwner = nullptr;
}

void DiagnosticMarks::setUpIndicators() {
    if (indicatorsSetUp_) return;
    indicatorsSetUp_ = true;
    errorIndicator_ = host_.allocateIndicators(2, errorIndicator_);
    warningIndicator_ = errorIndicator_ + 1;
    const int indicators[] = {errorIndicator_, warningIndicator_};
    const int colours[] = {kErrorColour, kWarningColour};
    for (int i = 0; i < 2; ++i) {
        host_.sendToMainView(SCI_INDICSETSTYLE, static_cast<WPARAM>(indicators[i]), INDIC_SQUIGGLE);
        host_.sendToMainView(SCI_INDICSETFORE, static_cast<WPARAM>(indicators[i]), colours[i]);
    }
}

intptr_t DiagnosticMarks::currentBuffer() const { return host_.mainViewBuffer(); }

intptr_t DiagnosticMarks::bufferOf(const std::string& uri) const {
    for (const auto& sent : sync_.sentBuffers()) {
        if (sameFileUri(sent.second, uri)) return sent.first;
    }
    return 0;
}

void DiagnosticMarks::onPublished(const nlohmann::json& params) {
    std::string uri;
    std::vector<ServerDiagnostic> diagnostics;
    if (!readPublishedDiagnostics(params, uri, diagnostics)) return;
    const intptr_t buffer = bufferOf(uri);
    if (buffer == 0) return;  // not open in the editor
    const auto version = params.find("version");
    store_.receive(buffer, std::move(diagnostics),
                   version != params.end() && version->is_number_integer() ? version->get<int>() : -1);
    if (buffer == currentBuffer()) draw(buffer);
}

void DiagnosticMarks::draw(intptr_t buffer) {
    setUpIndicators();
    const LRESULT length = host_.sendToMainView(SCI_GETLENGTH);
    if (length < 0) return;
    // Placed in the text of the version they are about, then moved through the edits since.
    std::string text;
    std::vector<ByteEdit> since;
    if (!store_.pendingEmpty(buffer) && !sync_.versionText(buffer, store_.pendingVersion(buffer), text, since)) {
        store_.discardPending(buffer);  // about a text that is no longer known: dropped
        return;
    }
    const bool diagnosed = !store_.pendingEmpty(buffer);
    const int version = store_.pendingVersion(buffer);
    const std::vector<DiagnosticMark>& marks = store_.draw(buffer, text, since);
    if (diagnosed) sync_.diagnosed(buffer, version);
    clearShown(length);
    for (const DiagnosticMark& mark : marks) {
        const int indicator = mark.severity == DiagnosticSeverity::kError ? errorIndicator_ : warningIndicator_;
        host_.sendToMainView(SCI_SETINDICATORCURRENT, static_cast<WPARAM>(indicator));
        host_.sendToMainView(SCI_INDICATORFILLRANGE, mark.start, static_cast<LPARAM>(mark.end - mark.start));
    }
    annotate(buffer, marks);
}

// The texts at the line ends go with the marks: replaced whenever they are drawn.
void DiagnosticMarks::annotate(intptr_t buffer, const std::vector<DiagnosticMark>& marks) {
    clearAnnotations(buffer);
    if (!atLineEnd_ || marks.empty()) return;
    if (noteStyle_ < 0) {
        // A style of the editor's extended range, which no lexer uses; the view counts the
        // annotations' style numbers from the offset.
        noteStyle_ = static_cast<int>(host_.sendToMainView(SCI_ALLOCATEEXTENDEDSTYLES, 1));
    }
    host_.sendToMainView(SCI_EOLANNOTATIONSETSTYLEOFFSET, static_cast<WPARAM>(noteStyle_));
    host_.sendToMainView(SCI_STYLESETFORE, static_cast<WPARAM>(noteStyle_), kLineEndNoteColour);
    host_.sendToMainView(SCI_STYLESETITALIC, static_cast<WPARAM>(noteStyle_), TRUE);
    host_.sendToMainView(SCI_EOLANNOTATIONSETVISIBLE, EOLANNOTATION_STANDARD);
    const auto lineOf = [this](size_t position) {
        return static_cast<int>(host_.sendToMainView(SCI_LINEFROMPOSITION, static_cast<WPARAM>(position)));
    };
    for (const LineEndNote& note : lineEndNotes(marks, lineOf)) {
        host_.sendToMainView(SCI_EOLANNOTATIONSETTEXT, static_cast<WPARAM>(note.line), reinterpret_cast<LPARAM>(note.text.c_str()));
        host_.sendToMainView(SCI_EOLANNOTATIONSETSTYLE, static_cast<WPARAM>(note.line), 0);  // the offset's style
    }
    annotated_.insert(buffer);
}

void DiagnosticMarks::clearAnnotations(intptr_t buffer) {
    if (annotated_.erase(buffer) == 0) return;  // never annotated: another plugin's texts stay
    host_.sendToMainView(SCI_EOLANNOTATIONCLEARALL);
}

void DiagnosticMarks::setAtLineEnd(bool on) {
    atLineEnd_ = on;
    if (!on) clearAnnotations(currentBuffer());
}

void DiagnosticMarks::clearShown(intptr_t length) {
    for (int indicator : {errorIndicator_, warningIndicator_}) {
        host_.sendToMainView(SCI_SETINDICATORCURRENT, static_cast<WPARAM>(indicator));
        host_.sendToMainView(SCI_INDICATORCLEARRANGE, 0, length);
    }
}

void DiagnosticMarks::drawCurrentIfNeeded() {
    const intptr_t buffer = currentBuffer();
    if (store_.needsDrawing(buffer)) draw(buffer);
}

void DiagnosticMarks::documentClosed(intptr_t buffer) {
    store_.serverClosed(buffer);
    if (buffer == currentBuffer()) drawCurrentIfNeeded();
}

void DiagnosticMarks::serverStopped() {
    if (sendTimer_ != 0) {
        KillTimer(nullptr, sendTimer_);
        sendTimer_ = 0;
    }
    store_.serverStopped();
    drawCurrentIfNeeded();
}

std::string DiagnosticMarks::tipAt(intptr_t position, bool touchingEnd) const {
    if (position < 0) return std::string();
    return store_.tipAt(currentBuffer(), static_cast<size_t>(position), touchingEnd);
}

void DiagnosticMarks::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_BUFFERACTIVATED:
        if (!atLineEnd_) clearAnnotations(currentBuffer());
        drawCurrentIfNeeded();
        return;
    case NPPN_FILECLOSED: {
        // In no view any more: its marks went with its text. (A clone closing in one view sends
        // only NPPN_FILEBEFORECLOSE, and the other view still shows the marks.)
        const intptr_t closed = static_cast<intptr_t>(notification.nmhdr.idFrom);
        store_.forget(closed);
        annotated_.erase(closed);
        return;
    }
    case SCN_MODIFIED: {
        if (notification.nmhdr.hwndFrom != host_.data().mainView) return;
        const int type = notification.modificationType;
        if ((type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) == 0 || notification.position < 0 ||
            notification.length <= 0) {
            return;
        }
        const intptr_t buffer = sync_.mainBuffer();  // known without asking the editor at every edit
        if (buffer == 0 || (!store_.knows(buffer) && sync_.sentBuffers().count(buffer) == 0)) return;  // not a document gopls has
        store_.edited(buffer, (type & SC_MOD_INSERTTEXT) != 0 ? TextEdit::kInserted : TextEdit::kDeleted,
                      static_cast<size_t>(notification.position), static_cast<size_t>(notification.length));
        // One timer for a run of edits, not one per keystroke: when it fires before the pause is
        // over it waits for the rest.
        lastEditTick_ = GetTickCount64();
        if (sendTimer_ == 0) sendTimer_ = SetTimer(nullptr, 0, kSendAfterEditMs, &DiagnosticMarks::onSendTimer);
        return;
    }
    default:
        return;
    }
}

void CALLBACK DiagnosticMarks::onSendTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    try {
        KillTimer(nullptr, timer);
        if (timerOwner != nullptr && timerOwner->sendTimer_ == timer) {
            timerOwner->sendTimer_ = 0;
            const unsigned long long paused = GetTickCount64() - timerOwner->lastEditTick_;
            if (paused < kSendAfterEditMs) {
                timerOwner->sendTimer_ = SetTimer(nullptr, 0, static_cast<UINT>(kSendAfterEditMs - paused),
                                                  &DiagnosticMarks::onSendTimer);
                return;
            }
            timerOwner->sendNow();
        }
    } catch (...) {
    }
}

void DiagnosticMarks::sendNow() {
    DocumentSync::Snapshot snapshot;
    sync_.sendCurrent(snapshot);  // didChange when the text changed; diagnostics follow
}
