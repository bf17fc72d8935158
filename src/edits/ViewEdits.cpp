#include "edits/ViewEdits.h"

#include "host/ViewCall.h"
#include "lsp/Locations.h"
#include "text/Text.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {

std::string currentViewText(const NppHost& host) {
    const LRESULT length = host.sendToCurrentView(SCI_GETLENGTH);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = host.sendToCurrentView(SCI_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

struct Target {
    std::wstring path;
    bool sent = false;       // open in the server: its text is the one last sent
    std::string file;        // the file's text, when it was not sent
    std::string_view text;   // what the edits were placed against
    OffsetOfPosition offsetOf;
};

// Makes the document of this path current (opened when it is not open); false when the editor
// would not, or shows another text than the one the edits were placed against.
bool showDocument(const NppHost& host, const Target& target) {
    if (host.currentFilePath() != target.path) {
        if (host.sendToHost(NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(target.path.c_str())) == FALSE) return false;
        if (host.currentFilePath() != target.path) return false;
    }
    // One round trip tells a changed text in nearly every case; the whole text is read only when
    // the document was not sent (the server read its file).
    if (static_cast<size_t>(host.sendToCurrentView(SCI_GETLENGTH)) != target.text.size()) return false;
    return target.sent || currentViewText(host) == target.text;
}

}  // namespace

bool readFileText(const std::wstring& path, std::string& text) {
    text.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool read = true;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof(chunk), &got, nullptr)) {
            read = false;
            break;
        }
        if (got == 0) break;
        text.append(chunk, got);
    }
    CloseHandle(file);
    // The view holds a UTF-8 file less its byte-order mark, as the server reads it.
    static const std::string kMark = "\xEF\xBB\xBF";
    if (text.compare(0, kMark.size(), kMark) == 0) text.erase(0, kMark.size());
    return read;
}

AppliedEdit applyWorkspaceEdit(const NppHost& host, const nlohmann::json& edit, const SentDocuments& sent) {
    AppliedEdit result;
    std::vector<std::wstring> openPaths;
    host.openDocumentPaths(openPaths);
    std::map<std::string, Target> targets;
    std::vector<PlannedDocument> plan;
    result.problem = planWorkspaceEdit(edit, [&](const std::string& uri, ServerText& server) {
        Target& target = targets[uri];  // map nodes stay put: the views into them hold
        target.path = utf8ToWide(windowsPathOfFileUri(uri));
        if (target.path.empty()) return false;
        SentDocument document;
        if (sent && sent(uri, document)) {
            target.sent = true;
            server = ServerText{true, document.version, document.changedSince, document.text, document.offsetOf};
            target.offsetOf = document.offsetOf;
        } else {
            // Not sent: the server read the file, and an open document must still hold its text.
            if (!readFileText(target.path, target.file)) return false;
            server = ServerText{false, 0, false, target.file, nullptr};
        }
        target.text = server.text;
        return true;
    }, plan);
    if (result.problem != EditProblem::kNone) return result;

    // Every document is found before any is changed.
    const std::wstring current = host.currentFilePath();
    bool shown = true;
    for (const PlannedDocument& document : plan) {
        const Target& target = targets[document.uri];
        const bool open = std::any_of(openPaths.begin(), openPaths.end(),
                                      [&](const std::wstring& path) { return lstrcmpiW(path.c_str(), target.path.c_str()) == 0; });
        if (open && !showDocument(host, target)) {
            shown = false;
            break;
        }
    }
    if (!shown) {
        if (!current.empty() && host.currentFilePath() != current) host.switchToFile(current);
        result.problem = EditProblem::kStale;
        return result;
    }
    for (const PlannedDocument& document : plan) {
        const Target& target = targets[document.uri];
        // Found before the text changes: a sent text may follow the view's edits.
        std::vector<TextPlace> places = placesAfter(target.text, document.replacements, target.offsetOf);
        if (!showDocument(host, target)) {
            result.problem = EditProblem::kUnavailable;  // an opened file the editor would not show
            continue;
        }
        const ViewCall view(host.currentView());
        view(SCI_BEGINUNDOACTION);
        for (auto replacement = document.replacements.rbegin(); replacement != document.replacements.rend(); ++replacement) {
            view(SCI_SETTARGETRANGE, replacement->start, static_cast<LPARAM>(replacement->end));
            view(SCI_REPLACETARGETMINIMAL, replacement->text.size(), reinterpret_cast<LPARAM>(replacement->text.c_str()));
        }
        view(SCI_ENDUNDOACTION);
        result.files.push_back({target.path, std::move(places)});
    }
    if (!current.empty() && host.currentFilePath() != current) host.switchToFile(current);
    result.applied = result.problem == EditProblem::kNone;
    return result;
}

std::wstring refusalMessage(EditProblem problem) {
    switch (problem) {
    case EditProblem::kNone:
        return std::wstring();
    case EditProblem::kStale:
        return L"Kelto: nothing changed, the document changed meanwhile";
    case EditProblem::kOverlapping:
        return L"Kelto: nothing changed, gopls's edits overlap";
    case EditProblem::kFileOperation:
        return L"Kelto: nothing changed, the change would create, rename or delete files";
    case EditProblem::kUnavailable:
        return L"Kelto: a file the change names could not be read or opened";
    case EditProblem::kMalformed:
        break;
    }
    return L"Kelto: nothing changed, gopls's edit could not be read";
}
