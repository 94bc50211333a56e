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

// .action filename, .initaction name filename (the code in the label after
// them unless a file is named), .nextframe name, .previousframe name,
// .stop name, .play name loop nomultiple
int c_action(StringMap *args);
int c_initaction(StringMap *args);
int c_nextframe(StringMap *args);
int c_previousframe(StringMap *args);
int c_stop(StringMap *args);
int c_play(StringMap *args);

void s_action(const char *code);
void s_initaction(const char *character, const char *code);

// SetTarget name, the action ("nextframe", "previousframe", "stop" or
// "play"), SetTarget "" in a DoAction tag. 0 when a non-empty name is not
// an instance of the current timeline.
int s_swf3action(const char *name, const char *what);

// A StartSound of the named .sound; 0 when there is no such sound.
int s_playsound(const char *name, int loops, int nomultiple, int stop);

#endif
