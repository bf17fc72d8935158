#pragma once
// "go to symbol": textDocument/documentSymbol for the current document; when the answer comes
// while the editor is free and the same document, unedited, is current with the caret where it
// was, the symbol window opens with its symbols (nested ones indented, each with its kind),
// filtered as the user types. A leading `#` searches the workspace instead: workspace/symbol with
// the rest of the text, asked again at each change, the answer to an older text dropped. Enter or
// a double-click opens the symbol's file at its name; Escape closes the window. Nothing waits for
// gopls: every request is sent and its answer acts when it comes, as the first one does.

#include "docsync/DocumentSync.h"
#include "host/NppHost.h"
#include "symbols/SymbolAnswers.h"
#include "symbols/SymbolFilter.h"
#include "symbols/SymbolWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GoToSymbol {
public:
    GoToSymbol(const NppHost& host, DocumentSync& sync) : host_(host), sync_(sync) {}
    ~GoToSymbol() { drop(); }
    GoToSymbol(const GoToSymbol&) = delete;
    GoToSymbol& operator=(const GoToSymbol&) = delete;

    // The menu command: sends and returns at once; a newer one supersedes the older.
    void run();
    // The document changed or another became current, or gopls stopped: what is asked is
    // forgotten and the window closes.
    void drop();

private:
    void documentAnswered(const IncomingMessage& answer);
    void queryChanged(const std::wstring& query);
    void workspaceAnswered(unsigned asked, const IncomingMessage& answer);
    // The editor free, and its document and caret as they were when the command ran.
    bool asBefore() const;
    void setList(std::vector<SymbolEntry> entries);
    void showFiltered();
    void choose(int row);
    void cancelPending();
    void forgetWorkspaceRequest();

    NppHost host_;
    DocumentSync& sync_;
    SymbolWindow window_;
    AskedAt asked_;
    int version_ = 0;
    std::wstring path_;  // of the document asked about
    std::vector<SymbolEntry> documentSymbols_;
    std::vector<SymbolEntry> entries_;  // the list filtered: the document's or the workspace's
    std::unique_ptr<SymbolFilter> filter_;
    std::wstring filterText_;
    std::vector<size_t> shown_;  // the rows shown, as indices of entries_
    bool workspace_ = false;     // the list is the workspace's
    int64_t documentPending_ = 0;
    int64_t workspacePending_ = 0;
    unsigned workspaceAsked_ = 0;  // counts the workspace's requests: only the last one's answer acts
};
