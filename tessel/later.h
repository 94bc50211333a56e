#ifndef TESSEL_LATER_H
#define TESSEL_LATER_H

// What the movie's .end calls of the ActionScript 3 support, which is not
// there yet (see tessel/later.cpp).

#include "swf/types.h"

// At the .end of a movie whose as3 flag is set, after its last ShowFrame:
// writes the DoABC tag and its SymbolClass tag.
void s_writeAS3(Movie *movie);

#endif
