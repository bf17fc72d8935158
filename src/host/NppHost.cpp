#include "host/NppHost.h"

#include "host/ViewCall.h"
#include "text/LineDiff.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <memory>

namespace {

// Files larger than this are told apart by size and time alone.
constexpr uint64_t kHashedFileBytes = 16ull << 20;

bool isFileOnDisk(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// FNV-1a over the file's bytes; 0 when it cannot be read.
uint64_t hashFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    uint64_t hash = 1469598103934665603ull;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[64 * 1024]);
    DWORD got = 0;
    while (ReadFile(file, buffer.get(), 64 * 1024, &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    }
    CloseHandle(file);
    return hash;
}

bool readWholeFile(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool read = GetFileSizeEx(file, &size) != FALSE && size.QuadPart < (1ll << 30);
    try {
        if (read) bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (...) {
        read = false;
    }
    size_t got = 0;
    while (read && got < bytes.size()) {
        DWORD piece = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 20));
        read = ReadFile(file, &bytes[got], wanted, &piece, nullptr) != FALSE && piece > 0;
        got += piece;
    }
    CloseHandle(file);
    return read;
}

bool setLastWriteTime(const std::wstring& path, uint64_t time) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILETIME written = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != FALSE;
    CloseHandle(file);
    return set;
}

// The text the view holds for a file's bytes, by the document's encoding (NPPM_GETBUFFERENCODING):
// UTF-8 as it is, less a byte-order mark; ANSI only when it is ASCII, which reads the same. False
// for what the view would hold converted (UTF-16, ANSI beyond ASCII).
bool viewTextOfFile(const std::string& bytes, LRESULT encoding, std::string& text) {
    static const std::string kMark = "\xEF\xBB\xBF";
    switch (encoding) {
    case 1: case 4: case 5:
        text = bytes.compare(0, kMark.size(), kMark) == 0 ? bytes.substr(kMark.size()) : bytes;
        return true;
    case 0:
        if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return false;
        text = bytes;
        return true;
    default:
        return false;
    }
}

}  // namespace

FileStamp stampFile(const std::wstring& path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return stamp;
    stamp.exists = true;
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.lastWrite = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
    // The time alone can miss a rewrite within its resolution, so small files are hashed too.
    if (stamp.size <= kHashedFileBytes) stamp.contentHash = hashFile(path);
    return stamp;
}

LRESULT NppHost::sendToHost(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(data_.mainWindow, message, wParam, lParam);
}

int NppHost::allocateIndicators(int count, int fallback) const {
    int first = 0;
    if (sendToHost(NPPM_ALLOCATEINDICATOR, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&first)) == FALSE || first <= 0) {
        return fallback;
    }
    return first;
}

LRESULT NppHost::sendToMainView(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(data_.mainView, message, wParam, lParam);
}

HWND NppHost::currentView() const {
    return sendToHost(NPPM_GETCURRENTVIEW) == SUB_VIEW ? data_.secondView : data_.mainView;
}

LRESULT NppHost::sendToCurrentView(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(currentView(), message, wParam, lParam);
}

bool NppHost::isGoFile() const {
    wchar_t extension[kHostPathUnits] = {};
    sendToHost(NPPM_GETEXTPART, 0, reinterpret_cast<LPARAM>(extension));
    extension[kHostPathUnits - 1] = L'\0';
    return std::wstring(extension) == L".go";
}

std::wstring NppHost::currentFilePath() const {
    // The editor is told the buffer's size; a path it refuses, or one that fills the buffer to its
    // last unit (an editor that cuts instead of refusing), is no path.
    std::unique_ptr<wchar_t[]> path(new wchar_t[kLongPathUnits]());
    const LRESULT ok = sendToHost(NPPM_GETFULLCURRENTPATH, kLongPathUnits, reinterpret_cast<LPARAM>(path.get()));
    path[kLongPathUnits - 1] = L'\0';
    const size_t length = std::wcslen(path.get());
    if (!ok || length >= kLongPathUnits - 1) return std::wstring();
    return std::wstring(path.get(), length);
}

bool NppHost::openDocumentPaths(std::vector<std::wstring>& paths) const {
    paths.clear();
    for (const auto& [countOf, view] : {std::pair{PRIMARY_VIEW_FILES, MAIN_VIEW}, std::pair{SECOND_VIEW_FILES, SUB_VIEW}}) {
        const LRESULT count = sendToHost(NPPM_GETNBOPENFILES, 0, countOf);
        if (count < 0) return false;
        for (LRESULT index = 0; index < count; ++index) {
            const LRESULT buffer = sendToHost(NPPM_GETBUFFERIDFROMPOS, static_cast<WPARAM>(index), view);
            if (buffer == 0) return false;
            // First the length alone, then the name into a buffer of that length and its NUL.
            const LRESULT length = sendToHost(NPPM_GETFULLPATHFROMBUFFERID, static_cast<WPARAM>(buffer), 0);
            if (length < 0 || static_cast<size_t>(length) >= kLongPathUnits) return false;
            std::wstring path(static_cast<size_t>(length) + 1, L'\0');
            const LRESULT copied = sendToHost(NPPM_GETFULLPATHFROMBUFFERID, static_cast<WPARAM>(buffer),
                                              reinterpret_cast<LPARAM>(path.data()));
            if (copied != length) return false;
            path.resize(static_cast<size_t>(length));
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
        }
    }
    return true;
}

void NppHost::showStatus(const std::wstring& text) const {
    sendToHost(NPPM_SETSTATUSBAR, STATUSBAR_DOC_TYPE, reinterpret_cast<LPARAM>(text.c_str()));  // an action
}

std::wstring NppHost::bufferPath(intptr_t bufferId) const {
    const LRESULT length = sendToHost(NPPM_GETFULLPATHFROMBUFFERID, static_cast<WPARAM>(bufferId), 0);
    if (length <= 0 || static_cast<size_t>(length) >= kLongPathUnits) return std::wstring();
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    if (sendToHost(NPPM_GETFULLPATHFROMBUFFERID, static_cast<WPARAM>(bufferId), reinterpret_cast<LPARAM>(path.data())) !=
        length) {
        return std::wstring();
    }
    path.resize(static_cast<size_t>(length));
    return path;
}

void NppHost::saveAllFiles() const {
    std::vector<std::wstring> paths;
    openDocumentPaths(paths);  // what could be named is saved; an unnamed one just stays unsaved
    for (const std::wstring& path : paths) {
        // A never-saved tab ("new 1") is not a file on disk: saving it would open a Save As dialog.
        if (!isFileOnDisk(path)) continue;
        // Saves only a modified document; whether a save failed is not reported, and the stamps
        // taken after this tell what go fmt changed, so a failed save is never reloaded over.
        sendToHost(NPPM_SAVEFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }
}

OpenFilesSnapshot NppHost::snapshotOpenFiles() const {
    OpenFilesSnapshot snapshot;
    std::vector<std::wstring> paths;
    snapshot.complete = openDocumentPaths(paths);
    for (std::wstring& path : paths) {
        FileStamp stamp = stampFile(path);
        if (stamp.exists) snapshot.files.emplace_back(std::move(path), stamp);
    }
    return snapshot;
}

DocumentsUpdate NppHost::updateChangedDocuments(const OpenFilesSnapshot& before) const {
    DocumentsUpdate update;
    if (!before.complete) return update;
    update.complete = true;
    std::vector<const std::pair<std::wstring, FileStamp>*> changed;
    for (const auto& entry : before.files) {
        if (stampFile(entry.first) != entry.second) changed.push_back(&entry);  // untouched ones stay as they are
    }
    if (changed.empty()) return update;
    const std::wstring current = currentFilePath();
    // The current document first: it needs no switch.
    std::stable_partition(changed.begin(), changed.end(), [&](const auto* entry) { return entry->first == current; });
    bool switched = false;
    for (const auto* entry : changed) {
        const std::wstring& path = entry->first;
        std::string bytes;
        if (!readWholeFile(path, bytes)) {
            update.kept.emplace_back(path, DocumentKept::kFileUnreadable);
            continue;
        }
        if (path != current) {
            // Another document is edited only once it is shown, and the switch looks at its file:
            // the time noted before the run, which is the editor's record, keeps it from asking.
            // The save that follows gives the file its new time and renews the record.
            if (!setLastWriteTime(path, entry->second.lastWrite)) {
                update.kept.emplace_back(path, DocumentKept::kNotUpdatable);
                continue;
            }
            switchToFile(path);
            switched = true;
            if (currentFilePath() != path) {
                update.kept.emplace_back(path, DocumentKept::kNotUpdatable);
                continue;
            }
        }
        DocumentKept why = DocumentKept::kNotUpdatable;
        if (updateCurrentDocument(path, bytes, why)) {
            update.updated.push_back(path);
        } else {
            update.kept.emplace_back(path, why);
        }
    }
    if (switched && !current.empty()) switchToFile(current);
    return update;
}

std::string NppHost::currentViewText() const {
    const LRESULT length = sendToCurrentView(SCI_GETLENGTH);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = sendToCurrentView(SCI_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

bool NppHost::updateCurrentDocument(const std::wstring& path, const std::string& fileBytes, DocumentKept& why) const {
    // A document whose save failed holds edits the file does not have: they stay.
    if (sendToCurrentView(SCI_GETMODIFY) != 0) {
        why = DocumentKept::kUnsavedChanges;
        return false;
    }
    std::string text;
    if (!viewTextOfFile(fileBytes, currentEncoding(), text)) {
        why = DocumentKept::kNotUpdatable;
        return false;
    }
    // One undo step that replaces only what changed, so that the caret, the first visible
    // line and the history before it stay; a reload would ask, and empty the history. Where the
    // new text's lines end in LF only, the document's line ends and mode become LF first (the
    // editor's own command, inside the same step), so that lines typed afterwards match and only
    // what the file changed is replaced.
    sendToCurrentView(SCI_BEGINUNDOACTION);
    const bool lfText = text.find('\n') != std::string::npos && text.find('\r') == std::string::npos;
    if (lfText && sendToCurrentView(SCI_GETEOLMODE) != SC_EOL_LF) sendToHost(NPPM_MENUCOMMAND, 0, IDM_FORMAT_TOUNIX);
    // Each changed run of lines is replaced by itself, the last first, so that a caret or a view
    // between two changes stays on its text too.
    const std::string viewText = currentViewText();
    const std::vector<ChangedRun> runs = changedRuns(viewText, text);
    const ViewCall view(currentView());
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        view(SCI_SETTARGETRANGE, static_cast<WPARAM>(run->oldStart), static_cast<LPARAM>(run->oldEnd));
        view(SCI_REPLACETARGETMINIMAL, static_cast<WPARAM>(run->newEnd - run->newStart),
             reinterpret_cast<LPARAM>(text.data() + run->newStart));
    }
    sendToCurrentView(SCI_ENDUNDOACTION);
    // The text may have been the file's already: an unmodified document would not be written.
    if (sendToCurrentView(SCI_GETMODIFY) == 0) sendToHost(NPPM_MAKECURRENTBUFFERDIRTY);
    sendToHost(NPPM_SAVEFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
    return true;
}

void NppHost::switchToFile(const std::wstring& path) const {
    sendToHost(NPPM_SWITCHTOFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

intptr_t NppHost::mainViewBuffer() const {
    if (sendToHost(NPPM_GETCURRENTVIEW) != MAIN_VIEW) return 0;
    return sendToHost(NPPM_GETCURRENTBUFFERID);
}

LRESULT NppHost::currentEncoding() const {
    const LRESULT buffer = sendToHost(NPPM_GETCURRENTBUFFERID);
    if (buffer == 0) return -1;
    return sendToHost(NPPM_GETBUFFERENCODING, static_cast<WPARAM>(buffer));
}

bool NppHost::settingsFilePath(std::wstring& path) const {
    wchar_t directory[kHostPathUnits] = {};
    sendToHost(NPPM_GETPLUGINSCONFIGDIR, kHostPathUnits, reinterpret_cast<LPARAM>(directory));
    directory[kHostPathUnits - 1] = L'\0';
    if (!PathFileExistsW(directory)) {
        CreateDirectoryW(directory, nullptr);  // one level; a failure shows later, not here
    }
    PathAppendW(directory, L"Kelto");  // a path too long to append to stays as it is
    path = std::wstring(directory) + L".ini";
    return true;
}

std::string NppHost::mainViewText() const {
    const LRESULT length = sendToMainView(SCI_GETLENGTH);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = sendToMainView(SCI_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

intptr_t NppHost::mainViewCaret() const { return sendToMainView(SCI_GETCURRENTPOS); }

