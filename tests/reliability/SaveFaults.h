// Faults injected into the calls the gain store makes when it saves: the test program
// defines fwrite, fflush, fsync, fclose and rename itself (and exports them), so the
// image's calls come here first. Unarmed, or for any file outside the watched folder,
// each call goes straight to the C library.
#ifndef SAVE_FAULTS_H
#define SAVE_FAULTS_H

#include <string>

enum class SaveStep { None, Write, Flush, Sync, Close, Rename, Done };

enum class FaultAction {
    Fail,       // the call fails with ENOSPC, rename with EIO (or with error when set; a
                // write stores only shortBytes first)
    KillBefore, // the process dies of SIGKILL just before the call
    KillAfter,  // the process dies of SIGKILL just after the call
    Trace,      // nothing goes wrong; the last step reached is noted
};

struct SaveFault {
    SaveStep step = SaveStep::None;
    FaultAction action = FaultAction::Fail;
    size_t shortBytes = 0;
    int error = 0; // the errno of a failed call, when not the usual one
};

// Watches saves into folder (files whose names end in ".test-new" are the test's own).
// With FaultAction::Trace, *progress (which may be shared memory) receives each step.
void ArmSaveFault(const std::string& folder, SaveFault fault, volatile int* progress = nullptr);
void DisarmSaveFault();
// How often the armed step was reached since ArmSaveFault.
int SaveFaultHits();

const char* StepName(SaveStep step);

#endif
