#pragma once
// Completion lists and call tips from gopls, the Go language server, when a gopls.exe is found.
// gopls and the documents it has are the document sync's (docsync/DocumentSync.h); a keystroke
// only sends a request, and the answer is shown when it arrives, if the editor is still where it
// was asked (lsp/Answers.h). When gopls cannot serve, goCompleter asks gocode as before.
// While a gopls list is open, the selected entry's detail shows beside it (DetailTip); an entry
// chosen that comes with additionalTextEdits (the import of a package not imported yet) gets
// them made in the same undo step as its insertion.

#include "completion/DetailTip.h"
#include "completion/ShownList.h"
#include "docsync/DocumentSync.h"
#include "host/NppHost.h"
#include "host/RestTimer.h"
#include "lsp/Answers.h"

#include <cstdint>
#include <map>
#include <string>

class GoplsCompletion {
public:
    // completes: false when the user chose gocode for lists and tips (gopls still serves the
    // other features).
    GoplsCompletion(const NppHost& host, DocumentSync& sync, bool completes = true);
    ~GoplsCompletion();
    GoplsCompletion(const GoplsCompletion&) = delete;
    GoplsCompletion& operator=(const GoplsCompletion&) = delete;

    // NPPN_READY and NPPN_BUFFERACTIVATED, and any other typed character: what is pending no
    // longer fits. The list's notifications (SCN_AUTOC*): the detail tip follows the selection,
    // and a chosen entry's extra edits are made.
    void onNotification(const SCNotification& notification);
    // True when gopls serves this request (it was sent, or there is nothing to ask): gocode is
    // then not asked. Both return at once.
    bool autocomplete();
    // givesWayToList: the tip is not shown while the list the plugin showed is open.
    bool showCallTip(bool givesWayToList = false);

private:
    bool stillFits(const AskedAt& asked) const;
    void showList(const AskedAt& asked, const IncomingMessage& answer);
    void showTip(const AskedAt& asked, intptr_t parenPosition, bool givesWayToList, const IncomingMessage& answer);
    void cancelPending();
    void onListNotification(const SCNotification& notification);
    // The undo action opened when an entry with extra edits was chosen: its edits are made in it
    // (made: false when the insertion did not come), and it ends.
    void endChosen(bool make);

    // What a gopls list shown says of each entry beyond its label.
    struct Entry {
        std::string detail;
        nlohmann::json extraEdits;  // additionalTextEdits, null when none
    };

    NppHost host_;
    bool completes_;
    DocumentSync& sync_;
    ShownList shownList_{host_};
    int64_t completionId_ = 0;
    int64_t signatureId_ = 0;
    std::map<std::string, Entry> entries_;  // of the list shown last, by label
    intptr_t listDocument_ = 0;
    intptr_t listWordStart_ = -1;           // the start of the word it completes
    DetailTip detailTip_;
    bool chosenOpen_ = false;               // an undo action is open for the entry chosen
    nlohmann::json chosenEdits_;
    // Ends an undo action left open when the insertion never came (another plugin cancelled the
    // list in SCN_AUTOCSELECTION): at the next turn of the message loop.
    RestTimer chosenFallback_{0, [this] { endChosen(false); }};
};
