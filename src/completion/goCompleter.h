#pragma once
// goCompleter: autocompletion lists and call tips from gocode's answers, in the main editing view.

#include "completion/GocodeClient.h"
#include "completion/GoplsCompletion.h"
#include "host/NppHost.h"

#include <memory>
#include <string>
#include <vector>

class goCompleter {
public:
    // sync: the document sync gopls is asked through (docsync/DocumentSync.h).
    goCompleter(const NppHost& host, DocumentSync& sync);

    // Handed every editor notification; acts on ".", "(" and ")" typed in a Go file. Never consumes.
    bool handleNotification(const SCNotification& notification);
    void autocomplete();
    void showCallTip();
    bool queryCandidates(int offset, std::vector<Candidate>& candidates);
    int wordPrefixLength();

private:
    NppHost host;
    std::wstring gocodePath;
    // gopls when one is found; goCompleter's gocode path serves otherwise.
    std::unique_ptr<GoplsCompletion> gopls;
};

// The two menu commands: they act only when an engine exists and the current document is a Go file.
void gocodeCompleteCommand(goCompleter* engine, const NppData& hostData);
void gocodeCalltipCommand(goCompleter* engine, const NppData& hostData);
