#pragma once
// The one lister of the places gopls names (references, implementations, callers and callees,
// problems, what a rename changed): each place read in the text gopls has of its file, listed in
// the output window with a heading, each line leading there on a double-click.

#include "docsync/DocumentSync.h"
#include "lsp/Locations.h"
#include "output/CmdDlg.h"
#include "output/PlaceList.h"

#include <map>
#include <string>
#include <vector>

// The text gopls has of a file: the copy sent of a document open in it, else the file on disk
// (empty when it cannot be read).
std::string serverTextOf(const DocumentSync& sync, const std::string& uri);

// Places gopls named, as a list shows them: the path, the line, the column in bytes (from the
// UTF-16 position, in the text gopls has) and the line's text with the blanks before it cut.
// Each file is read once.
class PlaceReader {
public:
    explicit PlaceReader(const DocumentSync& sync) : sync_(sync) {}
    ListedPlace place(const ServerPlace& place);
    // The same, with the note in the line's text's place ("error: ...").
    ListedPlace place(const ServerPlace& place, const std::wstring& note);

private:
    const DocumentSync& sync_;
    std::map<std::string, std::string> texts_;  // by address
};

// The folder a document's listed places are named from: its workspace folder.
std::wstring placesFolderOf(const std::wstring& documentPath);

// Shows the heading and the places in the output window (registered under outputCommand), the
// places named from the folder, which a double-click or Enter opens.
void showPlaceList(const NppData& editor, CmdDlg& output, int outputCommand, const std::wstring& folder,
                   const std::wstring& heading, const std::vector<ListedPlace>& places);
