/*
 * Opens the handles a child logs to and starts that child inside a job. A caller puts handles from
 * openLogForChild into ChildStart, and startChildInJob passes them on as standard handles without
 * closing them.
 */
#include "process/ChildInJob.h"

HANDLE openLogForChild(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    if (!path.empty()) {
        // Append access alone puts each write at the file's end, so earlier log text survives;
        // OPEN_ALWAYS creates a missing file but not a missing folder.
        const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
    }
    const HANDLE none = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
    // Failure comes back as null, not INVALID_HANDLE_VALUE.
    return none == INVALID_HANDLE_VALUE ? nullptr : none;
}

bool startChildInJob(const ChildStart& start, KillOnCloseJob& job, UniqueHandle& process, DWORD& processId) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = start.input;
    startup.hStdOutput = start.output;
    startup.hStdError = start.error;
    PROCESS_INFORMATION info = {};
    job = KillOnCloseJob();
    job.create();
    std::wstring commandLine = start.commandLine;  // CreateProcessW may write into it
    std::wstring environment = start.environment;
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    // TRUE lets the child inherit the three standard handles, which must themselves be
    // inheritable.
    if (!CreateProcessW(start.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        start.directory.empty() ? nullptr : start.directory.c_str(), &startup, &info)) {
        // By now job has been replaced, while process and processId keep their old values.
        return false;
    }
    process.reset(info.hProcess);
    const UniqueHandle mainThread(info.hThread);
    job.assign(process.get());  // a failure leaves it outside the job; its handle still ends it
    ResumeThread(mainThread.get());
    processId = info.dwProcessId;
    return true;
}
