// Handlers that are not written yet. Each one stops the run with a script
// error, so that a script using such a command never appears to succeed.
// Whoever writes a handler defines it in its own file and deletes its line
// here; the command table does not change.
#include "tessel/commands.h"
#include "tessel/handlers.h"

[[noreturn]] static void notImplemented(StringMap *args)
{
    const char *name = map_lookup(args, "commandname");
    syntaxerror("command %s not implemented yet", name ? name : "?");
}

#define PENDING(handler)                                                                                     \
    int handler(StringMap *args)                                                                             \
    {                                                                                                        \
        notImplemented(args);                                                                                \
    }

PENDING(c_swf)
PENDING(c_image)
PENDING(c_sound)
PENDING(c_soundtrack)
PENDING(c_quicktime)
PENDING(c_video)
PENDING(c_button)
PENDING(c_show)
PENDING(c_on_press)
PENDING(c_on_release)
PENDING(c_on_move_in)
PENDING(c_on_move_out)
PENDING(c_on_key)
PENDING(c_play)
PENDING(c_stop)
PENDING(c_nextframe)
PENDING(c_previousframe)
PENDING(c_action)
PENDING(c_initaction)
