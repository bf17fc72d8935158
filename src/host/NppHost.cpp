#include "host/NppHost.h"

#include <shlwapi.h>

#include <vector>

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
    wchar_t path[kHostPathUnits] = {};
    sendToHost(NPPM_GETFULLCURRENTPATH, kHostPathUnits, reinterpret_cast<LPARAM>(path));
    path[kHostPathUnits - 1] = L'\0';
    return path;
}

void NppHost::saveAllFiles() const {
    sendToHost(NPPM_SAVEALLFILES);  // action message: its result is not looked at
}

void NppHost::switchToFile(const std::wstring& path) const {
    sendToHost(NPPM_SWITCHTOFILE, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

namespace {
bool isFileOnDisk(const wchar_t* name) {
    const DWORD attributes = GetFileAttributesW(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
}  // namespace

bool NppHost::reloadAllOpenFiles() const {
    const LRESULT count = sendToHost(NPPM_GETNBOPENFILES, 0, ALL_OPEN_FILES);
    if (count < 0) return false;
    const size_t n = static_cast<size_t>(count);
    std::vector<wchar_t> storage(n * kHostPathUnits, L'\0');
    std::vector<wchar_t*> names(n);
    for (size_t i = 0; i < n; ++i) names[i] = storage.data() + i * kHostPathUnits;
    const LRESULT copied =
        sendToHost(NPPM_GETOPENFILENAMES, reinterpret_cast<WPARAM>(names.data()), static_cast<LPARAM>(n));
    if (copied != count) return false;
    for (wchar_t* name : names) {
        name[kHostPathUnits - 1] = L'\0';
        // A never-saved tab ("new 1") is listed by its tab name; reloading it would clear its
        // modified mark and lose its text, so only files that exist on disk are reloaded.
        if (!isFileOnDisk(name)) continue;
        sendToHost(NPPM_RELOADFILE, 0, reinterpret_cast<LPARAM>(name));
    }
    return true;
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
