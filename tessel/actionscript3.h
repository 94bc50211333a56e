#ifndef TESSEL_ACTIONSCRIPT3_H
#define TESSEL_ACTIONSCRIPT3_H

// ActionScript 3 in movies of version 9 and above: the code of every
// .action of a movie is compiled into one program, written at the movie's
// end as a DoABC tag with the SymbolClass tag of its main class.

#include "swf/types.h"

// One .action block: path is the file the code came from, or null for the
// label just read (messages then point into the script).
void s_as3action(const char *code, const char *path);
// At the .end of a movie whose as3 flag is set, after its last ShowFrame:
// writes the DoABC tag and its SymbolClass tag.
void s_writeAS3(Movie *movie);
// Frees what the compiler holds for a movie that a script error stopped.
void s_releaseAS3();

#endif
