#pragma once
// Coverage shown in the text: after a coverage run, every open document of the tested package gets
// its statements marked, not run in red, run in green, with indicators taken from the editor. The
// marks are drawn in the main view when the document is current there and stay until the next
// run, "clear coverage", an edit of that document (they no longer describe its text) or its close.

#include "coverage/CoverageProfile.h"
#include "host/NppHost.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The indicators used when the editor hands none out (below the editor's own, beside the ones
// the diagnostics fall back to).
constexpr int kFallbackNotRunIndicator = 11;
constexpr int kFallbackRunIndicator = 12;
// Colours, 0x00BBGGRR.
constexpr int kNotRunColour = 0x0000E0;
constexpr int kRunColour = 0x00A000;

// Where a coverage run acted (UTF-16 paths, no trailing backslash).
struct CoveragePlace {
    std::wstring packageFolder;  // only documents in this folder are marked
    std::wstring moduleRoot;     // module mode: the folder holding go.mod
    std::wstring gopathTree;     // GOPATH mode: the tree before src
};

class CoverageMarks {
public:
    explicit CoverageMarks(const NppHost& host) : host_(host) {}
    CoverageMarks(const CoverageMarks&) = delete;
    CoverageMarks& operator=(const CoverageMarks&) = delete;

    // A coverage run ended: the marks of the last run go, the profile's (when it is one) are
    // drawn. Answers go test's summary line, empty when there was no profile.
    std::string show(const std::string& profileText, bool written, const CoveragePlace& place);
    // "clear coverage": every document's marks go (a document not current when it is next).
    void clear();
    // NPPN_BUFFERACTIVATED draws or clears what waits; SCN_MODIFIED (text put in or taken out)
    // clears the edited document's marks; NPPN_FILECLOSED forgets them.
    void onNotification(const SCNotification& notification);

    int notRunIndicator() const { return notRunIndicator_; }
    int runIndicator() const { return runIndicator_; }

private:
    struct Entry {
        std::vector<CoverageBlock> blocks;  // empty once cleared
        bool drawn = false;                 // the view holds its marks
        bool pending = true;                // to be drawn (or cleared) when next current
    };
    void setUpIndicators();
    void refreshCurrent();
    void draw(intptr_t buffer, Entry& entry);
    void drop(intptr_t buffer);

    NppHost host_;
    std::map<intptr_t, Entry> documents_;
    bool indicatorsSetUp_ = false;
    int notRunIndicator_ = kFallbackNotRunIndicator;
    int runIndicator_ = kFallbackRunIndicator;
};
