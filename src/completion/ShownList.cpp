#include "completion/ShownList.h"

#include <vector>

bool editorStillAt(const NppHost& host, const AskedAt& asked) {
    const intptr_t document = host.mainViewBuffer();
    const intptr_t caret = host.sendToMainView(SCI_GETCURRENTPOS);
    std::string typed;
    if (document == asked.document && caret > asked.caret && caret - asked.caret <= kMaxTypedAhead) {
        std::vector<char> buffer(static_cast<size_t>(caret - asked.caret) + 1, '\0');
        Sci_TextRangeFull range{asked.caret, caret, buffer.data()};
        host.sendToMainView(SCI_GETTEXTRANGEFULL, 0, reinterpret_cast<LPARAM>(&range));
        typed.assign(buffer.data(), buffer.size() - 1);
    }
    return answerStillFits(asked, document, caret, typed);
}

void ShownList::show(int prefixBytes, const std::string& names) {
    host_.sendToMainView(SCI_AUTOCSETSEPARATOR, static_cast<WPARAM>(kListSeparator));
    // The engine's order stands (gopls ranks, gocode groups by kind): searched as if sorted, the
    // list would lose what is typed. The editor's own lists are sorted, so the order left set
    // selects in them what it did before.
    host_.sendToMainView(SCI_AUTOCSETORDER, SC_ORDER_CUSTOM);
    // Case is ignored, as gopls matches: its answer after "fmt.pr" holds Println, which a rule
    // that counts case would close the list on at once.
    host_.sendToMainView(SCI_AUTOCSETIGNORECASE, TRUE);
    document_ = host_.mainViewBuffer();
    start_ = host_.sendToMainView(SCI_GETCURRENTPOS);
    host_.sendToMainView(SCI_AUTOCSHOW, static_cast<WPARAM>(prefixBytes), reinterpret_cast<LPARAM>(names.c_str()));
}

bool ShownList::open() const {
    if (start_ < 0 || host_.sendToMainView(SCI_AUTOCACTIVE) == 0) return false;
    if (host_.sendToMainView(SCI_AUTOCPOSSTART) != start_) return false;
    // The component follows a keystroke after the editor reported it: an open list that what was
    // typed since no longer continues is about to close.
    return editorStillAt(host_, AskedAt{document_, start_});
}
