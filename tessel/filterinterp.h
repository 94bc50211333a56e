#ifndef TESSEL_FILTERINTERP_H
#define TESSEL_FILTERINTERP_H

// The filter list of an instance, animated like its other parameters: its
// keys hold whole filter lists, and the list at a frame between two keys is
// made filter by filter, field by field, colours and gradients included.
// A filter that appears or disappears fades from or to the neutral filter of
// its kind (no_blur, no_dropshadow, no_bevel, no_gradientglow).

#include "swf/filters.h"
#include "swf/types.h"
#include "tessel/history.h"
#include "tessel/movie.h"

// One key of the "filter" list of a History. A key owns its filter list,
// filters included (deep copies); none = no filters.
struct FilterState {
    U16 frame;
    FilterList *filters;
    int function; // STATE_START, STATE_CHANGE, STATE_SCHANGE or STATE_JUMP
    Interpolation *interpolation;
    FilterState *next;
    FilterState *last; // in the first key of a list: the list's last key
};

FilterState *filterState_new();
// Frees the key, every key after it and their filter lists.
void filterState_free(FilterState *list);
// Appends the key; two neighbouring lists that would need more than eight
// filters between them are a script error.
void filterState_append(FilterState *list, FilterState *key);
int filterState_differs(FilterState *list, U16 frame);
// A new list for the frame (copyFilterList), or none.
FilterList *filterState_value(FilterState *list, float frame);

// Deep copies: a gradient glow's gradient is copied with it.
Filter *copyFilter(const Filter *filter);
FilterList *copyFilterList(const FilterList *list);
// Frees what copyFilter and copyFilterList made.
void freeFilter(Filter *filter);
void freeFilterList(FilterList *list);

// The neutral filter of a filter's kind, or null.
Filter *neutralFilter(U8 type);

// The list between S and E at eased ratio t; either may be none.
FilterList *interpolateFilterList(const FilterList *S, const FilterList *E, Interpolation *inter, float t);
// One filter between a and b (of one kind; a missing side is neutral).
Filter *interpolateFilter(const Filter *a, const Filter *b, Interpolation *inter, float t);
RGBA interpolateColor(RGBA a, RGBA b, Interpolation *inter, float t);
// A new gradient between two; the one with fewer stops is first given more.
Gradient *interpolateGradient(const Gradient *g, const Gradient *h, Interpolation *inter, float t);
Gradient *interpolateNodes(const Gradient *g, const Gradient *h, Interpolation *inter, float t);
// A copy of the gradient grown to count stops.
Gradient *growGradient(const Gradient *g, int count);
// Adds one stop in the widest gap.
void insertOptimalNode(Gradient *g);
// Adds a stop at position pos (0 = before the first, num = after the last).
void insertNode(Gradient *g, int pos);
Gradient *copyGradient(const Gradient *g, int room);
void freeGradient(Gradient *g);

#endif
