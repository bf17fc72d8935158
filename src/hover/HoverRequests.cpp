/*
 * Turns a byte position into a hover request and, if the answer still applies when it comes, into
 * one call of show with the tip and its place. ask first drops what was pending, then keeps the
 * new position in pending_, which answered compares with the copy its callback captured. drop
 * resets that position as well as cancelling, so an answer that arrives after it no longer
 * matches.
 */
#include "hover/HoverRequests.h"

#include "hover/HoverText.h"
#include "lsp/Positions.h"

bool HoverRequests::ask(intptr_t position, Show show) {
    drop();
    DocumentSync::Snapshot snapshot;
    if (position < 0 || !sync_.sendCurrent(snapshot)) return false;
    // A position equal to the size is let through: it is the end of the text.
    if (static_cast<size_t>(position) > snapshot.text().size()) return false;
    const LspPosition at = snapshot.copy->positionOf(static_cast<size_t>(position));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", at.line}, {"character", at.character}}},
    };
    const AskedAt asked{snapshot.asked.document, position};
    pending_ = asked;
    const int version = snapshot.version;
    pendingId_ = sync_.session().request(
        "textDocument/hover", params, [this, asked, version, show = std::move(show)](const IncomingMessage& answer) {
            // Cleared before show can run, so an ask or drop made from there doesn't cancel a
            // request already answered.
            pendingId_ = 0;
            answered(asked, version, answer, show);
        });
    return pendingId_ != 0;
}

void HoverRequests::drop() {
    if (pendingId_ != 0) sync_.session().cancel(pendingId_);
    pendingId_ = 0;
    pending_ = AskedAt{};
}

void HoverRequests::answered(const AskedAt& asked, int version, const IncomingMessage& answer, const Show& show) {
    // Still resting where it was asked, in the same document, unedited: else the answer is dropped.
    const bool fits = pending_.document == asked.document && pending_.caret == asked.caret &&
                      host_.mainViewBuffer() == asked.document && sync_.unchangedSince(asked.document, version);
    pending_ = AskedAt{};
    if (answer.failed || !fits || !sync_.answersMayAct()) return;
    const std::string tip = hoverTipText(answer.result);
    if (tip.empty()) return;
    intptr_t at = asked.caret;
    LspPosition start;
    const ServerCopy* copy = sync_.copyOf(asked.document);
    if (copy != nullptr && hoverRangeStart(answer.result, start)) {
        const size_t offset = copy->offsetOf(start);
        // A range that starts after the asked position is ignored: asked at 40, a start of 36
        // moves the tip to 36, a start of 44 leaves it at 40.
        if (offset <= static_cast<size_t>(asked.caret)) at = static_cast<intptr_t>(offset);
    }
    show(at, tip);
}
