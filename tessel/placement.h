#ifndef TESSEL_PLACEMENT_H
#define TESSEL_PLACEMENT_H

// Placing characters on the timeline and animating them: .put and
// .startclip place an instance, .change, .schange and .jump give any
// placement parameter a new key value, .move, .smove and .sweep move an
// instance along a line, a smooth curve or an arc, .toggle switches fixed
// alignment. Every command parses its arguments into a Parameters record
// with a mask of the parameters given, then either writes the placement or
// records keys in the instance's history.

#include "base/dict.h"
#include "swf/filters.h"
#include "swf/types.h"
#include "tessel/history.h"
#include "tessel/movie.h"

// Bits of Parameters.set.
enum {
    SET_X = 0x1,
    SET_Y = 0x2,
    SET_SCALEX = 0x4,
    SET_SCALEY = 0x8,
    SET_RED = 0x10,
    SET_GREEN = 0x20,
    SET_BLUE = 0x40,
    SET_ALPHA = 0x80,
    SET_ROTATE = 0x100,
    SET_SHEAR = 0x200,
    SET_PIVOT = 0x400,
    SET_PIN = 0x800,
    SET_BLEND = 0x1000,
    SET_FILTER = 0x2000,
    SET_ALL = 0x3fff,
};

struct Parameters {
    int x, y;             // twips
    float scalex, scaley; // 1 = 100%
    CXForm cxform;
    float rotate; // degrees
    float shear;
    Point pivot;  // accepted, not used by any placement
    Point pin;    // the point of the character (its own coordinates) that lands on (x, y)
    U8 blendmode; // index into blendModeNames
    FilterList *filters;
    U16 set; // SET_* of the parameters given
    int noinstancename;
};

struct Instance {
    Character *character;
    U16 depth;
    Parameters placement; // the values given at .put; filters are the instance's own copies
    History *history;
};

// The identity placement.
void parameters_clear(Parameters *p);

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

// The parameters of an instance to start from: with change-sets-all its
// values at the current frame, otherwise those given at its .put. The
// filter list is the caller's (freeFilterList).
Parameters s_getParameters(const char *name);

// Registers a new instance at the depth; the instance's name must be free.
Instance *s_addinstance(const char *name, Character *c, U16 depth);
void s_put(const char *instance, const char *character, Parameters p);
void s_startclip(const char *instance, const char *character, Parameters p);
void s_change(const char *instance, Parameters p, U16 set, Interpolation *inter);
void s_schange(const char *instance, Parameters p, U16 set, Interpolation *inter);
void s_jump(const char *instance, Parameters p, U16 set);
void s_sweep(const char *instance, int direction, int shortArc, Interpolation *inter, int r, int x, int y);
void s_toggle(const char *instance, int on);

// A state record of the open button (written with the button commands).
void s_buttonput(const char *character, const char *as, Parameters p);

#endif
