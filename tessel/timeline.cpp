#include "tessel/timeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "swf/movie.h"
#include "swf/objects.h"
#include "swf/records.h"
#include "swf/tags.h"
#include "tessel/commands.h"
#include "tessel/filterinterp.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/values.h"

namespace
{

const double kPi = 3.141592653589793;

// Rounded to the nearest integer and held to the range (NaN gives 0).
int toInt(double v, int lo = INT_MIN, int hi = INT_MAX)
{
    if (std::isnan(v))
        return 0;
    v = std::nearbyint(v);
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int>(v);
}

// A MATRIX field holds at most 31 signed bits.
const int kMatrixMax = (1 << 30) - 1;

// value x 65536 + 0.5, truncated toward zero, as a 16.16 matrix term held to
// what the record can carry.
S32 fixed(float value)
{
    double v = static_cast<double>(value) * 65536 + 0.5;
    if (std::isnan(v))
        return 0;
    if (v >= kMatrixMax)
        return kMatrixMax;
    if (v <= -kMatrixMax)
        return -kMatrixMax;
    return static_cast<S32>(v);
}

bool isIdentity(const Matrix &m)
{
    return m.sx == 0x10000 && m.sy == 0x10000 && !m.r0 && !m.r1 && !m.tx && !m.ty;
}

bool isUnit(const CXForm &cx)
{
    return cx.r0 == 256 && cx.g0 == 256 && cx.b0 == 256 && cx.a0 == 256 && !cx.r1 && !cx.g1 && !cx.b1 &&
           !cx.a1;
}

// ---------------------------------------------------------------------------
// Where the frames of a timeline end
//
// Replaying a history puts a tag after the ShowFrame that ends each frame
// before a change. Walking the tag list for those from every instance's
// placement would cost the whole list per instance; instead .frame notes the
// ShowFrame tags of the innermost timeline as it inserts them. The notes are
// used only while they account for every frame of that timeline.

struct FrameIndex {
    const void *owner = nullptr; // the Movie of a .flash, the DefineSprite tag of a .sprite
    std::vector<Tag *> showFrames;
};
FrameIndex frameIndexes[MAX_BLOCKS];

// The innermost block with a timeline of its own; clips and buttons place
// into the timeline around them.
int timelineEntry()
{
    for (int k = stackpos - 1; k >= 0; k--)
        if (stack[k].type == BLOCK_FLASH || stack[k].type == BLOCK_SPRITE)
            return k;
    return -1;
}

const void *timelineOwner(int k)
{
    return stack[k].type == BLOCK_FLASH ? static_cast<const void *>(stack[k].movie)
                                        : static_cast<const void *>(stack[k].tag);
}

Tag *timelineStart(int k)
{
    if (stack[k].type == BLOCK_FLASH)
        return stack[k].movie ? stack[k].movie->firstTag : nullptr;
    return stack[k].tag ? stack[k].tag->next : nullptr;
}

// The index of the innermost timeline when it holds one ShowFrame for each
// frame before the current one, rebuilt from the tags when it does not.
FrameIndex *currentFrameIndex()
{
    int k = timelineEntry();
    if (k < 0)
        return nullptr;
    FrameIndex *fi = &frameIndexes[k];
    const void *owner = timelineOwner(k);
    if (fi->owner == owner && fi->showFrames.size() == static_cast<size_t>(currentframe))
        return fi;
    fi->owner = owner;
    fi->showFrames.clear();
    for (Tag *t = timelineStart(k); t; t = t->next)
        if (t->id == TAG_SHOWFRAME)
            fi->showFrames.push_back(t);
    if (fi->showFrames.size() != static_cast<size_t>(currentframe)) {
        fi->owner = nullptr;
        fi->showFrames.clear();
        return nullptr;
    }
    return fi;
}

Tag *nextShowFrame(Tag *t)
{
    for (t = t ? t->next : nullptr; t; t = t->next)
        if (t->id == TAG_SHOWFRAME)
            return t;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The lists of one history, looked up once for a whole replay

// The lists that placement records are made from: one for each animated
// parameter.
const int NUM_LISTS = NUM_ANIMATED;
constexpr int L_X = animatedParameter("x");
constexpr int L_Y = animatedParameter("y");
constexpr int L_ROTATE = animatedParameter("rotate");
static_assert(L_X >= 0 && L_Y >= 0 && L_ROTATE >= 0);

// The lists of one history, looked up once.
struct Lists {
    TimelineState *head[NUM_LISTS];
    TimelineState *flags; // may be none
    FilterState *filter;
};

// Where to start reading each list: for a frame f, any key before f (or the
// first key) gives the same value and the same answer to whether the
// parameter changes at f as the first key does. A replay moves them along
// with its frames.
struct Cursors {
    TimelineState *at[NUM_LISTS];
    FilterState *filter;

    explicit Cursors(const Lists &l) : filter(l.filter)
    {
        for (int i = 0; i < NUM_LISTS; i++)
            at[i] = l.head[i];
    }
    // For a frame at or after every key: the last keys. (A key at the frame
    // itself gives the same value, and says that the parameter changes.)
    void atEnd(U16 frame)
    {
        for (TimelineState *&s : at)
            if (TimelineState *last = state_last(s); last->frame <= frame)
                s = last;
        if (filter->last && filter->last->frame <= frame)
            filter = filter->last;
    }
    void advance(U16 frame)
    {
        for (TimelineState *&s : at)
            while (s->next && s->next->frame < frame)
                s = s->next;
        while (filter->next && filter->next->frame < frame)
            filter = filter->next;
    }
};

// What the lists are needed for, which the message of a missing one names.
enum { FOR_CHANGES, FOR_VALUES };

[[noreturn]] void noHistory(int purpose, const char *key)
{
    if (purpose == FOR_CHANGES)
        syntaxerror("no history found to predict changes for parameter %s.\n", key);
    syntaxerror("no history found to get a value for parameter %s.\n", key);
}

Lists resolve(History *h, int purpose)
{
    Lists l;
    for (int i = 0; i < NUM_LISTS; i++) {
        l.head[i] = history_list(h, animatedParameters[i].key);
        if (!l.head[i])
            noHistory(purpose, animatedParameters[i].key);
    }
    l.flags = history_list(h, "flags");
    l.filter = static_cast<FilterState *>(dict_lookup(h->states, "filter"));
    if (!l.filter)
        noHistory(purpose, "filter");
    return l;
}

bool changesAt(const Cursors &c, U16 a)
{
    for (TimelineState *s : c.at)
        if (state_differs(s, a))
            return true;
    return filterState_differs(c.filter, a);
}

void readLists(const Cursors &c, RotationReader &rotation, History *h, U16 frame, Parameters *p)
{
    parameters_clear(p);
    float f = frame;
    for (int i = 0; i < NUM_LISTS; i++)
        if (i != L_ROTATE)
            animatedParameters[i].set(*p, state_value(c.at[i], f));
    p->rotate = rotation.rotation(c.at[L_ROTATE], h->firstFrame, frame);
    p->filters = filterState_value(c.filter, f);
}

} // namespace

int s_getframe()
{
    return currentframe + 1;
}

// ---------------------------------------------------------------------------
// Matrices and placement records

void makeMatrix(Matrix *m, const Parameters *p)
{
    double theta = static_cast<double>(p->rotate) * 2 * kPi / 360;
    double c = std::cos(theta), s = std::sin(theta);
    double h = p->shear;
    float sx = static_cast<float>(p->scalex * c);
    float r1 = static_cast<float>(p->scalex * (c * h - s));
    float r0 = static_cast<float>(p->scaley * s);
    float sy = static_cast<float>(p->scaley * (s * h + c));
    m->sx = fixed(sx);
    m->r1 = fixed(r1);
    m->r0 = fixed(r0);
    m->sy = fixed(sy);
    // Where the linear part takes the pin point.
    double px = (static_cast<double>(m->sx) * p->pin.x + static_cast<double>(m->r1) * p->pin.y) / 65536;
    double py = (static_cast<double>(m->r0) * p->pin.x + static_cast<double>(m->sy) * p->pin.y) / 65536;
    m->tx = toInt(static_cast<double>(p->x) - px, -kMatrixMax, kMatrixMax);
    m->ty = toInt(static_cast<double>(p->y) - py, -kMatrixMax, kMatrixMax);
}

void s_instancepos(Matrix *m, Rect box, const Parameters *p)
{
    makeMatrix(m, p);
    Rect r = swf_TurnRect(box, m);
    if (!currentrect.xmin && !currentrect.ymin && !currentrect.xmax && !currentrect.ymax)
        currentrect = r;
    else
        swf_ExpandRect2(&currentrect, &r);
}

void writePlacement(Tag *t, U16 id, U16 depth, const char *name, const Parameters *p, int move,
                    const Matrix *m, int keepCXForm)
{
    bool po3 = t->id == TAG_PLACEOBJECT3;
    bool moving = move && !id;
    bool hasMatrix = m && (moving || !isIdentity(*m));
    bool hasCXForm = moving ? keepCXForm || !isUnit(p->cxform) : !isUnit(p->cxform);
    bool hasFilters = po3 && (p->filters || moving);
    bool hasBlend = po3 && (p->blendmode || moving);

    U8 flags = static_cast<U8>((move ? 0x01 : 0) | (id ? 0x02 : 0) | (hasMatrix ? 0x04 : 0) |
                               (hasCXForm ? 0x08 : 0) | (name ? 0x20 : 0));
    swf_SetU8(t, flags);
    if (po3)
        swf_SetU8(t, static_cast<U8>((hasFilters ? 0x01 : 0) | (hasBlend ? 0x02 : 0)));
    swf_SetU16(t, depth);
    if (id)
        swf_SetU16(t, id);
    if (hasMatrix)
        swf_SetMatrix(t, m);
    if (hasCXForm)
        swf_SetCXForm(t, &p->cxform, 1);
    if (name)
        swf_SetString(t, name);
    if (hasFilters) {
        int n = p->filters ? p->filters->num : 0;
        swf_SetU8(t, static_cast<U8>(n));
        for (int i = 0; i < n; i++)
            swf_SetFilter(t, p->filters->filter[i]);
    }
    if (hasBlend)
        swf_SetU8(t, p->blendmode ? p->blendmode : 1); // 1: normal, stated
}

void setPlacement(Tag *t, U16 id, U16 depth, const char *name, const Parameters *p, int move, const Matrix *m)
{
    writePlacement(t, id, depth, name, p, move, m, 0);
}

// ---------------------------------------------------------------------------
// Replaying a history

void readParameters(History *history, U16 frame, Parameters *p)
{
    Lists l = resolve(history, FOR_VALUES);
    RotationReader rotation(l.head[L_X], l.head[L_Y], l.flags);
    Cursors cursors(l);
    cursors.atEnd(frame);
    cursors.advance(frame);
    readLists(cursors, rotation, history, frame, p);
}

namespace
{

// One instance being replayed, frame after frame.
struct Replay {
    Instance *instance;
    Lists lists;
    Cursors cursors;
    RotationReader rotation;
    // Once a record has carried a colour transform, or been a PlaceObject3,
    // the later ones must be able to take it back.
    bool keepCXForm;
    bool po3;
};

Replay startReplay(Instance *instance)
{
    History *h = instance->history;
    history_processFlags(h);
    Lists lists = resolve(h, FOR_CHANGES);
    return Replay{instance,
                  lists,
                  Cursors(lists),
                  RotationReader(lists.head[L_X], lists.head[L_Y], lists.flags),
                  !isUnit(instance->placement.cxform),
                  h->firstTag->id == TAG_PLACEOBJECT3};
}

// A placement record made before its tag is: the tag id and the body.
struct Scratch {
    Tag tag = {};
    ~Scratch() { jal_free(tag.data); }
};

// Writes the record of frame a into the scratch tag when something changes
// at a; false when nothing does. Frames must come in increasing order.
bool recordFrame(Replay &r, int a, Scratch &out)
{
    U16 frame = static_cast<U16>(a);
    r.cursors.advance(frame);
    if (!changesAt(r.cursors, frame))
        return false;
    Instance *instance = r.instance;
    Parameters p;
    readLists(r.cursors, r.rotation, instance->history, frame, &p);
    Matrix m;
    s_instancepos(&m, instance->character ? instance->character->size : Rect{0, 0, 0, 0}, &p);
    if (p.blendmode || p.filters)
        r.po3 = true;
    swf_ResetTag(&out.tag, r.po3 ? TAG_PLACEOBJECT3 : TAG_PLACEOBJECT2);
    writePlacement(&out.tag, 0, instance->depth, nullptr, &p, 1, &m, r.keepCXForm);
    if (!isUnit(p.cxform))
        r.keepCXForm = true;
    freeFilterList(p.filters);
    return true;
}

// A new tag behind the given one with a copy of the body. A long timeline
// holds millions of these: the buffer is the body's size, not the 128-byte
// step the tag writer grows by (it grows this one as any other when written
// to).
Tag *insertRecord(Tag *after, U16 id, const U8 *body, U32 len)
{
    Tag *t = swf_InsertTag(after, id);
    t->data = static_cast<U8 *>(jal_alloc(static_cast<int>(len)));
    memcpy(t->data, body, len);
    t->len = t->memsize = len;
    return t;
}

bool replayable(const Instance *instance)
{
    return instance->history && instance->history->firstTag;
}

// Whether a command gave a parameter a key in the frame of the placement
// itself (a .change right after its .put). The values of that frame are the
// last keys of it, and the frames after it start from them, so the
// placement is followed by a record of them. Asked before the flags become
// rotation keys.
bool changedAtPlacement(History *h)
{
    for (const AnimatedParameter &a : animatedParameters) {
        TimelineState *s = history_list(h, a.key);
        if (s && s->next && s->next->frame == h->firstFrame)
            return true;
    }
    auto *f = static_cast<FilterState *>(dict_lookup(h->states, "filter"));
    return f && f->next && f->next->frame == h->firstFrame;
}

// Replays one history: for each frame after the placement, the record goes
// right after the ShowFrame that ends the frame before. Returns the last
// record written, or null.
Tag *replay(Instance *instance)
{
    if (!replayable(instance))
        return nullptr;
    History *h = instance->history;
    bool atPlacement = changedAtPlacement(h);
    Replay r = startReplay(instance);
    FrameIndex *index = currentFrameIndex();
    Scratch scratch;
    Tag *cursor = h->firstTag;
    Tag *last = nullptr;
    if (atPlacement && recordFrame(r, h->firstFrame, scratch))
        cursor = last = insertRecord(cursor, scratch.tag.id, scratch.tag.data, scratch.tag.len);
    for (int a = h->firstFrame + 1; a <= currentframe; a++) {
        Tag *show = index ? index->showFrames[a - 1] : nextShowFrame(cursor);
        if (!show)
            break;
        cursor = show;
        if (recordFrame(r, a, scratch))
            cursor = last = insertRecord(show, scratch.tag.id, scratch.tag.data, scratch.tag.len);
    }
    return last;
}

void collect(void *user, void *, void *data)
{
    static_cast<std::vector<Instance *> *>(user)->push_back(static_cast<Instance *>(data));
}

} // namespace

void writeInstance(Instance *instance)
{
    replay(instance);
}

namespace
{

// Appends a record with its tag header.
void appendRecord(std::vector<U8> &records, const Tag &record)
{
    U8 head[6];
    size_t h = static_cast<size_t>(swf_SetTagHeader(head, record.id, record.len));
    records.insert(records.end(), head, head + h);
    records.insert(records.end(), record.data, record.data + record.len);
}

// A packed tag behind the given one that holds the records.
void insertPacked(Tag *after, const std::vector<U8> &records)
{
    if (records.size() > 0x7FFFFF00)
        jal_out_of_memory(static_cast<long long>(records.size()));
    insertRecord(after, TAG_PACKED, records.data(), static_cast<U32>(records.size()));
}

} // namespace

void writeInstances(Dict *all)
{
    std::vector<Instance *> list;
    dict_foreach_keyvalue(all, collect, &list);
    FrameIndex *index = currentFrameIndex();
    if (!index) {
        for (Instance *i : list)
            replay(i);
        return;
    }
    // The same records as one replay after another in dictionary order would
    // write, where each record goes right after the ShowFrame that ends the
    // frame before, in front of those put there before it: so each frame's
    // records, the later instances' first, become one packed tag. Every
    // instance's replay goes on at once, a run of frames at a time (each
    // instance through the whole run, while its lists are at hand), and the
    // run's tags are made before the next run: the records are held at the
    // size they take on file, in the order of the movie, which frees them in
    // that order as it is written.
    Scratch scratch;
    std::vector<Replay> replays;
    replays.reserve(list.size());
    for (Instance *i : list) {
        if (!replayable(i))
            continue;
        History *h = i->history;
        bool atPlacement = changedAtPlacement(h);
        replays.push_back(startReplay(i));
        if (atPlacement && recordFrame(replays.back(), h->firstFrame, scratch))
            insertRecord(h->firstTag, scratch.tag.id, scratch.tag.data, scratch.tag.len);
    }
    const int kRun = 16;
    std::vector<std::vector<U8>> records(kRun);
    for (int first = 1; first <= currentframe; first += kRun) {
        int last = std::min(currentframe, first + kRun - 1);
        for (auto r = replays.rbegin(); r != replays.rend(); ++r)
            for (int a = std::max(first, r->instance->history->firstFrame + 1); a <= last; a++)
                if (recordFrame(*r, a, scratch))
                    appendRecord(records[static_cast<size_t>(a - first)], scratch.tag);
        for (int a = first; a <= last; a++) {
            std::vector<U8> &frame = records[static_cast<size_t>(a - first)];
            if (!frame.empty())
                insertPacked(index->showFrames[a - 1], frame);
            frame.clear();
        }
    }
}

// ---------------------------------------------------------------------------
// Frames

void s_frame(int number, int cut, const char *label, int anchor)
{
    if (number <= 0)
        syntaxerror("Illegal frame number");
    if (number > MAX_FRAMES)
        syntaxerror("frame number %d too large (at most %d frames)", number, MAX_FRAMES);

    FrameIndex *index = currentFrameIndex();
    Tag *before = tag;
    for (int f = currentframe; f < number - 1; f++) {
        movieState.insertTag(TAG_SHOWFRAME);
        if (index)
            index->showFrames.push_back(tag);
    }
    bool labelled = label && *label && (tag != before || (number == 1 && currentframe == 0));
    if (labelled) {
        movieState.insertTag(TAG_FRAMELABEL);
        swf_SetString(tag, label);
        if (anchor)
            swf_SetU8(tag, 1);
    }
    if (cut) {
        if (tag == before)
            syntaxerror("Can't cut, frame empty");
        // A clip has no frames of its own: the cut belongs to its timeline.
        int k = timelineEntry();
        if (k >= 0)
            stack[k].cut = tag;
    }
    currentframe = number - 1;
}

int c_frame(StringMap *args)
{
    const char *n = lu(args, "n");
    const char *name = lu(args, "name");
    int cut = strcmp(lu(args, "cut"), "no") != 0;
    int anchor = !strcmp(lu(args, "anchor"), "anchor");

    int frame = s_getframe();
    long long number;
    if (isRelative(n)) {
        long long step = parseInt(getOffset(n));
        if (getSign(n) < 0 || step < 0)
            syntaxerror("relative frame expressions must be positive");
        number = frame + step;
    } else {
        number = parseInt(n);
        if (number <= frame && !(number == 1 && frame == 1))
            syntaxerror("frame expression must be >%d (is:%s)", frame, n);
    }
    if (number > MAX_FRAMES)
        syntaxerror("frame number %lld too large (at most %d frames)", number, MAX_FRAMES);

    // An anchor needs a name; without one it is named by its frame number.
    std::string label = name;
    if (anchor && label.empty())
        label = std::to_string(number);
    s_frame(static_cast<int>(number), cut, label.c_str(), anchor);
    return 0;
}

// ---------------------------------------------------------------------------
// Instances

Rect s_getInstanceBBox(const char *name)
{
    Instance *i = static_cast<Instance *>(dict_lookup(&instances, name));
    if (!i)
        syntaxerror("instance '%s' unknown(4)", name);
    if (!i->character)
        syntaxerror("internal error(5)");
    return i->character->size;
}

void s_delinstance(const char *name)
{
    Instance *i = static_cast<Instance *>(dict_lookup(&instances, name));
    if (!i)
        syntaxerror("instance %s not known", name);
    // The record of the current frame may have gone right behind the
    // current tag; the instance is removed after it.
    Tag *last = replay(i);
    if (last && last->prev == tag)
        tag = last;
    movieState.insertTag(TAG_REMOVEOBJECT2);
    swf_SetU16(tag, i->depth);
    dict_del(&instances, name);
    free_instance(i);
}

int c_del(StringMap *args)
{
    s_delinstance(lu(args, "name"));
    return 0;
}
