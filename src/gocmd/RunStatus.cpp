/*
 * Words a run's outcome as one line; a stop is tested before the exit code, so it never reads
 * FAIL.
 */
#include "gocmd/RunStatus.h"

std::wstring goRunStatus(const std::wstring& subcommand, int32_t exitCode, bool stopped, uint64_t elapsedMs) {
    const std::wstring verb = L"go " + subcommand + L": ";
    if (stopped) return verb + L"stopped";
    if (exitCode != 0) return verb + L"FAIL";
    // 1250 ms gives 13 tenths, shown as 1.3 s.
    const uint64_t tenths = (elapsedMs + 50) / 100;  // rounded to a tenth of a second
    return verb + L"ok, " + std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" s";
}
