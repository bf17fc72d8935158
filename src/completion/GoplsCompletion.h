#pragma once
// Completion lists and call tips from gopls, the Go language server, when a gopls.exe is found.
// gopls and the documents it has are the document sync's (docsync/DocumentSync.h); a keystroke
// only sends a request, and the answer is shown when it arrives, if the editor is still where it
// was asked (lsp/Answers.h). When gopls cannot serve, goCompleter asks gocode as before.

#include "completion/ShownList.h"
#include "docsync/DocumentSync.h"
#include "host/NppHost.h"
#include "lsp/Answers.h"

#include <cstdint>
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
    // longer fits.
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

    NppHost host_;
    bool completes_;
    DocumentSync& sync_;
    ShownList shownList_{host_};
    int64_t completionId_ = 0;
    int64_t signatureId_ = 0;
};
