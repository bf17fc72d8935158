#pragma once
// The Win32 half of the edit engine: a workspace edit, checked and placed (edits/WorkspaceEdit.h),
// applied to each document through the editor's view that shows it, all its edits in one undo
// action, from the last to the first (the editor keeps the caret and the first visible line on
// their text). A file the edit names that is not open is opened (NPPM_DOOPEN) and edited there,
// left modified: nothing is ever saved here. The document that was current is current again after.

#include "edits/WorkspaceEdit.h"
#include "host/NppHost.h"
#include "host/ViewCall.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the server was sent of a document, by address: the buffer, its version, whether the
// editor's text changed since, and that text (kept by the caller until the edit is applied).
// False: the document was not sent.
struct SentDocument {
    intptr_t buffer = 0;
    int64_t version = 0;
    bool changedSince = false;
    std::string_view text;
    OffsetOfPosition offsetOf;  // the text's line index, or null
};
using SentDocuments = std::function<bool(const std::string& uri, SentDocument& document)>;

// The places an edit changed in one file: their lines and byte columns from 1, in the text after.
struct ChangedFile {
    std::wstring path;
    std::vector<TextPlace> places;  // by position
};

struct AppliedEdit {
    bool applied = false;      // every document was changed (an edit of nothing counts)
    EditProblem problem = EditProblem::kNone;
    std::vector<ChangedFile> files;  // in the edit's order
    size_t placeCount() const {
        size_t count = 0;
        for (const ChangedFile& file : files) count += file.places.size();
        return count;
    }
};

AppliedEdit applyWorkspaceEdit(const NppHost& host, const nlohmann::json& edit, const SentDocuments& sent);

// Replacements placed by position (placeEdits) made in the view's text from the last to the first,
// so that none moves a range still to come; inside whatever undo action the caller holds.
void replaceFromLast(const ViewCall& view, const std::vector<ByteReplacement>& replacements);

// A file's text as the view and the server hold it (a UTF-8 byte-order mark left out); false when
// it cannot be read.
bool readFileText(const std::wstring& path, std::string& text);

// What the user is told of an edit that was refused (the status bar).
std::wstring refusalMessage(EditProblem problem);
