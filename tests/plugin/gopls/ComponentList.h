#pragma once
// The main view's autocompletion list driven as the user drives it, through the editing component
// itself (not logged as the plugin's): the component raises the list's notifications and makes its
// own replacement of the typed word. And a record of the list's handed over by hand, for what the
// component does only with another plugin in the way.

#include "ComponentMessages.h"
#include "StandInEditor.h"


// Selects the entry that starts with these bytes (SCN_AUTOCSELECTIONCHANGE follows).
inline void selectListEntry(StandInEditor& editor, const char* entry) {
    editor.viewCall(editor.mainView, SCI_AUTOCSELECT, 0, reinterpret_cast<LPARAM>(entry));
}

// Enter on it: SCN_AUTOCSELECTION, the typed word replaced in an undo group of the component's,
// SCN_AUTOCCOMPLETED.
inline void chooseListEntry(StandInEditor& editor, const char* entry) {
    selectListEntry(editor, entry);
    editor.viewCall(editor.mainView, SCI_AUTOCCOMPLETE);
}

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
