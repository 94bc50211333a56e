/*
 * Works out the filter list of an instance at a given frame from a chain of keys in frame order.
 * filterState_value finds the keys around the frame and either copies one key's list or has
 * interpolateFilterList blend two. That function pairs the filters by position and kind, with
 * neutral filters filling the gaps, and interpolateFilter eases each pair field by field. Lists
 * and filters handed back are deep copies, so the caller can free them without touching the keys
 * or the shared neutral filters.
 */
#include "tessel/filterinterp.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/mem.h"
#include "swf/objects.h"
#include "tessel/commands.h"
#include "tessel/easing.h"

namespace
{

// Truncated toward zero and held to the range (NaN gives lo).
int toRange(double v, int lo, int hi)
{
    // Written as a negation because every comparison with NaN is false. Both bounds are tested
    // before the cast, since converting a double outside the range of int is undefined.
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int>(v);
}

double ease(Interpolation *inter, double from, double to, float t)
{
    // The values pass through float, which holds the byte-sized colours, ratios and pass counts
    // exactly. insertNode reaches this with a null inter.
    return interpolateScalar(inter, static_cast<float>(from), static_cast<float>(to), t);
}

bool sameColor(RGBA a, RGBA b)
{
    return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b;
}

bool sameGradient(const Gradient *g, const Gradient *h)
{
    // Two absent gradients are equal; an absent one differs from any present one, even one without
    // stops.
    if (!g || !h)
        return g == h;
    // The counts must agree before the loop, which would otherwise read past the shorter arrays.
    if (g->num != h->num)
        return false;
    for (int i = 0; i < g->num; i++)
        if (g->ratios[i] != h->ratios[i] || !sameColor(g->rgba[i], h->rgba[i]))
            return false;
    return true;
}

// The fields that drop shadows, bevels and gradient glows share.
template <class F> bool sameShadow(const F *a, const F *b)
{
    // Passes and on/off flags are left to sameFlags. The comparison is exact, which suits values
    // copied unchanged from one record to another.
    return a->blurx == b->blurx && a->blury == b->blury && a->angle == b->angle &&
           a->distance == b->distance && a->strength == b->strength;
}

// The pass count shares its byte with the flags (four bits of it where there
// is an ontop flag, else five; a blur's five bits stand alone): an easing
// that overshoots must not spill into them.
const int kMaxPasses = 31;
template <class F> constexpr int maxPasses()
{
    // Decided at compile time by whether F has an ontop field: 15 for bevels and gradient glows,
    // 31 for drop shadows. A new kind with that field gets the lower limit by itself.
    if constexpr (requires(F f) { f.ontop; })
        return 15;
    return kMaxPasses;
}

template <class F> void easeShadow(F *r, const F *a, const F *b, Interpolation *inter, float t)
{
    r->blurx = ease(inter, a->blurx, b->blurx, t);
    r->blury = ease(inter, a->blury, b->blury, t);
    r->angle = ease(inter, a->angle, b->angle, t);
    r->distance = ease(inter, a->distance, b->distance, t);
    r->strength = static_cast<float>(ease(inter, a->strength, b->strength, t));
    // Should the easing give 17.2, a bevel is held to 15 while a drop shadow gets 17, the fraction
    // being dropped.
    r->passes = toRange(ease(inter, a->passes, b->passes, t), 0, maxPasses<F>());
}

template <class F> bool sameFlags(const F *a, const F *b)
{
    bool same = a->innershadow == b->innershadow && a->knockout == b->knockout &&
                a->composite == b->composite && a->passes == b->passes;
    // Drop shadows have no such field, so the line must vanish at compile time for them.
    if constexpr (requires { a->ontop; })
        same = same && a->ontop == b->ontop;
    return same;
}

// Whether the filter is its kind's neutral filter, or has every field of it.
bool isNeutral(const Filter *f)
{
    const Filter *n = neutralFilter(f->type);
    if (!n)
        return false;
    // Catches the shared filter itself, which the pairing code puts in for a missing side. The
    // field comparison below is for separate records with equal values.
    if (f == n)
        return true;
    switch (f->type) {
    case FILTERTYPE_BLUR: {
        auto *a = reinterpret_cast<const BlurFilter *>(f);
        auto *b = reinterpret_cast<const BlurFilter *>(n);
        return a->blurx == b->blurx && a->blury == b->blury && a->passes == b->passes;
    }
    case FILTERTYPE_DROPSHADOW: {
        auto *a = reinterpret_cast<const DropShadowFilter *>(f);
        auto *b = reinterpret_cast<const DropShadowFilter *>(n);
        return sameColor(a->color, b->color) && sameShadow(a, b) && sameFlags(a, b);
    }
    case FILTERTYPE_BEVEL: {
        auto *a = reinterpret_cast<const BevelFilter *>(f);
        auto *b = reinterpret_cast<const BevelFilter *>(n);
        return sameColor(a->shadow, b->shadow) && sameColor(a->highlight, b->highlight) && sameShadow(a, b) &&
               sameFlags(a, b);
    }
    case FILTERTYPE_GRADIENTGLOW: {
        auto *a = reinterpret_cast<const GradientGlowFilter *>(f);
        auto *b = reinterpret_cast<const GradientGlowFilter *>(n);
        // Gradients are compared by content, because a copied glow has its own gradient at another
        // address.
        return sameGradient(a->gradient, b->gradient) && sameShadow(a, b) && sameFlags(a, b);
    }
    default:
        return false;
    }
}

// "+blur+dropshadow"
std::string listNames(const FilterList *list)
{
    std::string names;
    for (int i = 0; i < list->num; i++) {
        U8 type = list->filter[i]->type;
        names += '+';
        // The type is a byte and could exceed the name table, so it is checked before indexing.
        names += type < 8 ? filtername[type] : "?";
    }
    return names;
}

// The on/off flags of an interpolated filter: from b while a is neutral;
// otherwise from a up to the middle (or towards a neutral b), then from b.
template <class F> void takeFlags(F *out, const F *a, const F *b, bool aNeutral, bool bNeutral, float t)
{
    // A filter that fades in or out keeps its own flags throughout, so an inner shadow does not
    // turn into an outer one halfway. Between two real filters, t = 0.5 still takes a and 0.51
    // takes b. The plain t decides, not the eased one.
    const F *from = aNeutral ? (bNeutral ? a : b) : (bNeutral || t <= 0.5f ? a : b);
    out->innershadow = from->innershadow;
    out->knockout = from->knockout;
    out->composite = from->composite;
    if constexpr (requires { out->ontop; })
        out->ontop = from->ontop;
}

} // namespace

// ---------------------------------------------------------------------------
// Copies

Filter *neutralFilter(U8 type)
{
    // The result is a shared object: callers must neither free nor change it, and copy it before
    // writing.
    switch (type) {
    case FILTERTYPE_DROPSHADOW:
        return noDropshadow;
    case FILTERTYPE_BLUR:
        return noBlur;
    case FILTERTYPE_BEVEL:
        return noBevel;
    case FILTERTYPE_GRADIENTGLOW:
        return noGradientGlow;
    default:
        return nullptr;
    }
}

// Here room is a capacity in stops, not the number of stops. It is raised to at least 16 and to
// the source's count: 3 stops with room 5 get space for 16. A null source gives an empty gradient,
// not null.
Gradient *copyGradient(const Gradient *g, int room)
{
    Gradient *c = static_cast<Gradient *>(jal_calloc(sizeof(Gradient)));
    int n = g ? g->num : 0;
    if (n < 0)
        n = 0;
    if (room < n)
        room = n;
    if (room < 16)
        room = 16;
    c->num = n;
    c->ratios = static_cast<U8 *>(jal_calloc(room));
    c->rgba = static_cast<RGBA *>(jal_calloc(room * static_cast<int>(sizeof(RGBA))));
    // This test also keeps a null g from being read, since n is then 0.
    if (n) {
        memcpy(c->ratios, g->ratios, n);
        memcpy(c->rgba, g->rgba, n * sizeof(RGBA));
    }
    return c;
}

void freeGradient(Gradient *g)
{
    if (!g)
        return;
    jal_free(g->ratios);
    jal_free(g->rgba);
    jal_free(g);
}

Filter *copyFilter(const Filter *filter)
{
    // The size depends on the kind, because each kind's struct goes on beyond the common Filter
    // part.
    int size = swf_FilterSize(filter->type);
    if (!size)
        syntaxerror("Internal error: unsupported filterype, cannot copy");
    Filter *c = static_cast<Filter *>(jal_alloc(size));
    memcpy(c, filter, size);
    // The memcpy has copied only the pointer. Without a gradient of its own, freeing the copy
    // would free the source's gradient too. A null gradient becomes an empty one.
    if (c->type == FILTERTYPE_GRADIENTGLOW) {
        auto *glow = reinterpret_cast<GradientGlowFilter *>(c);
        glow->gradient = copyGradient(glow->gradient, 16);
    }
    return c;
}

void freeFilter(Filter *filter)
{
    if (!filter)
        return;
    // The filter must own its gradient. A glow stored by s_gradientglow borrows the gradient from
    // its definition, so it must not be passed here.
    if (filter->type == FILTERTYPE_GRADIENTGLOW)
        freeGradient(reinterpret_cast<GradientGlowFilter *>(filter)->gradient);
    jal_free(filter);
}

FilterList *copyFilterList(const FilterList *list)
{
    if (!list)
        return nullptr;
    FilterList *c = static_cast<FilterList *>(jal_calloc(sizeof(FilterList)));
    // The list has eight slots, so a larger count is not followed past them; the copy's num counts
    // what was really copied.
    for (int i = 0; i < list->num && i < 8; i++)
        c->filter[c->num++] = copyFilter(list->filter[i]);
    return c;
}

void freeFilterList(FilterList *list)
{
    if (!list)
        return;
    for (int i = 0; i < list->num && i < 8; i++)
        freeFilter(list->filter[i]);
    jal_free(list);
}

// ---------------------------------------------------------------------------
// Colours and gradients

RGBA interpolateColor(RGBA a, RGBA b, Interpolation *inter, float t)
{
    RGBA c;
    // Each channel is eased by itself and held to a byte, because an overshooting easing could
    // give 260, which would wrap round to 4.
    c.a = static_cast<U8>(toRange(ease(inter, a.a, b.a, t), 0, 255));
    c.r = static_cast<U8>(toRange(ease(inter, a.r, b.r, t), 0, 255));
    c.g = static_cast<U8>(toRange(ease(inter, a.g, b.g, t), 0, 255));
    c.b = static_cast<U8>(toRange(ease(inter, a.b, b.b, t), 0, 255));
    return c;
}

// Needs at least one stop and allocated room for one more; it does not reallocate.
void insertNode(Gradient *g, int pos)
{
    int n = g->num;
    U8 ratio;
    RGBA color;
    if (pos <= 0) {
        pos = 0;
        // Halfway between 0 and the first stop, in that stop's colour: a first stop at 100 gives
        // 50.
        ratio = static_cast<U8>(g->ratios[0] / 2);
        color = g->rgba[0];
    } else if (pos >= n) {
        pos = n;
        // Halfway between the last stop and 255: a last stop at 100 gives 177.
        ratio = static_cast<U8>((g->ratios[n - 1] + 255) / 2);
        color = g->rgba[n - 1];
    } else {
        ratio = static_cast<U8>((g->ratios[pos - 1] + g->ratios[pos]) / 2);
        // The new stop takes the middle colour of its neighbours, so the gradient looks nearly the
        // same after it.
        color = interpolateColor(g->rgba[pos - 1], g->rgba[pos], nullptr, 0.5f);
    }
    // The ranges overlap, hence memmove. Ratio and colour were worked out above, before their
    // neighbours shift.
    memmove(g->ratios + pos + 1, g->ratios + pos, n - pos);
    memmove(g->rgba + pos + 1, g->rgba + pos, (n - pos) * sizeof(RGBA));
    g->ratios[pos] = ratio;
    g->rgba[pos] = color;
    g->num = n + 1;
}

void insertOptimalNode(Gradient *g)
{
    // A gradient without stops draws nothing: it grows from a transparent
    // stop at the start.
    if (g->num <= 0) {
        g->ratios[0] = 0;
        g->rgba[0] = RGBA{};
        g->num = 1;
        return;
    }
    // The gap before the first stop is the starting candidate. Ratios 0, 100 and 255 have gaps 0,
    // 100, 155 and 0 at the end, so best is 2 and the new stop lands at 177. On a tie the earlier
    // gap wins.
    int best = 0;
    int widest = g->ratios[0];
    for (int i = 1; i < g->num; i++) {
        int gap = g->ratios[i] - g->ratios[i - 1];
        if (gap > widest) {
            widest = gap;
            best = i;
        }
    }
    if (255 - g->ratios[g->num - 1] > widest)
        best = g->num;
    insertNode(g, best);
}

Gradient *growGradient(const Gradient *g, int count)
{
    // Passing count as the room reserves space for every stop added below. A gradient that already
    // has count stops or more comes back as a plain copy.
    Gradient *c = copyGradient(g, count);
    while (c->num < count)
        insertOptimalNode(c);
    return c;
}

Gradient *interpolateNodes(const Gradient *g, const Gradient *h, Interpolation *inter, float t)
{
    // Stops are matched by index, so unequal counts would read past one of the arrays;
    // interpolateGradient evens them out first.
    if (g->num != h->num)
        syntaxerror("Internal error: gradients are not equal in size");
    Gradient *r = copyGradient(g, g->num);
    for (int i = 0; i < g->num; i++) {
        r->ratios[i] = static_cast<U8>(toRange(ease(inter, g->ratios[i], h->ratios[i], t), 0, 255));
        r->rgba[i] = interpolateColor(g->rgba[i], h->rgba[i], inter, t);
    }
    return r;
}

Gradient *interpolateGradient(const Gradient *g, const Gradient *h, Interpolation *inter, float t)
{
    if (g->num == h->num)
        return interpolateNodes(g, h, inter, t);
    Gradient *grown;
    Gradient *r;
    // The shorter side is grown in a temporary copy, leaving the caller's gradient alone. The
    // argument order stays g then h, so t keeps its direction.
    if (g->num < h->num) {
        grown = growGradient(g, h->num);
        r = interpolateNodes(grown, h, inter, t);
    } else {
        grown = growGradient(h, g->num);
        r = interpolateNodes(g, grown, inter, t);
    }
    // The result has arrays of its own, so the temporary can go.
    freeGradient(grown);
    return r;
}

// ---------------------------------------------------------------------------
// Filters

Filter *interpolateFilter(const Filter *a, const Filter *b, Interpolation *inter, float t)
{
    if (!a && !b)
        return nullptr;
    // interpolateFilterList does not run into this, as it splits a mixed pair into two pairs of
    // one kind each.
    if (a && b && a->type != b->type)
        syntaxerror("can't interpolate between %s and %s filters yet",
                    a->type < 8 ? filtername[a->type] : "?", b->type < 8 ? filtername[b->type] : "?");
    // Has to be noted before a is replaced by the neutral filter below.
    bool aMissing = !a;
    U8 type = a ? a->type : b->type;
    if (!a)
        a = neutralFilter(type);
    if (!b)
        b = neutralFilter(type);
    if (!a || !b)
        syntaxerror("Internal error: unsupported filtertype, cannot match filterlists");
    bool aNeutral = isNeutral(a);
    bool bNeutral = isNeutral(b);

    switch (type) {
    case FILTERTYPE_BLUR: {
        auto *fa = reinterpret_cast<const BlurFilter *>(a);
        auto *fb = reinterpret_cast<const BlurFilter *>(b);
        // With equal radii there is nothing to blend, and no filter is made if the caller gave no
        // a.
        if (fa->blurx == fb->blurx && fa->blury == fb->blury)
            return aMissing ? nullptr : copyFilter(a);
        auto *r = reinterpret_cast<BlurFilter *>(copyFilter(a));
        r->blurx = ease(inter, fa->blurx, fb->blurx, t);
        r->blury = ease(inter, fa->blury, fb->blury, t);
        r->passes = toRange(ease(inter, fa->passes, fb->passes, t), 0, kMaxPasses);
        return reinterpret_cast<Filter *>(r);
    }
    case FILTERTYPE_DROPSHADOW: {
        auto *fa = reinterpret_cast<const DropShadowFilter *>(a);
        auto *fb = reinterpret_cast<const DropShadowFilter *>(b);
        if (sameColor(fa->color, fb->color) && sameShadow(fa, fb))
            return copyFilter(a);
        // Starting from a full copy carries over the type and whatever is not set below; a itself
        // may be a shared neutral filter and must stay unchanged.
        auto *r = reinterpret_cast<DropShadowFilter *>(copyFilter(a));
        r->color = interpolateColor(fa->color, fb->color, inter, t);
        easeShadow(r, fa, fb, inter, t);
        takeFlags(r, fa, fb, aNeutral, bNeutral, t);
        return reinterpret_cast<Filter *>(r);
    }
    case FILTERTYPE_BEVEL: {
        auto *fa = reinterpret_cast<const BevelFilter *>(a);
        auto *fb = reinterpret_cast<const BevelFilter *>(b);
        if (sameColor(fa->shadow, fb->shadow) && sameColor(fa->highlight, fb->highlight) &&
            sameShadow(fa, fb))
            return copyFilter(a);
        auto *r = reinterpret_cast<BevelFilter *>(copyFilter(a));
        r->shadow = interpolateColor(fa->shadow, fb->shadow, inter, t);
        r->highlight = interpolateColor(fa->highlight, fb->highlight, inter, t);
        easeShadow(r, fa, fb, inter, t);
        takeFlags(r, fa, fb, aNeutral, bNeutral, t);
        return reinterpret_cast<Filter *>(r);
    }
    case FILTERTYPE_GRADIENTGLOW: {
        auto *fa = reinterpret_cast<const GradientGlowFilter *>(a);
        auto *fb = reinterpret_cast<const GradientGlowFilter *>(b);
        if (sameGradient(fa->gradient, fb->gradient) && sameShadow(fa, fb))
            return copyFilter(a);
        auto *r = reinterpret_cast<GradientGlowFilter *>(copyFilter(a));
        easeShadow(r, fa, fb, inter, t);
        if (fa->gradient && fb->gradient) {
            // The copy came with its own gradient, which must be freed before the pointer is
            // replaced. If either side has no gradient, the copy of a's stays.
            freeGradient(r->gradient);
            r->gradient = interpolateGradient(fa->gradient, fb->gradient, inter, t);
        }
        takeFlags(r, fa, fb, aNeutral, bNeutral, t);
        return reinterpret_cast<Filter *>(r);
    }
    default:
        // Reached when both sides were given with an unknown kind; with one side missing, the
        // lookup of its neutral filter has already failed.
        syntaxerror("Internal error: unsupported filterype, cannot copy");
    }
}

FilterList *interpolateFilterList(const FilterList *S, const FilterList *E, Interpolation *inter, float t)
{
    if (!S && !E)
        return nullptr;
    int ns = S ? S->num : 0;
    int ne = E ? E->num : 0;
    // Two lists of eight filters that differ at every position need two pairs each, which makes
    // 16.
    const Filter *from[16];
    const Filter *to[16];
    int pairs = 0;
    auto neutral = [](const Filter *f) -> const Filter * {
        const Filter *n = neutralFilter(f->type);
        if (!n)
            syntaxerror("Internal error: unsupported filtertype, cannot match filterlists");
        return n;
    };
    auto add = [&](const Filter *a, const Filter *b) {
        if (pairs < 16) {
            from[pairs] = a;
            to[pairs] = b;
            pairs++;
        }
    };
    // Blur, bevel against blur, dropshadow, blur gives four pairs: blur to blur, bevel to neutral,
    // neutral to dropshadow, and neutral to blur.
    int common = ns < ne ? ns : ne;
    for (int i = 0; i < common; i++) {
        const Filter *a = S->filter[i];
        const Filter *b = E->filter[i];
        if (a->type == b->type) {
            add(a, b);
        } else {
            // Different kinds cannot be blended, so the old filter fades out while the new one
            // fades in beside it.
            add(a, neutral(a));
            add(neutral(b), b);
        }
    }
    for (int i = common; i < ns; i++)
        add(S->filter[i], neutral(S->filter[i]));
    for (int i = common; i < ne; i++)
        add(neutral(E->filter[i]), E->filter[i]);

    FilterList *list = static_cast<FilterList *>(jal_calloc(sizeof(FilterList)));
    for (int i = 0; i < pairs; i++) {
        Filter *f = interpolateFilter(from[i], to[i], inter, t);
        if (!f)
            continue;
        // Only eight filters fit, and a surplus one must be freed as nothing else holds it.
        // Neighbouring keys accepted by filterState_append stay within eight.
        if (list->num == 8) {
            freeFilter(f);
            continue;
        }
        list->filter[list->num++] = f;
    }
    return list;
}

// ---------------------------------------------------------------------------
// The key list

FilterState *filterState_new()
{
    return static_cast<FilterState *>(jal_calloc(sizeof(FilterState)));
}

void filterState_free(FilterState *list)
{
    while (list) {
        // The link is read before the key that holds it is freed.
        FilterState *next = list->next;
        freeFilterList(list->filters);
        jal_free(list);
        list = next;
    }
}

// The list takes over the key, and on an error the key is freed here, so the caller must not use
// it after a failure.
void filterState_append(FilterState *list, FilterState *key)
{
    // Only the first key's last pointer is kept up to date, so list must be the head of the chain.
    FilterState *last = list->last ? list->last : list;
    while (last->next)
        last = last->next;
    if (last->filters && key->filters) {
        int n = last->filters->num, m = key->filters->num;
        int k = n < m ? n : m;
        // Counts the pairs that interpolateFilterList would make. With 3 and 2 filters, the
        // surplus is 1; one matching pair adds 1 and one mixed pair adds 2, giving 4. The two
        // counts must be changed together.
        int merged = (n - k) + (m - k);
        for (int i = 0; i < k; i++)
            merged += last->filters->filter[i]->type == key->filters->filter[i]->type ? 1 : 2;
        if (merged > 8) {
            // The names are taken before the key is freed, because listNames reads its filters.
            std::string a = listNames(last->filters), b = listNames(key->filters);
            filterState_free(key);
            syntaxerror("filterlists %s and %s cannot be interpolated.", a.c_str(), b.c_str());
        }
    }
    key->next = nullptr;
    last->next = key;
    list->last = key;
}

int filterState_differs(FilterState *list, U16 frame)
{
    // The first key at or after the frame decides. With keys at 1 and 10, frame 5 differs if the
    // key at 10 is a change but not if it is a jump; frame 10 differs either way, and frame 11
    // does not.
    for (FilterState *s = list; s; s = s->next)
        if (s->frame >= frame)
            return s->frame == frame || s->function != STATE_JUMP;
    return 0;
}

FilterList *filterState_value(FilterState *list, float frame)
{
    if (!list)
        return nullptr;
    FilterState *prev = list;
    FilterState *s = list;
    // Stops at the first key at or after the frame, with prev just before it. This relies on the
    // keys being in frame order.
    while (s && s->frame < frame) {
        prev = s;
        s = s->next;
    }
    // Past the last key its list simply holds.
    if (!s)
        return copyFilterList(prev->filters);
    if (s->frame == frame) {
        // Of several keys on one frame, the last one added wins.
        while (s->next && s->next->frame == s->frame)
            s = s->next;
        return copyFilterList(s->filters);
    }
    // The loop did not move, so the frame lies before the first key, whose list is used.
    if (prev == s)
        return copyFilterList(s->filters);
    // The later key says how the stretch leading up to it is filled.
    switch (s->function) {
    case STATE_START:
        return copyFilterList(s->filters);
    case STATE_CHANGE:
    // A filter list has no curve to follow: a smooth change goes there as a
    // change does, instead of showing no filters at all until its frame.
    case STATE_SCHANGE: {
        // With keys at 10 and 20, frame 15 gives 0.5. The divisor cannot be zero, since the frame
        // lies strictly between the two keys here.
        float r = (frame - prev->frame) / static_cast<float>(s->frame - prev->frame);
        return interpolateFilterList(prev->filters, s->filters, s->interpolation, r);
    }
    case STATE_JUMP:
        // A jump shows the old list right up to its own frame, which was handled above.
        return copyFilterList(prev->filters);
    default:
        return nullptr;
    }
}
