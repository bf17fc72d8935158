/*
 * Saves each variable's value on the first change and writes the saved values back in the
 * destructor. Changes go through the guard, since a variable set directly isn't remembered.
 */
#include "EnvironmentGuard.h"

#include <windows.h>

std::optional<std::wstring> environmentValue(const std::wstring& name) {
    std::vector<wchar_t> buffer(32767, L'\0');
    // An empty value also gives length 0, so the error code decides, and a stale one must not be
    // left from earlier.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring(buffer.data());
}

void EnvironmentGuard::remember(const std::wstring& name) {
    for (const auto& entry : saved_) {
        if (entry.first == name) return;  // the first value is the one to put back
    }
    saved_.push_back({name, environmentValue(name)});
}

void EnvironmentGuard::set(const std::wstring& name, const std::wstring& value) {
    remember(name);
    SetEnvironmentVariableW(name.c_str(), value.c_str());
}

void EnvironmentGuard::unset(const std::wstring& name) {
    remember(name);
    SetEnvironmentVariableW(name.c_str(), nullptr);
}

EnvironmentGuard::~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        // A null value deletes the variable, which restores one that wasn't set before.
        SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
}
