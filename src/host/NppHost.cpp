#include "host/NppHost.h"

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

LRESULT NppHost::sendToMainView(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(data_.mainView, message, wParam, lParam);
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

bool NppHost::reloadChangedFiles(const OpenFilesSnapshot& before) const {
    if (!before.complete) return false;
    for (const auto& [path, stamp] : before.files) {
        if (stampFile(path) == stamp) continue;  // untouched: its text, modified mark and undo stay
        sendToHost(NPPM_RELOADFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }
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

