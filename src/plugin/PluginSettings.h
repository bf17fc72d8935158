#pragma once
// PluginSettings: fixes the place of the settings file; it holds no settings and never touches the file.

#include <string>

class PluginSettings {
public:
    explicit PluginSettings(std::wstring path) : settingsPath(std::move(path)) {}
    bool load() { return true; }
    bool save() { return true; }
    const std::wstring& path() const { return settingsPath; }

private:
    std::wstring settingsPath;
};
