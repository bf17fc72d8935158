/*
 * Each reader asks the control through SendMessageW, which returns only once the control has
 * answered. The tree walks share next(): one step to the root or first child, then sibling by
 * sibling until null, so an empty tree gives an empty list. The returned items are the tree's own
 * handles, good only while those items exist.
 */
#include "ControlTexts.h"

#include <commctrl.h>

namespace {

HTREEITEM next(HWND tree, WPARAM which, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(item)));
}

// An item goes in before its children, and they before its next sibling: A with children B and C,
// then D, gives A, B, C, D.
void collect(HWND tree, HTREEITEM item, std::vector<std::wstring>& texts) {
    for (; item != nullptr; item = next(tree, TVGN_NEXT, item)) {
        texts.push_back(treeViewText(tree, item));
        collect(tree, next(tree, TVGN_CHILD, item), texts);
    }
}

}  // namespace

std::wstring treeViewText(HWND tree, HTREEITEM item) {
    wchar_t text[512] = {};
    TVITEMW query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    // The size includes the NUL, so a text longer than 511 characters is cut.
    query.cchTextMax = 512;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
    return text;
}

std::vector<std::wstring> listBoxRows(HWND list) {
    std::vector<std::wstring> rows;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the NUL that LB_GETTEXT writes, hence the extra one; a row
        // "main" gets 5 characters, then shrinks to the 4 copied.
        std::wstring row(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
        row.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.data()))));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::wstring> treeViewTexts(HWND tree) {
    std::vector<std::wstring> texts;
    collect(tree, next(tree, TVGN_ROOT, nullptr), texts);
    return texts;
}

std::vector<HTREEITEM> treeViewRoots(HWND tree) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM item = next(tree, TVGN_ROOT, nullptr); item != nullptr; item = next(tree, TVGN_NEXT, item)) items.push_back(item);
    return items;
}

std::vector<HTREEITEM> treeViewChildren(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    for (HTREEITEM item = next(tree, TVGN_CHILD, parent); item != nullptr; item = next(tree, TVGN_NEXT, item)) items.push_back(item);
    return items;
}
