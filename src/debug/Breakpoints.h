#pragma once
// The breakpoints of every Go file: markers of the plugin's own (NPPM_ALLOCATEMARKER) shown in a
// margin of its own, made sensitive to clicks, so that they move with the text as it is edited.
// They belong to the file: kept while the editor runs, also for a file closed and opened again.
// A breakpoint the adapter could not place is drawn as unverified. The line a session stopped at
// has a marker and a line background of its own. Main-view documents only, as every feature.

#include "host/NppHost.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class Breakpoints {
public:
    explicit Breakpoints(const NppHost& host);

    // NPPN_BUFFERACTIVATED: a file with breakpoints and no markers (opened again) gets them drawn;
    // NPPN_FILECLOSED: its lines are kept by its path; SCN_MODIFIED that adds or removes lines:
    // the lines are read again; SCN_MARGINCLICK in the plugin's margin: a toggle at that line.
    void onNotification(const SCNotification& notification);

    // F9: a breakpoint at the caret's line, or none there any more.
    void toggleAtCaret();
    void toggleAtLine(int line);  // from 0, in the main view's document

    // Every file's breakpoints by their current lines, from 1, by full path.
    std::map<std::wstring, std::vector<int>> byFile() const;
    // What the adapter answered for a file's breakpoints, in the order byFile gave them.
    void placed(const std::wstring& path, const std::vector<bool>& verified);
    // A breakpoint changed in this file (added, removed, moved): a session sends the file's again.
    std::function<void(const std::wstring& path)> onChanged;

    // The line a session stopped at in the main view's document (from 0); -1 clears it.
    void showStoppedAt(int line);

    // The markers used (the editor's, else fixed numbers) and the margin, for the tests.
    int breakpointMarker() const { return first_; }
    int unverifiedMarker() const { return first_ + 1; }
    int stoppedMarker() const { return first_ + 2; }
    int stoppedLineMarker() const { return first_ + 3; }

private:
    struct Mark {
        int handle = -1;
        int line = 0;  // from 0, as last read
        bool verified = true;
    };
    void setUp();
    void refreshLines(intptr_t buffer);
    void drawKept(intptr_t buffer);
    int markerOf(const Mark& mark) const { return mark.verified ? breakpointMarker() : unverifiedMarker(); }

    NppHost host_;
    bool setUp_ = false;
    int first_ = kFallbackMarker;
    int margin_ = -1;
    std::map<intptr_t, std::vector<Mark>> open_;                      // by buffer, in line order
    std::map<intptr_t, std::wstring> paths_;                          // the path each buffer had
    std::map<std::wstring, std::pair<std::wstring, std::vector<int>>> kept_;  // closed files: path and lines from 0, by folded path
    std::map<intptr_t, std::pair<int, int>> stopped_;                 // buffer -> the two markers' handles
    static constexpr int kFallbackMarker = 16;  // when the editor hands none out: below its own (20 and up)
};
