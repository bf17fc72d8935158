#pragma once
// Window: the root of the small window kit; holds the module, the parent and the own window.

#include <windows.h>

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window() = default;

    virtual void init(HINSTANCE module, HWND parent) {
        module_ = module;
        parent_ = parent;
    }
    // Show-or-hide; the docking form goes through the editor's docking manager.
    virtual void display(bool toShow = true) const { ShowWindow(self_, toShow ? SW_SHOW : SW_HIDE); }

    HINSTANCE getHinst() const { return module_; }
    HWND getHParent() const { return parent_; }
    HWND getHSelf() const { return self_; }

protected:
    HINSTANCE module_ = nullptr;
    HWND parent_ = nullptr;
    HWND self_ = nullptr;  // not null exactly when the window has been created
};
