// Runs arbitrary bytes as the body of a movie through the shape and filter
// commands and the placement and animation commands that use their
// characters and filters; the movie is written to /dev/null at its .end.
// Other commands are skipped. A script error ends the program; here the
// exit hook throws instead, so that one input ends and the next one starts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/next_command.h"
#include "fuzz/quiet.h"
#include "tessel/commands.h"
#include "tessel/movie.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

namespace
{

bool runs(const char *command)
{
    static const char *const names[] = {
        "flash",     "end",     "frame",      "box",   "circle", "filled",     "outline", "gradient",
        "texture",   "egon",    "morphshape", "movie", "blur",   "dropshadow", "bevel",   "gradientglow",
        "put",       "change",  "jump",       "del",   "sprite", "define",     "point",   "interpolation",
        "startclip", "schange", "move",       "smove", "sweep",  "toggle",
    };
    for (const char *name : names)
        if (!strcmp(command, name))
            return true;
    return false;
}

void runAll()
{
    while (!noMoreTokens()) {
        CommandSpec *row = readCommand();
        if (!runs(row->name)) {
            skipParameters();
            continue;
        }
        Owned<StringMap, map_destroy> args(parseArguments(row->name, row->defaults));
        if (strcmp(row->name, "flash") && !stackpos)
            syntaxerror("No movie defined- use .flash first");
        row->handler(args.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    static bool ready = [] {
        jal_exit_hook = throwExit;
        filename = "fuzz.tes";
        outputname = "/dev/null";
        override_outputname = true;
        stdinFromDevNull();
        return true;
    }();
    (void)ready;
    std::string script = ".flash bbox=100x100 version=8 export=0 compress=no\n";
    script.append(reinterpret_cast<const char *>(data), size);
    script += "\n";
    id = 0;
    try {
        file = generateTokensFromMemory(script.data(), script.size());
        pos = 0;
        runAll();
    } catch (const Exited &) {
    }
    if (stackpos)
        freeDictionaries();
    freeTokens(file);
    file = nullptr;
    fflush(stdout);
    return 0;
}
