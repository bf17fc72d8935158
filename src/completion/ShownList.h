#pragma once
// The plugin's autocompletion list in the main view, one rule for gocode's lists and gopls's.
// Each list is shown with the component told its order and case rule, since the editor's own
// completion sets them in the same view; and a call tip gives way to the list the plugin showed
// while that list stays open, since showing a tip closes the list.

#include "host/NppHost.h"
#include "lsp/Answers.h"

#include <cstdint>
#include <string>

constexpr char kListSeparator = '\n';

// True when the main view still shows the document asked about with the caret where it was, or
// moved on over identifier bytes only (answerStillFits, on the view's bytes).
bool editorStillAt(const NppHost& host, const AskedAt& asked);

class ShownList {
public:
    explicit ShownList(const NppHost& host) : host_(host) {}

    // Shows names joined by kListSeparator; prefixBytes of them were typed before the caret.
    void show(int prefixBytes, const std::string& names);
    // True while the list shown last is open and stays so after the keystroke being handled:
    // what was typed since it was shown still continues a name (a "(" or a blank closes it).
    bool open() const;

private:
    NppHost host_;
    intptr_t document_ = 0;
    intptr_t start_ = -1;  // the caret when it was shown, as SCI_AUTOCPOSSTART answers
};
