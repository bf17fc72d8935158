#pragma once
// NppHost: a value copy of the editor's handles with the operations the plugin asks of the editor.

#include "host/NppRecords.h"

#include <string>

class NppHost {
public:
    explicit NppHost(const NppData& data) : data_(data) {}

    LRESULT sendToHost(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Every editing-view message goes to the main view; the second view is never addressed.
    LRESULT sendToMainView(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    bool isGoFile() const;
    std::wstring currentFilePath() const;
    void saveAllFiles() const;
    void switchToFile(const std::wstring& path) const;
    bool reloadAllOpenFiles() const;
    bool settingsFilePath(std::wstring& path) const;

    const NppData& data() const { return data_; }

private:
    NppData data_;
};
