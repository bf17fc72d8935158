/*
 * Fills fixed menu slots, each owning its heap-allocated shortcut record, which is freed when the
 * slot is set again or all are cleared.
 */
#include "plugin/CommandTable.h"

#include <algorithm>

void CommandTable::setCommand(int index, std::wstring_view name, PluginCommandHandler handler,
                              bool checkMarkAtStart, unsigned char key, unsigned char modifiers) {
    if (index < 0 || index >= kCount) return;
    FuncItem& item = items_[index];
    delete item.shortcut;
    item.shortcut = nullptr;
    if (key != 0) {
        item.shortcut = new ShortcutKey{(modifiers & kCtrl) != 0, (modifiers & kAlt) != 0,
                                        (modifiers & kShift) != 0, key};
    }
    // One unit is kept for the terminator, so a longer name is cut.
    const size_t units = std::min<size_t>(name.size(), kMenuItemNameUnits - 1);
    std::copy_n(name.data(), units, item.name);
    item.name[units] = L'\0';
    item.handler = handler;
    item.checkMarkAtStart = checkMarkAtStart;
}

void CommandTable::clearShortcuts() {
    for (FuncItem& item : items_) {
        delete item.shortcut;
        // Nulling lets the destructor clear again after shutdown without deleting twice.
        item.shortcut = nullptr;
    }
}
