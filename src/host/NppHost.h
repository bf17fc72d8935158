#pragma once
// NppHost: a value copy of the editor's handles with the operations the plugin asks of the editor.

#include "host/NppRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// What a file on disk looked like at one moment: enough to tell that a tool rewrote it.
struct FileStamp {
    bool exists = false;
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    uint64_t contentHash = 0;  // of files up to kHashedFileBytes; 0 for larger ones
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && size == other.size && lastWrite == other.lastWrite &&
               contentHash == other.contentHash;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
FileStamp stampFile(const std::wstring& path);

// The open documents that are files on disk, each with its stamp at the moment it was taken.
struct OpenFilesSnapshot {
    bool complete = false;  // false: the editor did not name every document
    std::vector<std::pair<std::wstring, FileStamp>> files;
};

class NppHost {
public:
    explicit NppHost(const NppData& data) : data_(data) {}

    LRESULT sendToHost(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Every editing-view message goes to the main view; the second view is never addressed.
    LRESULT sendToMainView(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    bool isGoFile() const;
    // The current document's full path; empty when the editor gives none or one that does not fit.
    std::wstring currentFilePath() const;
    // The full paths of the documents of both views (main view first, each in tab order, a document
    // shown in both views once), asked with bounded messages. False when a name could not be had.
    bool openDocumentPaths(std::vector<std::wstring>& paths) const;
    // Saves each open document that is a file on disk, by its path; never-saved tabs are left alone
    // and nothing is asked of the user.
    void saveAllFiles() const;
    OpenFilesSnapshot snapshotOpenFiles() const;
    // Reloads, silently, each document of the snapshot whose file changed on disk since; false when
    // the snapshot could not name every document (nothing is reloaded then).
    bool reloadChangedFiles(const OpenFilesSnapshot& before) const;
    void switchToFile(const std::wstring& path) const;
    bool settingsFilePath(std::wstring& path) const;
    // NPPM_GETBUFFERENCODING of the current document; -1 when the editor does not say.
    LRESULT currentEncoding() const;
    // The current document's buffer id when it is in the main view, the view whose text and caret
    // the plugin reads; 0 when the second view holds the current document (or none is current).
    intptr_t mainViewBuffer() const;

    // The main view's whole text (UTF-8) and its caret's byte position.
    std::string mainViewText() const;
    intptr_t mainViewCaret() const;
    // The text of the editor's status bar field for plugins (part 0, the document type), which
    // the editor writes over itself on its next update.
    void showStatus(const std::wstring& text) const;
    // The full path of an open document by its buffer id; empty when the editor names none.
    std::wstring bufferPath(intptr_t bufferId) const;

    const NppData& data() const { return data_; }

private:
    NppData data_;
};
