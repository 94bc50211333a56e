#ifndef TESSEL_OUTPUT_H
#define TESSEL_OUTPUT_H

// Movie files are written whole or not at all: each movie goes to a
// temporary file beside its target, and only when the whole run has
// succeeded do the temporary files take their targets' names. A run that
// stops with an error leaves every file of those names as it was.

#include "swf/types.h"

// Writes the movie for the file name (a target that exists and is no
// regular file, such as /dev/null, is written directly). A failure is a
// script error that says why.
void writeMovieFile(Movie *movie, const char *name);

// From here on the movies written wait for commitOutputs; until it is
// called (as outside a run), each movie takes its name once it is written.
void deferOutputs();

// Gives the movies written so far their names; called once the run has
// succeeded. Later movies take their names at once again.
void commitOutputs();

// Removes the movies written so far and not yet given their names (also
// when the program exits before commitOutputs); later movies take their
// names at once.
void discardOutputs();

#endif
