/*
 * Builds a dialog template as one growing run of bytes: the constructor writes the head, then each
 * item call appends one control through itemHead and the text and word helpers. The head has to
 * stay at the front of the vector, because itemHead raises the control count stored there for
 * every control it adds.
 */
#include "output/DialogTemplate.h"

DialogTemplate::DialogTemplate(DWORD style, DWORD extendedStyle, short cx, short cy, const wchar_t* caption, WORD fontSize,
                               const wchar_t* fontName) {
    DLGTEMPLATE head = {};
    // DS_SETFONT announces the font size and name written after the caption; without it a reader
    // would take them for the first item.
    head.style = style | DS_SETFONT;
    head.dwExtendedStyle = extendedStyle;
    head.cx = cx;
    head.cy = cy;
    put(&head, sizeof(head));
    word(0);  // no menu
    word(0);  // the default class
    text(caption);
    word(fontSize);
    text(fontName);
}

void DialogTemplate::put(const void* data, size_t size) {
    const auto* from = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
}

void DialogTemplate::text(const wchar_t* value) {
    // The terminating NUL is copied before the test ends the loop, so an empty string still writes
    // one zero word.
    do word(static_cast<WORD>(*value)); while (*value++ != L'\0');
}

void DialogTemplate::itemHead(DWORD style, int id, short x, short y, short cx, short cy) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);  // each item starts on a DWORD
    DLGITEMTEMPLATE entry = {};
    entry.style = style | WS_CHILD | WS_VISIBLE;
    entry.x = x;
    entry.y = y;
    entry.cx = cx;
    entry.cy = cy;
    entry.id = static_cast<WORD>(id);
    put(&entry, sizeof(entry));
    // The head counts its items.
    ++reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit;
}

void DialogTemplate::item(WORD classAtom, DWORD style, int id, short x, short y, short cx, short cy, const wchar_t* caption) {
    itemHead(style, id, x, y, cx, cy);
    // 0xFFFF says that an atom follows instead of a class name.
    word(0xFFFF);
    word(classAtom);
    text(caption);
    word(0);  // no creation data
}

void DialogTemplate::item(const wchar_t* className, DWORD style, int id) {
    itemHead(style, id, 0, 0, 10, 10);
    text(className);
    text(L"");
    word(0);  // no creation data
}
