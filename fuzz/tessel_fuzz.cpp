// Compiles arbitrary bytes as a whole script, as the program does: scanning
// with its includes, the font pre-pass, every command, the end of each movie
// with its output (to /dev/null) and the check for blocks left open. A
// script error ends the program; here the exit hook throws instead, and
// releaseRun() frees what the run left, so that the next input starts as a
// fresh program would.
//
// A script whose first line starts with "#-O" (a comment to the scanner) is
// compiled with tag optimisation, as -O does.
//
// Scripts name their media relative to the repository root (the working
// directory of every input), so the kept inputs find the fixtures wherever
// the tree is checked out, e.g. `.png pic tests/tessel/fixtures/media/quad.png`.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/log.h"
#include "base/mem.h"
#include "tessel/commands.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

#ifndef FUZZ_FILES_DIR
#error "FUZZ_FILES_DIR names the folder that scripts name their files from"
#endif

namespace
{

struct Exited {
    int status;
};

[[noreturn]] void throwExit(int status)
{
    throw Exited{status};
}

bool setUp()
{
    jal_exit_hook = throwExit;
    filename = "fuzz.tes";
    // Every movie goes nowhere, whatever .flash names.
    outputname = "/dev/null";
    override_outputname = true;
    initLog(nullptr, -1, nullptr, nullptr, 0, verbose);
    // Standard input (.include -, a file named /dev/stdin) must not wait
    // for a terminal.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, 0);
        close(null);
    }
    if (chdir(FUZZ_FILES_DIR) != 0) {
        perror(FUZZ_FILES_DIR);
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setUp();
    if (!ready)
        return -1;
    optimize = size >= 3 && !memcmp(data, "#-O", 3);
    try {
        compileScript(generateTokensFromMemory(reinterpret_cast<const char *>(data), size));
    } catch (const Exited &) {
    }
    releaseRun();
    fflush(stdout);
    return 0;
}
