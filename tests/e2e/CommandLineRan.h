#pragma once
// For the end-to-end tests of the go commands: a menu command run on the current document, and
// the command line that ran (the output window's first line), printed for the test's log.

#include "StandInEditor.h"
#include "TextConversion.h"

#include <cstdio>
#include <string>

inline std::wstring runCommandShowingItsLine(StandInEditor& editor, int command) {
    editor.clearLog();
    editor.runCommand(command);
    const std::wstring text = editor.outputText();
    const std::wstring first = text.substr(0, text.find(L"\r\n"));
    std::printf("ran: %s\n", narrow(first).c_str());
    return first;
}
