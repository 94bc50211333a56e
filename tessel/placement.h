#ifndef TESSEL_PLACEMENT_H
#define TESSEL_PLACEMENT_H

// Placing characters on the timeline and animating them: .put and
// .startclip place an instance, .change, .schange and .jump give any
// placement parameter a new key value, .move, .smove and .sweep move an
// instance along a line, a smooth curve or an arc, .toggle switches fixed
// alignment. Every command parses its arguments into a Parameters record
// (tessel/history.h) with a mask of the parameters given, then either writes
// the placement or records keys in the instance's history.

#include "base/dict.h"
#include "swf/filters.h"
#include "swf/types.h"
#include "tessel/history.h"
#include "tessel/movie.h"

struct Instance {
    Character *character;
    U16 depth;
    Parameters placement; // the values given at .put; filters are the instance's own copies
    History *history;
};

// The identity placement.
void parameters_clear(Parameters *p);

// Frees an instance with its history (a release function of dictionaries).
void free_instance(void *instance);

// What a placement command does with its parameters.
enum {
    PLACE_PUT,
    PLACE_STARTCLIP,
    PLACE_CHANGE,
    PLACE_SCHANGE,
    PLACE_JUMP,
    PLACE_BUTTON, // .show inside a button
};
enum {
    MOVE_LINE,   // .move
    MOVE_SMOOTH, // .smove
    MOVE_ARC,    // .sweep
};
int c_placement(StringMap *args, int kind);
int c_movement(StringMap *args, int kind);

// .put and .startclip <i> ..., .change, .schange, .jump name ..., .move,
// .smove name x y interpolation, .sweep name x y r dir arc interpolation,
// .toggle name fixed_alignment
int c_put(StringMap *args);
int c_startclip(StringMap *args);
int c_change(StringMap *args);
int c_schange(StringMap *args);
int c_jump(StringMap *args);
int c_move(StringMap *args);
int c_smove(StringMap *args);
int c_sweep(StringMap *args);
int c_toggle(StringMap *args);

// The parameters of an instance to start from: with change-sets-all its
// values at the current frame, otherwise those given at its .put. The
// filter list is the caller's (freeFilterList).
Parameters s_getParameters(const char *name);

// Registers a new instance at the depth; the instance's name must be free.
Instance *s_addinstance(const char *name, Character *c, U16 depth);
void s_put(const char *instance, const char *character, Parameters p);
void s_startclip(const char *instance, const char *character, Parameters p);
// The .end of a clip: pops the clip's entry and sets its clip depth.
void s_endClip();
void s_change(const char *instance, Parameters p, U16 set, Interpolation *inter);
void s_schange(const char *instance, Parameters p, U16 set, Interpolation *inter);
void s_jump(const char *instance, Parameters p, U16 set);
void s_sweep(const char *instance, int direction, int shortArc, Interpolation *inter, int r, int x, int y);
void s_toggle(const char *instance, int on);

#endif
