#pragma once
// Environment variables of this process (children inherit them), put back as they were when the
// guard ends.

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The variable's value; none when it is not set (an empty value is set).
std::optional<std::wstring> environmentValue(const std::wstring& name);

class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    void set(const std::wstring& name, const std::wstring& value);
    void unset(const std::wstring& name);

private:
    void remember(const std::wstring& name);
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};
