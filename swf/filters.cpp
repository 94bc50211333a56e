/*
 * Converts surface filters between their byte records in a tag and structs in memory. The type
 * byte comes first in both forms and decides the layout: reading allocates the struct for it and
 * fills it field by field, writing goes through the same fields in the same order, and the two
 * must be changed together. Skipping does not use the structs; it works out the record's length
 * from its first bytes, and so also handles kinds that cannot be read or written here.
 */
#include "swf/filters.h"

#include "base/mem.h"
#include "swf/records.h"
#include "swf/tags.h"

#include <cstdio>

const char *filtername[9] = {"dropshadow",  "blur",        "glow",          "bevel", "gradientglow",
                             "convolution", "colormatrix", "gradientbevel", nullptr};

int swf_FilterSize(U8 type)
{
    switch (type) {
    case FILTERTYPE_DROPSHADOW:
        return sizeof(DropShadowFilter);
    case FILTERTYPE_BLUR:
        return sizeof(BlurFilter);
    case FILTERTYPE_GLOW:
        return sizeof(GlowFilter);
    case FILTERTYPE_BEVEL:
        return sizeof(BevelFilter);
    case FILTERTYPE_GRADIENTGLOW:
        return sizeof(GradientGlowFilter);
    default:
        return 0;
    }
}

// The type must be one with a size above 0, otherwise there is no room for the type byte; both
// callers check that first. Writing through the Filter pointer works because type is the first
// member of every filter struct.
static Filter *alloc_filter(U8 type)
{
    Filter *f = static_cast<Filter *>(jal_calloc(swf_FilterSize(type)));
    f->type = type;
    return f;
}

Filter *swf_NewFilter(U8 type)
{
    // Narrower than what can be read: a glow record is accepted by swf_GetFilter but cannot be
    // created here.
    if (type != FILTERTYPE_DROPSHADOW && type != FILTERTYPE_BLUR && type != FILTERTYPE_BEVEL &&
        type != FILTERTYPE_GRADIENTGLOW) {
        std::fprintf(stderr, "Creation of filter type %02x not supported yet\n", type);
        return nullptr;
    }
    return alloc_filter(type);
}

void swf_DeleteFilter(Filter *filter)
{
    jal_free(filter);
}

// The flag bits of the last byte of a filter record.
static U8 bit(U8 byte, int n)
{
    return (byte >> n) & 1;
}

// The common tail of the drop-shadow, bevel and gradient-glow kinds: blur,
// angle, distance, strength, and a byte of flags (ontop for the kinds that
// have it) with the pass count in its low bits.
template <typename F> static void get_tail(Tag *tag, F *f)
{
    f->blurx = swf_GetFixed(tag);
    f->blury = swf_GetFixed(tag);
    f->angle = swf_GetFixed(tag);
    f->distance = swf_GetFixed(tag);
    f->strength = swf_GetFixed8(tag);
    U8 flags = swf_GetU8(tag);
    f->innershadow = bit(flags, 7);
    f->knockout = bit(flags, 6);
    f->composite = bit(flags, 5);
    // Chosen at compile time by whether the struct has an ontop member. Without one, bit 4 belongs
    // to the pass count: flags of 0xB3 give ontop 1 and 3 passes for a bevel, but 19 passes for a
    // drop shadow.
    if constexpr (requires { f->ontop; }) {
        f->ontop = bit(flags, 4);
        f->passes = flags & 0x0f;
    } else {
        f->passes = flags & 0x1f;
    }
}

// The passes are OR-ed in as given, not masked.
static U8 flag_byte(int b7, int b6, int b5, int b4, int passes)
{
    // For example, b7 and b5 set with 3 passes give 0xA3. Kinds without ontop pass 0 for b4, which
    // leaves that bit to a pass count of 16 or more.
    return static_cast<U8>((b7 ? 0x80 : 0) | (b6 ? 0x40 : 0) | (b5 ? 0x20 : 0) | (b4 ? 0x10 : 0) | passes);
}

template <typename F> static void set_tail(Tag *tag, const F *f)
{
    swf_SetFixed(tag, f->blurx);
    swf_SetFixed(tag, f->blury);
    swf_SetFixed(tag, f->angle);
    swf_SetFixed(tag, f->distance);
    swf_SetFixed8(tag, f->strength);
    // Stays 0 for a struct without ontop, so that bit 4 comes from the passes alone.
    int ontop = 0;
    if constexpr (requires { f->ontop; })
        ontop = f->ontop;
    swf_SetU8(tag, flag_byte(f->innershadow, f->knockout, f->composite, ontop, f->passes));
}

Filter *swf_GetFilter(Tag *tag)
{
    U8 type = swf_GetU8(tag);
    // Just the type byte has been read at this point, so the rest of an unsupported record is
    // still ahead of the read position.
    if (type > FILTERTYPE_GRADIENTGLOW) {
        std::fprintf(stderr, "Reading of filter type %02x not supported yet\n", type);
        return nullptr;
    }
    Filter *filter = alloc_filter(type);
    switch (type) {
    case FILTERTYPE_DROPSHADOW: {
        DropShadowFilter *f = reinterpret_cast<DropShadowFilter *>(filter);
        swf_GetRGBA(tag, &f->color);
        get_tail(tag, f);
        break;
    }
    case FILTERTYPE_BLUR: {
        BlurFilter *f = reinterpret_cast<BlurFilter *>(filter);
        f->blurx = swf_GetFixed(tag);
        f->blury = swf_GetFixed(tag);
        // The count sits in the upper five bits and the lower three are dropped: 0x18 means 3
        // passes.
        f->passes = swf_GetU8(tag) >> 3;
        break;
    }
    case FILTERTYPE_GLOW: {
        GlowFilter *f = reinterpret_cast<GlowFilter *>(filter);
        swf_GetRGBA(tag, &f->rgba);
        f->blurx = swf_GetFixed(tag);
        f->blury = swf_GetFixed(tag);
        f->strength = swf_GetFixed8(tag);
        U8 flags = swf_GetU8(tag);
        f->innerglow = bit(flags, 7);
        f->knockout = bit(flags, 6);
        f->composite = bit(flags, 5);
        f->passes = flags & 0x1f;
        break;
    }
    case FILTERTYPE_BEVEL: {
        // Players take the first colour of the record as the highlight
        // and the second as the shadow.
        BevelFilter *f = reinterpret_cast<BevelFilter *>(filter);
        swf_GetRGBA(tag, &f->highlight);
        swf_GetRGBA(tag, &f->shadow);
        get_tail(tag, f);
        break;
    }
    case FILTERTYPE_GRADIENTGLOW: {
        GradientGlowFilter *f = reinterpret_cast<GradientGlowFilter *>(filter);
        int n = swf_GetU8(tag);
        // The gradient and its two arrays are allocated separately from the filter, so whoever
        // takes the filter has to free them as well.
        Gradient *g = static_cast<Gradient *>(jal_calloc(sizeof(Gradient)));
        g->num = n;
        g->rgba = static_cast<RGBA *>(jal_calloc(n * static_cast<int>(sizeof(RGBA))));
        g->ratios = static_cast<U8 *>(jal_calloc(n));
        // All the colours come first and then all the ratios, not in pairs, hence two loops.
        for (int i = 0; i < n; i++)
            swf_GetRGBA(tag, &g->rgba[i]);
        for (int i = 0; i < n; i++)
            g->ratios[i] = swf_GetU8(tag);
        f->gradient = g;
        get_tail(tag, f);
        break;
    }
    }
    return filter;
}

void swf_SetFilter(Tag *tag, Filter *filter)
{
    swf_SetU8(tag, filter->type);
    switch (filter->type) {
    case FILTERTYPE_DROPSHADOW: {
        DropShadowFilter *f = reinterpret_cast<DropShadowFilter *>(filter);
        swf_SetRGBA(tag, &f->color);
        set_tail(tag, f);
        break;
    }
    case FILTERTYPE_BLUR: {
        BlurFilter *f = reinterpret_cast<BlurFilter *>(filter);
        swf_SetFixed(tag, f->blurx);
        swf_SetFixed(tag, f->blury);
        // Reverses the shift done on reading; 31 passes give 0xF8, the largest count that fits the
        // byte.
        swf_SetU8(tag, static_cast<U8>(f->passes << 3));
        break;
    }
    case FILTERTYPE_GLOW: {
        GlowFilter *f = reinterpret_cast<GlowFilter *>(filter);
        swf_SetRGBA(tag, &f->rgba);
        swf_SetFixed(tag, f->blurx);
        swf_SetFixed(tag, f->blury);
        swf_SetFixed8(tag, static_cast<float>(f->strength));
        swf_SetU8(tag, flag_byte(f->innerglow, f->knockout, f->composite, 0, f->passes));
        break;
    }
    case FILTERTYPE_BEVEL: {
        // The highlight first: players read the colours in that order, so
        // that the shadow falls on the side a drop shadow of the same
        // angle would.
        BevelFilter *f = reinterpret_cast<BevelFilter *>(filter);
        swf_SetRGBA(tag, &f->highlight);
        swf_SetRGBA(tag, &f->shadow);
        set_tail(tag, f);
        break;
    }
    case FILTERTYPE_GRADIENTGLOW: {
        GradientGlowFilter *f = reinterpret_cast<GradientGlowFilter *>(filter);
        const Gradient *g = f->gradient;
        // A missing gradient is written as one with no colours. The count takes one byte, so num
        // has to stay within 255.
        int n = g ? g->num : 0;
        swf_SetU8(tag, static_cast<U8>(n));
        for (int i = 0; i < n; i++)
            swf_SetRGBA(tag, &g->rgba[i]);
        for (int i = 0; i < n; i++)
            swf_SetU8(tag, g->ratios[i]);
        set_tail(tag, f);
        break;
    }
    default:
        std::fprintf(stderr, "Writing of filter type %02x not supported yet\n", filter->type);
        break;
    }
}

int swf_SkipFilter(Tag *tag)
{
    // Filter records start on a byte boundary, and the length is worked out from whole bytes.
    swf_ResetReadBits(tag);
    U32 left = tag->len - tag->pos;
    if (left < 1)
        return 0;
    // The type is looked at without moving the read position, so an unknown type leaves it on the
    // type byte.
    const U8 *p = tag->data + tag->pos;
    U32 size;
    switch (p[0]) {
    case FILTERTYPE_DROPSHADOW:
        // Type, colour, four FIXED values, a FIXED8 and the flags: 24 bytes.
        size = 1 + 4 + 16 + 2 + 1;
        break;
    case FILTERTYPE_BLUR:
        size = 1 + 8 + 1;
        break;
    case FILTERTYPE_GLOW:
        size = 1 + 4 + 8 + 2 + 1;
        break;
    case FILTERTYPE_BEVEL:
        // Like the drop shadow but with two colours: 28 bytes.
        size = 1 + 8 + 16 + 2 + 1;
        break;
    case FILTERTYPE_GRADIENTGLOW:
    case FILTERTYPE_GRADIENTBEVEL:
        // colour count, colours and ratios, four FIXED, FIXED8, flags
        size = left < 2 ? 2 : 1 + 1 + 5u * p[1] + 16 + 2 + 1;
        break;
    case FILTERTYPE_CONVOLUTION:
        // matrix width and height, divisor, bias, the matrix, default
        // colour, flags
        size = left < 3 ? 3 : 1 + 2 + 8 + 4u * p[1] * p[2] + 4 + 1;
        break;
    case FILTERTYPE_COLORMATRIX:
        size = 1 + 20 * 4;
        break;
    default:
        return 0;
    }
    // Compared with the bytes left rather than added to the position first, so the sum cannot
    // overflow.
    if (size > left) {
        tag->pos = tag->len;
        return 0;
    }
    tag->pos += size;
    return 1;
}
