// Any bytes as Kelto.ini -> settings and the problems found. Properties: every problem names a line
// of the text; an unusable value leaves its key at the default (paths only when they are files,
// which here none is); reading the same bytes again gives the same result.

#include "FuzzInput.h"

#include "plugin/PluginSettings.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto noFiles = [](const std::wstring&) { return false; };
    const SettingsRead read = readSettings(bytes, noFiles);
    size_t lines = 1;
    for (char c : bytes) lines += c == '\n' ? 1 : 0;
    for (const SettingsProblem& problem : read.problems) {
        FUZZ_CHECK(problem.line >= 1);
        FUZZ_CHECK(static_cast<size_t>(problem.line) <= lines);
        FUZZ_CHECK(!problem.text.empty());
    }
    FUZZ_CHECK(read.settings.goplsPath.empty() && read.settings.goPath.empty());
    FUZZ_CHECK(read.settings.goplsSettings.is_object());
    for (const auto& variable : read.settings.environment) FUZZ_CHECK(!variable.first.empty());
    const std::wstring message = settingsProblemsMessage(L"Kelto.ini", read.problems);
    FUZZ_CHECK(message.empty() == read.problems.empty());
    // What gopls would be given is an object whatever the file says.
    FUZZ_CHECK(goplsSettingsWithFlags(read.settings).is_object());
    const SettingsRead again = readSettings(bytes, noFiles);
    FUZZ_CHECK(again.problems.size() == read.problems.size());
    FUZZ_CHECK(!languageSettingsDiffer(again.settings, read.settings));
    return 0;
}
