/*
 * Asks the language server where the name at the caret is defined and moves the main view there.
 * run() syncs the document, sends the request and remembers its id; the answer arrives later in a
 * callback, which acts only if document, caret and text are still those asked about. The server's
 * line and UTF-16 column are then turned into a byte position, which needs the target file opened
 * first.
 */
#include "definition/GoToDefinition.h"

#include "definition/DefinitionAnswer.h"
#include "lsp/Locations.h"
#include "text/Text.h"

#include <windows.h>

#include <vector>

void GoToDefinition::run() {
    // Cancels the earlier request first, so at most one is pending and an older answer cannot move
    // the caret after a newer command.
    drop();
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot)) return;
    const LspPosition at = snapshot.copy->positionOf(static_cast<size_t>(snapshot.asked.caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", at.line}, {"character", at.character}}},
    };
    // Copied because snapshot is local and gone by the time the callback runs.
    const AskedAt asked = snapshot.asked;
    const int version = snapshot.version;
    pendingId_ = sync_.session().request("textDocument/definition", params,
                                         [this, asked, version](const IncomingMessage& answer) {
                                             // Cleared before the answer is used, so a later
                                             // drop() does not cancel a request that has ended.
                                             pendingId_ = 0;
                                             answered(asked, version, answer);
                                         });
}

void GoToDefinition::drop() {
    if (pendingId_ != 0) sync_.session().cancel(pendingId_);
    pendingId_ = 0;
}

void GoToDefinition::answered(const AskedAt& asked, int version, const IncomingMessage& answer) {
    if (answer.failed || !sync_.answersMayAct()) return;
    if (host_.mainViewBuffer() != asked.document || host_.sendToMainView(SCI_GETCURRENTPOS) != asked.caret ||
        !sync_.unchangedSince(asked.document, version)) {
        return;  // the editor moved on meanwhile, or the text is no longer the one asked about
    }
    DefinitionTarget target;
    if (!firstDefinitionTarget(answer.result, target)) return;
    const std::wstring path = utf8ToWide(windowsPathOfFileUri(target.uri));
    if (path.empty()) return;
    if (host_.sendToHost(NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) == FALSE) return;
    if (host_.mainViewBuffer() == 0) return;  // shown in the second view: its caret is not the main view's

    // The line's text, for its UTF-16 units; a line past the file's end is its end.
    const LRESULT lineStart = host_.sendToMainView(SCI_POSITIONFROMLINE, target.position.line);
    intptr_t position = 0;
    // Scintilla answers -1 for a line past the end of the document.
    if (lineStart < 0) {
        position = host_.sendToMainView(SCI_GETLENGTH);
    } else {
        // Without a buffer SCI_GETLINE only returns the length. It adds no terminating zero when
        // it fills one; the extra byte keeps the vector from being empty.
        const LRESULT lineLength = host_.sendToMainView(SCI_GETLINE, target.position.line, 0);
        std::vector<char> line(static_cast<size_t>(lineLength > 0 ? lineLength : 0) + 1, '\0');
        if (lineLength > 0) host_.sendToMainView(SCI_GETLINE, target.position.line, reinterpret_cast<LPARAM>(line.data()));
        std::string_view text(line.data(), static_cast<size_t>(lineLength > 0 ? lineLength : 0));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        // The server counts UTF-16 units, the editor bytes: in "é := 1" the colon is at unit 2 but
        // at byte 3 in UTF-8.
        position = lineStart + static_cast<intptr_t>(byteOffsetOfUnits(text, target.position.character));
    }
    if (position < 0) return;
    // The line is unfolded before the caret moves, so the scroll that follows has a visible line
    // to go to.
    const LRESULT line = host_.sendToMainView(SCI_LINEFROMPOSITION, position);
    host_.sendToMainView(SCI_ENSUREVISIBLE, line >= 0 ? line : 0);  // a folded definition is unfolded
    host_.sendToMainView(SCI_GOTOPOS, position);
    host_.sendToMainView(SCI_SCROLLCARET);
}
