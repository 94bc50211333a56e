#ifndef FUZZ_NEXT_COMMAND_H
#define FUZZ_NEXT_COMMAND_H

// The first step of the program's command loop: the next token is a command
// that the command table knows, else a script error.
#include "tessel/commands.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

inline CommandSpec *readCommand()
{
    readToken();
    if (type != COMMAND)
        syntaxerror("command expected");
    CommandSpec *row = findCommand(text);
    if (!row)
        syntaxerror("command %s not known", text);
    return row;
}

#endif
