#pragma once
// A job object that ends every process in it when its last handle closes, or when asked: children
// that must not outlive the editor (a language server), and a command stopped together with every
// process it started (go run and go test start the built program as a grandchild).

#include "process/UniqueHandle.h"

#include <windows.h>

class KillOnCloseJob {
public:
    // False when the system gave no job; a child then runs outside any job, as without one.
    bool create();
    explicit operator bool() const { return static_cast<bool>(job_); }

    // Puts a process into the job. Create the child suspended (CREATE_SUSPENDED) and resume it after
    // this, so that nothing it starts runs outside the job.
    bool assign(HANDLE process) const;
    // Ends every process in the job now; the job stays usable.
    void terminateAll(UINT exitCode) const;

private:
    UniqueHandle job_;
};
