// The run context: the one record of the run, shared by every routine.
#include "run/run_context.h"

#include "host/dos.h"

namespace {

// The values a run starts from; start-up sets them again in its first step
// so that a second run in the same process starts clean.
RunContext initial_run_context() {
    RunContext context{};
    context.target_letter = 'C';
    context.target_drive = dos_drive_c;
    context.disk_number = 1;
    for (int i = 0; i < 4; ++i) context.description.version_key[i] = ' ';
    context.description.version_key[4] = 0;
    return context;
}

}  // namespace

RunContext run_context = initial_run_context();
