/*
 * Turns the editor's commands and gopls's own requests into edits, place lists, menus and opened
 * documents. A command takes a snapshot through ask, sends its question about that snapshot, and
 * leaves the rest to a callback that compares the snapshot with the editor again before it acts.
 * Formatting differs in that two answers are collected in formatting_ and imports_, and one edit
 * is made of both. Edits from the callbacks and from the server alike go through apply, which
 * reports a refusal in the status bar. A request id that is not 0 marks an awaited answer; cancel
 * and the callbacks set it back to 0.
 */
#include "codeedit/CodeEdits.h"

#include "codeedit/CodeEditAnswers.h"
#include "codeedit/RenameDialog.h"
#include "docsync/PlaceListing.h"
#include "lsp/Locations.h"
#include "lsp/Workspace.h"
#include "output/SourceJump.h"
#include "output/SourceLocation.h"
#include "text/Text.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace {

using nlohmann::json;

json positionJson(const LspPosition& position) { return {{"line", position.line}, {"character", position.character}}; }

// showDocument takes an empty result to mean that the address names no file it could open.
std::wstring pathOfUri(const std::string& uri) { return utf8ToWide(windowsPathOfFileUri(uri)); }

constexpr wchar_t kBrowserVariable[] = L"KELTO_BROWSER";

// The default browser, through the shell. For the tests: KELTO_BROWSER, when set, names the
// program the shell starts with the address in the browser's place.
bool openInBrowser(const std::wstring& address) {
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(kBrowserVariable, program, static_cast<DWORD>(std::size(program)));
    // The call answers 0 for an unset variable, and the size needed, NUL included, for a value
    // that does not fit. A value of 259 characters is used; one of 260 answers 261, which fails
    // the test, and the default browser is started.
    const bool standIn = length > 0 && length < std::size(program);
    // The quotes keep the address one argument of the program, even with a space in it.
    const std::wstring quoted = L"\"" + address + L"\"";
    const HINSTANCE result = standIn ? ShellExecuteW(nullptr, L"open", program, quoted.c_str(), nullptr, SW_SHOWNORMAL)
                                      : ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;  // the shell's convention for success
}

}  // namespace

CodeEdits::CodeEdits(const NppHost& host, DocumentSync& sync, CmdDlg& output, int outputCommand)
    : host_(host), sync_(sync), output_(output), outputCommand_(outputCommand) {
    // The handler holds this object's address, which is why the class is not copyable and why the
    // destructor takes the handler away again.
    sync_.session().onRequest = [this](const IncomingMessage& message) { onServerRequest(message); };
}

CodeEdits::~CodeEdits() {
    // The callbacks of pending requests hold this object too, so they are cancelled before its
    // members go.
    drop();
    sync_.session().onRequest = nullptr;
}

// The id is taken by reference and set to 0, so cancelling twice, or with nothing pending, does
// nothing.
void CodeEdits::cancel(int64_t& id) {
    if (id != 0) sync_.session().cancel(id);
    id = 0;
}

// If only one of the two formatting answers had come, cancelling the other means the pair is never
// completed and no edit is made. The half-filled results stay until requestFormatting starts both
// afresh.
void CodeEdits::drop() {
    cancel(formatting_.id);
    cancel(imports_.id);
    cancel(renameId_);
    cancel(referencesId_);
    cancel(actionsId_);
}

// Fills asked only on success: the current document must have been sent and the server's copy of
// it must exist. Callers return without a message on false. The version kept here is the one that
// answers are later measured against.
bool CodeEdits::ask(Asked& asked) {
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot) || sync_.copyOf(snapshot.asked.document) == nullptr) return false;
    asked.at = snapshot.asked;
    asked.version = snapshot.version;
    asked.uri = snapshot.uri;
    asked.path = snapshot.path;
    return true;
}

// With caretToo the caret must also be where it was, for answers about the place it stood at;
// formatting concerns the whole text and passes false.
bool CodeEdits::stillFits(const Asked& asked, bool caretToo) const {
    return sync_.answerFits(asked.at, asked.version, caretToo);
}

// Gives the edit code a lookup from a server's URI to the open buffer sent under it. False means
// that no sent buffer has that file, or that its copy is gone.
SentDocuments CodeEdits::sentDocuments() const {
    return [this](const std::string& uri, SentDocument& document) {
        for (const auto& [buffer, sentUri] : sync_.sentBuffers()) {
            // Compared as files, not as strings, since the server may spell the same file's
            // address differently.
            if (!sameFileUri(sentUri, uri)) continue;
            const ServerCopy* copy = sync_.copyOf(buffer);
            if (copy == nullptr) return false;
            document.buffer = buffer;
            document.version = sync_.versionOf(buffer);
            document.changedSince = !sync_.unchangedSince(buffer, sync_.versionOf(buffer));
            document.text = copy->text();
            // The function keeps a pointer to the server's copy, so it may be used only while that
            // copy lives; apply uses the lookup within a single call.
            document.offsetOf = [copy](const LspPosition& position) { return copy->offsetOf(position); };
            return true;
        }
        return false;
    };
}

// The caller still gets the whole result, because the server must be told the outcome and a rename
// lists the changed places.
AppliedEdit CodeEdits::apply(const json& edit) {
    AppliedEdit applied = applyWorkspaceEdit(host_, edit, sentDocuments());
    if (applied.problem != EditProblem::kNone) host_.showStatus(refusalMessage(applied.problem));
    return applied;
}

// Formatting and the imports' action, both for the same version; whenBoth runs once both came.
void CodeEdits::requestFormatting(const Asked& asked, std::function<void()> whenBoth) {
    // An earlier pair is withdrawn and both records are cleared first, so an old answer cannot be
    // counted towards the new pair.
    cancel(formatting_.id);
    cancel(imports_.id);
    formatting_ = Pending();
    imports_ = Pending();
    LanguageSession& session = sync_.session();
    const json document = {{"uri", asked.uri}};
    // The whole text's range, read before anything is sent: a send may find gopls lost.
    const ServerCopy* copy = sync_.copyOf(asked.at.document);
    if (copy == nullptr) return;
    const LspPosition end = LineTable(copy->text()).positionOf(copy->size());
    // Shared by both requests, whichever is answered first. A failed answer still counts as
    // answered, with a null result, so a refused formatting does not hold back the imports' edit;
    // whenBoth runs on the second answer.
    auto done = [this, whenBoth](Pending& pending, const IncomingMessage& answer) {
        pending.id = 0;
        pending.answered = true;
        pending.result = answer.failed ? json() : answer.result;  // a refusal (a syntax error): no edits
        if (formatting_.answered && imports_.answered && whenBoth) whenBoth();
    };
    formatting_.id = session.request("textDocument/formatting",
                                     {{"textDocument", document}, {"options", {{"tabSize", 4}, {"insertSpaces", false}}}},
                                     [this, done](const IncomingMessage& answer) { done(formatting_, answer); });
    // The range covers the whole text and the filter asks for the import action alone, so no
    // diagnostics need to be sent with it.
    imports_.id = session.request("textDocument/codeAction",
                                  {{"textDocument", document},
                                   {"range", {{"start", positionJson({0, 0})}, {"end", positionJson(end)}}},
                                   {"context", {{"diagnostics", json::array()}, {"only", json::array({"source.organizeImports"})}}}},
                                  [this, done](const IncomingMessage& answer) { done(imports_, answer); });
    // If just one of the two could be sent, it is cancelled as well: its answer alone would never
    // complete the pair.
    if (formatting_.id == 0 || imports_.id == 0) {  // gopls is not running: nothing will come
        cancel(formatting_.id);
        cancel(imports_.id);
    }
}

void CodeEdits::applyFormatting(const Asked& asked) {
    // The edit is built before the records are cleared, as it reads both results.
    const json edit = formatAndImportsEdit(asked.uri, asked.version, formatting_.result, imports_.result);
    formatting_ = Pending();
    imports_ = Pending();
    apply(edit);
}

void CodeEdits::formatFile() {
    Asked asked;
    if (!ask(asked)) return;
    requestFormatting(asked, [this, asked] {
        // The answers come later, so the text must still be the one asked about; a moved caret
        // does not matter.
        if (stillFits(asked, false)) applyFormatting(asked);
    });
}

void CodeEdits::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_FILEBEFORESAVE: {
        // Only the main view's current Go document: the one whose text the plugin reads.
        if (!formatOnSave || static_cast<intptr_t>(notification.nmhdr.idFrom) != host_.mainViewBuffer() ||
            !host_.isGoFile() || !editorFree()) {
            return;
        }
        Asked asked;
        if (!ask(asked)) return;
        // The callback writes to this local variable, so it must not run after this function has
        // returned. That is why the timeout below cancels both requests before leaving.
        bool both = false;
        requestFormatting(asked, [&both] { both = true; });
        // Only these two answers act during the save: another (a rename's, a definition's) would
        // open a dialog or a file while the editor writes this one.
        sync_.session().waitWhile([&both] { return !both; }, kFormatOnSaveMs, {formatting_.id, imports_.id});
        if (!both) {
            cancel(formatting_.id);  // late answers are dropped; the file is saved as it is
            cancel(imports_.id);
            return;
        }
        // Time has passed during the wait, so the document and its version are compared again
        // before the text is changed under the save.
        if (host_.mainViewBuffer() == asked.at.document && sync_.unchangedSince(asked.at.document, asked.version)) {
            applyFormatting(asked);
        }
        return;
    }
    case NPPN_BUFFERACTIVATED:
        drop();
        return;
    case SCN_MODIFIED:
        // Scintilla also sends this notification for changes such as styling, which leave the text
        // as it was; only inserted or deleted text makes the answers stale.
        if ((notification.modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) != 0) {
            // Answers about the text before are dropped when they come (stillFits); the caret's
            // requests are cancelled now.
            cancel(renameId_);
            cancel(referencesId_);
            cancel(actionsId_);
        }
        return;
    default:
        return;
    }
}

void CodeEdits::onServerNotification(const IncomingMessage& message) {
    if (message.method != "textDocument/publishDiagnostics" || !message.params.is_object()) return;
    const std::string uri = message.params.value("uri", "");
    // Each publication replaces the file's whole list, so an empty one clears it. The key is made
    // by the same function that quickFix looks up with, so both find the same entry.
    if (!uri.empty()) diagnostics_[fileUriKey(uri)] = message.params.value("diagnostics", json::array());
}

// Each path through here responds once, with the request's own rawId, so the server is not left
// waiting for an answer.
void CodeEdits::onServerRequest(const IncomingMessage& message) {
    if (message.method == "window/showDocument") {
        sync_.session().respond(message.rawId, {{"success", showDocument(message.params)}});
        return;
    }
    if (message.method != "workspace/applyEdit") {
        sync_.session().respond(message.rawId, {{"applied", false}});
        return;
    }
    if (!editorFree() || !message.params.is_object() || !message.params.contains("edit")) {
        sync_.session().respond(message.rawId, {{"applied", false}, {"failureReason", "the editor is busy"}});
        return;
    }
    const AppliedEdit applied = apply(message.params["edit"]);
    json answer = {{"applied", applied.applied}};
    // The server gets the same wording that apply has put in the status bar.
    if (!applied.applied) answer["failureReason"] = wideToUtf8(refusalMessage(applied.problem));
    sync_.session().respond(message.rawId, answer);
}

// What gopls's commands that browse (a package's documentation, its assembly) ask to be shown: a
// file opens at its selection, a page of gopls's own server on this computer in the browser;
// anything else, or anything while the editor is busy, is refused and the status bar says so.
bool CodeEdits::showDocument(const nlohmann::json& params) {
    const auto address = params.is_object() ? params.find("uri") : params.end();
    // The type is tested before get, which would throw for a value that is not a string; a missing
    // or unusable address becomes an empty one.
    const std::string uri = params.is_object() && address != params.end() && address->is_string() ? address->get<std::string>() : "";
    bool shown = false;
    if (editorFree()) {
        const std::wstring path = pathOfUri(uri);
        if (!path.empty()) {
            LspPosition start, end;
            const bool selected = params.contains("selection") && readRange(params["selection"], start, end);
            const std::wstring folder = placesFolderOf(host_.currentFilePath());
            // A missing file is never asked for: the editor would offer to create it.
            shown = sourcePathMayBeOpened(folder, path) && isFileOnDisk(path) &&
                    openSourceLocation(host_.data(), path, selected ? static_cast<int>(start.line) + 1 : 1,
                                       selected ? static_cast<int>(PlaceReader(sync_).place({uri, start}, std::wstring()).column) : 0);
        } else if (isLoopbackWebAddress(uri)) {
            shown = openInBrowser(utf8ToWide(uri));
        }
    }
    if (!shown) host_.showStatus(L"Kelto: not shown: " + utf8ToWide(uri));
    return shown;
}

// Works in two rounds: prepareRename finds the name to offer, the dialog asks for the new one, and
// rename brings the edit. Both rounds use renameId_, so at most one of them is pending.
void CodeEdits::renameSymbol() {
    Asked asked;
    if (!ask(asked)) return;
    cancel(renameId_);
    const ServerCopy* copy = sync_.copyOf(asked.at.document);
    if (copy == nullptr) return;
    // The caret is a byte offset in the text; the server's copy turns it into the line and
    // character the protocol wants.
    const LspPosition at = copy->positionOf(static_cast<size_t>(asked.at.caret));
    const json where = {{"textDocument", {{"uri", asked.uri}}}, {"position", positionJson(at)}};
    renameId_ = sync_.session().request("textDocument/prepareRename", where, [this, asked, at, where](const IncomingMessage& answer) {
        renameId_ = 0;
        if (answer.failed || !stillFits(asked, true)) return;
        // The copy is looked up again rather than kept from the question, because it may have been
        // replaced or dropped before the answer came.
        const ServerCopy* asAsked = sync_.copyOf(asked.at.document);
        std::string name;
        if (asAsked == nullptr || !renameName(answer.result, asAsked->text(), at, name)) return;
        std::wstring chosen;
        if (!askNewName(host_.data().mainWindow, utf8ToWide(name), chosen)) return;
        // The dialog runs its own message loop, during which the document can change, so the
        // snapshot is compared once more before the second request.
        if (!stillFits(asked, true)) return;
        // The second request names the same document and position as the first, with the new name
        // added.
        json params = where;
        params["newName"] = wideToUtf8(chosen);
        renameId_ = sync_.session().request("textDocument/rename", params, [this, asked, name, chosen](const IncomingMessage& renamed) {
            renameId_ = 0;
            if (renamed.failed) {
                if (editorFree()) host_.showStatus(L"Kelto: gopls could not rename it");
                return;
            }
            // The edit was made for the text as it was asked about, so it is discarded if that
            // text or the caret has changed since.
            if (!stillFits(asked, true)) return;
            const AppliedEdit applied = apply(renamed.result);
            if (!applied.applied) return;
            // For three places in two files this reads "renamed a to b: 3 places in 2 files".
            const std::wstring heading = L"renamed " + utf8ToWide(name) + L" to " + chosen + L": " +
                                         countOf(applied.placeCount(), L"place", L"places") + L" in " +
                                         countOf(applied.files.size(), L"file", L"files");
            std::vector<ListedPlace> places;
            for (const ChangedFile& file : applied.files) {
                for (const TextPlace& place : file.places) places.push_back({file.path, place.line, place.column, std::wstring()});
            }
            showPlaceList(host_.data(), output_, outputCommand_, placesFolderOf(asked.path), heading, places);
        });
    });
}

void CodeEdits::findReferences() {
    Asked asked;
    if (!ask(asked)) return;
    cancel(referencesId_);
    const ServerCopy* known = sync_.copyOf(asked.at.document);
    if (known == nullptr) return;
    const ServerCopy& copy = *known;
    const LspPosition at = copy.positionOf(static_cast<size_t>(asked.at.caret));
    std::string name;
    // Passing a made-up defaultBehavior answer makes renameName read the identifier at the caret,
    // without asking the server. The name serves the heading only, so its result is not tested.
    renameName({{"defaultBehavior", true}}, copy.text(), at, name);
    const json params = {{"textDocument", {{"uri", asked.uri}}}, {"position", positionJson(at)},
                         {"context", {{"includeDeclaration", true}}}};
    referencesId_ = sync_.session().request("textDocument/references", params, [this, asked, name](const IncomingMessage& answer) {
        referencesId_ = 0;
        if (answer.failed || !stillFits(asked, true)) return;
        const std::vector<ServerPlace> places = locationPlaces(answer.result);
        if (places.empty()) return;
        PlaceReader reader(sync_);
        std::vector<ListedPlace> listed;
        for (const ServerPlace& place : places) listed.push_back(reader.place(place));
        showPlaceList(host_.data(), output_, outputCommand_, placesFolderOf(asked.path),
                      countOf(places.size(), L"reference", L"references") + L" to " + utf8ToWide(name), listed);
    });
}

void CodeEdits::quickFix() {
    Asked asked;
    if (!ask(asked)) return;
    cancel(actionsId_);
    const ServerCopy* known = sync_.copyOf(asked.at.document);
    if (known == nullptr) return;
    const ServerCopy& copy = *known;
    const intptr_t selectionStart = host_.sendToMainView(SCI_GETSELECTIONSTART);
    const intptr_t selectionEnd = host_.sendToMainView(SCI_GETSELECTIONEND);
    // The ends are put in order and raised to 0 at least, since a negative position cast to size_t
    // would become a huge offset.
    const LspPosition start = copy.positionOf(static_cast<size_t>(std::max<intptr_t>(0, std::min(selectionStart, selectionEnd))));
    const LspPosition end = copy.positionOf(static_cast<size_t>(std::max<intptr_t>(0, std::max(selectionStart, selectionEnd))));
    // A file without published diagnostics sends an empty list, and the server can still offer
    // actions that need none.
    const auto published = diagnostics_.find(fileUriKey(asked.uri));
    const json params = {
        {"textDocument", {{"uri", asked.uri}}},
        {"range", {{"start", positionJson(start)}, {"end", positionJson(end)}}},
        {"context", {{"diagnostics", diagnosticsMeeting(published == diagnostics_.end() ? json::array() : published->second, start, end)}}},
    };
    actionsId_ = sync_.session().request("textDocument/codeAction", params, [this, asked](const IncomingMessage& answer) {
        actionsId_ = 0;
        if (answer.failed || !stillFits(asked, true)) return;
        const std::vector<OfferedAction> actions = offeredActions(answer.result);
        if (actions.empty()) return;
        HMENU menu = CreatePopupMenu();
        if (menu == nullptr) return;
        // Menu ids start at 1 because the menu answers 0 when nothing is chosen: the third action,
        // at index 2, has id 3 and is read back as actions[3 - 1].
        for (size_t i = 0; i < actions.size(); ++i) {
            AppendMenuW(menu, MF_STRING, i + 1, utf8ToWide(actions[i].title).c_str());
        }
        const HWND view = host_.data().mainView;
        // The menu opens one text line below the caret's upper edge, so it does not cover the
        // line. The view answers in its own coordinates, which are then turned into the screen's.
        POINT point = {static_cast<LONG>(host_.sendToMainView(SCI_POINTXFROMPOSITION, 0, asked.at.caret)),
                       static_cast<LONG>(host_.sendToMainView(SCI_POINTYFROMPOSITION, 0, asked.at.caret) +
                                         host_.sendToMainView(SCI_TEXTHEIGHT, 0))};
        ClientToScreen(view, &point);
        const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                               point.x, point.y, host_.data().mainWindow, nullptr));
        DestroyMenu(menu);
        // The menu runs a message loop too, so the text and the caret are compared again before
        // anything is applied.
        if (chosen == 0 || chosen > actions.size() || !stillFits(asked, true)) return;
        const OfferedAction& action = actions[chosen - 1];
        // An action may carry both parts. The edit goes first, and if it is not applied the
        // command is not sent either, as it may build on that edit.
        if (action.edit.is_object() && !apply(action.edit).applied) return;
        if (action.command.is_object() && action.command.contains("command")) {
            // Its edit comes back as the server's workspace/applyEdit.
            json command = {{"command", action.command["command"]}};
            if (action.command.contains("arguments")) command["arguments"] = action.command["arguments"];
            // This request's id is not kept, so the drop of pending answers does not reach it; its
            // own answer is ignored.
            sync_.session().request("workspace/executeCommand", command, [](const IncomingMessage&) {});
        }
    });
}
