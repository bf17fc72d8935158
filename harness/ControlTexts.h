#pragma once
// What a window of the plugin's shows, read back as a user sees it: a list box's rows, a tree
// view's items depth first.

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

std::vector<std::wstring> listBoxRows(HWND list);
std::vector<std::wstring> treeViewTexts(HWND tree);
std::wstring treeViewText(HWND tree, HTREEITEM item);
// The tree's items at the top level, in order.
std::vector<HTREEITEM> treeViewRoots(HWND tree);
// An item's children, in order.
std::vector<HTREEITEM> treeViewChildren(HWND tree, HTREEITEM item);
