// The demo: loads Kelto.dll into the stand-in editor and prints what the editor would show a person:
// the menu, which go executable the plugin settled on, go fmt / test / run on a bundled sample
// package with the real toolchain, go test / run in a sample module project, and completion at one
// spot of the sample.

#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "MessageBoxWatcher.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"
#include "completion/GocodeClient.h"

#include <string>

namespace {

void say(const std::wstring& text) {
    std::string bytes = narrow(text) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring variable(const wchar_t* name) { return environmentValue(name).value_or(L""); }

std::wstring shortcutText(const ShortcutKey* key) {
    if (key == nullptr) return L"";
    std::wstring text;
    if (key->ctrl) text += L"Ctrl+";
    if (key->alt) text += L"Alt+";
    if (key->shift) text += L"Shift+";
    return text + static_cast<wchar_t>(key->key);
}

// The output window's text, indented, with its CR LF line ends shown as lines.
void showOutputWindow(StandInEditor& editor) {
    say(editor.outputShown() ? L"  output window (shown):" : L"  output window (hidden):");
    std::wstring text = editor.outputText();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        say(L"  | " + text.substr(start, end - start));
        start = end + 2;
    }
}

void runMenuCommand(StandInEditor& editor, int index, const std::wstring& document) {
    editor.clearLog();
    FuncItem* items = editor.funcs();
    say(L"");
    say(L"> " + std::wstring(items[index].name) + L"  on  " + document);
    editor.runCommand(index);
    showOutputWindow(editor);
    for (const LoggedMessage& m : editor.messages(SCI_REPLACETARGETMINIMAL)) {
        say(L"  a document was brought up to date with its file, through the " +
            std::wstring(m.target == editor.secondView ? L"second" : L"main") + L" view");
    }
    for (const std::wstring& path : editor.reloadQuestions) say(L"  the editor asked to reload: " + path);
}

}  // namespace

int wmain() {
    EnvironmentGuard env;
    const std::wstring goRoot = useBuiltGoToolchain(env, L"demo-cache");
    MessageBoxWatcher boxes({L"Configuration error", L"Error"});
    StandInEditor editor;
    if (!editor.load()) {
        say(L"Kelto.dll could not be loaded from the program's folder.");
        return 1;
    }

    // Toolchain discovery runs at the first setInfo: GOBIN, then GOROOT, then a bare go.exe.
    const std::wstring gobin = variable(L"GOBIN"), goroot = variable(L"GOROOT");
    editor.setInfo();
    say(L"Plugins menu: " + editor.name());
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    for (int i = 0; i < count; ++i) say(L"  " + std::wstring(items[i].name) + L"\t" + shortcutText(items[i].shortcut));
    say(L"");
    if (!gobin.empty()) say(L"go executable: GOBIN is " + gobin + L", so the plugin runs go.exe from there.");
    else if (!goroot.empty()) say(L"go executable: GOBIN is not set and GOROOT is " + goroot + L", so the plugin runs its bin\\go.exe.");
    else say(L"go executable: neither GOBIN nor GOROOT is set, so the plugin runs the bare go.exe from the search path.");
    for (const auto& box : boxes.boxes()) say(L"message box \"" + box.title + L"\": " + box.text);

    editor.ready();
    say(L"Notifications sent: NPPN_READY (1001)");

    // A copy of the bundled sample GOPATH, so go fmt can rewrite it.
    const std::wstring gopath = editor.makeTempDirectory(L"demo") + L"\\go";
    copyDirectoryTree(fixturesDirectory() + L"\\gopath", gopath);
    const std::wstring example = gopath + L"\\src\\example";
    say(L"Sample GOPATH: " + gopath + (goRoot.empty() ? L"  (the Windows Go toolchain is not built: make go)" : L""));
    const std::wstring messy = example + L"\\messy\\messy.go", hello = example + L"\\hello\\main.go";
    const int helloDoc = editor.addDocument(hello, readFileBytes(hello));
    editor.addDocument(messy, readFileBytes(messy));

    runMenuCommand(editor, 0, messy);
    say(L"  messy.go on disk now:");
    const std::wstring formatted = widen(readFileBytes(messy));
    for (size_t start = 0, end; start < formatted.size(); start = end + 1) {
        end = formatted.find(L'\n', start);
        if (end == std::wstring::npos) end = formatted.size();
        say(L"  | " + formatted.substr(start, end - start));
    }
    editor.setCurrent(helloDoc);
    runMenuCommand(editor, 1, hello);
    runMenuCommand(editor, 3, hello);

    // Next to it, a module project outside any src folder: the commands act on the file's folder.
    const std::wstring shop = editor.makeTempDirectory(L"demo-module") + L"\\shop";
    copyDirectoryTree(fixturesDirectory() + L"\\modules\\shop", shop);
    say(L"");
    say(L"Sample module project (module example.com/shop, no src folder): " + shop);
    const std::wstring priceTest = shop + L"\\price\\price_test.go", shopMain = shop + L"\\main.go";
    editor.setCurrent(editor.addDocument(priceTest, readFileBytes(priceTest)));
    runMenuCommand(editor, 1, priceTest);
    editor.setCurrent(editor.addDocument(shopMain, readFileBytes(shopMain)));
    runMenuCommand(editor, 3, shopMain);

    // Completion after "fmt." in main.go, as if the user had just typed the dot.
    say(L"");
    StandInDocument& document = editor.document(helloDoc);
    const size_t at = document.text.find("fmt.") + 4;
    document.caret = static_cast<intptr_t>(at);
    editor.setCurrent(helloDoc);
    editor.clearLog();
    const std::wstring gocode = locateGocode();  // where the plugin looks, as it looks
    say(L"> typing \".\" after \"fmt\" in main.go");
    editor.charAdded('.');
    say(L"Notifications sent: SCN_CHARADDED (2001) '.'");
    if (gocode.empty()) {
        say(L"  no gocode.exe was found on PATH or in GOPATH\\bin: completion shows nothing.");
    }
    const auto lists = editor.messages(SCI_AUTOCSHOW);
    if (lists.empty()) say(L"  no autocompletion list was shown.");
    for (const LoggedMessage& list : lists) {
        std::wstring names = widen(list.bytes);
        for (wchar_t& c : names) if (c == L'\n') c = L' ';
        say(L"  autocompletion list (" + std::to_wstring(list.wParam) + L" typed): " + names.substr(0, 200));
    }

    editor.shutdown();
    say(L"");
    say(L"Notifications sent: NPPN_SHUTDOWN (1009)");
    int released = 0;
    for (int i = 0; i < count; ++i) released += items[i].shortcut == nullptr;
    say(L"After shutdown " + std::to_wstring(released) + L" of " + std::to_wstring(count) + L" shortcut records are released.");
    editor.unload();
    say(L"Kelto.dll unloaded.");
    return 0;
}
