// The settings store's Win32 half: reading Kelto.ini and writing its first, commented-out copy.
#include "plugin/PluginSettings.h"

#include "process/UniqueHandle.h"

#include <windows.h>

namespace {

// A settings file larger than this is no settings file: it is not read.
constexpr DWORD kMaxSettingsBytes = 1u << 20;

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool PluginSettings::load() {
    values_ = Settings();
    problems_.clear();
    if (settingsPath.empty()) return true;
    const HANDLE opened = CreateFileW(settingsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Absent: the defaults, and nothing is written until the user asks.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const UniqueHandle file(opened);
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxSettingsBytes) return false;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t got = 0;
    DWORD read = 0;
    while (got < bytes.size() &&
           ReadFile(file.get(), &bytes[got], static_cast<DWORD>(bytes.size() - got), &read, nullptr) && read > 0) {
        got += read;
    }
    if (got != bytes.size()) return false;
    SettingsRead result = readSettings(bytes, isFile);
    values_ = std::move(result.settings);
    problems_ = std::move(result.problems);
    return true;
}

bool PluginSettings::createIfAbsent() const {
    if (settingsPath.empty()) return false;
    if (isFile(settingsPath)) return true;
    const size_t cut = settingsPath.find_last_of(L'\\');
    if (cut != std::wstring::npos) CreateDirectoryW(settingsPath.substr(0, cut).c_str(), nullptr);  // may exist
    const HANDLE created = CreateFileW(settingsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    if (created == INVALID_HANDLE_VALUE) return isFile(settingsPath);  // made meanwhile is as good
    const UniqueHandle file(created);
    const std::string text = settingsTemplate();
    DWORD written = 0;
    return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}
