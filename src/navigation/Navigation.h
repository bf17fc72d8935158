#pragma once
// The Win32 half of the navigation commands that list places: "go to implementation" and "go to
// type definition" (one place is opened, several listed), "show callers" and "show callees" (the
// call hierarchy prepared at the caret, then its incoming or outgoing calls, one line a call
// site) and "list problems" (every diagnostic gopls has published, for every file, open or not).
// Lists go to the output window through the one place lister (PlaceListing), each headed by its
// count. Each request is sent and returns at once; its answer acts when it comes, if the editor
// is free and the same document, unedited, is current with the caret where it was; a newer
// command, an edit or a switch of documents drops what is pending. An answer with nothing in it
// says so in the status bar.

#include "docsync/DocumentSync.h"
#include "host/NppHost.h"
#include "lsp/PublishedDiagnostics.h"
#include "navigation/NavigationAnswers.h"
#include "output/CmdDlg.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Navigation {
public:
    // output and outputCommand: the output window and the command index it is shown under.
    Navigation(const NppHost& host, DocumentSync& sync, CmdDlg& output, int outputCommand);
    ~Navigation() { drop(); }
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    void goToImplementation();
    void goToTypeDefinition();
    void showCallers() { showCalls(CallDirection::kIncoming); }
    void showCallees() { showCalls(CallDirection::kOutgoing); }
    // Needs gopls serving; it asks nothing of it.
    void listProblems();

    // An edit of the text or a switch of documents drops what is pending.
    void onNotification(const SCNotification& notification);
    // textDocument/publishDiagnostics, for any file: the last list of each is kept.
    void onServerNotification(const IncomingMessage& message);
    // gopls stopped: what it published is forgotten, what was asked will not be answered.
    void serverStopped();
    void drop();

private:
    struct Asked {
        AskedAt at;
        int version = 0;
        std::string uri;
        std::wstring path;
        LspPosition position;
        std::string name;  // the identifier at the caret
    };
    bool ask(Asked& asked);
    bool stillFits(const Asked& asked) const { return sync_.answerFits(asked.at, asked.version, true); }
    // textDocument/implementation or typeDefinition; one place opens, several are listed.
    void goToPlaces(const char* method, const wchar_t* one, const wchar_t* many);
    void showCalls(CallDirection direction);
    void showPlaces(const Asked& asked, const std::vector<ServerPlace>& places, const std::wstring& heading);
    void sayNothing(const std::wstring& heading) const;

    NppHost host_;
    DocumentSync& sync_;
    CmdDlg& output_;
    int outputCommand_;
    int64_t pendingId_ = 0;  // the one request on its way: a newer command supersedes it
    // By file (fileUriKey): the address and the diagnostics last published for it.
    std::map<std::string, std::pair<std::string, std::vector<ServerDiagnostic>>> published_;
};
