#pragma once
// goCompleter: autocompletion lists and call tips from gocode's answers, in the main editing view.

#include "completion/GocodeClient.h"
#include "completion/GoplsCompletion.h"
#include "completion/ShownList.h"
#include "host/NppHost.h"

#include <memory>
#include <string>
#include <vector>

class goCompleter {
public:
    // sync: the document sync gopls is asked through (docsync/DocumentSync.h); goplsCompletes:
    // false when gocode is to give lists and tips even with gopls; gocodeServes: gocode answers
    // what gopls does not (false: only gopls completes).
    goCompleter(const NppHost& host, DocumentSync& sync, bool goplsCompletes = true, bool gocodeServes = true);

    // Handed every editor notification; acts on ".", "(" and ")" typed in a Go file. Never consumes.
    bool handleNotification(const SCNotification& notification);
    void autocomplete();
    // givesWayToList: asked at "." with the list, the tip is not shown over that list while it
    // stays open (gocode is then not asked for it at all). At "(" or ")" an open list closes after the keystroke, and the menu command's tip
    // is what the user asked for: those are shown.
    void showCallTip(bool givesWayToList = false);
    bool queryCandidates(int offset, std::vector<Candidate>& candidates);
    int wordPrefixLength();

private:
    NppHost host;
    bool gocodeServes;
    ShownList shownList{host};
    std::wstring gocodePath;
    // gopls when one is found; goCompleter's gocode path serves otherwise.
    std::unique_ptr<GoplsCompletion> gopls;
};

// The two menu commands: they act only when an engine exists and the current document is a Go file.
void gocodeCompleteCommand(goCompleter* engine, const NppData& hostData);
void gocodeCalltipCommand(goCompleter* engine, const NppData& hostData);
