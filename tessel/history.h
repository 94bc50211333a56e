#ifndef TESSEL_HISTORY_H
#define TESSEL_HISTORY_H

// The key lists of an instance's animatable parameters.
//
// Nothing is written when a command changes an instance. Each parameter
// keeps a list of keys (frame, value, how to get there from the key before),
// and when the timeline is finished the lists are asked frame by frame
// whether anything changes and what the values are.
//
// Lists, all opened when the instance is placed: one for each animated
// parameter of the table below, "flags" (bit 0: fixed alignment) and
// "filter" (whole filter lists, see filterinterp.h).
//
// Frames are the compiler's 0-based frame numbers.

#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <type_traits>

#include "base/dict.h"
#include "swf/filters.h"
#include "swf/types.h"
#include "tessel/movie.h"

// ---------------------------------------------------------------------------
// The parameters of a placement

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

// The values of a placement, as the placement commands give them and as a
// replay reads them from the key lists at each frame.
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

// A key value as the value of a field of type T: floats as they are,
// integers rounded to the nearest and held to the type's range (NaN gives 0).
template <class T> T fieldValue(float value)
{
    if constexpr (std::is_floating_point_v<T>) {
        return value;
    } else {
        double v = value;
        if (std::isnan(v))
            return 0;
        v = std::nearbyint(v);
        if (v < std::numeric_limits<T>::min())
            return std::numeric_limits<T>::min();
        if (v > std::numeric_limits<T>::max())
            return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    }
}

// One animated parameter: the key of its list (the name of its field), the
// bit of Parameters.set by which a command gives it a new key, and its field
// (as a key value, and set from one).
struct AnimatedParameter {
    const char *key;
    U16 bit;
    float (*value)(const Parameters &p);
    void (*set)(Parameters &p, float value);
    bool steps; // goes from key to key with nothing in between
};

// A row: the field, named as its list is, its bit, and whether it steps.
// clang-format off
#define ANIMATED(field, bit, steps) \
    {#field, bit, \
     [](const Parameters &p) { return static_cast<float>(p.field); }, \
     [](Parameters &p, float v) { p.field = fieldValue<decltype(p.field)>(v); }, \
     steps}

// Every parameter that a placement command animates, in the order their
// lists are opened. A blend mode is a name, not a quantity: it steps from
// key to key.
inline constexpr AnimatedParameter animatedParameters[] = {
    ANIMATED(x, SET_X, false), ANIMATED(y, SET_Y, false),
    ANIMATED(scalex, SET_SCALEX, false), ANIMATED(scaley, SET_SCALEY, false),
    ANIMATED(cxform.r0, SET_RED, false), ANIMATED(cxform.g0, SET_GREEN, false),
    ANIMATED(cxform.b0, SET_BLUE, false), ANIMATED(cxform.a0, SET_ALPHA, false),
    ANIMATED(cxform.r1, SET_RED, false), ANIMATED(cxform.g1, SET_GREEN, false),
    ANIMATED(cxform.b1, SET_BLUE, false), ANIMATED(cxform.a1, SET_ALPHA, false),
    ANIMATED(rotate, SET_ROTATE, false), ANIMATED(shear, SET_SHEAR, false),
    ANIMATED(pivot.x, SET_PIVOT, false), ANIMATED(pivot.y, SET_PIVOT, false),
    ANIMATED(pin.x, SET_PIN, false), ANIMATED(pin.y, SET_PIN, false),
    ANIMATED(blendmode, SET_BLEND, true),
};
// clang-format on

#undef ANIMATED

inline constexpr int NUM_ANIMATED = static_cast<int>(std::size(animatedParameters));

// The position of a key in animatedParameters, -1 when it is none of them.
constexpr int animatedParameter(std::string_view key)
{
    for (int i = 0; i < NUM_ANIMATED; i++)
        if (key == animatedParameters[i].key)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Key lists

enum {
    STATE_START = 1,
    STATE_CHANGE = 2,
    STATE_SCHANGE = 3, // smooth change along a cubic through the neighbouring keys
    STATE_SWEEP = 4,   // circular arc; only in the x and y lists
    STATE_JUMP = 5,    // the new value holds from the key's own frame on
};

struct TimelineState {
    U16 frame;
    float value;
    int function;                 // STATE_*
    Interpolation *interpolation; // none for start and jump keys
    // Smooth change: value = a t^3 + b t^2 + c t + d at eased ratio t.
    float a, b, c, d;
    // Sweep: the point at eased ratio t is centre + r (cos, sin)(start + t delta).
    float r, angle, delta, cx, cy; // twips, radians
    int cosine;                    // 1 in the x list, 0 in the y list
    // Fixed alignment, in the keys of the flags list (degrees).
    float alignAngle, baseRotation;
    TimelineState *next;
    TimelineState *prev;
    TimelineState *last; // in the first key of a list: the list's last key
};

struct FilterState;

struct History {
    U16 firstFrame; // the frame of the instance's placement
    U16 lastFrame;  // the frame of the latest key added by a change
    Tag *firstTag;  // the instance's PlaceObject tag
    Dict *states;   // key name -> first TimelineState, or first FilterState for "filter"
};

History *history_new();
void history_init(History *history);
void history_free(History *history);

// Opens a key's list with one start key.
void history_begin(History *history, const char *key, U16 frame, Tag *tag, float value);
// Appends a key of the given function to a key's list.
void history_remember(History *history, const char *key, U16 frame, int function, Interpolation *inter,
                      float value);
// Appends an arc from the end of the x and y lists to (x, y). direction: 1
// clockwise, 0 counterclockwise; shortArc: 1 the shorter, 0 the longer arc.
void history_rememberSweep(History *history, U16 frame, int direction, int shortArc, Interpolation *inter,
                           float x, float y, float r);

// Whether the parameter changes at the frame.
int history_change(History *history, U16 frame, const char *key);
float history_value(History *history, U16 frame, const char *key);
// The rotation with fixed alignment applied.
float history_rotateValue(History *history, U16 frame);
// Turns the fixed-alignment switches of the flags list into rotation keys.
// Once per instance, before its placements are written.
void history_processFlags(History *history);

// The first key of a list, or null.
TimelineState *history_list(History *history, const char *key);

// The "filter" list, whose keys hold whole filter lists (FilterState, see
// tessel/filterinterp.h). history_beginFilter opens it with a start key
// holding a copy of the list.
void history_beginFilter(History *history, U16 frame, Tag *tag, FilterList *list);
// Appends a key holding a copy of the list.
void history_rememberFilter(History *history, U16 frame, int function, FilterList *list,
                            Interpolation *inter);
int history_changeFilter(History *history, U16 frame);
// The filters at the frame: a new list with new filters, freed by the
// caller with freeFilterList; none when there are no filters.
FilterList *history_filterValue(History *history, U16 frame);

// Operations on one list.
TimelineState *state_new();
void state_free(TimelineState *list); // the key and all keys after it
float state_value(TimelineState *list, float frame);
enum { TANGENT_BACKWARD = 0, TANGENT_FORWARD = 1, TANGENT_CENTRAL = 2 };
float state_tangent(TimelineState *list, float frame, int mode);
// Appends the key (with its value) and fits the splines next to it.
void state_append(TimelineState *list, TimelineState *key, float value);
// Inserts the key behind every key at its frame or earlier; returns the
// list's new first key.
TimelineState *state_insert(TimelineState *list, TimelineState *key);
// The list's last key.
TimelineState *state_last(TimelineState *list);
// The last key at or before the frame (the first key when there is none).
TimelineState *state_at(TimelineState *list, float frame);
int state_differs(TimelineState *list, U16 frame);
void calculateSpline(TimelineState *key, float g, float h, float l, float e);
float calculateSweep(const TimelineState *key, float t);
double getAngle(double dx, double dy);
double getDeltaAngle(int direction, double a, double b);

// Reads a list at frames that mostly grow: it starts from the last key it
// passed instead of the first (any key before a frame gives the same value).
struct StateReader {
    TimelineState *head;
    TimelineState *at;

    explicit StateReader(TimelineState *list = nullptr) : head(list), at(list) {}
    TimelineState *seek(float frame)
    {
        if (at && at != head && at->frame >= frame)
            at = head;
        while (at && at->next && at->next->frame < frame)
            at = at->next;
        return at;
    }
    float value(float frame) { return state_value(seek(frame), frame); }
    float tangent(float frame, int mode);
};

// The rotation at the frame from the rotate list, with fixed alignment from
// the flags list (which may be none) and the motion of the x and y lists.
float state_rotation(TimelineState *rotate, TimelineState *flags, TimelineState *x, TimelineState *y,
                     int firstFrame, U16 frame);

// The same for the frames of a replay, one after another: the lists are read
// from where the frame before left them, and what was found about the motion
// up to that frame is kept, so that every step of it is looked at once.
struct RotationReader {
    StateReader x, y, flags;
    int known = -1; // the frame up to which the latest motion is known
    double dx = 0, dy = 0;
    int stepFrame = -1; // the frame that step ends at (-1: no motion)

    RotationReader(TimelineState *xs, TimelineState *ys, TimelineState *flagList)
        : x(xs), y(ys), flags(flagList)
    {
    }
    float rotation(TimelineState *rotate, int firstFrame, U16 frame);
};

#endif
