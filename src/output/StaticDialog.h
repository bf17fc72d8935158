#pragma once
// StaticDialog: a modeless dialog made from a dialog resource and bound to its object through the
// window's user data, so that its messages reach dialogProc.

#include "output/Window.h"

class StaticDialog : public Window {
public:
    // Clears the user data, tells the editor the modeless dialog is gone, then destroys it.
    ~StaticDialog() override;

    // Creates the dialog owned by the parent window and announces it to the editor as modeless.
    virtual void create(int dialogId);
    // The same from a dialog template built in memory.
    void createFromTemplate(const DLGTEMPLATE* dialogTemplate);
    virtual bool isCreated() const { return self_ != nullptr; }
    // At process exit, under the loader lock: forgets the window without messaging or destroying it;
    // the ending process takes it along.
    void abandon() { self_ = nullptr; }

protected:
    virtual INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    void announce(HWND window);  // the window made, or null; a made one is told to the editor
    static INT_PTR CALLBACK dialogRouter(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
