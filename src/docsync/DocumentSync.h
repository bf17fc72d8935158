#pragma once
// The document sync: the owner of the one gopls session and of what every document has been sent.
// The plugin shell makes it and hands it to each language feature (completion, diagnostics,
// hover, definition); they ask gopls through it and know nothing of each other. It finds and
// starts gopls when a Go document first becomes current, opens each document the main view shows,
// follows the view's edits (SCN_MODIFIED) and sends them before the next request, or when typing
// pauses: as range changes when the server takes them, else as the whole text. The whole text is
// read from the view only when the edits cannot be followed (a document not seen before, a
// reload, a mod event mask without the events needed); a request with nothing changed reads none.
// Nothing here waits for gopls.

#include "docsync/ServerCopy.h"
#include "host/NppHost.h"
#include "lsp/Answers.h"
#include "lsp/LanguageSession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A document larger than this is not sent to gopls (and its features are off): no copy of it is kept.
constexpr size_t kMaxSentDocumentBytes = 8 * 1024 * 1024;

class DocumentSync {
public:
    // locateServer: the full path of gopls.exe, or an empty text; asked until one is found.
    // options: what gopls is started with (the user's settings and environment).
    DocumentSync(const NppHost& host, std::function<std::wstring()> locateServer, ServerOptions options = ServerOptions());
    ~DocumentSync();
    DocumentSync(const DocumentSync&) = delete;
    DocumentSync& operator=(const DocumentSync&) = delete;

    // Every notification, before the features see it: NPPN_READY and NPPN_BUFFERACTIVATED send
    // the current Go document (gopls starts early); NPPN_FILECLOSED closes it (a clone closing in
    // one view is not the document closing); NPPN_FILERENAMED closes it under its old name and
    // opens it under the new one; NPPN_GLOBALMODIFIED (Replace All, which reports no SCN_MODIFIED)
    // sends it whole; SCN_MODIFIED of either view is followed (a document shown in both views is
    // compared whole); SCN_CHARADDED with no insertion seen means the edits cannot be followed.
    void onNotification(const SCNotification& notification);

    // The current main-view Go document as gopls has it now: sent first if it changed (gopls
    // started when needed). False when gopls cannot serve now.
    struct Snapshot {
        AskedAt asked;
        std::wstring path;
        std::string uri;
        int version = 0;
        const ServerCopy* copy = nullptr;  // valid until the next edit or send
        std::string_view text() const { return copy->text(); }
    };
    bool sendCurrent(Snapshot& snapshot) { return serving() && host_.isGoFile() && prepare(snapshot); }
    // Around a go command, which rewrites files (go fmt) while the editor's notifications are held
    // back: before it, what the command's folder and the open documents' files look like; after
    // it, every open document whose text changed is sent again (the current one from the view,
    // the others from their files, which the editor reloaded), and gopls is told of the folder's
    // .go files, go.mod and go.sum that changed on disk and are not open
    // (workspace/didChangeWatchedFiles).
    void commandStarting();
    void commandEnded();

    // True while gopls can be asked (a gopls.exe is found and it has not been given up on).
    bool serving();
    // Whether an answer may act now (show a list or tip, open a file, move the caret): not while
    // editorBusy says so (the plugin sets it: a go command waits on the editor's thread), nor
    // while the editor's main window is disabled (a modal box of the editor's is up). Every
    // feature that acts on gopls's answers asks this first; an answer that may not is dropped.
    std::function<bool()> editorBusy;
    bool answersMayAct() const;
    LanguageSession& session() { return session_; }
    // The buffers open in gopls, by id, with their addresses.
    const std::map<intptr_t, std::string>& sentBuffers() const { return sentBuffers_; }
    // The buffer the main view shows, as the last activation said (0: not known).
    intptr_t mainBuffer() const { return mainBuffer_; }
    // True when what was asked at this version of the document still stands: no edit since.
    bool unchangedSince(intptr_t buffer, int version) const;
    // Whether an answer to what was asked there may act now: the editor free (answersMayAct), the
    // same document in the main view, unedited since that version, and (caretToo) the caret where it was.
    bool answerFits(const AskedAt& asked, int version, bool caretToo) const;
    // The version last sent of an open buffer (0: not open in gopls).
    int versionOf(intptr_t buffer) const;
    // The copy gopls has of an open buffer, or null.
    const ServerCopy* copyOf(intptr_t buffer) const;
    // What gopls says of a version of an open buffer's text (diagnostics) is carried to the view's
    // text through these: the text of that version, and the edits made since, sent or not, in
    // order. False when the version is not kept (older than the last diagnosed one, or before a
    // whole text was sent). version < 0: the version last sent.
    bool versionText(intptr_t buffer, int version, std::string& text, std::vector<ByteEdit>& since) const;
    // The buffer's diagnostics of this version were shown: older versions are no longer kept.
    void diagnosed(intptr_t buffer, int version);

    // A notification of the server's (diagnostics and such), after the sync has seen it.
    std::function<void(const IncomingMessage&)> onServerNotification;
    // The server stopped; the documents are sent again to the next one.
    std::function<void()> onServerStopped;
    // A buffer gopls no longer has (closed, renamed, grown too large, or gopls stopped): what was
    // shown of its diagnostics goes.
    std::function<void(intptr_t buffer)> onDocumentClosed;

private:
    struct Document {
        std::string uri;
        int version = 0;
        ServerCopy copy;
        std::vector<ByteEdit> pending;  // the view's edits since the last send, in order
        bool followed = true;           // false: an edit was missed; the whole text is compared
        // The range-change sends since the version last diagnosed (baseVersion), each with its
        // edits and what undoes them, so that an older version's text can be had again.
        struct Sent {
            int version = 0;
            std::vector<ByteEdit> forward;
            std::vector<ByteEdit> inverse;  // in the order they are undone
        };
        std::vector<Sent> history;
        int baseVersion = 0;
    };
    const Document* documentOf(intptr_t buffer) const;
    bool prepare(Snapshot& snapshot);
    void record(Document& document, const SCNotification& notification);
    void recordDeletion(Document& document, intptr_t position, intptr_t length);
    void sendPending(Document& document);
    void sendWhole(Document& document, std::string text);
    bool eventsFollowed(HWND view) const;
    // Which buffer each view shows, after an activation.
    void noteActivation();
    // The document a view's edit is about, or null (every document then counts as not followed
    // when the view's buffer is not known).
    Document* editedDocument(HWND view);
    bool refuseLarge(const Snapshot& snapshot, size_t length);
    // Closes a buffer's document in gopls and forgets it.
    void closeBuffer(intptr_t buffer);
    // Every other document's edits are sent before anything is asked; False when gopls was lost
    // meanwhile.
    bool sendOtherDocuments(intptr_t except);
    // Reads the whole text of a view.
    std::string viewText(HWND view) const;
    // True when gopls stopped (and the documents were forgotten) since the count was taken.
    bool stoppedSince(unsigned stops) const { return stops_ != stops; }
    std::map<std::wstring, FileStamp> watchedFiles() const;

    NppHost host_;
    std::function<std::wstring()> locateServer_;
    std::wstring serverPath_;
    LanguageSession session_;
    std::map<intptr_t, std::string> sentBuffers_;  // buffer id -> the address it was sent under
    std::map<std::string, Document> documents_;    // by address: what gopls has
    intptr_t mainBuffer_ = 0;
    intptr_t shownBuffers_[2] = {0, 0};  // the buffer each view shows, as the activations said
    unsigned stops_ = 0;                 // how often gopls stopped: the documents were forgotten
    int lastVersion_ = 0;           // versions only grow, across closes and restarts too
    bool insertSeen_ = false;       // an insertion was reported since the last typed character
    intptr_t beforeDelete_ = -1;    // the position of a deletion announced and not yet done
    // While a go command runs: the folders it may change, and the files as they were before it.
    std::vector<std::wstring> commandFolders_;
    std::map<std::wstring, FileStamp> beforeCommand_;
    std::map<std::string, FileStamp> openBeforeCommand_;  // by address
    std::set<std::string> tooLarge_;  // addresses the log has named as too large to send
};
