#pragma once
// CmdDlg: the docking output window "go cmd output" that shows go command lines and tool output.

#include "host/NppRecords.h"
#include "output/DockingDlgInterface.h"
#include "output/LineEnds.h"
#include "output/OutputBound.h"

#include <string>

class CmdDlg : public DockingDlgInterface {
public:
    CmdDlg();
    ~CmdDlg() override;

    // Creates, announces and registers the window on the first call; shows it on every call.
    void showDialog(HWND hostWindow, int commandIndex);
    void hideDialog();
    // Replace / extend the edit control's text, converted by convertLineEnds. setText starts a
    // command's text (and forgets the last one's working directory); appendText adds a text
    // whole (standard error, a closing line).
    void setText(const std::wstring& text);
    void appendText(const std::wstring& text);
    // appendText, unless the window's last line already ends with this one-line text (a summary
    // the tool printed itself).
    void appendLineOnce(const std::wstring& line);
    // Standard output: appendOutput takes the whole of it, or appendOutputPiece a piece as it
    // arrives and endOutput after the last. LF becomes CR LF; endOutput adds the line end that
    // ends it, as appendText does. Past kShownOutputUnits the rest is left out, and endOutput
    // says on a line of its own how much was.
    void appendOutput(const std::wstring& text);
    void appendOutputPiece(const std::wstring& piece);
    void endOutput();

    // The command whose output the window shows: the folder its relative file names start in,
    // and the editor in which a double-click or Enter on a line such as "main.go:12:5: ..." opens
    // the file at that place.
    void setWorkingDirectory(const NppData& editor, const std::wstring& directory);
    // What a double-click or Enter on this line of the edit control (from 0) does: opens the
    // place it names and answers true, or does nothing and answers false.
    bool openLineAt(LRESULT lineIndex);

protected:
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK editProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    void appendConverted(const std::wstring& converted);

    OutputBound outputBound_;
    NppData editor_ = {};
    std::wstring workingDirectory_;
};
