/*
 * Keeps, for the parameters of an instance, linked lists of key frames in a dictionary, and works
 * out a parameter's value at frames between the keys. A list starts with history_begin, grows
 * through history_remember and history_rememberSweep, and is read by history_value and
 * history_change; the "filter" entry has its own key type and its own set of functions. Keys have
 * to be added in frame order, since appending does not sort and reading stops at the first key
 * that is late enough. history_processFlags belongs between the last key added and the first
 * rotation read: it adds keys to the rotate list and fills in the alignment angles that
 * RotationReader uses.
 */
#include "tessel/history.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "tessel/commands.h"
#include "tessel/easing.h"
#include "tessel/filterinterp.h"

namespace
{

const double kPi = 3.141592653589793;

// The dictionary entry of a key, so that a list's first key can be replaced.
DictEntry *findEntry(Dict *d, const char *key)
{
    // Different keys can share a slot, so the chain is compared key by key. The entry is needed
    // rather than its data, because a new first key has to be stored back into it.
    for (DictEntry *e = dict_get_slot(d, key); e; e = e->next)
        if (d->key_type->equals(e->key, key))
            return e;
    return nullptr;
}

// Only the first key's `last` is kept up to date, which saves the walk when appending. If it is
// null, the walk finds the end from whatever key was passed.
TimelineState *lastKey(TimelineState *list)
{
    if (list->last)
        return list->last;
    while (list->next)
        list = list->next;
    return list;
}

bool isChangeOrSweep(const TimelineState *s)
{
    return s->function == STATE_CHANGE || s->function == STATE_SWEEP;
}

// The key decides the type of the data: "filter" holds FilterState keys, any other name
// TimelineState keys. For the same reason history_list must not be asked for "filter".
void releaseList(void *, void *key, void *data)
{
    if (!strcmp(static_cast<const char *>(key), "filter"))
        filterState_free(static_cast<FilterState *>(data));
    else
        state_free(static_cast<TimelineState *>(data));
}

// Flags travel through the float lists like any other parameter. Converting an infinity or NaN to
// int is undefined in C++, so those count as no flags set.
int flagBits(float value)
{
    return std::isfinite(value) ? static_cast<int>(value) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// One list

TimelineState *state_new()
{
    return static_cast<TimelineState *>(jal_calloc(sizeof(TimelineState)));
}

void state_free(TimelineState *list)
{
    while (list) {
        // The successor is read before the key is freed, as the key's memory may not be touched
        // afterwards.
        TimelineState *next = list->next;
        jal_free(list);
        list = next;
    }
}

void calculateSpline(TimelineState *s, float g, float h, float l, float e)
{
    s->a = 2 * g + l - 2 * h + e;
    s->b = -3 * g + 3 * h - 2 * l - e;
    s->c = l;
    s->d = g;
}

// t = 0 gives the start angle and t = 1 the start angle plus delta. One sweep is stored as two
// keys, the x list's taking the cosine and the y list's the sine of the same angle.
float calculateSweep(const TimelineState *s, float t)
{
    double angle = static_cast<double>(s->angle) + static_cast<double>(t) * s->delta;
    double v = s->cosine ? std::cos(angle) * s->r + s->cx : std::sin(angle) * s->r + s->cy;
    return static_cast<float>(v);
}

// A key describes how its value is reached from the key before it, so the function of the later
// key, s, decides the curve. An empty list gives 0, and beyond the last key its value holds.
float state_value(TimelineState *list, float frame)
{
    if (!list)
        return 0;
    TimelineState *prev = list;
    TimelineState *s = list;
    while (s && s->frame < frame) {
        prev = s;
        s = s->next;
    }
    if (!s)
        return prev->value;
    // Of several keys at one frame the last one wins. This lets a jump key placed behind another
    // at the same frame replace its value.
    if (s->frame == frame) {
        while (s->next && s->next->frame == s->frame)
            s = s->next;
        return s->value;
    }
    // Before the first key there is nothing to come from.
    if (prev == s)
        return s->value;
    // Here prev->frame < frame < s->frame, so the divisor is not zero and r lies between 0 and 1.
    // For keys at 1 and 11, frame 6 gives r = 5 / 10 = 0.5.
    float r = (frame - prev->frame) / static_cast<float>(s->frame - prev->frame);
    switch (s->function) {
    case STATE_START:
        return s->value;
    case STATE_CHANGE:
        return interpolateScalar(s->interpolation, prev->value, s->value, r);
    case STATE_SCHANGE: {
        float t = interpolateScalar(s->interpolation, 0, 1, r);
        return ((s->a * t + s->b) * t + s->c) * t + s->d;
    }
    case STATE_SWEEP:
        return calculateSweep(s, interpolateScalar(s->interpolation, 0, 1, r));
    // A jump holds the old value until its own frame, where the equality case above returns the
    // new one.
    case STATE_JUMP:
        return prev->value;
    default:
        return 0;
    }
}

// Slope in value per frame, from a difference over 0.1 frame. Key frames are whole numbers, so
// from a key such a step stays within the neighbouring span. Callers that need a spline tangent
// multiply by the span's length.
float state_tangent(TimelineState *list, float frame, int mode)
{
    const float step = 0.1f;
    switch (mode) {
    case TANGENT_BACKWARD:
        return (state_value(list, frame) - state_value(list, frame - step)) / step;
    case TANGENT_FORWARD:
        return (state_value(list, frame + step) - state_value(list, frame)) / step;
    default:
        return (state_value(list, frame + step) - state_value(list, frame - step)) / (2 * step);
    }
}

// Takes over s and makes it the last key of a list that must not be empty. The function and its
// parameters must be filled in beforehand, because the tangent of a preceding spline may be
// measured through s right here.
void state_append(TimelineState *list, TimelineState *s, float value)
{
    s->value = value;
    s->next = nullptr;
    TimelineState *last = lastKey(list);
    TimelineState *before = last == list ? nullptr : last->prev;
    TimelineState *beforebefore = before && before != list ? before->prev : nullptr;
    // s is linked before the tangents are computed: the forward tangent at the former last key
    // looks into the span that leads to s.
    last->next = s;
    s->prev = last;
    list->last = s;

    // The spline into the former last key can only be finished now that its
    // successor is known.
    float e = 0;
    if (last->function == STATE_SCHANGE && before) {
        float g = before->value;
        float h = last->value;
        float D = static_cast<float>(last->frame - before->frame);
        float l;
        if (isChangeOrSweep(before)) {
            l = state_tangent(list, before->frame, TANGENT_BACKWARD) * D;
        } else if (before->function == STATE_SCHANGE && beforebefore &&
                   before->frame != beforebefore->frame) {
            float lenBefore = static_cast<float>(before->frame - beforebefore->frame);
            // 3a + 2b + c is the slope at the end of the previous spline, per length of that span.
            // Dividing by its length and multiplying by D rescales it: a slope of 20 over 10
            // frames is 2 per frame, or 10 for a span of 5 frames.
            l = (3 * before->a + 2 * before->b + before->c) * D / lenBefore;
        } else {
            l = h - g;
        }
        if (isChangeOrSweep(s))
            e = state_tangent(before, last->frame, TANGENT_FORWARD) * D;
        else if (s->function == STATE_SCHANGE && s->frame != before->frame)
            e = D * (s->value - before->value) / static_cast<float>(s->frame - before->frame);
        else
            e = s->value - h;
        calculateSpline(last, g, h, l, e);
    }

    if (s->function == STATE_SCHANGE) {
        float g = last->value;
        float h = s->value;
        float l;
        if (isChangeOrSweep(last))
            l = state_tangent(list, last->frame, TANGENT_BACKWARD) *
                static_cast<float>(s->frame - last->frame);
        else if (last->function == STATE_SCHANGE && before)
            l = e;
        else
            l = h - g;
        // The end tangent waits for a successor; until then the curve heads
        // straight for the new value.
        calculateSpline(s, g, h, l, h - g);
    }
}

namespace
{

// Inserts the key behind every key at its frame or earlier, searching from
// `from`, a key of the list not after that place (or the first key).
// Returns the list's first key.
TimelineState *insertFrom(TimelineState *head, TimelineState *from, TimelineState *s)
{
    // The new key becomes the first one, so `last` moves over to it and is cleared on the old
    // head, where later appends would leave it stale. The caller has to store the returned head.
    if (!head || head->frame > s->frame) {
        s->next = head;
        s->prev = nullptr;
        s->last = head ? lastKey(head) : s;
        if (head) {
            head->prev = s;
            head->last = nullptr;
        }
        return s;
    }
    // A starting key beyond the new frame would miss the right place, so the search then begins at
    // the head.
    TimelineState *p = from && from->frame <= s->frame ? from : head;
    while (p->next && p->next->frame <= s->frame)
        p = p->next;
    if (!p->next)
        head->last = s;
    s->next = p->next;
    s->prev = p;
    if (p->next)
        p->next->prev = s;
    p->next = s;
    return head;
}

} // namespace

TimelineState *state_insert(TimelineState *list, TimelineState *s)
{
    return insertFrom(list, list, s);
}

TimelineState *state_last(TimelineState *list)
{
    return list ? lastKey(list) : nullptr;
}

// The latest key at or before the frame. A frame before the first key gives the first key, an
// empty list gives null.
TimelineState *state_at(TimelineState *list, float frame)
{
    TimelineState *at = list;
    for (TimelineState *s = list; s && s->frame <= frame; s = s->next)
        at = s;
    return at;
}

// Tells whether the value may change at this frame: a key lies on it, or the next key is
// approached gradually. With keys at 1 and 10, frame 5 differs if the second is a change, but not
// if it is a jump. After the last key nothing differs.
int state_differs(TimelineState *list, U16 frame)
{
    for (TimelineState *s = list; s; s = s->next)
        if (s->frame >= frame)
            return s->frame == frame || s->function != STATE_JUMP;
    return 0;
}

// Radians from the positive x axis towards positive y. (0, 1) gives pi/2 and (0, -1) 3*pi/2, while
// (1, 0) gives 2*pi rather than 0; 0 stands for no movement.
double getAngle(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    double len = std::sqrt(dx * dx + dy * dy);
    double c = dx / len;
    // Rounding can push the quotient just past 1, for which acos would return NaN.
    c = c > 1 ? 1 : c < -1 ? -1 : c;
    return dy > 0 ? std::acos(c) : 2 * kPi - std::acos(c);
}

// Signed turn from a to b: a nonzero direction goes through increasing angles, zero through
// decreasing ones. From pi/2 to pi that is pi/2 or -3*pi/2. Equal angles give 0 or a full turn of
// -2*pi.
double getDeltaAngle(int direction, double a, double b)
{
    if (direction)
        return a <= b ? b - a : 2 * kPi - a + b;
    return a > b ? b - a : b - a - 2 * kPi;
}

// ---------------------------------------------------------------------------
// A history

void history_init(History *history)
{
    memset(history, 0, sizeof *history);
    history->states = static_cast<Dict *>(jal_alloc(sizeof(Dict)));
    dict_init(history->states, 16);
}

History *history_new()
{
    History *history = static_cast<History *>(jal_alloc(sizeof(History)));
    history_init(history);
    return history;
}

// Also frees the History itself, so it fits one from history_new, not one embedded elsewhere and
// set up with history_init. Null is accepted.
void history_free(History *history)
{
    if (!history)
        return;
    dict_foreach_keyvalue(history->states, releaseList, nullptr);
    dict_destroy(history->states);
    jal_free(history);
}

TimelineState *history_list(History *history, const char *key)
{
    return static_cast<TimelineState *>(dict_lookup(history->states, key));
}

// Starting a parameter again drops its old keys, so pointers into the former list become invalid.
// The first frame and tag are shared by all parameters and come from the latest call.
void history_begin(History *history, const char *key, U16 frame, Tag *tag, float value)
{
    TimelineState *first = state_new();
    first->frame = frame;
    first->value = value;
    first->function = STATE_START;
    first->last = first;
    if (DictEntry *e = findEntry(history->states, key)) {
        state_free(static_cast<TimelineState *>(e->data));
        e->data = first;
    } else {
        dict_put(history->states, key, first);
    }
    history->firstFrame = frame;
    history->firstTag = tag;
}

void history_remember(History *history, const char *key, U16 frame, int function, Interpolation *inter,
                      float value)
{
    history->lastFrame = frame;
    TimelineState *list = history_list(history, key);
    if (!list)
        syntaxerror("Internal error: changing parameter %s, which is unknown for the instance.", key);
    TimelineState *s = state_new();
    s->frame = frame;
    s->function = function;
    s->interpolation = inter;
    state_append(list, s, value);
}

void history_rememberSweep(History *history, U16 frame, int direction, int shortArc, Interpolation *inter,
                           float x, float y, float r)
{
    TimelineState *xs = history_list(history, "x");
    if (!xs)
        syntaxerror("Internal error: changing parameter x in sweep, which is unknown for the instance.");
    TimelineState *ys = history_list(history, "y");
    if (!ys)
        syntaxerror("Internal error: changing parameter y in sweep, which is unknown for the instance.");

    TimelineState *xlast = lastKey(xs);
    TimelineState *ylast = lastKey(ys);
    double sx = xlast->value, sy = ylast->value;
    double tx = x, ty = y, rr = r;
    if (sx == tx && sy == ty)
        syntaxerror("sweep not possible: startpoint and endpoint must not be equal");
    double dx = tx - sx, dy = ty - sy;
    double dist2 = dx * dx + dy * dy;
    // The chord cannot be longer than the diameter. From (0, 0) to (6, 8) the squared distance is
    // 100, so the radius must be at least 5.
    if (dist2 > 4 * rr * rr)
        syntaxerror("sweep not possible: radius is to small");

    // Both lists must end together for the arc to start from one point.
    if (xlast->frame != ylast->frame) {
        bool xShorter = xlast->frame < ylast->frame;
        TimelineState *pad = state_new();
        pad->function = STATE_JUMP;
        pad->frame = xShorter ? ylast->frame : xlast->frame;
        state_append(xShorter ? xs : ys, pad, xShorter ? xlast->value : ylast->value);
    }

    // The two circles of radius r through both points.
    double mx = (sx + tx) / 2, my = (sy + ty) / 2;
    double c1x, c1y, c2x, c2y;
    if (dx != 0 && dy != 0) {
        // The centres lie on the chord's perpendicular through its midpoint, at offset (k,
        // -k*dx/dy) and its opposite. From (0, 0) to (6, 8) with r = 13, k = sqrt(144 / 1.5625) =
        // 9.6, so the first centre is (12.6, -3.2). fmax absorbs a slightly negative rounding
        // result when the chord is a full diameter.
        double k = std::sqrt(std::fmax(0.0, (rr * rr - dist2 / 4) / (dx * dx / (dy * dy) + 1)));
        c1x = mx + k;
        c1y = my - k * dx / dy;
        c2x = mx - k;
        c2y = my + k * dx / dy;
    } else if (dy == 0) {
        double k = std::sqrt(std::fmax(0.0, rr * rr - (mx - tx) * (mx - tx)));
        c1x = c2x = mx;
        c1y = ty + k;
        c2y = ty - k;
    } else {
        double k = std::sqrt(std::fmax(0.0, rr * rr - (my - ty) * (my - ty)));
        c1x = tx + k;
        c2x = tx - k;
        c1y = c2y = my;
    }

    double cx = c1x, cy = c1y;
    double start = getAngle(sx - cx, sy - cy);
    double delta = getDeltaAngle(direction, start, getAngle(tx - cx, ty - cy));
    // In a given direction one centre yields the arc below pi and the other the rest of the full
    // turn. If the first gives 3*pi/2 and the short arc is wanted, the second gives pi/2.
    bool wrongArc = shortArc ? std::fabs(delta) > kPi : std::fabs(delta) < kPi;
    if (wrongArc) {
        cx = c2x;
        cy = c2y;
        start = getAngle(sx - cx, sy - cy);
        delta = getDeltaAngle(direction, start, getAngle(tx - cx, ty - cy));
    }

    history->lastFrame = frame;
    for (int cosine = 1; cosine >= 0; cosine--) {
        TimelineState *s = state_new();
        s->frame = frame;
        s->function = STATE_SWEEP;
        s->interpolation = inter;
        s->r = r;
        s->angle = static_cast<float>(start);
        s->delta = static_cast<float>(delta);
        s->cx = static_cast<float>(cx);
        s->cy = static_cast<float>(cy);
        s->cosine = cosine;
        // Appended only once the arc is filled in, as state_append may evaluate it. The value
        // stored is the end point, so the last frame of the sweep hits it exactly, without cosine
        // rounding.
        state_append(cosine ? xs : ys, s, cosine ? x : y);
    }
}

int history_change(History *history, U16 frame, const char *key)
{
    TimelineState *list = history_list(history, key);
    if (!list)
        syntaxerror("no history found to predict changes for parameter %s.\n", key);
    return state_differs(list, frame);
}

float history_value(History *history, U16 frame, const char *key)
{
    TimelineState *list = history_list(history, key);
    if (!list)
        syntaxerror("no history found to get a value for parameter %s.\n", key);
    return state_value(list, frame);
}

// Same differences as state_tangent, but the earlier frame is read first and kept in a local: C++
// does not fix the order in which the operands of a subtraction are evaluated, and the readers
// advance with the frame.
float StateReader::tangent(float frame, int mode)
{
    const float step = 0.1f;
    switch (mode) {
    case TANGENT_BACKWARD: {
        float before = value(frame - step);
        return (value(frame) - before) / step;
    }
    case TANGENT_FORWARD: {
        float here = value(frame);
        return (value(frame + step) - here) / step;
    }
    default: {
        float before = value(frame - step);
        return (value(frame + step) - before) / (2 * step);
    }
    }
}

// The reader lasts for this one query, so the scan for the direction starts over each time.
// Keeping a RotationReader across ascending frames avoids that.
float state_rotation(TimelineState *rotate, TimelineState *flags, TimelineState *xs, TimelineState *ys,
                     int firstFrame, U16 frame)
{
    RotationReader reader(xs, ys, flags);
    return reader.rotation(rotate, firstFrame, frame);
}

float RotationReader::rotation(TimelineState *rotate, int firstFrame, U16 frame)
{
    float rotation = state_value(rotate, frame);
    if (!flags.head)
        return rotation;
    TimelineState *on = flags.seek(frame);
    // Bit 0 of the flags switches alignment to the motion on; without it the rotate value counts
    // as it is.
    if (!(flagBits(state_value(on, frame)) & 1))
        return rotation;
    while (on->next && on->next->frame <= frame)
        on = on->next;

    // The direction of the latest step with movement up to the frame (the
    // first step when the frame is the first), from what is known so far.
    int top = frame == firstFrame ? firstFrame + 1 : frame;
    int e = firstFrame + 1;
    double mx = 0, my = 0;
    int at = -1;
    // Continues the scan from the previous query if the frame has not gone back; otherwise the
    // steps are scanned again from the first frame.
    if (known >= 0 && top >= known) {
        e = known + 1;
        mx = dx;
        my = dy;
        at = stepFrame;
    }
    for (; e <= top; e++) {
        double x0 = x.value(e - 1), y0 = y.value(e - 1); // in frame order, for the readers
        double sx = x.value(e) - x0;
        double sy = y.value(e) - y0;
        if (sx != 0 || sy != 0) {
            mx = sx;
            my = sy;
            at = e;
        }
    }
    known = top;
    dx = mx;
    dy = my;
    stepFrame = at;
    // Until the instance moves from the frame alignment was switched on, it
    // keeps the rotation it had then: the direction is the one alignment was
    // measured against (which looks ahead to the first motion), not that of
    // an older step or of none at all, which turned a standing instance away.
    int since = std::max(firstFrame + 1, static_cast<int>(on->frame));
    double direction = at >= since ? getAngle(mx, my) * 180 / kPi : on->alignAngle;
    // At the switch the direction equals alignAngle and rotate has jumped to 0, which leaves
    // baseRotation. With a base of 30 and an alignAngle of 90, a later direction of 120 gives 120
    // + 0 + 30 - 90 = 60 degrees.
    return static_cast<float>(direction + rotation + on->baseRotation - on->alignAngle);
}

// Unlike history_value for "rotate", this includes the alignment to the motion.
float history_rotateValue(History *history, U16 frame)
{
    TimelineState *rotate = history_list(history, "rotate");
    if (!rotate)
        syntaxerror("no history found to get a value for parameter rotate.\n");
    return state_rotation(rotate, history_list(history, "flags"), history_list(history, "x"),
                          history_list(history, "y"), history->firstFrame, frame);
}

// Runs once, after all keys are in, since it relies on lastFrame and on the finished x and y
// lists. A second run would take the 0 of its own jump key for the base rotation.
void history_processFlags(History *history)
{
    TimelineState *flags = history_list(history, "flags");
    DictEntry *rotateEntry = findEntry(history->states, "rotate");
    if (!flags || !rotateEntry)
        return;
    // The switches come in frame order: the lists are read from where the
    // one before left them, and the first movement after a switch is
    // searched for only beyond where the one before found it.
    StateReader xs(history_list(history, "x"));
    StateReader ys(history_list(history, "y"));
    StateReader rotate(static_cast<TimelineState *>(rotateEntry->data));
    int searchedFrom = -1, found = -1;
    float foundx = 0, foundy = 0;
    for (TimelineState *p = flags; p->next; p = p->next) {
        TimelineState *q = p->next;
        bool was = flagBits(p->value) & 1;
        bool is = flagBits(q->value) & 1;
        // No switch between these keys; while alignment stays on, the later key inherits the
        // angles, because rotation() reads them from the latest key.
        if (was == is) {
            if (was) {
                q->baseRotation = p->baseRotation;
                q->alignAngle = p->alignAngle;
            }
            continue;
        }
        TimelineState *jump = state_new();
        jump->frame = q->frame;
        jump->function = STATE_JUMP;
        float value = rotate.value(q->frame);
        // Switching on moves the current rotation into baseRotation and restarts rotate at 0;
        // switching off adds it back. A rotation of 30 becomes base 30 and value 0, and returns to
        // 30 at the end.
        jump->value = is ? 0 : value + p->baseRotation;
        TimelineState *head = insertFrom(rotate.head, rotate.seek(q->frame), jump);
        // A jump before the first rotate key becomes the new head, so both the dictionary and the
        // reader must point to it.
        if (head != rotate.head)
            rotateEntry->data = rotate.head = rotate.at = head;
        if (!is)
            continue;
        q->baseRotation = value;
        // The direction of the first movement from here on.
        int i = q->frame == history->firstFrame ? history->firstFrame + 1 : q->frame;
        float tx, ty;
        // A search from 5 that found movement at 9 saw none in between, so a switch at 7 has the
        // same answer.
        if (searchedFrom >= 0 && i >= searchedFrom && i <= found) {
            i = found;
            tx = foundx;
            ty = foundy;
        } else {
            searchedFrom = i;
            tx = xs.tangent(i, TANGENT_CENTRAL);
            ty = ys.tangent(i, TANGENT_CENTRAL);
            while (tx == 0 && ty == 0 && i + 1 < history->lastFrame) {
                i++;
                tx = xs.tangent(i, TANGENT_CENTRAL);
                ty = ys.tangent(i, TANGENT_CENTRAL);
            }
            found = i;
            foundx = tx;
            foundy = ty;
        }
        // A search that ran into the last key frame found no direction to
        // keep: the instance turns to its motion from there on.
        q->alignAngle = i + 1 >= history->lastFrame ? 0 : static_cast<float>(getAngle(tx, ty) * 180 / kPi);
    }
}

// ---------------------------------------------------------------------------
// The filter list

void history_beginFilter(History *history, U16 frame, Tag *tag, FilterList *list)
{
    FilterState *first = filterState_new();
    first->frame = frame;
    first->function = STATE_START;
    first->filters = copyFilterList(list);
    first->last = first;
    FilterState *old = static_cast<FilterState *>(dict_lookup(history->states, "filter"));
    if (old) {
        // The entry is removed before its keys are freed, so the dictionary does not hold a
        // pointer to released memory.
        dict_del(history->states, "filter");
        filterState_free(old);
    }
    dict_put(history->states, "filter", first);
    history->firstFrame = frame;
    history->firstTag = tag;
}

// Needs a preceding history_beginFilter, and like history_remember expects its keys in frame
// order.
void history_rememberFilter(History *history, U16 frame, int function, FilterList *list, Interpolation *inter)
{
    history->lastFrame = frame;
    FilterState *states = static_cast<FilterState *>(dict_lookup(history->states, "filter"));
    if (!states)
        syntaxerror("Internal error: changing a filter not set for the instance.");
    FilterState *key = filterState_new();
    key->frame = frame;
    key->function = function;
    key->interpolation = inter;
    key->filters = copyFilterList(list);
    filterState_append(states, key);
}

int history_changeFilter(History *history, U16 frame)
{
    FilterState *states = static_cast<FilterState *>(dict_lookup(history->states, "filter"));
    if (!states)
        syntaxerror("no history found to predict changes for parameter filter.\n");
    return filterState_differs(states, frame);
}

FilterList *history_filterValue(History *history, U16 frame)
{
    FilterState *states = static_cast<FilterState *>(dict_lookup(history->states, "filter"));
    if (!states)
        syntaxerror("no history found to get a value for parameter filter.\n");
    return filterState_value(states, frame);
}
