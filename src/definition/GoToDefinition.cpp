/*
 * Asks the server for the definition of the name at the caret and jumps to the first target when
 * the answer arrives. run() keeps the document, caret and version it asked about, and answered()
 * compares them with the editor's present state before opening anything. pendingId_ holds the one
 * outstanding request, 0 when there is none.
 */
#include "definition/GoToDefinition.h"

#include "definition/DefinitionAnswer.h"
#include "lsp/Locations.h"
#include "output/SourceJump.h"
#include "text/Text.h"


void GoToDefinition::run() {
    drop();
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot)) return;
    const LspPosition at = snapshot.copy->positionOf(static_cast<size_t>(snapshot.asked.caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", at.line}, {"character", at.character}}},
    };
    // Copied into the callback, because snapshot is gone by the time the answer comes.
    const AskedAt asked = snapshot.asked;
    const int version = snapshot.version;
    pendingId_ = sync_.session().request("textDocument/definition", params,
                                         [this, asked, version](const IncomingMessage& answer) {
                                             // Zeroed first, so that a later drop() does not
                                             // cancel a request already answered.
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
    openSourceAtUnits(host_.data(), path, target.position.line, target.position.character);
}
