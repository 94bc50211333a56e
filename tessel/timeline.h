#ifndef TESSEL_TIMELINE_H
#define TESSEL_TIMELINE_H

// Frames and the written timeline: .frame advances the innermost timeline,
// .del removes an instance, and an instance's history is replayed into
// moving PlaceObject2/PlaceObject3 tags, one at the start of every frame in
// which one of its parameters changes.
//
// Frames are counted from 0 inside the compiler (currentframe) and from 1
// in scripts (s_getframe).

#include "base/dict.h"
#include "swf/types.h"
#include "tessel/history.h"
#include "tessel/placement.h"

// Histories keep frames in 16 bits.
#define MAX_FRAMES 65535

int s_getframe();

// .frame n name cut anchor
int c_frame(StringMap *args);
void s_frame(int number, int cut, const char *label, int anchor);

// .del name
int c_del(StringMap *args);
void s_delinstance(const char *name);

// Replays the instance's history into the current timeline.
void writeInstance(Instance *instance);
// Replays every instance of the dictionary, as writeInstance on each in
// dictionary order would.
void writeInstances(Dict *instances);

// The values of all parameters at the frame; the filter list is new and the
// caller's (freeFilterList).
void readParameters(History *history, U16 frame, Parameters *p);

// Scale, rotation and shear, then the translation that puts the pin point
// of the character on (x, y).
void makeMatrix(Matrix *m, const Parameters *p);
// makeMatrix, and the box the character covers with it joins currentrect.
void s_instancepos(Matrix *m, Rect box, const Parameters *p);

// A PlaceObject2 or PlaceObject3 body (by the tag's id). A placement with a
// character leaves out an identity matrix and a unit colour transform; a
// moving record (id 0, move set) always carries its matrix, and its colour
// transform unless that is unit and keepCXForm is 0. A moving PlaceObject3
// always carries its filter list (maybe empty) and its blend mode, so that
// it can take them back to none.
void setPlacement(Tag *tag, U16 id, U16 depth, const char *name, const Parameters *p, int move,
                  const Matrix *m);
void writePlacement(Tag *tag, U16 id, U16 depth, const char *name, const Parameters *p, int move,
                    const Matrix *m, int keepCXForm);

Rect s_getInstanceBBox(const char *name);

#endif
