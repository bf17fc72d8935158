#pragma once
// A long-lived child of the plugin's own (a language server, a debug adapter): started without a
// window inside a kill-on-close job of its own, so that it and everything it starts end with the
// editor; and the inheritable handles such a child writes its log to.

#include "process/KillOnCloseJob.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <string>

// An inheritable handle that appends to the file at path; where there is none or it cannot be
// opened, the null device (never a pipe nobody reads). The null device also serves as an input
// that gives nothing.
HANDLE openLogForChild(const std::wstring& path);

struct ChildStart {
    std::wstring program;      // full path
    std::wstring commandLine;  // the whole line, the program quoted first
    std::wstring environment;  // a CreateProcessW block; empty: the editor's own
    std::wstring directory;    // empty: the editor's
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// Starts the child suspended, puts it in job (made anew: one that was ended takes no new process
// under Wine), then lets it run, so that nothing it starts runs outside the job. Without a job the
// child runs as any child; its process handle still ends it. False when it could not be started.
bool startChildInJob(const ChildStart& start, KillOnCloseJob& job, UniqueHandle& process, DWORD& processId);
