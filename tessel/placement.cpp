/*
 * Turns script commands that place or animate an instance into display-list tags and keyframes in
 * the instance's history. A command loads starting values, lets the argument readers overwrite
 * what the script gave while collecting a bit mask, then hands both to an s_ function. That
 * function either writes a place tag at currentdepth and opens the history, or adds keys to a
 * history opened earlier, so an instance must be placed before it can be changed. The instances
 * dictionary, currentframe, currentdepth, the current tag and the block stack are shared state,
 * which makes the order of commands in the script significant.
 */
#include "tessel/placement.h"

#include <cstring>

#include "base/mem.h"
#include "swf/objects.h"
#include "swf/tags.h"
#include "tessel/commands.h"
#include "tessel/filterinterp.h"
#include "tessel/handlers.h"
#include "tessel/timeline.h"
#include "tessel/values.h"

namespace
{

// Filter lists that a command holds while it runs: the deep copies of the
// starting values, and the list record of parsed filters (whose filters
// belong to the filters dictionary).
using DeepList = Owned<FilterList, freeFilterList>;
using ParsedList = Owned<FilterList, jal_free>;

// The multiplier goes into the low 16 bits and the addend into the high 16. Both pass through U16
// first, so that a negative multiplier cannot spill sign bits into the addend: (256, 0) gives
// 0x00000100 and (256, -1) gives 0xFFFF0100.
int packMulAdd(int mul, int add)
{
    return static_cast<int>(static_cast<U32>(static_cast<U16>(mul)) |
                            (static_cast<U32>(static_cast<U16>(add)) << 16));
}

// Callers use the result without a null check, because an unknown name ends in a script error
// here.
Instance *findInstance(const char *name)
{
    Instance *i = static_cast<Instance *>(dict_lookup(&instances, name));
    if (!i)
        syntaxerror("instance %s not known", name);
    return i;
}

// The name is resolved while the arguments of s_change, s_schange or s_sweep are prepared, so an
// unknown one stops the command before a key is recorded. The record still belongs to the
// dictionary.
Interpolation *findInterpolation(const char *name)
{
    Interpolation *inter = static_cast<Interpolation *>(dict_lookup(&interpolations, name));
    if (!inter)
        syntaxerror("unkown interpolation %s", name);
    return inter;
}

// Opens every list of the instance's history with its placement values.
void setStartparameters(Instance *i, const Parameters &p, Tag *t)
{
    History *h = i->history;
    U16 frame = static_cast<U16>(currentframe);
    for (const AnimatedParameter &a : animatedParameters)
        history_begin(h, a.key, frame, t, a.value(p));
    // The flags list opens at 0, which gives s_toggle a value to read before the first toggle.
    history_begin(h, "flags", frame, t, 0);
    history_beginFilter(h, frame, t, p.filters);
}

// Records a key for every parameter in set.
void recordChanges(History *h, const Parameters &p, U16 set, int function, Interpolation *inter)
{
    U16 frame = static_cast<U16>(currentframe);
    for (const AnimatedParameter &a : animatedParameters) {
        if (!(set & a.bit))
            continue;
        // A stepping parameter has no values in between, so it gets a jump key without
        // interpolation even when the command asked for a gradual change.
        if (a.steps)
            history_remember(h, a.key, frame, STATE_JUMP, nullptr, a.value(p));
        else
            history_remember(h, a.key, frame, function, inter, a.value(p));
    }
    // Filters are no plain number and so have their own recording call. Unlike the stepping
    // parameters above they keep the requested function, and lose the interpolation just for a
    // jump.
    if (set & SET_FILTER)
        history_rememberFilter(h, frame, function, p.filters, function == STATE_JUMP ? nullptr : inter);
}

// x or y from its text: absolute, or relative to the starting value.
int coordinate(const char *text, int start, bool initial, const char *axis)
{
    if (!isRelative(text))
        return parseTwip(text);
    // A new placement has no earlier position that an offset could count from.
    if (initial)
        syntaxerror("relative %s values not allowed for initial put or startclip", axis);
    // The sum is made in 64 bits so that it cannot overflow before it is clamped to the int range
    // below. With a start of 100, a sign of -1 and a parsed offset of 40 the result is 60.
    long long v =
        static_cast<long long>(start) + static_cast<long long>(getSign(text)) * parseTwip(getOffset(text));
    if (v > 0x7fffffff)
        v = 0x7fffffff;
    if (v < -0x7fffffffLL - 1)
        v = -0x7fffffffLL - 1;
    return static_cast<int>(v);
}

// Relative text is accepted for new placements too, unlike in coordinate: parameters_clear leaves
// rotation and shear at 0, so the offset then counts from 0.
float angle(const char *text, float start)
{
    if (isRelative(text))
        return start + static_cast<float>(getSign(text)) * parseFloat(getOffset(text));
    return parseFloat(text);
}

} // namespace

void parameters_clear(Parameters *p)
{
    // Zeroing also sets the filter list to null and the position, rotation, shear and colour
    // addends to 0. The scales and colour multipliers must be set afterwards, since their neutral
    // values are 1 and 256.
    memset(p, 0, sizeof *p);
    p->scalex = 1;
    p->scaley = 1;
    p->cxform.r0 = p->cxform.g0 = p->cxform.b0 = p->cxform.a0 = 256;
}

// ---------------------------------------------------------------------------
// Instances

Instance *s_addinstance(const char *name, Character *c, U16 depth)
{
    // The name is tested before anything is allocated, so a duplicate leaves the existing instance
    // as it is.
    if (dict_contains(&instances, name))
        syntaxerror("object %s defined twice", name);
    Instance *i = static_cast<Instance *>(jal_calloc(sizeof(Instance)));
    i->character = c;
    // The depth is just noted here; the callers advance currentdepth once they have written the
    // placement.
    i->depth = depth;
    parameters_clear(&i->placement);
    i->history = history_new();
    dict_put(&instances, name, i);
    return i;
}

void free_instance(void *record)
{
    Instance *i = static_cast<Instance *>(record);
    if (!i)
        return;
    history_free(i->history);
    // This list is the instance's own copy, made in s_put or s_startclip. The character is not
    // freed, since it was looked up in the characters dictionary.
    freeFilterList(i->placement.filters);
    jal_free(i);
}

Parameters s_getParameters(const char *name)
{
    Instance *i = static_cast<Instance *>(dict_lookup(&instances, name));
    if (!i)
        syntaxerror("instance '%s' unknown(10)", name);
    Parameters p;
    if (change_sets_all) {
        U16 frame = static_cast<U16>(currentframe);
        readParameters(i->history, frame, &p);
        // The rotation it was given: the direction of its motion, which
        // fixed alignment adds, is added again when the timeline is written.
        p.rotate = history_value(i->history, frame, "rotate");
    } else {
        p = i->placement;
        // The assignment above copied the pointer, which would leave the caller and the instance
        // owning one list. The deep copy lets the caller free its list without harming the
        // instance.
        p.filters = copyFilterList(i->placement.filters);
    }
    return p;
}

void s_put(const char *instance, const char *character, Parameters p)
{
    Character *c = static_cast<Character *>(dict_lookup(&characters, character));
    if (!c)
        syntaxerror("character %s not known (in .put %s=%s)", character, instance, character);
    // The instance takes the same currentdepth that the tag gets below, so the increment has to
    // stay at the end.
    Instance *i = s_addinstance(instance, c, currentdepth);
    i->placement = p;
    // The filters in p belong to the calling command, which releases them when it ends, while the
    // instance lives on.
    i->placement.filters = copyFilterList(p.filters);

    Matrix m;
    s_instancepos(&m, c->size, &p);
    // A blend mode or filter list needs the PlaceObject3 record, which players know from version 8
    // on; plain placements stay with the older PlaceObject2.
    bool po3 = p.blendmode || p.filters;
    if (po3) {
        Movie *movie = currentMovie();
        if (movie && movie->fileVersion <= 7)
            warning(p.blendmode ? "blendmodes only supported for flash version>=8"
                                : "filters only supported for flash version>=8");
    }
    movieState.insertTag(po3 ? TAG_PLACEOBJECT3 : TAG_PLACEOBJECT2);
    // With noinstancename the record carries no name for the player, but the script can still
    // address the instance, because it is registered under its name.
    setPlacement(tag, static_cast<U16>(c->id), currentdepth, p.noinstancename ? nullptr : instance, &p, 0,
                 &m);
    setStartparameters(i, p, tag);
    currentdepth++;
}

void s_startclip(const char *instance, const char *character, Parameters p)
{
    Character *c = static_cast<Character *>(dict_lookup(&characters, character));
    if (!c)
        syntaxerror("character %s not known", character);
    Instance *i = s_addinstance(instance, c, currentdepth);
    i->placement = p;
    i->placement.filters = copyFilterList(p.filters);

    Matrix m;
    s_instancepos(&m, c->size, &p);
    // As swf_ObjectPlace writes it, except that a matrix of scale 0 is not
    // taken for the identity: a mask that grows from nothing starts as
    // nothing.
    movieState.insertTag(TAG_PLACEOBJECT2);
    setPlacement(tag, static_cast<U16>(c->id), currentdepth, instance, &p, 0, &m);
    // The block entry keeps the mask's tag, so that s_endClip can add the clip depth once the
    // contents are known. Those contents start one depth above the mask.
    BlockEntry *e = pushBlock(BLOCK_CLIP);
    e->tag = tag;
    setStartparameters(i, p, tag);
    currentdepth++;
}

void s_endClip()
{
    // The top entry is taken without a check of its type, so the caller must make sure that the
    // innermost open block is a clip. Its tag pointer has to be read before the entry is wiped.
    BlockEntry *e = &stack[stackpos - 1];
    Tag *cliptag = e->tag;
    memset(e, 0, sizeof *e);
    stackpos--;

    // Everything placed since the clip started lies at the depths below the
    // next free one. The clip depth is the last field of the record, and
    // the only one added: the others stay as written (a rewrite would drop a
    // matrix of scale 0 as if it were the identity).
    if (cliptag->len && !(cliptag->data[0] & 0x40)) {
        // The flag announces the clip depth that is appended next; a record that has the flag
        // already is left alone. For a mask at depth 5 with contents at 6 to 8, currentdepth is 9,
        // so 9 is written.
        cliptag->data[0] |= 0x40;
        swf_SetU16(cliptag, currentdepth);
    }
    // The clip depth itself is skipped, so that the next character lands above it, outside the
    // mask: at 10 in the example.
    currentdepth++;
}

void s_change(const char *instance, Parameters p, U16 set, Interpolation *inter)
{
    recordChanges(findInstance(instance)->history, p, set, STATE_CHANGE, inter);
}

void s_schange(const char *instance, Parameters p, U16 set, Interpolation *inter)
{
    recordChanges(findInstance(instance)->history, p, set, STATE_SCHANGE, inter);
}

void s_jump(const char *instance, Parameters p, U16 set)
{
    recordChanges(findInstance(instance)->history, p, set, STATE_JUMP, nullptr);
}

// The end point is absolute here, since c_movement has already resolved relative coordinates. Note
// that the history call takes the radius last, after x and y.
void s_sweep(const char *instance, int direction, int shortArc, Interpolation *inter, int r, int x, int y)
{
    Instance *i = findInstance(instance);
    history_rememberSweep(i->history, static_cast<U16>(currentframe), direction, shortArc, inter,
                          static_cast<float>(x), static_cast<float>(y), static_cast<float>(r));
}

void s_toggle(const char *instance, int on)
{
    Instance *i = findInstance(instance);
    U16 frame = static_cast<U16>(currentframe);
    // No key lies beyond the current frame: the value there is the last one.
    TimelineState *last = state_last(history_list(i->history, "flags"));
    float value = last ? last->value : history_value(i->history, frame, "flags");
    // The range test precedes the cast because converting a float outside the int range is
    // undefined; a value outside 0 to 65535 counts as no flags.
    int v = value >= 0 && value < 65536 ? static_cast<int>(value) : 0;
    // Bit 0 is switched and the other bits are kept: 2 switched on becomes 3, and 3 switched off
    // becomes 2. A jump key makes the flag change at this frame without blending.
    history_remember(i->history, "flags", frame, STATE_JUMP, nullptr,
                     static_cast<float>(on ? v | 1 : v & ~1));
}

// ---------------------------------------------------------------------------
// The commands

namespace
{

// The values a placement command starts from: the identity for a new
// placement (with the character's box), else the instance's values (and its
// box). The filter copies of an instance's values go to start.
Rect startingValues(int kind, const char *instance, const char *character, Parameters *p, DeepList *start)
{
    if (kind == PLACE_PUT || kind == PLACE_STARTCLIP || kind == PLACE_BUTTON) {
        parameters_clear(p);
        // An unknown character is reported by the command itself.
        Character *c = static_cast<Character *>(dict_lookup(&characters, character));
        // The empty box does no harm until then, since readGeometry does not divide by a zero
        // width or height.
        return c ? c->size : Rect{0, 0, 0, 0};
    }
    *p = s_getParameters(instance);
    // From here on start owns the copies, while p merely points at them. The caller must therefore
    // keep start alive as long as it uses p.
    start->reset(p->filters);
    return s_getInstanceBBox(instance);
}

// Position, scale, rotation, shear and pin; returns the SET_ bits of those
// given.
U16 readGeometry(StringMap *args, bool initial, const Rect &box, Parameters *p)
{
    const char *scale = lu(args, "scale");
    // One scale text serves both axes but is applied to the width and the height separately, so
    // the two factors can differ when the text names a size.
    const char *scalexText = *scale ? scale : lu(args, "scalex");
    const char *scaleyText = *scale ? scale : lu(args, "scaley");
    const char *rotate = lu(args, "rotate");
    const char *shear = lu(args, "shear");
    const char *pin = lu(args, "pin");
    // .schange has no position.
    const char *xText = map_lookup(args, "x");
    const char *yText = map_lookup(args, "y");

    U16 set = 0;
    if (xText && *xText) {
        p->x = coordinate(xText, p->x, initial, "x");
        set |= SET_X;
    }
    if (yText && *yText) {
        p->y = coordinate(yText, p->y, initial, "y");
        set |= SET_Y;
    }
    if (*scalexText) {
        int w = box.xmax - box.xmin;
        // The parsed size is divided by the box width to get a factor: a new size of 300 for a
        // width of 200 gives 1.5. A box without width gives 1, which avoids a division by zero.
        p->scalex = w ? static_cast<float>(parseNewSize(scalexText, w)) / static_cast<float>(w) : 1;
        set |= SET_SCALEX;
    }
    if (*scaleyText) {
        int h = box.ymax - box.ymin;
        p->scaley = h ? static_cast<float>(parseNewSize(scaleyText, h)) / static_cast<float>(h) : 1;
        set |= SET_SCALEY;
    }
    if (*rotate) {
        p->rotate = angle(rotate, p->rotate);
        set |= SET_ROTATE;
    }
    if (*shear) {
        p->shear = angle(shear, p->shear);
        set |= SET_SHEAR;
    }
    if (*pin) {
        // The pin is either an explicit point or a named spot that is worked out from the
        // character's box.
        p->pin = isPoint(pin) ? parsePoint(pin) : getPoint(box, pin);
        set |= SET_PIN;
    }
    return set;
}

// The colour transform: red, green and blue, each scaled by the luminance
// (lum, given when luminance is not empty) after its own transform, and
// alpha; returns the SET_ bits of the channels that change.
U16 readColour(StringMap *args, const char *luminance, int lum, Parameters *p)
{
    const struct {
        const char *text;
        S16 *mul, *add;
        U16 bit;
    } channels[] = {
        {lu(args, "red"), &p->cxform.r0, &p->cxform.r1, SET_RED},
        {lu(args, "green"), &p->cxform.g0, &p->cxform.g1, SET_GREEN},
        {lu(args, "blue"), &p->cxform.b0, &p->cxform.b1, SET_BLUE},
    };
    U16 set = 0;
    // A channel with its own text ignores its starting transform. With luminance alone the
    // starting transform is scaled instead, and with neither the channel stays as it was and its
    // bit stays clear. When no luminance is given, lum is the neutral 256 and 0.
    for (const auto &ch : channels) {
        int word;
        if (*ch.text)
            word = mergeMulAdd(parseMulAdd(ch.text), lum);
        else if (*luminance)
            word = mergeMulAdd(packMulAdd(*ch.mul, *ch.add), lum);
        else
            continue;
        *ch.mul = static_cast<S16>(mulAddMultiplier(word));
        *ch.add = static_cast<S16>(mulAddAddend(word));
        set |= ch.bit;
    }
    // Luminance does not touch alpha, so the parsed value is stored without a merge.
    const char *alpha = lu(args, "alpha");
    if (*alpha) {
        int word = parseMulAdd(alpha);
        p->cxform.a0 = static_cast<S16>(mulAddMultiplier(word));
        p->cxform.a1 = static_cast<S16>(mulAddAddend(word));
        set |= SET_ALPHA;
    }
    return set;
}

// Blend mode and filters; the list of parsed filters goes to parsed. Returns
// the SET_ bits of those given.
U16 readLook(StringMap *args, Parameters *p, ParsedList *parsed)
{
    U16 set = 0;
    const char *blend = lu(args, "blend");
    if (*blend) {
        int mode = -1;
        // The table ends with a null entry, and the position of a name in it is the number stored
        // as the blend mode.
        for (int i = 0; blendModeNames[i]; i++) {
            if (!strcmp(blendModeNames[i], blend)) {
                mode = i;
                break;
            }
        }
        if (mode < 0)
            syntaxerror("unknown blend mode: '%s'", blend);
        p->blendmode = static_cast<U8>(mode);
        set |= SET_BLEND;
    }
    const char *filterText = lu(args, "filter");
    if (*filterText) {
        parsed->reset(parseFilters(filterText));
        // This may replace a pointer to the starting filters; they are not lost, because the
        // caller's DeepList still owns them. The new list lives as long as parsed does.
        p->filters = parsed->get();
        set |= SET_FILTER;
    }
    return set;
}

void placeOrChange(StringMap *args, int kind, const char *instance, const char *character,
                   const Parameters &p)
{
    switch (kind) {
    case PLACE_PUT:
        s_put(instance, character, p);
        break;
    case PLACE_STARTCLIP:
        s_startclip(instance, character, p);
        break;
    case PLACE_CHANGE:
        // The interpolation argument is read just in the two cases that use it, since the other
        // commands fade nothing.
        s_change(instance, p, p.set, findInterpolation(lu(args, "interpolation")));
        break;
    case PLACE_SCHANGE:
        s_schange(instance, p, p.set, findInterpolation(lu(args, "interpolation")));
        break;
    case PLACE_JUMP:
        s_jump(instance, p, p.set);
        break;
    case PLACE_BUTTON: {
        const char *as = lu(args, "as");
        s_buttonput(character, *as ? as : "shape", p);
        break;
    }
    }
}

} // namespace

int c_placement(StringMap *args, int kind)
{
    // A button placement does not count as initial although it starts from cleared values, so
    // relative x and y are accepted there and count from 0.
    bool initial = kind == PLACE_PUT || kind == PLACE_STARTCLIP;
    if (kind == PLACE_CHANGE && s_getframe() == 1)
        warning("change commands in frame 1 will be ignored, please use the put command to set object "
                "parameters");

    const char *instance = lu(args, initial ? "instance" : "name");
    const char *character = initial ? lu(args, "character") : kind == PLACE_BUTTON ? lu(args, "name") : "";
    const char *luminance = lu(args, "luminance");
    // Without luminance the neutral transform stands in, so that readColour can merge
    // unconditionally.
    int lum = *luminance ? parseMulAdd(luminance) : packMulAdd(256, 0);
    if (*lu(args, "scale") && (*lu(args, "scalex") || *lu(args, "scaley")))
        syntaxerror("scalex/scaley and scale cannot both be set");

    Parameters p;
    DeepList start;
    // The starting values must be loaded before the readers run, because relative arguments are
    // offsets from what p holds at that moment.
    Rect box = startingValues(kind, instance, character, &p, &start);
    p.noinstancename = kind == PLACE_PUT && !strcmp(lu(args, "noinstancename"), "noinstancename");

    U16 set = readGeometry(args, initial, box, &p);
    set |= readColour(args, luminance, lum, &p);
    // Declared in this scope rather than in readLook, because p.filters points into it until
    // placeOrChange has returned.
    ParsedList parsed;
    set |= readLook(args, &p, &parsed);

    // Accepted for old scripts, and without effect: whoever gives one of
    // them a value hears so.
    for (const char *ignored : {"pivot", "ratio", "above", "below"})
        if (const char *value = lu(args, ignored); *value)
            warning("%s=%s is ignored: %s has no effect%s", ignored, value, ignored,
                    !strcmp(ignored, "pivot") ? " (pin sets the point of the character that lands on x, y)"
                                              : "");

    if (kind == PLACE_CHANGE && (set & (SET_X | SET_Y)))
        warning(
            "As of version 0.8.2 using the .change command to modify an object's position on the stage is "
            "considered deprecated. Future versions may consider x and y parameters for the .change "
            "command to be illegal; please use the .move command.");

    // With change_sets_all, parameters the script did not mention get a key as well, holding the
    // value they have at the current frame. Otherwise just the given ones are recorded.
    p.set = change_sets_all ? static_cast<U16>(SET_ALL) : set;
    placeOrChange(args, kind, instance, character, p);
    return 0;
}

int c_movement(StringMap *args, int kind)
{
    const char *instance = lu(args, "name");
    const char *xText = lu(args, "x");
    const char *yText = lu(args, "y");

    Parameters p = s_getParameters(instance);
    // Takes ownership of the filter copies at once, so they are released when the command returns.
    DeepList start(p.filters);

    U16 set = 0;
    if (*xText) {
        p.x = coordinate(xText, p.x, false, "x");
        set |= SET_X;
    }
    if (*yText) {
        p.y = coordinate(yText, p.y, false, "y");
        set |= SET_Y;
    }
    p.set = change_sets_all ? static_cast<U16>(SET_ALL) : set;

    switch (kind) {
    case MOVE_LINE:
        s_change(instance, p, p.set, findInterpolation(lu(args, "interpolation")));
        break;
    case MOVE_SMOOTH:
        s_schange(instance, p, p.set, findInterpolation(lu(args, "interpolation")));
        break;
    // An arc ignores the mask: both coordinates go to the sweep, and one that was left out keeps
    // its starting value.
    case MOVE_ARC: {
        int r = parseTwip(lu(args, "r"));
        // The radius is compared after conversion to twips, so 1 twip is the smallest that passes.
        if (r < 1)
            syntaxerror("sweep not possible: radius must be greater than 0.");
        int direction = parseDir(lu(args, "dir"));
        int shortArc = parseArc(lu(args, "arc"));
        Interpolation *inter = findInterpolation(lu(args, "interpolation"));
        s_sweep(instance, direction, shortArc, inter, r, p.x, p.y);
        break;
    }
    }
    return 0;
}

// The handlers from here to c_sweep share one signature and differ just in the kind they pass on,
// which selects the branch at the end of the common routine.
int c_put(StringMap *args)
{
    return c_placement(args, PLACE_PUT);
}

int c_startclip(StringMap *args)
{
    return c_placement(args, PLACE_STARTCLIP);
}

int c_change(StringMap *args)
{
    return c_placement(args, PLACE_CHANGE);
}

int c_schange(StringMap *args)
{
    return c_placement(args, PLACE_SCHANGE);
}

int c_jump(StringMap *args)
{
    return c_placement(args, PLACE_JUMP);
}

int c_move(StringMap *args)
{
    return c_movement(args, MOVE_LINE);
}

int c_smove(StringMap *args)
{
    return c_movement(args, MOVE_SMOOTH);
}

int c_sweep(StringMap *args)
{
    return c_movement(args, MOVE_ARC);
}

int c_toggle(StringMap *args)
{
    // The comparison is exact, so an empty value or another spelling such as "On" is an error,
    // raised before the instance is looked up.
    const char *value = lu(args, "fixed_alignment");
    int on;
    if (!strcmp(value, "on"))
        on = 1;
    else if (!strcmp(value, "off"))
        on = 0;
    else
        syntaxerror("values for toggle must be \"on\" or \"off\". %s is not legal.", value);
    s_toggle(lu(args, "name"), on);
    return 0;
}
