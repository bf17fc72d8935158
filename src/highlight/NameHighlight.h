#pragma once
// The name under the caret, highlighted: when the caret has rested on a name for
// kHighlightRestMs, gopls is asked for its occurrences in the document
// (textDocument/documentHighlight, through the document sync) and they are marked in the main view
// with two indicators of the plugin's own: a box for reads, a filled box for writes. The marks go
// when the caret leaves the name, the text changes, another document becomes current or gopls
// stops; an answer that comes after any of these is dropped. The editor's own highlighting of the
// same word is left alone. A caret move asks the view one question and nothing else until the
// rest is over.

#include "docsync/DocumentSync.h"
#include "highlight/NameOccurrences.h"
#include "host/NppHost.h"
#include "host/RestTimer.h"

#include <cstdint>
#include <set>
#include <vector>

// How long the caret rests on a name before gopls is asked.
constexpr unsigned kHighlightRestMs = 300;
// The indicators used when the editor hands none out (beside the diagnostics' and the coverage's).
constexpr int kFallbackReadIndicator = 13;
constexpr int kFallbackWriteIndicator = 14;
constexpr int kHighlightColour = 0x00C08040;  // 0x00BBGGRR: a steel blue, apart from the editor's green

class NameHighlight {
public:
    // enabled: [highlight] names; off, nothing is ever asked or marked.
    NameHighlight(const NppHost& host, DocumentSync& sync, bool enabled = true);
    ~NameHighlight();
    NameHighlight(const NameHighlight&) = delete;
    NameHighlight& operator=(const NameHighlight&) = delete;

    // SCN_UPDATEUI of the main view (the caret may have moved), SCN_MODIFIED (text put in or
    // taken out), NPPN_BUFFERACTIVATED, NPPN_FILECLOSED.
    void onNotification(const SCNotification& notification);
    // Switched off, the marks go now.
    void setEnabled(bool on);
    // gopls stopped: what is pending is dropped and the marks go.
    void serverStopped();

    int readIndicator() const { return readIndicator_; }
    int writeIndicator() const { return writeIndicator_; }

private:
    void caretMoved();
    void rested();
    void answered(const AskedAt& asked, int version, const IncomingMessage& answer);
    void dropPending();
    void clearMarks();         // the current document's
    void clearIfMarked();      // the current document's, when it holds any
    void setUpIndicators();

    NppHost host_;
    DocumentSync& sync_;
    bool enabled_;
    RestTimer rest_;
    intptr_t caret_ = -1;     // the main view's caret when last looked at
    int64_t pendingId_ = 0;
    AskedAt pending_;
    // The documents holding marks: the current one's are marked_, the others' go when they are
    // current again (the marks are kept in a document's text, as the editing component keeps them).
    std::set<intptr_t> markedBuffers_;
    std::vector<NameOccurrence> marked_;
    bool indicatorsSetUp_ = false;
    int readIndicator_ = kFallbackReadIndicator;
    int writeIndicator_ = kFallbackWriteIndicator;
};
