#pragma once
// The stand-in editor with the real gopls.exe and go.exe built from the distribution's sources on
// PATH, a work folder of its own and its plugin configuration folder there.

#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"

#include <gtest/gtest.h>

#include <string>

class RealGoplsTest : public ::testing::Test {
protected:
    explicit RealGoplsTest(const wchar_t* workName) : workName_(workName) {}

    void SetUp() override {
        goRoot = useBuiltGoToolchain(env, L"gopls-cache");
        ASSERT_FALSE(goRoot.empty()) << "the Windows Go toolchain is missing: tools/build-go-windows.sh build/go";
        ASSERT_FALSE(useBuiltGopls(env, goRoot).empty())
            << "gopls.exe is missing: tools/build-gopls-windows.sh build/go builds it";
        work = editor.makeTempDirectory(workName_);
        editor.configDirectory = work;
    }
    void TearDown() override {
        if (editor.loaded()) editor.shutdown();
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goRoot;
    std::wstring work;

private:
    const wchar_t* workName_;
};
