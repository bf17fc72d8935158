#pragma once
// CommandTable: the Plugins-menu entries handed to the editor, and the shortcut records they own.

#include "host/NppRecords.h"

#include <string_view>

// The index of "show output window" in the command table, which the docking manager gets as dlgID.
constexpr int kShowOutputCommandIndex = 6;
// "go to definition" comes after the first seven, whose order and indices stay.
constexpr int kGoToDefinitionCommandIndex = 7;
// The tests, coverage, vet, build and mod tidy commands follow, in this order.
constexpr int kGoTestFunctionCommandIndex = 8;
constexpr int kGoTestCoverageCommandIndex = 9;
constexpr int kClearCoverageCommandIndex = 10;
constexpr int kGoVetCommandIndex = 11;
constexpr int kGoBuildCommandIndex = 12;
constexpr int kGoModTidyCommandIndex = 13;
// "settings" opens Kelto.ini; it comes after those before it.
constexpr int kSettingsCommandIndex = 14;
// The commands that change code through gopls follow.
constexpr int kFormatFileCommandIndex = 15;
constexpr int kRenameSymbolCommandIndex = 16;
constexpr int kQuickFixCommandIndex = 17;
constexpr int kFindReferencesCommandIndex = 18;
// The debugger's commands follow.
constexpr int kToggleBreakpointCommandIndex = 19;
constexpr int kDebugCommandIndex = 20;
constexpr int kStopDebuggingCommandIndex = 21;
constexpr int kStepOverCommandIndex = 22;
constexpr int kStepIntoCommandIndex = 23;
constexpr int kStepOutCommandIndex = 24;
constexpr int kPauseCommandIndex = 25;
constexpr int kRunToCursorCommandIndex = 26;
// The navigation commands follow.
constexpr int kGoToSymbolCommandIndex = 27;
constexpr int kGoToImplementationCommandIndex = 28;
constexpr int kGoToTypeDefinitionCommandIndex = 29;
constexpr int kShowCallersCommandIndex = 30;
constexpr int kShowCalleesCommandIndex = 31;
constexpr int kListProblemsCommandIndex = 32;

class CommandTable {
public:
    static constexpr int kCount = 33;
    static constexpr unsigned char kAlt = 1, kCtrl = 2, kShift = 4;

    CommandTable() = default;
    ~CommandTable() { clearShortcuts(); }
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // key 0 means no shortcut; modifiers: bit 0 Alt, bit 1 Ctrl, bit 2 Shift. Bad indexes do nothing.
    void setCommand(int index, std::wstring_view name, PluginCommandHandler handler, bool checkMarkAtStart,
                    unsigned char key, unsigned char modifiers);
    void clearShortcuts();

    FuncItem* items() { return items_; }

private:
    FuncItem items_[kCount] = {};
};
