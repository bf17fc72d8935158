#pragma once
// The Win32 half of diagnostics: indicators taken from the editor, the marks of each open Go
// document drawn in the main view when it is current, moved with its edits, cleared when it is
// closed or gopls stops; edits sent to gopls a moment after typing pauses, so that its next
// diagnostics follow the text. The decisions are in Diagnostics.h.

#include "docsync/DocumentSync.h"
#include "diagnostics/Diagnostics.h"
#include "host/NppHost.h"

#include <cstdint>
#include <set>
#include <string>

// The indicators used when the editor hands none out (it keeps 21 and up for its own marks and
// 8 for links; plugins have used the numbers between).
constexpr int kFallbackErrorIndicator = 9;
constexpr int kFallbackWarningIndicator = 10;
// Colours, 0x00BBGGRR: red for errors, amber for warnings, information and hints.
constexpr int kErrorColour = 0x0000FF;
constexpr int kWarningColour = 0x0090E0;
// The text at a line's end: grey, italic.
constexpr int kLineEndNoteColour = 0x808080;
// How long typing must pause before the text is sent for new diagnostics.
constexpr unsigned kSendAfterEditMs = 400;

class DiagnosticMarks {
public:
    // atLineEnd: each marked line also shows its most severe message at its end.
    DiagnosticMarks(const NppHost& host, DocumentSync& sync, bool atLineEnd = true);
    ~DiagnosticMarks();
    DiagnosticMarks(const DiagnosticMarks&) = delete;
    DiagnosticMarks& operator=(const DiagnosticMarks&) = delete;

    // textDocument/publishDiagnostics: for a document open in the editor (sent to gopls and not
    // closed since); anything else is ignored.
    void onPublished(const nlohmann::json& params);
    // NPPN_BUFFERACTIVATED: marks that arrived meanwhile are drawn; NPPN_FILECLOSED (the buffer
    // is in no view any more): the document's marks are forgotten; SCN_MODIFIED in the main
    // view: the marks move, and the text is sent when typing pauses.
    void onNotification(const SCNotification& notification);
    // gopls stopped: every document's marks are cleared (the current one now).
    void serverStopped();
    // gopls no longer has this document: its marks and texts at line ends are cleared (now when it
    // is current, else when it is next shown).
    void documentClosed(intptr_t buffer);
    // The messages at a byte position of the current document (touchingEnd: a caret right after a
    // range counts), empty when none.
    std::string tipAt(intptr_t position, bool touchingEnd) const;

    // Switched off, the current document's texts at the line ends go now, the others' when they
    // are next current; switched on, they come with the next marks drawn.
    void setAtLineEnd(bool on);

    int errorIndicator() const { return errorIndicator_; }
    int warningIndicator() const { return warningIndicator_; }

private:
    void setUpIndicators();
    void annotate(intptr_t buffer, const std::vector<DiagnosticMark>& marks);
    void clearAnnotations(intptr_t buffer);
    void drawCurrentIfNeeded();
    void draw(intptr_t buffer);
    void clearShown(intptr_t length);  // both indicators, over the current document's length bytes
    intptr_t bufferOf(const std::string& uri) const;
    intptr_t currentBuffer() const;
    static void CALLBACK onSendTimer(HWND, UINT, UINT_PTR, DWORD);
    void sendNow();

    NppHost host_;
    DocumentSync& sync_;
    DiagnosticStore store_;
    bool indicatorsSetUp_ = false;
    int errorIndicator_ = kFallbackErrorIndicator;
    int warningIndicator_ = kFallbackWarningIndicator;
    UINT_PTR sendTimer_ = 0;
    bool atLineEnd_;
    int noteStyle_ = -1;              // the extended style the editor gave, -1 before it was asked
    std::set<intptr_t> annotated_;    // the documents holding texts at line ends
    unsigned long long lastEditTick_ = 0;  // GetTickCount64 of the last edit
};
