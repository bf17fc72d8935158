/*
 * Reads environment variables and file heads and converts between UTF-8 and UTF-16 through the
 * Windows API. Both conversions call the API twice, first to measure and then to fill a buffer of
 * that size.
 */
#include "text/Text.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {
constexpr DWORD kEnvVarUnits = 32767;  // the largest value an environment variable can hold
}

std::wstring readEnvVar(const std::wstring& name) {
    std::vector<wchar_t> buffer(kEnvVarUnits, L'\0');
    const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), kEnvVarUnits);
    // Zero stands for an unset or an empty variable, and a length that reaches the buffer's size
    // for a value that did not fit.
    if (length == 0 || length >= kEnvVarUnits) return std::wstring();
    return std::wstring(buffer.data());
}

std::wstring utf8ToWide(const char* bytes) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, -1, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, bytes, -1, buffer.data(), units) <= 0) return std::wstring();
    // The -1 above makes the count include the terminating NUL, which is dropped here: "go"
    // measures 3 units and gives a text of 2.
    return std::wstring(buffer.data(), static_cast<size_t>(units) - 1);
}

std::string wideToUtf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), bytes, nullptr, nullptr) <= 0) return std::string();
    return std::string(buffer.data(), static_cast<size_t>(bytes) - 1);
}

bool readFileHead(const std::wstring& path, size_t atMost, std::string& bytes) {
    bytes.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> buffer(64 * 1024);
    DWORD read = 0;
    // Each request is capped by what is still wanted: for atMost 100000, a full first read of
    // 65536 leaves a request for 34464. A failed read ends the loop as the file's end does.
    while (bytes.size() < atMost &&
           ReadFile(file, buffer.data(), static_cast<DWORD>(std::min(buffer.size(), atMost - bytes.size())), &read, nullptr) &&
           read > 0) {
        bytes.append(buffer.data(), read);
    }
    CloseHandle(file);
    return true;
}
