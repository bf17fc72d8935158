#pragma once
// The stand-in editor with the real gopls.exe and go.exe built from the distribution's sources on
// PATH, a work folder of its own and its plugin configuration folder there.

#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class RealGoplsTest : public ::testing::Test {
protected:
    explicit RealGoplsTest(const wchar_t* workName) : workName_(workName) {}

    void SetUp() override {
        goRoot = useBuiltGoToolchain(env, L"gopls-cache");
        ASSERT_FALSE(goRoot.empty()) << "the Windows Go toolchain is missing: `make go` (32-bit) or tools/x64.sh builds it";
        ASSERT_FALSE(useBuiltGopls(env, goRoot).empty())
            << "gopls.exe is missing: `make go` (32-bit) or tools/x64.sh builds it";
        work = editor.makeTempDirectory(workName_);
        editor.configDirectory = work;
    }
    void TearDown() override {
        if (editor.loaded()) editor.shutdown();
        EXPECT_EQ(editor.accessViolations(), 0) << "a fault in the plugin, caught on its way out or not";
    }

    // A module folder below the work folder: its go.mod and these files, written; its path.
    std::wstring writeModule(const std::wstring& folder, const std::string& modulePath,
                             const std::vector<std::pair<std::wstring, std::string>>& files) {
        const std::wstring module = work + L"\\" + folder;
        EXPECT_TRUE(makeDirectories(module));
        EXPECT_TRUE(writeFileBytes(module + L"\\go.mod", "module " + modulePath + "\n\ngo 1.19\n"));
        for (const auto& [name, text] : files) EXPECT_TRUE(writeFileBytes(module + L"\\" + name, text));
        return module;
    }
    // The editor started: the DLL loaded, its information given, the editor ready.
    void startEditor() {
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goRoot;
    std::wstring work;

private:
    const wchar_t* workName_;
};
