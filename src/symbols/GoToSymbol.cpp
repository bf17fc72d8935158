/*
 * Drives the symbol window through callbacks: run sends a request, its answer opens the window and
 * fills the list, then each edit or choice in the window calls back here. The list lives in three
 * members that must change together: filter_ is built from entries_, and shown_ maps a row to an
 * index of entries_. Answers come late, so each is checked against the state it was asked in
 * before it acts; drop cancels what is pending and empties the list.
 */
#include "symbols/GoToSymbol.h"

#include "lsp/Locations.h"
#include "output/SourceJump.h"
#include "text/Text.h"

#include <utility>

namespace {

// A leading `#` asks the workspace for what follows it.
constexpr wchar_t kWorkspaceMark = L'#';

std::vector<std::wstring> namesOf(const std::vector<SymbolEntry>& entries) {
    std::vector<std::wstring> names;
    names.reserve(entries.size());
    for (const SymbolEntry& entry : entries) names.push_back(utf8ToWide(entry.name));
    return names;
}

}  // namespace

void GoToSymbol::run() {
    drop();
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot)) return;
    asked_ = snapshot.asked;
    version_ = snapshot.version;
    path_ = snapshot.path;
    const nlohmann::json params = {{"textDocument", {{"uri", snapshot.uri}}}};
    documentPending_ = sync_.session().request("textDocument/documentSymbol", params, [this](const IncomingMessage& answer) {
        // Cleared first, so that a later cancelPending does not cancel a request already answered.
        documentPending_ = 0;
        documentAnswered(answer);
    });
}

void GoToSymbol::cancelPending() {
    if (documentPending_ != 0) sync_.session().cancel(documentPending_);
    documentPending_ = 0;
    forgetWorkspaceRequest();
}

void GoToSymbol::forgetWorkspaceRequest() {
    if (workspacePending_ != 0) sync_.session().cancel(workspacePending_);
    workspacePending_ = 0;
    ++workspaceAsked_;  // an answer on its way no longer counts
}

void GoToSymbol::drop() {
    cancelPending();
    window_.close();
    documentSymbols_.clear();
    entries_.clear();
    filter_.reset();
    shown_.clear();
    workspace_ = false;
}

// A moved caret is enough to make an answer stale, even with the document unedited.
bool GoToSymbol::asBefore() const {
    return sync_.answersMayAct() && host_.mainViewBuffer() == asked_.document &&
           host_.sendToMainView(SCI_GETCURRENTPOS) == asked_.caret && sync_.unchangedSince(asked_.document, version_);
}

void GoToSymbol::documentAnswered(const IncomingMessage& answer) {
    if (answer.failed || !asBefore()) return;  // the editor moved on meanwhile
    documentSymbols_ = readDocumentSymbols(answer.result);
    window_.onQuery = [this](const std::wstring& query) { queryChanged(query); };
    window_.onChoose = [this](int row) { choose(row); };
    window_.open(host_.data().mainWindow);
    // Must be empty before setList, which filters by it; the window's box starts empty too,
    // without calling onQuery.
    filterText_.clear();
    workspace_ = false;
    setList(documentSymbols_);
}

void GoToSymbol::setList(std::vector<SymbolEntry> entries) {
    // Moved before namesOf runs, so the filter's indices are those of entries_.
    entries_ = std::move(entries);
    filter_ = std::make_unique<SymbolFilter>(namesOf(entries_));
    showFiltered();
}

void GoToSymbol::showFiltered() {
    shown_ = filter_ ? filter_->filter(filterText_) : std::vector<size_t>();
    std::vector<std::wstring> rows;
    rows.reserve(shown_.size());
    for (size_t index : shown_) rows.push_back(utf8ToWide(symbolRowText(entries_[index])));
    window_.setRows(rows);
}

void GoToSymbol::queryChanged(const std::wstring& query) {
    const bool workspace = !query.empty() && query[0] == kWorkspaceMark;
    // "#Run" filters and asks with "Run"; "#" alone asks with an empty text.
    filterText_ = workspace ? query.substr(1) : query;
    forgetWorkspaceRequest();
    // The list changes sides, or what it holds is filtered at once; for the workspace, the server's
    // answer to this text replaces it when it comes.
    if (workspace != workspace_) {
        workspace_ = workspace;
        setList(workspace ? std::vector<SymbolEntry>() : documentSymbols_);
    } else {
        showFiltered();
    }
    if (!workspace) return;
    // Taken after forgetWorkspaceRequest raised the counter: if "#a" asked with 5, typing "#ab"
    // makes it 6, and a late answer carrying 5 is dropped.
    const unsigned asked = workspaceAsked_;
    workspacePending_ = sync_.session().request("workspace/symbol", {{"query", wideToUtf8(filterText_)}},
                                                [this, asked](const IncomingMessage& answer) { workspaceAnswered(asked, answer); });
}

void GoToSymbol::workspaceAnswered(unsigned asked, const IncomingMessage& answer) {
    // Only the answer to the text in the box now counts: an older one is dropped.
    if (asked != workspaceAsked_) return;
    workspacePending_ = 0;
    if (answer.failed || !workspace_ || !asBefore()) return;
    // The server's symbols still pass the local filter, so one whose name lacks the typed letters
    // in order is not shown.
    setList(readWorkspaceSymbols(answer.result));
}

void GoToSymbol::choose(int row) {
    if (row < 0 || static_cast<size_t>(row) >= shown_.size() || !sync_.answersMayAct()) return;
    // Copied, since drop clears entries_ below. With shown_ holding 4 and 1, row 0 is entries_[4].
    const SymbolEntry entry = entries_[shown_[static_cast<size_t>(row)]];
    const std::wstring path = entry.uri.empty() ? path_ : utf8ToWide(windowsPathOfFileUri(entry.uri));
    drop();  // the window closes before the file opens, which makes its document current
    if (path.empty()) return;
    openSourceAtUnits(host_.data(), path, entry.position.line, entry.position.character);
}
