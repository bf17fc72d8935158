#pragma once
// Completion lists and call tips from gopls, the Go language server, when a gopls.exe is found.
// One gopls for the editor's session, started when a Go document first becomes current; a
// keystroke only sends a request, and the answer is shown when it arrives, if the editor is still
// where it was asked (lsp/Answers.h). When gopls cannot serve, goCompleter asks gocode as before.

#include "completion/ShownList.h"
#include "host/NppHost.h"
#include "lsp/Answers.h"
#include "lsp/LanguageSession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// What the user chose for gopls: whether it completes (else gocode does, while gopls still serves
// the other features), which gopls.exe (empty: looked for), and what it is started with.
struct GoplsChoice {
    bool completes = true;
    std::wstring path;
    ServerOptions server;
};

class GoplsCompletion {
public:
    explicit GoplsCompletion(const NppHost& host, GoplsChoice choice = GoplsChoice());
    ~GoplsCompletion();
    GoplsCompletion(const GoplsCompletion&) = delete;
    GoplsCompletion& operator=(const GoplsCompletion&) = delete;

    // NPPN_READY and NPPN_BUFFERACTIVATED: a current Go document is sent (gopls starts early);
    // NPPN_FILEBEFORECLOSE: didClose; any other typed character: what is pending no longer fits.
    void onNotification(const SCNotification& notification);
    // True when gopls serves this request (it was sent, or there is nothing to ask): gocode is
    // then not asked. Both return at once.
    bool autocomplete();
    // givesWayToList: the tip is not shown while the list the plugin showed is open.
    bool showCallTip(bool givesWayToList = false);

    // Whether an answer may act now (show a list or tip, open a file, move the caret): not while
    // editorBusy says so (the plugin sets it: a go command waits on the editor's thread), nor
    // while the editor's main window is disabled (a modal box of the editor's is up). Every
    // feature that acts on gopls's answers asks this first; an answer that may not is dropped.
    std::function<bool()> editorBusy;
    bool answersMayAct() const;

    // What the other features that ask gopls (diagnostics, hover, definition) share with
    // completion: the one session, the current Go document sent to it (gopls started when needed;
    // false when it cannot serve now), and the buffers sent, by id, with their addresses.
    struct Snapshot {
        AskedAt asked;
        std::wstring path;
        std::string uri;
        std::string text;
    };
    bool sendCurrent(Snapshot& snapshot) { return serving() && host_.isGoFile() && prepare(snapshot); }
    LanguageSession& session() { return session_; }
    const std::map<intptr_t, std::string>& sentBuffers() const { return sentBuffers_; }

private:
    bool serving();
    bool prepare(Snapshot& snapshot);
    bool stillFits(const AskedAt& asked) const;
    void showList(const AskedAt& asked, const IncomingMessage& answer);
    void showTip(const AskedAt& asked, intptr_t parenPosition, bool givesWayToList, const IncomingMessage& answer);
    void cancelPending();

    NppHost host_;
    bool completes_;
    ShownList shownList_{host_};
    std::wstring goplsPath_;
    LanguageSession session_;
    int64_t completionId_ = 0;
    int64_t signatureId_ = 0;
    std::map<intptr_t, std::string> sentBuffers_;  // buffer id -> the address it was sent under
};
