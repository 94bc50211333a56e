// Handlers that are not written yet. Each one stops the run with a script
// error, so that a script using such a command never appears to succeed.
// Whoever writes a handler defines it in its own file and deletes its line
// here; the command table does not change.
#include "tessel/commands.h"
#include "tessel/handlers.h"

[[noreturn, maybe_unused]] static void notImplemented(StringMap *args)
{
    const char *name = map_lookup(args, "commandname");
    syntaxerror("command %s not implemented yet", name ? name : "?");
}

#define PENDING(handler)                                                                                     \
    int handler(StringMap *args)                                                                             \
    {                                                                                                        \
        notImplemented(args);                                                                                \
    }
