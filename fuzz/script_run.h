#ifndef FUZZ_SCRIPT_RUN_H
#define FUZZ_SCRIPT_RUN_H

// What a target that runs whole scripts sets up once: a script error ends
// the input by throwing (fuzz_exit.h), every movie goes to /dev/null
// whatever .flash names, the log is off and standard input reads nothing.
#include "base/log.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "tessel/tessel.h"

inline void prepareScriptRuns()
{
    jal_exit_hook = throwExit;
    filename = "fuzz.tes";
    outputname = "/dev/null";
    override_outputname = true;
    initLog(nullptr, -1, nullptr, nullptr, 0, verbose);
    stdinFromDevNull();
}

#endif
