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

// Why a document whose file changed was left with its text.
enum class DocumentKept {
    kFileUnreadable,   // the file could not be read
    kUnsavedChanges,   // the document has changes of its own that its save could not write
    kNotUpdatable,     // its encoding, or the editor, did not let it be brought up to date
};

// What bringing the changed documents up to date did. Each one brought up to date shows its file's
// text as one undo step (the history before it kept), its caret and first visible line on the
// same text, its line-end mode LF when the new text's are, and is saved, which renews the editor's
// record of the file's time.
struct DocumentsUpdate {
    bool complete = false;  // false: the snapshot did not name every document, and nothing was done
    std::vector<std::wstring> updated;
    std::vector<std::pair<std::wstring, DocumentKept>> kept;
};

class NppHost {
public:
    explicit NppHost(const NppData& data) : data_(data) {}

    LRESULT sendToHost(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Every editing-view message goes to the main view; the second view is never addressed.
    LRESULT sendToMainView(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Only where a document is edited through the view that shows it: the view of the current document.
    LRESULT sendToCurrentView(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // The view of the current document, asked once for a run of messages to it (each
    // sendToCurrentView asks again).
    HWND currentView() const;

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
    // Brings each document of the snapshot whose file changed on disk since up to date with the
    // file, so that the editor, finding its record of the file current, asks nothing: see
    // DocumentsUpdate. Ends on the document that was current.
    DocumentsUpdate updateChangedDocuments(const OpenFilesSnapshot& before) const;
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
    // The first of count indicators the editor hands the plugin (NPPM_ALLOCATEINDICATOR), or
    // fallback when it hands none out.
    int allocateIndicators(int count, int fallback) const;
    // The full path of an open document by its buffer id; empty when the editor names none.
    std::wstring bufferPath(intptr_t bufferId) const;

    const NppData& data() const { return data_; }

private:
    std::string currentViewText() const;
    // False, with the reason, when the current document keeps its text.
    bool updateCurrentDocument(const std::wstring& path, const std::string& fileBytes, DocumentKept& why) const;
    NppData data_;
};
