/*
 * Translates display-list placement tags between their bytes and PlaceObject records, and builds
 * tag bodies straight from arguments. For PlaceObject2 and PlaceObject3, the reader and both
 * writers keep one field order, in which leading flag bits announce the optional fields that
 * follow. A field left out stands for a neutral value: identity matrix, unit colour transform,
 * zero or null. The record writer derives its flags from the record's contents, while the
 * placement helpers share one routine in which id 0 means changing what is already at the depth.
 */
#include "swf/objects.h"

#include "base/mem.h"
#include "swf/records.h"
#include "swf/tags.h"

#include <cstdio>
#include <cstring>

const char *blendModeNames[16] = {"normal", "normal2",    "layer",     "multiply",  "screen", "lighten",
                                  "darken", "difference", "add",       "substract", "invert", "alpha",
                                  "erase",  "overlay",    "hardlight", nullptr};

// First flag byte.
enum {
    PF_MOVE = 0x01,
    PF_CHAR = 0x02,
    PF_MATRIX = 0x04,
    PF_CXFORM = 0x08,
    PF_RATIO = 0x10,
    PF_NAME = 0x20,
    PF_CLIPDEPTH = 0x40,
};

// Second flag byte of PlaceObject3.
enum {
    PF2_FILTERS = 0x01,
    PF2_BLENDMODE = 0x02,
    PF2_CLASSNAME = 0x08,
    PF2_IMAGE = 0x10,
};

// Matrix scales are 16.16 fixed point, so 0x10000 is 1.0; colour multipliers are 8.8, so 256 is
// 1.0.
static const Matrix kIdentity = {0x10000, 0, 0, 0, 0x10000, 0};
static const CXForm kUnitCXForm = {256, 0, 256, 0, 256, 0, 256, 0};

int isUnitMatrix(Matrix *m)
{
    // Both scales must agree: 0x10000 with 0 is a real scale and not a unit matrix.
    bool scale = (m->sx == 0x10000 && m->sy == 0x10000) || (m->sx == 0 && m->sy == 0);
    return scale && !m->r0 && !m->r1 && !m->tx && !m->ty;
}

int isUnitCXForm(CXForm *cx)
{
    bool mult = (cx->a0 == 256 && cx->r0 == 256 && cx->g0 == 256 && cx->b0 == 256) ||
                (!cx->a0 && !cx->r0 && !cx->g0 && !cx->b0);
    return mult && !cx->a1 && !cx->r1 && !cx->g1 && !cx->b1;
}

// Exactly the unit transform, as the placement helpers test it.
static bool is_exact_unit(const CXForm *cx)
{
    // Stricter than isUnitCXForm: all-zero multipliers do not pass here, so a transform that
    // blanks every channel is still written by objectplace.
    return cx->a0 == 256 && cx->r0 == 256 && cx->g0 == 256 && cx->b0 == 256 && !cx->a1 && !cx->r1 &&
           !cx->g1 && !cx->b1;
}

static void fresh(PlaceObject *obj)
{
    std::memset(obj, 0, sizeof *obj);
    obj->matrix = kIdentity;
    obj->cxform = kUnitCXForm;
}

// A NUL-terminated string from the next whole byte, copied to the heap. A
// string that runs to the end of the data keeps the bytes that are there.
static char *read_name(Tag *tag)
{
    // The field before may have ended inside a byte, as a matrix can, while strings start on a
    // byte boundary.
    swf_ResetReadBits(tag);
    const U8 *start = tag->data + tag->pos;
    // The subtraction is unsigned, so it relies on pos not being beyond len.
    U32 left = tag->len - tag->pos;
    const U8 *end = left ? static_cast<const U8 *>(std::memchr(start, 0, left)) : nullptr;
    U32 n = end ? static_cast<U32>(end - start) : left;
    char *name = static_cast<char *>(jal_alloc(static_cast<int>(n) + 1));
    if (n)
        std::memcpy(name, start, n);
    name[n] = 0;
    // The terminator is stepped over only if it was found, which keeps pos at len for a cut-off
    // string. With "ab" and a NUL pos grows by 3, with a bare "ab" at the end by 2.
    tag->pos += end ? n + 1 : n;
    return name;
}

// The record is overwritten without freeing anything, so a record being reused must go through
// swf_PlaceObjectFree first or its old name leaks.
void swf_GetPlaceObject(Tag *tag, PlaceObject *obj)
{
    std::memset(obj, 0, sizeof *obj);
    if (!tag) {
        obj->matrix = kIdentity;
        obj->cxform = kUnitCXForm;
        return;
    }
    swf_SetTagPos(tag, 0);

    if (tag->id == TAG_PLACEOBJECT) {
        // This oldest layout has no flags and puts the id before the depth; the later ones put the
        // depth first.
        obj->id = swf_GetU16(tag);
        obj->depth = swf_GetU16(tag);
        swf_GetMatrix(tag, &obj->matrix);
        // The colour transform is optional in this record: a record that
        // ends after the matrix has none.
        swf_ResetReadBits(tag);
        if (tag->pos < tag->len)
            swf_GetCXForm(tag, &obj->cxform, 0);
        else
            obj->cxform = kUnitCXForm;
        return;
    }
    // On a foreign tag the record stays all zero, matrix and colour multipliers included, unlike
    // the neutral record a null tag gives.
    if (tag->id != TAG_PLACEOBJECT2 && tag->id != TAG_PLACEOBJECT3) {
        std::fprintf(stderr, "jalswf: Bad Tag: %d not a placeobject\n", tag->id);
        return;
    }

    bool po3 = tag->id == TAG_PLACEOBJECT3;
    U8 flags = swf_GetU8(tag);
    // Zero for PlaceObject2, so no test of a second-byte flag can succeed there.
    U8 flags2 = po3 ? swf_GetU8(tag) : 0;
    // Puts neutral values in place of the zeros, so parts without a flag need no handling below.
    fresh(obj);
    obj->flags = flags;
    obj->depth = swf_GetU16(tag);
    obj->move = (flags & PF_MOVE) ? 1 : 0;
    // The class name of PlaceObject3 precedes the character id.
    if (po3 && ((flags2 & PF2_CLASSNAME) || ((flags2 & PF2_IMAGE) && (flags & PF_CHAR))))
        jal_free(read_name(tag));
    if (flags & PF_CHAR)
        obj->id = swf_GetU16(tag);
    if (flags & PF_MATRIX)
        swf_GetMatrix(tag, &obj->matrix);
    if (flags & PF_CXFORM)
        swf_GetCXForm(tag, &obj->cxform, 1);
    if (flags & PF_RATIO)
        obj->ratio = swf_GetU16(tag);
    if (flags & PF_NAME)
        obj->name = read_name(tag);
    if (flags & PF_CLIPDEPTH)
        obj->clipdepth = swf_GetU16(tag);
    if (po3) {
        // Cleared once a filter cannot be skipped: the position of the blend mode is then unknown,
        // and it stays 0 instead of being taken from a wrong byte.
        bool inStep = true;
        if (flags2 & PF2_FILTERS) {
            // The list is stepped over so that the blend mode is read from
            // its own byte; the record keeps no filters.
            int count = swf_GetU8(tag);
            for (int i = 0; i < count && inStep; i++)
                inStep = swf_SkipFilter(tag) != 0;
        }
        if (inStep && (flags2 & PF2_BLENDMODE))
            obj->blendmode = swf_GetU8(tag);
    }
    obj->actions = nullptr;
}

static void set_filters(Tag *tag, const FilterList *filters)
{
    // The count takes a single byte, so a list may hold at most 255 filters.
    swf_SetU8(tag, static_cast<U8>(filters->num));
    for (int i = 0; i < filters->num; i++)
        swf_SetFilter(tag, filters->filter[i]);
}

void swf_SetPlaceObject(Tag *tag, PlaceObject *obj)
{
    if (!tag)
        return;
    if (tag->id == TAG_PLACEOBJECT) {
        swf_SetU16(tag, obj->id);
        swf_SetU16(tag, obj->depth);
        swf_SetMatrix(tag, &obj->matrix);
        swf_SetCXForm(tag, &obj->cxform, 0);
        return;
    }
    bool po3 = tag->id == TAG_PLACEOBJECT3;
    bool hasMatrix = !isUnitMatrix(&obj->matrix);
    bool hasCXForm = !isUnitCXForm(&obj->cxform);
    // Computed from the contents; obj->flags is ignored. A record with id 5, a shifted matrix and
    // nothing else gives 0x02 | 0x04 = 0x06.
    U8 flags =
        static_cast<U8>((obj->id ? PF_CHAR : 0) | (hasMatrix ? PF_MATRIX : 0) | (hasCXForm ? PF_CXFORM : 0) |
                        (obj->ratio ? PF_RATIO : 0) | (obj->name ? PF_NAME : 0) |
                        (obj->clipdepth ? PF_CLIPDEPTH : 0) | (obj->move ? PF_MOVE : 0));
    swf_SetU8(tag, flags);
    if (po3)
        swf_SetU8(tag,
                  static_cast<U8>((obj->filters ? PF2_FILTERS : 0) | (obj->blendmode ? PF2_BLENDMODE : 0)));
    // From here on the order must mirror swf_GetPlaceObject, since nothing in the data but the
    // flags tells the fields apart.
    swf_SetU16(tag, obj->depth);
    if (flags & PF_CHAR)
        swf_SetU16(tag, obj->id);
    if (flags & PF_MATRIX)
        swf_SetMatrix(tag, &obj->matrix);
    if (flags & PF_CXFORM)
        swf_SetCXForm(tag, &obj->cxform, 1);
    if (flags & PF_RATIO)
        swf_SetU16(tag, obj->ratio);
    if (flags & PF_NAME)
        swf_SetString(tag, obj->name);
    if (flags & PF_CLIPDEPTH)
        swf_SetU16(tag, obj->clipdepth);
    if (po3) {
        if (obj->filters)
            set_filters(tag, obj->filters);
        if (obj->blendmode)
            swf_SetU8(tag, obj->blendmode);
    }
}

void swf_PlaceObjectFree(PlaceObject *obj)
{
    jal_free(obj->name);
    // Cleared so that the record, which itself stays with the caller, holds no dangling pointer.
    obj->name = nullptr;
}

static int objectplace(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name, U16 clipdepth,
                       U8 blendmode, FilterList *filters)
{
    if (!tag)
        return -1;
    // A new object starts out neutral, so unit transforms can be dropped. A move must keep them,
    // because writing the identity is how an earlier transform is reset.
    if (id) {
        if (cx && is_exact_unit(cx))
            cx = nullptr;
        if (m && isUnitMatrix(m))
            m = nullptr;
    }
    bool po3 = tag->id == TAG_PLACEOBJECT3;
    // With an identity matrix alone, id 7 gives 0x02 as the matrix was dropped, while id 0 gives
    // 0x04 | 0x01 = 0x05. The move bit needs both id 0 and a matrix or colour transform.
    U8 flags = static_cast<U8>((id ? PF_CHAR : 0) | (m ? PF_MATRIX : 0) | (cx ? PF_CXFORM : 0) |
                               (name ? PF_NAME : 0) | (clipdepth ? PF_CLIPDEPTH : 0) |
                               (!id && (m || cx) ? PF_MOVE : 0));
    swf_SetU8(tag, flags);
    if (po3)
        swf_SetU8(tag, static_cast<U8>((filters ? PF2_FILTERS : 0) | (blendmode ? PF2_BLENDMODE : 0)));
    swf_SetU16(tag, depth);
    if (id)
        swf_SetU16(tag, id);
    if (m)
        swf_SetMatrix(tag, m);
    if (cx)
        swf_SetCXForm(tag, cx, 1);
    if (name)
        swf_SetString(tag, name);
    if (clipdepth)
        swf_SetU16(tag, clipdepth);
    if (po3) {
        // A flagged list is also written, so that the record stays readable.
        if (filters)
            set_filters(tag, filters);
        if (blendmode)
            swf_SetU8(tag, blendmode);
    }
    return 0;
}

int swf_ObjectPlace(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name)
{
    return objectplace(tag, id, depth, m, cx, name, 0, 0, nullptr);
}

int swf_ObjectPlaceClip(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name, U16 clipdepth)
{
    return objectplace(tag, id, depth, m, cx, name, clipdepth, 0, nullptr);
}

int swf_ObjectPlaceBlend(Tag *tag, U16 id, U16 depth, Matrix *m, CXForm *cx, const char *name, U8 blendmode)
{
    // Only PlaceObject3 has a byte for the blend mode; the object is still placed without it. A
    // null tag skips the message and yields -1 below.
    if (tag && tag->id != TAG_PLACEOBJECT3) {
        std::fprintf(stderr, "wrong tag- ignoring blend mode\n");
        blendmode = 0;
    }
    return objectplace(tag, id, depth, m, cx, name, 0, blendmode, nullptr);
}

int swf_ObjectMove(Tag *tag, U16 depth, Matrix *m, CXForm *cx)
{
    // The id of 0 selects the move form, so m and cx are written whenever they are given, even
    // when neutral.
    return objectplace(tag, 0, depth, m, cx, nullptr, 0, 0, nullptr);
}
