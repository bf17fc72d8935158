/*
 * Holds one Windows job object; until create has succeeded, assign returns false and terminateAll
 * does nothing.
 */
#include "process/KillOnCloseJob.h"

bool KillOnCloseJob::create() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) return false;
    // Stored only once the limit is set, so a create that fails leaves job_ as it was.
    job_ = std::move(job);
    return true;
}

bool KillOnCloseJob::assign(HANDLE process) const {
    return job_ && AssignProcessToJobObject(job_.get(), process) != FALSE;
}

void KillOnCloseJob::terminateAll(UINT exitCode) const {
    if (job_) TerminateJobObject(job_.get(), exitCode);  // result ignored: a job already empty is fine
}
