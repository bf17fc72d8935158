/*
 * Turns the zero-based positions gopls names into one-based lines and byte columns and prints them
 * in the output window. A reader fetches a file's text at its first place and answers later places
 * in that file from the kept text, so a reader held across edits goes on giving the old lines.
 */
#include "docsync/PlaceListing.h"

#include "edits/ViewEdits.h"
#include "lsp/Workspace.h"
#include "output/SourceJump.h"
#include "text/Text.h"

namespace {

// A line of a text (from 0), without its line end.
std::string_view lineOf(std::string_view text, size_t line) {
    size_t start = 0;
    for (size_t i = 0; i < line; ++i) {
        const size_t next = text.find('\n', start);
        // Too few lines, as in a file that could not be read, gives an empty line; the place is
        // still listed.
        if (next == std::string_view::npos) return std::string_view();
        start = next + 1;
    }
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    return text.substr(start, end - start);
}

}  // namespace

std::string serverTextOf(const DocumentSync& sync, const std::string& uri) {
    for (const auto& [buffer, sentUri] : sync.sentBuffers()) {
        if (!sameFileUri(sentUri, uri)) continue;
        const ServerCopy* copy = sync.copyOf(buffer);
        // Returned as a string of its own, since the sync's copy holds only until the next edit or
        // send.
        if (copy != nullptr) return std::string(copy->text());
    }
    std::string text;
    readFileText(utf8ToWide(windowsPathOfFileUri(uri)), text);
    return text;
}

ListedPlace PlaceReader::place(const ServerPlace& place) {
    ListedPlace listed = this->place(place, std::wstring());
    // The call above has put this file's text in texts_, so the lookup finds it and adds no empty
    // entry.
    std::string_view shown = lineOf(texts_[place.uri], place.position.line);
    while (!shown.empty() && (shown.front() == ' ' || shown.front() == '\t')) shown.remove_prefix(1);
    listed.text = utf8ToWide(std::string(shown));
    return listed;
}

ListedPlace PlaceReader::place(const ServerPlace& place, const std::wstring& note) {
    auto found = texts_.find(place.uri);
    if (found == texts_.end()) found = texts_.emplace(place.uri, serverTextOf(sync_, place.uri)).first;
    ListedPlace listed;
    listed.path = utf8ToWide(windowsPathOfFileUri(place.uri));
    listed.line = place.position.line + 1;
    // In "é := x" the x is at UTF-16 unit 5 but byte 6, as é takes two bytes in UTF-8, so the
    // column is 7.
    listed.column = byteOffsetOfUnits(lineOf(found->second, place.position.line), place.position.character) + 1;
    listed.text = note;
    return listed;
}

std::wstring placesFolderOf(const std::wstring& documentPath) { return workspaceRootFor(documentPath, isFileOnDisk); }

void showPlaceList(const NppData& editor, CmdDlg& output, int outputCommand, const std::wstring& folder,
                   const std::wstring& heading, const std::vector<ListedPlace>& places) {
    output.showDialog(editor.mainWindow, outputCommand);
    output.setText(placeListText(heading, folder, places));
    output.setWorkingDirectory(editor, folder);  // the places are named from it
}
