#pragma once
// The Win32 half of "go to definition": textDocument/definition for the name at the caret; when
// the answer comes while the same document, unedited, is current with the caret where it was, the file is
// opened (NPPM_DOOPEN, only a file on disk; one of the standard library or the module cache too) and the caret put
// on the definition, scrolled into view. No answer or no definition: nothing happens. An edit of
// the document meanwhile drops the request (drop()), as does an editor not free for it.

#include "docsync/DocumentSync.h"
#include "host/NppHost.h"

#include <cstdint>

class GoToDefinition {
public:
    GoToDefinition(const NppHost& host, DocumentSync& sync) : host_(host), sync_(sync) {}
    ~GoToDefinition() { drop(); }
    GoToDefinition(const GoToDefinition&) = delete;
    GoToDefinition& operator=(const GoToDefinition&) = delete;

    // The menu command: sends and returns at once; a newer one supersedes the older.
    void run();
    void drop();

private:
    void answered(const AskedAt& asked, int version, const IncomingMessage& answer);

    NppHost host_;
    DocumentSync& sync_;
    int64_t pendingId_ = 0;
};
