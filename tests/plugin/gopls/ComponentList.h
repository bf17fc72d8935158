#pragma once
// What the editing component does when an entry of its autocompletion list is chosen, for the
// stand-in's main view, whose list raises no notifications itself: the list hides,
// SCN_AUTOCSELECTION (the list still counted open), the typed word replaced by the entry in an
// undo group of its own (the view's target messages, which join an undo action the plugin has
// open, as the component's group nests in it), the caret after the entry, SCN_AUTOCCOMPLETED.

#include "StandInEditor.h"

#include <cstring>

// A record of the list's, as the view sends it: text the entry, position the word's start.
inline void sendListNotification(StandInEditor& editor, UINT code, const char* entry, intptr_t wordStart) {
    SCNotification record = {};
    record.nmhdr.hwndFrom = editor.mainView;
    record.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(editor.mainView));
    record.nmhdr.code = code;
    record.text = entry;
    record.position = wordStart;
    record.lParam = wordStart;
    editor.notifyRecord(record);
}

// completes: false when another plugin cancels the list in SCN_AUTOCSELECTION (nothing follows).
inline void chooseListEntry(StandInEditor& editor, const char* entry, intptr_t wordStart, bool completes = true) {
    editor.autocompletion.active = false;
    sendListNotification(editor, SCN_AUTOCSELECTION, entry, wordStart);
    if (!completes) return;
    const intptr_t caret = editor.current().caret;
    const size_t length = std::strlen(entry);
    SendMessageW(editor.mainView, SCI_BEGINUNDOACTION, 0, 0);
    SendMessageW(editor.mainView, SCI_SETTARGETRANGE, static_cast<WPARAM>(wordStart), caret);
    SendMessageW(editor.mainView, SCI_REPLACETARGET, length, reinterpret_cast<LPARAM>(entry));
    SendMessageW(editor.mainView, SCI_GOTOPOS, static_cast<WPARAM>(wordStart + static_cast<intptr_t>(length)), 0);
    SendMessageW(editor.mainView, SCI_ENDUNDOACTION, 0, 0);
    sendListNotification(editor, SCN_AUTOCCOMPLETED, entry, wordStart);
}
