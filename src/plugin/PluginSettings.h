#pragma once
// The user's settings, read from Kelto.ini in the editor's plugin configuration folder. What the
// file says is decided purely (readSettings and the helpers below, PluginSettings.cpp); the store's
// reading and writing of the file is in SettingsFile.cpp.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class CompletionEngine { kAuto, kGopls, kGocode, kOff };

using EnvironmentPairs = std::vector<std::pair<std::wstring, std::wstring>>;

struct Settings {
    CompletionEngine engine = CompletionEngine::kAuto;  // [completion] engine
    std::wstring goplsPath;                             // [gopls] path; empty: looked for
    nlohmann::json goplsSettings = nlohmann::json::object();  // [gopls] settings
    std::wstring goPath;                                // [go] path; empty: discovered
    std::vector<std::wstring> goFlags;                  // [go] flags, one word each, quotes taken off
    EnvironmentPairs environment;                       // [go] env
    bool formatOnSave = true;                           // [format] on_save
    bool diagnosticsAtLineEnd = true;                   // [diagnostics] at_line_end
    bool highlightNames = true;                         // [highlight] names
    std::wstring debugPath;                             // [debug] path; empty: looked for
};

// A line whose value could not be used; its key keeps the default.
struct SettingsProblem {
    int line = 0;  // 1-based
    std::wstring text;
};

struct SettingsRead {
    Settings settings;
    std::vector<SettingsProblem> problems;
};

// The file's bytes (UTF-8 with or without a byte-order mark, or UTF-16 LE with one) to settings.
// isFile answers whether a path names an existing file (paths that do not are problems).
SettingsRead readSettings(const std::string& bytes, const std::function<bool(const std::wstring&)>& isFile);

// What a new settings file holds: every key commented out at its default, each with a line saying
// what it does.
std::string settingsTemplate();

// The one message naming every problem, or an empty text when there is none.
std::wstring settingsProblemsMessage(const std::wstring& fileName, const std::vector<SettingsProblem>& problems);

// The flags as they go on a command line, each one argument (commandLineArgument).
std::wstring goFlagsText(const std::vector<std::wstring>& flags);

// What gopls is given as its settings: the file's object, with the go flags added to its
// buildFlags (after any it names, each once).
nlohmann::json goplsSettingsWithFlags(const Settings& settings);

// True when gopls would be started differently: a change here restarts the session.
bool languageSettingsDiffer(const Settings& a, const Settings& b);

// The settings store: the place of the file and the settings it last gave.
class PluginSettings {
public:
    explicit PluginSettings(std::wstring path) : settingsPath(std::move(path)) {}
    // Reads the file: absent, the defaults; unreadable, the defaults and false. Problems found in
    // it are kept for problems(); the keys they name keep their defaults.
    bool load();
    // The settings are only ever written by the user: nothing to save.
    bool save() { return true; }
    // Writes the commented-out defaults when there is no file yet; false when it could not be made.
    bool createIfAbsent() const;
    const std::wstring& path() const { return settingsPath; }
    const Settings& values() const { return values_; }
    const std::vector<SettingsProblem>& problems() const { return problems_; }

private:
    std::wstring settingsPath;
    Settings values_;
    std::vector<SettingsProblem> problems_;
};
