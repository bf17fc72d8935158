// The status bar's text after a go command.
#include "gocmd/RunStatus.h"

#include <gtest/gtest.h>

namespace {

TEST(RunStatus, VerbResultAndTime) {
    struct Case {
        const wchar_t* subcommand;
        int32_t exitCode;
        bool stopped;
        uint64_t elapsedMs;
        const wchar_t* text;
    };
    // Tenths are rounded half up, so 3249 ms gives 3.2 s and 3250 gives 3.3 s; minutes are not
    // split off, so 61999 ms reads 62.0 s. The time shows only on success, and a stop outranks the
    // exit code, even an exit code of 0.
    const Case cases[] = {
        {L"test", 0, false, 3200, L"go test: ok, 3.2 s"},
        {L"test", 0, false, 3249, L"go test: ok, 3.2 s"},
        {L"test", 0, false, 3250, L"go test: ok, 3.3 s"},
        {L"fmt", 0, false, 40, L"go fmt: ok, 0.0 s"},
        {L"build", 0, false, 61999, L"go build: ok, 62.0 s"},
        {L"test", 1, false, 3200, L"go test: FAIL"},
        {L"install", -1, false, 0, L"go install: FAIL"},  // it never ran to its end
        {L"run", 1, true, 9000, L"go run: stopped"},
        {L"run", 0, true, 9000, L"go run: stopped"},
    };
    for (const Case& c : cases) EXPECT_EQ(goRunStatus(c.subcommand, c.exitCode, c.stopped, c.elapsedMs), c.text);
}

}  // namespace
