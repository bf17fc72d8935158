#pragma once
// The language features that ask gopls beside completion: diagnostics marked in the text, the
// documentation under the mouse, go to definition. Each is a part of its own; this hands them the
// document sync (the one gopls session) and decides which call tip shows: the mouse resting on a mark shows its
// message, elsewhere the documentation of the name; the caret on a mark shows its message; a
// move away or typing closes the tip these features showed (never another's).

#include "definition/GoToDefinition.h"
#include "diagnostics/DiagnosticMarks.h"
#include "docsync/DocumentSync.h"
#include "highlight/NameHighlight.h"
#include "hover/HoverRequests.h"
#include "host/NppHost.h"
#include "symbols/GoToSymbol.h"

#include <cstdint>
#include <string>

// How long the mouse rests before the editor reports it (SCN_DWELLSTART).
constexpr int kMouseDwellMs = 500;

class LanguageFeatures {
public:
    // atLineEnd: a marked line also shows its most severe message at its end; highlightNames: the
    // name under the caret is highlighted.
    LanguageFeatures(const NppHost& host, DocumentSync& sync, bool atLineEnd = true, bool highlightNames = true);
    ~LanguageFeatures();
    LanguageFeatures(const LanguageFeatures&) = delete;
    LanguageFeatures& operator=(const LanguageFeatures&) = delete;

    // Handed every notification before completion is: a keystroke closes these features' tip
    // before completion shows its own.
    void onNotification(const SCNotification& notification);
    void goToDefinition() { definition_.run(); }
    void goToSymbol() { symbols_.run(); }
    void setAtLineEnd(bool on) { diagnostics_.setAtLineEnd(on); }
    void setHighlightNames(bool on) { highlight_.setEnabled(on); }
    // After the others have seen a notification (the sync starts gopls): what needs gopls running is set up.
    void afterCompletion() { setUpOnce(); }

private:
    enum class Tip { kNone, kCaret, kMouse };
    void setUpOnce();
    void showTip(Tip kind, intptr_t at, const std::string& text);
    void closeTip();
    void caretMoved();

    NppHost host_;
    DocumentSync& sync_;
    DiagnosticMarks diagnostics_;
    HoverRequests hover_;
    GoToDefinition definition_;
    GoToSymbol symbols_;
    NameHighlight highlight_;
    bool setUp_ = false;
    Tip tip_ = Tip::kNone;
    intptr_t lastCaret_ = -1;
    bool typed_ = false;  // the text changed since the caret was last looked at
    std::string caretTip_;  // what the caret's tip says while tip_ is kCaret
};

// The menu command; acts only when the features exist and the current document is a Go file.
void goToDefinitionCommand(LanguageFeatures* features, const NppData& hostData);
void goToSymbolCommand(LanguageFeatures* features, const NppData& hostData);
