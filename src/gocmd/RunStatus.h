#pragma once
// What the status bar says after a go command: its verb, its result and, when it passed, its time
// ("go test: ok, 3.2 s", "go test: FAIL", "go run: stopped"). Pure C++.

#include <cstdint>
#include <string>

std::wstring goRunStatus(const std::wstring& subcommand, int32_t exitCode, bool stopped, uint64_t elapsedMs);
