/*
 * Draws breakpoints and the line of a stop as markers in the main view and keeps track of them
 * across edits, renames and closes. open_ holds the marks of open documents by buffer id, with
 * marker handles that the editor moves along with the text; refreshLines() reads the lines back
 * from them. On a close the lines go to kept_ under the folded path, and drawKept() makes markers
 * of them when the file is shown again. byFile() joins the two, turning the 0-based lines used
 * here into 1-based ones.
 */
#include "debug/Breakpoints.h"

#include <algorithm>

namespace {

constexpr UINT SCI_SETMARGINS = 2252;
constexpr UINT SCI_GETMARGINS = 2253;
constexpr int kMarginWidth = 14;
// Colours, 0x00BBGGRR.
constexpr int kBreakpointColour = 0x2020D0;   // red
constexpr int kUnverifiedColour = 0x909090;   // grey
constexpr int kStoppedColour = 0x00C0F0;      // amber
// In this byte order: blue C0, green F0, red FF.
constexpr int kStoppedLineColour = 0xC0F0FF;  // a pale yellow behind the text

std::wstring folded(std::wstring path) {
    if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

}  // namespace

Breakpoints::Breakpoints(const NppHost& host) : host_(host) {}

void Breakpoints::setUp() {
    if (setUp_) return;
    setUp_ = true;
    int first = 0;
    if (host_.sendToHost(NPPM_ALLOCATEMARKER, 4, reinterpret_cast<LPARAM>(&first)) != FALSE && first > 0) first_ = first;
    int mask = 0;
    // Marker looks and margins belong to a view, not to a document, so both views get them;
    // otherwise a document shown in the second view would carry its markers in that view's default
    // look.
    for (const HWND view : {host_.data().mainView, host_.data().secondView}) {
        const auto send = [view](UINT message, WPARAM wParam, LPARAM lParam) { return SendMessageW(view, message, wParam, lParam); };
        send(SCI_MARKERDEFINE, static_cast<WPARAM>(breakpointMarker()), SC_MARK_CIRCLE);
        send(SCI_MARKERSETBACK, static_cast<WPARAM>(breakpointMarker()), kBreakpointColour);
        send(SCI_MARKERSETFORE, static_cast<WPARAM>(breakpointMarker()), kBreakpointColour);
        send(SCI_MARKERDEFINE, static_cast<WPARAM>(unverifiedMarker()), SC_MARK_CIRCLE);
        send(SCI_MARKERSETBACK, static_cast<WPARAM>(unverifiedMarker()), kUnverifiedColour);
        send(SCI_MARKERSETFORE, static_cast<WPARAM>(unverifiedMarker()), kUnverifiedColour);
        send(SCI_MARKERDEFINE, static_cast<WPARAM>(stoppedMarker()), SC_MARK_SHORTARROW);
        send(SCI_MARKERSETBACK, static_cast<WPARAM>(stoppedMarker()), kStoppedColour);
        send(SCI_MARKERDEFINE, static_cast<WPARAM>(stoppedLineMarker()), SC_MARK_BACKGROUND);
        send(SCI_MARKERSETBACK, static_cast<WPARAM>(stoppedLineMarker()), kStoppedLineColour);
        // A margin of the plugin's own, after the editor's: its three symbols, clickable.
        const LRESULT count = send(SCI_GETMARGINS, 0, 0);
        // Margins count from 0, so the old count is the new one's index: with 5 margins the number
        // becomes 6 and the new margin is 5.
        const int margin = static_cast<int>(std::max<LRESULT>(count, 0));
        send(SCI_SETMARGINS, static_cast<WPARAM>(margin + 1), 0);
        // The line background marker is left out of the mask: it colours the line of text and has
        // no symbol for the margin.
        mask = (1 << breakpointMarker()) | (1 << unverifiedMarker()) | (1 << stoppedMarker());
        send(SCI_SETMARGINTYPEN, static_cast<WPARAM>(margin), SC_MARGIN_SYMBOL);
        send(SCI_SETMARGINWIDTHN, static_cast<WPARAM>(margin), kMarginWidth);
        send(SCI_SETMARGINMASKN, static_cast<WPARAM>(margin), mask);
        send(SCI_SETMARGINSENSITIVEN, static_cast<WPARAM>(margin), TRUE);
        if (view == host_.data().mainView) margin_ = margin;
    }
}

void Breakpoints::refreshLines(intptr_t buffer) {
    const auto found = open_.find(buffer);
    // The handle query answers for the document the main view shows, so another buffer's handles
    // would be looked up in the wrong text.
    if (found == open_.end() || buffer != host_.mainViewBuffer()) return;
    std::vector<Mark>& marks = found->second;
    bool changed = false;
    for (Mark& mark : marks) {
        const LRESULT line = host_.sendToMainView(SCI_MARKERLINEFROMHANDLE, static_cast<WPARAM>(mark.handle));
        if (line != mark.line) changed = true;
        mark.line = static_cast<int>(line);
    }
    // A marker gone with its text, or two on one line once the lines between went: one is kept.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.line < b.line; });
    std::vector<Mark> kept;
    for (const Mark& mark : marks) {
        if (mark.line < 0 || (!kept.empty() && kept.back().line == mark.line)) {
            if (mark.line >= 0) host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(mark.handle));
            changed = true;
            continue;
        }
        kept.push_back(mark);
    }
    marks = std::move(kept);
    // Comes after the list is stored, so that a callback calling byFile() sees the new lines.
    if (changed && onChanged) onChanged(paths_[buffer]);
}

void Breakpoints::toggleAtCaret() {
    if (host_.mainViewBuffer() == 0 || !host_.isGoFile()) return;
    const LRESULT caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    if (caret < 0) return;
    toggleAtLine(static_cast<int>(host_.sendToMainView(SCI_LINEFROMPOSITION, static_cast<WPARAM>(caret))));
}

void Breakpoints::toggleAtLine(int line) {
    const intptr_t buffer = host_.mainViewBuffer();
    if (buffer == 0 || line < 0) return;
    const std::wstring path = host_.currentFilePath();
    if (path.empty()) return;
    setUp();
    // The path has to be stored before refreshLines() hands it to onChanged, and the lines have to
    // be current before the search below, or a breakpoint that had moved would be missed and a
    // second one set.
    paths_[buffer] = path;
    refreshLines(buffer);
    std::vector<Mark>& marks = open_[buffer];
    const auto there = std::find_if(marks.begin(), marks.end(), [line](const Mark& mark) { return mark.line == line; });
    if (there != marks.end()) {
        host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(there->handle));
        marks.erase(there);
    } else {
        const LRESULT handle = host_.sendToMainView(SCI_MARKERADD, static_cast<WPARAM>(line), breakpointMarker());
        if (handle < 0) return;  // no such line
        marks.push_back(Mark{static_cast<int>(handle), line, true});
        // Line order is what byFile() lists and placed() counts by.
        std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.line < b.line; });
    }
    if (onChanged) onChanged(path);
}

std::map<std::wstring, std::vector<int>> Breakpoints::byFile() const {
    std::map<std::wstring, std::vector<int>> files;
    for (const auto& [buffer, marks] : open_) {
        const auto path = paths_.find(buffer);
        if (path == paths_.end()) continue;
        // Made even when no marks are left, so a file whose last breakpoint was removed while it
        // is open is still listed, with no lines.
        std::vector<int>& lines = files[path->second];
        for (const Mark& mark : marks) lines.push_back(mark.line + 1);
    }
    for (const auto& [key, file] : kept_) {
        std::vector<int>& lines = files[file.first];
        for (const int line : file.second) lines.push_back(line + 1);
    }
    return files;
}

// Takes the answers by position: verified[i] belongs to the i-th mark in line order, the order in
// which byFile() lists them. A surplus on either side is ignored.
void Breakpoints::placed(const std::wstring& path, const std::vector<bool>& verified) {
    const intptr_t current = host_.mainViewBuffer();
    for (auto& [buffer, marks] : open_) {
        if (folded(paths_[buffer]) != folded(path)) continue;
        for (size_t i = 0; i < marks.size() && i < verified.size(); ++i) {
            if (marks[i].verified == verified[i]) continue;
            marks[i].verified = verified[i];
            if (buffer != current) continue;  // drawn as it is when shown again
            // The symbol is changed by replacing the marker, and the new one has a new handle;
            // with the old handle kept, the mark could no longer be followed or deleted.
            host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(marks[i].handle));
            marks[i].handle = static_cast<int>(host_.sendToMainView(SCI_MARKERADD, static_cast<WPARAM>(marks[i].line), markerOf(marks[i])));
        }
    }
}

void Breakpoints::drawKept(intptr_t buffer) {
    const std::wstring path = host_.currentFilePath();
    if (path.empty()) return;
    paths_[buffer] = path;
    const auto kept = kept_.find(folded(path));
    // An entry in open_ means the document has its markers already; adding them again would double
    // them.
    if (kept == kept_.end() || open_.count(buffer) != 0) return;
    setUp();
    std::vector<Mark>& marks = open_[buffer];
    for (const int line : kept->second.second) {
        const LRESULT handle = host_.sendToMainView(SCI_MARKERADD, static_cast<WPARAM>(line), breakpointMarker());
        // A line past the end of a file that has become shorter gets no handle, and its breakpoint
        // is dropped. The others start as verified.
        if (handle >= 0) marks.push_back(Mark{static_cast<int>(handle), line, true});
    }
    // From here open_ owns these lines; left in kept_ as well, they would appear twice in
    // byFile().
    kept_.erase(kept);
}

void Breakpoints::showStoppedAt(int line) {
    const intptr_t buffer = host_.mainViewBuffer();
    // The last stop's marks go (those of a document no longer shown go when it is shown again).
    for (auto it = stopped_.begin(); it != stopped_.end();) {
        if (it->first != buffer) {
            ++it;
            continue;
        }
        host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(it->second.first));
        host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(it->second.second));
        it = stopped_.erase(it);
    }
    if (line < 0 || buffer == 0) {
        for (auto& entry : stopped_) entry.second = {-1 - entry.second.first, -1 - entry.second.second};  // to clear when shown
        return;
    }
    setUp();
    const LRESULT arrow = host_.sendToMainView(SCI_MARKERADD, static_cast<WPARAM>(line), stoppedMarker());
    const LRESULT background = host_.sendToMainView(SCI_MARKERADD, static_cast<WPARAM>(line), stoppedLineMarker());
    // Each marker has its own handle, so both are stored and later deleted one by one.
    stopped_[buffer] = {static_cast<int>(arrow), static_cast<int>(background)};
}

void Breakpoints::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_BUFFERACTIVATED: {
        const intptr_t buffer = host_.mainViewBuffer();
        if (buffer == 0) return;
        drawKept(buffer);
        // A stop's marks left in a document that was not shown when the session went on.
        const auto stale = stopped_.find(buffer);
        // A handle waiting for removal is stored as -1 minus its value: 7 becomes -8, and -1 -
        // (-8) is 7 again. Handle 0 becomes -1, so it too is below zero.
        if (stale != stopped_.end() && stale->second.first < 0) {
            host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(-1 - stale->second.first));
            host_.sendToMainView(SCI_MARKERDELETEHANDLE, static_cast<WPARAM>(-1 - stale->second.second));
            stopped_.erase(stale);
        }
        return;
    }
    case NPPN_FILECLOSED: {
        const intptr_t buffer = static_cast<intptr_t>(notification.nmhdr.idFrom);
        const auto marks = open_.find(buffer);
        if (marks != open_.end() && !marks->second.empty() && paths_.count(buffer) != 0) {
            // Replaces what an earlier close left for this path. Only the lines are saved, as the
            // handles mean nothing once the document is gone, and paths_ is read here before its
            // entry is erased below.
            auto& kept = kept_[folded(paths_[buffer])];
            kept.first = paths_[buffer];
            kept.second.clear();
            for (const Mark& mark : marks->second) kept.second.push_back(mark.line);
        }
        if (marks != open_.end()) open_.erase(marks);
        paths_.erase(buffer);
        stopped_.erase(buffer);
        return;
    }
    case NPPN_FILERENAMED: {
        const intptr_t buffer = static_cast<intptr_t>(notification.nmhdr.idFrom);
        // Marks hang on the buffer id, so only the path has to change; byFile() then lists them
        // under the new name.
        if (paths_.count(buffer) != 0) paths_[buffer] = host_.bufferPath(buffer);
        return;
    }
    case SCN_MODIFIED:
        // linesAdded is negative when lines were removed and 0 for an edit inside one line, which
        // moves no marker to another line.
        if (notification.nmhdr.hwndFrom != host_.data().mainView || notification.linesAdded == 0 || open_.empty()) return;
        if ((notification.modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) == 0) return;
        refreshLines(host_.mainViewBuffer());
        return;
    case SCN_MARGINCLICK:
        if (notification.nmhdr.hwndFrom != host_.data().mainView || notification.margin != margin_ || margin_ < 0) return;
        toggleAtLine(static_cast<int>(host_.sendToMainView(SCI_LINEFROMPOSITION, static_cast<WPARAM>(notification.position))));
        return;
    default:
        return;
    }
}
