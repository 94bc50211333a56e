#ifndef TESSEL_ACTIONS_H
#define TESSEL_ACTIONS_H

// Code in the movie: .action compiles ActionScript into a DoAction tag,
// .initaction into a DoInitAction tag for a character; .nextframe,
// .previousframe, .stop and .play write small action sequences for an
// instance (or the current timeline), or start and stop sounds.
//
// The code of .action and .initaction is the whole of a file when one is
// named, else the label that follows the command.

#include "base/dict.h"

void s_action(const char *code);
// In movies of version 9 and above the code of .action is ActionScript 3:
// all blocks of a movie are compiled into one program (path: the file the
// code came from, or null for the label just read). At the movie's end
// s_writeAS3 (movie.h) writes it.
void s_as3action(const char *code, const char *path);
// Frees what the ActionScript 3 compiler holds for a movie that a script
// error stopped.
void s_releaseAS3();
void s_initaction(const char *character, const char *code);

// SetTarget name, the action ("nextframe", "previousframe", "stop" or
// "play"), SetTarget "" in a DoAction tag. 0 when a non-empty name is not
// an instance of the current timeline.
int s_swf3action(const char *name, const char *what);

// A StartSound of the named .sound; 0 when there is no such sound.
int s_playsound(const char *name, int loops, int nomultiple, int stop);

#endif
