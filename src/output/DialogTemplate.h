#pragma once
// A dialog template built in memory, so that a window of the plugin's needs no resource number:
// its head (style, size, caption, font), then each control by a system class's atom or by a class's
// name. Pure data in the layout DLGTEMPLATE and DLGITEMTEMPLATE describe.

#include <windows.h>

#include <cstdint>
#include <vector>

class DialogTemplate {
public:
    DialogTemplate(DWORD style, DWORD extendedStyle, short cx, short cy, const wchar_t* caption, WORD fontSize,
                   const wchar_t* fontName);
    // A control of a system class (0x0080 button, 0x0081 edit, 0x0082 static, ...), at a place.
    void item(WORD classAtom, DWORD style, int id, short x, short y, short cx, short cy, const wchar_t* caption);
    // A control by its class's name, at no place yet (the window lays it out itself).
    void item(const wchar_t* className, DWORD style, int id);
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void put(const void* data, size_t size);
    void word(WORD value) { put(&value, sizeof(value)); }
    void text(const wchar_t* value);
    void itemHead(DWORD style, int id, short x, short y, short cx, short cy);
    std::vector<uint8_t> bytes_;
};
