#pragma once
// The detail of the entry selected in an open completion list (its signature or type), in a small
// window of the plugin's own beside the list: the editing component's own call tip would close the
// list (showing a tip cancels it). A popup that is never activated and takes no focus, above the
// line the list completes, shown with the list and hidden when it closes: on the list's own
// notifications, and, since a list can also close without one (SCI_AUTOCCANCEL, a call tip shown
// over it), when the view is found with no list open. Its text is its title.

#include <windows.h>

#include <string>

constexpr wchar_t kDetailTipClass[] = L"KeltoDetailTip";

class DetailTip {
public:
    DetailTip() = default;
    ~DetailTip();
    DetailTip(const DetailTip&) = delete;
    DetailTip& operator=(const DetailTip&) = delete;

    // Shows text (UTF-8) with its lower left corner at a screen point (just above the line);
    // owner: the editor's main window, which it stays above; view: the one whose list it goes with.
    void show(HWND owner, HWND view, const std::string& text, POINT lowerLeft);
    void hide();
    bool shown() const { return shown_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool create(HWND owner);
    void watch();  // hidden once the view's list is no longer open

    HWND window_ = nullptr;
    HWND view_ = nullptr;
    HMODULE module_ = nullptr;
    bool shown_ = false;
};
