#pragma once
// RunningWindow: the small window shown while a go command runs, captioned "go command running":
// the command line, the time so far and a "Stop" button (Escape, Enter and closing the window are
// the same). Modal to the editor's main window, which it disables while it shows. Made without a
// dialog resource, and it runs no message loop of its own: the loop that waits for the command
// hands each message to preTranslate.

#include <windows.h>

#include <string>

// The module (the DLL, or a test program) that holds the go commands' code: its windows carry it.
HINSTANCE goCommandModule();

class RunningWindow {
public:
    static constexpr int kCommandLineId = 100;
    static constexpr int kElapsedId = 101;
    static constexpr int kStopId = IDCANCEL;

    RunningWindow() = default;
    RunningWindow(const RunningWindow&) = delete;
    RunningWindow& operator=(const RunningWindow&) = delete;
    ~RunningWindow() { close(); }

    // Shows the window owned by the owner, centred on it, with the focus on Stop, and disables
    // the owner. False when it could not be made (or shows already); the owner is left as it was.
    bool show(HWND owner, const std::wstring& commandLine);
    // The time so far, shown as minutes and seconds.
    void updateElapsed(DWORD milliseconds);
    // The dialog keys of a message the waiting loop took (Tab, Enter, Escape, Space on Stop):
    // true when it was for this window and has been handled; the loop then dispatches nothing.
    bool preTranslate(MSG& message);
    bool stopRequested() const { return stopRequested_; }
    bool isShown() const { return window_ != nullptr; }
    HWND window() const { return window_; }
    // Re-enables the owner (if it was enabled before), gives it the activation back if this
    // window had it, then destroys the window. Nothing when it does not show.
    void close();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createChildren(const std::wstring& commandLine);

    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    HWND elapsed_ = nullptr;
    HINSTANCE module_ = nullptr;
    bool ownerWasEnabled_ = false;
    bool stopRequested_ = false;
    DWORD shownSeconds_ = MAXDWORD;
};
