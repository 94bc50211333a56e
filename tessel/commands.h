#ifndef TESSEL_COMMANDS_H
#define TESSEL_COMMANDS_H

// The command table, and the parser that matches the tokens after a command
// word against the command's default-argument string.

#include "base/dict.h"
#include "swf/types.h"
#include "tessel/cursor.h"
#include "tessel/scanner.h"

// One row of the command table: the command word without its full stop, the
// function that runs it, and its default-argument string.
//
// Default-argument strings are words separated by single blanks:
//   p          a required parameter
//   p=value    an optional parameter with that default ("p=" defaults to "")
//   @p, @p=v   a flag: besides p=value, the bare word p sets it to "p"
//   <i>        (leading) instance and character, from the first token
// "<plus>" and "<minus>" in a default are the marks that += and -= leave.
struct CommandSpec {
    const char *name;
    int (*handler)(StringMap *args);
    const char *defaults;
};

extern CommandSpec arguments[];
extern const int num_arguments;

// The row of a command word, or NULL.
CommandSpec *findCommand(const char *name);

// Matches the tokens after a command against its default-argument string.
// The map holds "commandname" -> command and every declared parameter; it is
// the caller's, who keeps it in an Owned<StringMap, map_destroy> while the
// handler runs, so that it is also released when a script error leaves
// through an exit hook that unwinds (the program itself just exits).
StringMap *parseArguments(const char *command, const char *defaults);

// The value of a parameter that the command's row declares.
char *lu(StringMap *args, const char *name);

// Debugging aid: one line per tag of the movie, its data length and name.
void dumpSWF(Movie *movie);

#endif
