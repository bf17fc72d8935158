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
    // What the edits were placed against: the server's copy until a document is switched to
    // (which may send it again, or find the server lost), then a copy of its own.
    std::string_view text;
    std::string owned;
    OffsetOfPosition offsetOf;  // valid while the edit is planned, before any document is shown
    std::vector<TextPlace> places;
    void own() {
        if (text.data() == owned.data() && text.size() == owned.size()) return;
        owned.assign(text);
        text = owned;
    }
};

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isCurrent(const NppHost& host, const std::wstring& path) {
    return lstrcmpiW(host.currentFilePath().c_str(), path.c_str()) == 0;
}

// Makes the document of this path current: switched to when it is open, else opened from its
// file (never for a file that is not there: the editor would offer to create it). False when the
// editor would not, or shows another text than the one the edits were placed against.
bool showDocument(const NppHost& host, const Target& target, bool open) {
    if (!isCurrent(host, target.path)) {
        if (open) {
            host.switchToFile(target.path);
        } else {
            if (!fileExists(target.path)) return false;
            if (host.sendToHost(NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(target.path.c_str())) == FALSE) return false;
        }
        if (!isCurrent(host, target.path)) return false;
    }
    if (static_cast<size_t>(host.sendToCurrentView(SCI_GETLENGTH)) != target.text.size()) return false;
    // Compared in place where the view gives its text in one piece.
    const auto* bytes = reinterpret_cast<const char*>(host.sendToCurrentView(SCI_GETCHARACTERPOINTER));
    if (bytes != nullptr) return std::string_view(bytes, target.text.size()) == target.text;
    return currentViewText(host) == target.text;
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

void replaceFromLast(const ViewCall& view, const std::vector<ByteReplacement>& replacements) {
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend(); ++replacement) {
        view(SCI_SETTARGETRANGE, replacement->start, static_cast<LPARAM>(replacement->end));
        view(SCI_REPLACETARGETMINIMAL, replacement->text.size(), reinterpret_cast<LPARAM>(replacement->text.c_str()));
    }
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
            target.text = document.text;
            target.offsetOf = document.offsetOf;
            server = ServerText{true, document.version, document.changedSince, target.text, document.offsetOf};
        } else {
            // Not sent: the server read the file, and an open document must still hold its text.
            if (!readFileText(target.path, target.owned)) return false;
            target.text = target.owned;
            server = ServerText{false, 0, false, target.text, nullptr};
        }
        return true;
    }, plan);
    if (result.problem != EditProblem::kNone) return result;
    // The places are found now: showing a document sends its text to the server again, which
    // leaves nothing of the server's copies to read.
    for (const PlannedDocument& document : plan) {
        Target& target = targets[document.uri];
        target.places = placesAfter(target.text, document.replacements, target.offsetOf);
        target.offsetOf = nullptr;
    }
    const auto isOpen = [&](const Target& target) {
        return std::any_of(openPaths.begin(), openPaths.end(),
                           [&](const std::wstring& path) { return lstrcmpiW(path.c_str(), target.path.c_str()) == 0; });
    };

    // Every document is shown, and found to hold the text the edits were placed against, before
    // any is changed: one that cannot be refuses the whole edit.
    const std::wstring current = host.currentFilePath();
    const auto restore = [&] {
        if (!current.empty() && host.currentFilePath() != current) host.switchToFile(current);
    };
    const auto beforeSwitching = [&](const Target& target) {
        if (isCurrent(host, target.path)) return;
        for (auto& entry : targets) entry.second.own();
    };
    for (const PlannedDocument& document : plan) {
        const Target& target = targets[document.uri];
        const bool open = isOpen(target);
        beforeSwitching(target);
        if (!showDocument(host, target, open)) {
            restore();
            result.problem = open || fileExists(target.path) ? EditProblem::kStale : EditProblem::kUnavailable;
            return result;
        }
        if (!open) openPaths.push_back(target.path);  // opened now
    }
    for (const PlannedDocument& document : plan) {
        Target& target = targets[document.uri];
        beforeSwitching(target);
        if (!isCurrent(host, target.path) && !showDocument(host, target, true)) {
            result.problem = EditProblem::kStale;  // changed while the others were shown
            continue;
        }
        const ViewCall view(host.currentView());
        view(SCI_BEGINUNDOACTION);
        replaceFromLast(view, document.replacements);
        view(SCI_ENDUNDOACTION);
        result.files.push_back({target.path, std::move(target.places)});
    }
    restore();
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
