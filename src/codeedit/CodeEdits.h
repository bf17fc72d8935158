#pragma once
// The Win32 half of the commands that change code through gopls: "format file" (formatting and
// organized imports as one undo step, also before a save), "rename symbol", "quick fix", "find
// references", the server's own workspace/applyEdit, and the documents it asks to be shown
// (window/showDocument). Each sends and returns at once; its
// answer acts when it comes, if the editor is free, the same document is current, its
// text unchanged since the question and (but for formatting) the caret where it was; an answer
// that comes while the editor is not free (DocumentSync::answersMayAct) is dropped. Only the
// save waits, at most kFormatOnSaveMs, for the answers before the editor writes the file.

#include "docsync/DocumentSync.h"
#include "edits/ViewEdits.h"
#include "host/NppHost.h"
#include "lsp/Answers.h"
#include "output/CmdDlg.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The longest a save waits for the formatting answers.
constexpr unsigned kFormatOnSaveMs = 1000;

class CodeEdits {
public:
    // output and outputCommand: the output window and the command index it is shown under.
    CodeEdits(const NppHost& host, DocumentSync& sync, CmdDlg& output, int outputCommand);
    ~CodeEdits();
    CodeEdits(const CodeEdits&) = delete;
    CodeEdits& operator=(const CodeEdits&) = delete;

    // Whether a Go document is formatted when it is saved.
    bool formatOnSave = true;

    void formatFile();
    void renameSymbol();
    void quickFix();
    void findReferences();

    // NPPN_FILEBEFORESAVE formats; an edit or a switch of documents drops what is pending.
    void onNotification(const SCNotification& notification);
    // A notification of the server's: its diagnostics are the context of a quick fix.
    void onServerNotification(const IncomingMessage& message);
    void drop();

private:
    struct Pending {
        int64_t id = 0;
        bool answered = false;
        nlohmann::json result;
    };
    struct Asked {
        AskedAt at;
        int version = 0;
        std::string uri;
        std::wstring path;
    };
    bool ask(Asked& asked);
    bool stillFits(const Asked& asked, bool caretToo) const;
    bool editorFree() const { return sync_.answersMayAct(); }
    void requestFormatting(const Asked& asked, std::function<void()> whenBoth);
    void applyFormatting(const Asked& asked);
    void onServerRequest(const IncomingMessage& message);
    AppliedEdit apply(const nlohmann::json& edit);
    SentDocuments sentDocuments() const;
    bool showDocument(const nlohmann::json& params);
    void cancel(int64_t& id);

    NppHost host_;
    DocumentSync& sync_;
    CmdDlg& output_;
    int outputCommand_;
    Pending formatting_, imports_;
    int64_t renameId_ = 0, referencesId_ = 0, actionsId_ = 0;
    std::map<std::string, nlohmann::json> diagnostics_;  // by file (fileUriKey): the last published list
};
