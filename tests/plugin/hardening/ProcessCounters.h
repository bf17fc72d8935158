#pragma once
// What the editor process holds: kernel handles, GDI objects, USER objects and private bytes.
// Each figure comes from the system's own counter where that works; Wine (8.0, as measured) answers
// GetProcessHandleCount with 0, fails GetGuiResources with ERROR_CALL_NOT_IMPLEMENTED and reports a
// PrivateUsage of 0, so each has a stand-in measure that works there; counterSources names them.

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <string>

struct ProcessCounters {
    unsigned long handles = 0;
    unsigned long gdiObjects = 0;
    unsigned long userObjects = 0;
    uint64_t privateBytes = 0;
};

namespace processcounters {

// Kernel handles are multiples of 4, and Wine hands out the lowest free one, so the table is dense:
// a value is a handle when the system can read its flags, and a long run of misses ends the table.
inline unsigned long probeHandles() {
    constexpr uintptr_t kMissesAtTheEnd = 1024;
    unsigned long count = 0;
    uintptr_t misses = 0;
    for (uintptr_t value = 4; misses < kMissesAtTheEnd; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return count;
}

// Wine's GDI accepts a handle's bare table index (a zero upper half matches any generation).
// Regions are left out: Wine makes and frees them itself for the windows' visible and update
// areas as windows show, hide and paint (as measured, a few come and go); the plugin makes none.
inline unsigned long probeGdiObjects() {
    unsigned long count = 0;
    for (uintptr_t index = 1; index < 0x10000; ++index) {
        const DWORD type = GetObjectType(reinterpret_cast<HGDIOBJ>(index));
        if (type != 0 && type != OBJ_REGION) ++count;
    }
    return count;
}

inline BOOL CALLBACK countChildWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    return TRUE;
}

inline BOOL CALLBACK countOwnWindow(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<unsigned long*>(count);
    EnumChildWindows(window, countChildWindow, count);  // every descendant, not only direct children
    return TRUE;
}

// The windows of this process, top-level and child, and message-only ones: the USER objects a
// plugin makes (dialogs, controls, message boxes).
inline unsigned long countWindows() {
    unsigned long count = 0;
    EnumWindows(countOwnWindow, reinterpret_cast<LPARAM>(&count));
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
        countOwnWindow(window, reinterpret_cast<LPARAM>(&count));
    }
    return count;
}

}  // namespace processcounters

// How each figure of readProcessCounters is measured on this system.
struct CounterSources {
    std::string handles, gdiObjects, userObjects, privateBytes;
};

inline CounterSources counterSources() {
    CounterSources how;
    DWORD handles = 0;
    how.handles = GetProcessHandleCount(GetCurrentProcess(), &handles) && handles != 0
                      ? "GetProcessHandleCount"
                      : "handle probe (GetProcessHandleCount answers 0)";
    SetLastError(ERROR_SUCCESS);
    const bool gui = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) != 0 ||
                     GetLastError() != ERROR_CALL_NOT_IMPLEMENTED;
    how.gdiObjects = gui ? "GetGuiResources(GR_GDIOBJECTS)"
                         : "GDI table probe, regions left out (GetGuiResources not implemented)";
    how.userObjects = gui ? "GetGuiResources(GR_USEROBJECTS)" : "window count (GetGuiResources not implemented)";
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    how.privateBytes = memory.PrivateUsage != 0 ? "PrivateUsage"
                                                : "PagefileUsage, the anonymous memory in use (PrivateUsage answers 0)";
    return how;
}

inline ProcessCounters readProcessCounters() {
    ProcessCounters counters;
    const HANDLE self = GetCurrentProcess();
    DWORD handles = 0;
    counters.handles = GetProcessHandleCount(self, &handles) && handles != 0 ? handles : processcounters::probeHandles();
    SetLastError(ERROR_SUCCESS);
    counters.gdiObjects = GetGuiResources(self, GR_GDIOBJECTS);
    if (counters.gdiObjects == 0 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        counters.gdiObjects = processcounters::probeGdiObjects();
        counters.userObjects = processcounters::countWindows();
    } else {
        counters.userObjects = GetGuiResources(self, GR_USEROBJECTS);
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory))) {
        counters.privateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    }
    return counters;
}
