// Compiles arbitrary bytes as the ActionScript 3 of a movie of version 9,
// the way the program does: the bytes are the label of an .action in a
// script, which is scanned and run with its commands, and the movie ends
// (its output goes to /dev/null). An error of the compiler or of the script
// ends the input through the exit hook, which throws here; it must be one
// with status 1. releaseRun() then frees what the run left, so that the
// next input starts as a fresh program would.
//
// Only crashes, hangs and exits of another status are findings: a
// compilation that an error stopped keeps what it held (the parser's
// values, half-built trees and records), as the program does, which exits
// there. So leaks are not looked for here; the compiler's tests look for
// them on its successful paths.
//
// Inputs naming an include file are not run: its name could be any file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "fuzz/script_run.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

extern "C" const char *__lsan_default_options()
{
    return "detect_leaks=0";
}

namespace
{

bool names_a_file(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    return text.find("include") != std::string::npos || text.find("filename") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    static bool ready = (prepareScriptRuns(), true);
    if (!ready || names_a_file(data, size))
        return 0;
    std::string script = ".flash bbox=100x100 version=9\n.action:\n";
    script.append(reinterpret_cast<const char *>(data), size);
    script += "\n.end\n.end\n";
    try {
        compileScript(generateTokensFromMemory(script.data(), script.size()));
    } catch (const Exited &e) {
        if (e.status != 1)
            std::abort();
    }
    releaseRun();
    return 0;
}
