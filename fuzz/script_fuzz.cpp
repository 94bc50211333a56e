// Scans arbitrary bytes as a script and matches the arguments of every
// command found against its row of the command table. Both stages end the
// program on bad input; here the exit hook throws instead, so that one input
// ends and the next one starts.
#include <cstdint>
#include <cstdio>

#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/next_command.h"
#include "fuzz/quiet.h"
#include "tessel/commands.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

namespace
{

void parseAll()
{
    while (!noMoreTokens()) {
        CommandSpec *row = readCommand();
        map_destroy(parseArguments(row->name, row->defaults));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    static bool ready = [] {
        jal_exit_hook = throwExit;
        filename = "fuzz.tes";
        stdinFromDevNull();
        return true;
    }();
    (void)ready;
    try {
        file = generateTokensFromMemory(reinterpret_cast<const char *>(data), size);
        pos = 0;
        parseAll();
    } catch (const Exited &) {
    }
    freeTokens(file);
    file = nullptr;
    fflush(stdout);
    return 0;
}
