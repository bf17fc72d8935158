// The demo: loads Kelto.dll into the stand-in editor and prints what the editor would show a person.

#include "StandInEditor.h"

#include <cstdio>
#include <string>

namespace {

void say(const std::wstring& text) {
    const std::string bytes = narrow(text) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring shortcutText(const ShortcutKey* key) {
    if (key == nullptr) return L"(no shortcut)";
    std::wstring text;
    if (key->ctrl) text += L"Ctrl+";
    if (key->alt) text += L"Alt+";
    if (key->shift) text += L"Shift+";
    text += static_cast<wchar_t>(key->key);
    return text;
}

const wchar_t* notificationName(UINT code) {
    switch (code) {
    case NPPN_READY: return L"NPPN_READY";
    case NPPN_SHUTDOWN: return L"NPPN_SHUTDOWN";
    case SCN_CHARADDED: return L"SCN_CHARADDED";
    default: return L"(other)";
    }
}

}  // namespace

int wmain() {
    StandInEditor editor;
    if (!editor.load()) {
        say(L"Kelto.dll could not be loaded from the program's folder.");
        return 1;
    }
    editor.setInfo();
    say(L"Plugins menu: " + editor.name());
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    for (int i = 0; i < count; ++i) {
        say(L"  " + std::to_wstring(i) + L"  " + std::wstring(items[i].name) + L"    " + shortcutText(items[i].shortcut));
    }

    const UINT sent[] = {NPPN_READY, SCN_CHARADDED, NPPN_SHUTDOWN};
    say(L"Notifications sent to the plugin:");
    for (UINT code : sent) {
        editor.notify(code, code == SCN_CHARADDED ? editor.mainView : editor.mainWindow, 'a');
        say(L"  " + std::wstring(notificationName(code)) + L" (" + std::to_wstring(code) + L")");
    }
    int cleared = 0;
    for (int i = 0; i < count; ++i) cleared += items[i].shortcut == nullptr;
    say(L"After shutdown " + std::to_wstring(cleared) + L" of " + std::to_wstring(count) +
        L" shortcut records are released.");
    editor.unload();
    say(L"Kelto.dll unloaded.");
    return 0;
}
