#include "hover/HoverRequests.h"

#include "hover/HoverText.h"
#include "lsp/Positions.h"

bool HoverRequests::ask(intptr_t position, Show show) {
    drop();
    GoplsCompletion::Snapshot snapshot;
    if (position < 0 || !gopls_.sendCurrent(snapshot)) return false;
    if (static_cast<size_t>(position) > snapshot.text.size()) return false;
    const LspPosition at = positionOfOffset(snapshot.text, static_cast<size_t>(position));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", at.line}, {"character", at.character}}},
    };
    const AskedAt asked{snapshot.asked.document, position};
    pending_ = asked;
    std::string text = std::move(snapshot.text);
    pendingId_ = gopls_.session().request(
        "textDocument/hover", params, [this, asked, text = std::move(text), show = std::move(show)](const IncomingMessage& answer) {
            pendingId_ = 0;
            answered(asked, text, answer, show);
        });
    return pendingId_ != 0;
}

void HoverRequests::drop() {
    if (pendingId_ != 0) gopls_.session().cancel(pendingId_);
    pendingId_ = 0;
    pending_ = AskedAt{};
}

void HoverRequests::answered(const AskedAt& asked, const std::string& text, const IncomingMessage& answer,
                             const Show& show) {
    // Still resting where it was asked, in the same document: else the answer is dropped.
    const bool fits = pending_.document == asked.document && pending_.caret == asked.caret &&
                      host_.mainViewBuffer() == asked.document;
    pending_ = AskedAt{};
    if (answer.failed || !fits || !gopls_.answersMayAct()) return;
    const std::string tip = hoverTipText(answer.result);
    if (tip.empty()) return;
    intptr_t at = asked.caret;
    LspPosition start;
    if (hoverRangeStart(answer.result, start)) {
        const size_t offset = offsetOfPosition(text, start);
        if (offset <= static_cast<size_t>(asked.caret)) at = static_cast<intptr_t>(offset);
    }
    show(at, tip);
}
