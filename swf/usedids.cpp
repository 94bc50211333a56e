// Finding the character ids that a tag refers to.
#include "base/mem.h"
#include "swf/records.h"
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/tagtools.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{

// One walk over one tag. Once the data is out of step (a fill style or
// filter of unknown layout) nothing more of the tag is reported.
struct Walk {
    // For a tag inside a sprite this is a temporary view that shares the sprite's data and exists
    // for one loop pass of walk_sprite, so a callback must not keep the pointer.
    Tag *tag;
    // Added to each reported offset. Offsets thus count from the data of the tag given to
    // enumerateUsedIDs, not from the data of the view that the callback receives for a tag inside
    // a sprite.
    int base;
    UsedIdCallback callback;
    void *user;
    bool lost = false;

    bool more() const { return !lost && tag->pos < tag->len; }
    // Reports the U16 at the read position (when it lies inside the data)
    // and skips it.
    void report_here()
    {
        // Ids start on a byte boundary, and a preceding matrix or bit field may have left the
        // position inside a byte.
        swf_ResetReadBits(tag);
        if (!lost && tag->pos + 2 <= tag->len)
            callback(tag, base + static_cast<int>(tag->pos), user);
        swf_GetU16(tag);
    }
    // Reports without moving the read position. With len 5 an id at offset 3 still fits (3 + 2 =
    // 5), while one at offset 4 is dropped.
    void report_at(U32 off)
    {
        if (!lost && off + 2 <= tag->len)
            callback(tag, base + static_cast<int>(off), user);
    }
};

void skip(Tag *tag, U32 n)
{
    swf_ResetReadBits(tag);
    // Comparing n with what is left, instead of computing pos + n, keeps a huge n from wrapping
    // around. It relies on pos never being beyond len.
    U32 left = tag->len - tag->pos;
    tag->pos += n < left ? n : left;
}

// Skips a NUL-terminated string without terminating it in place (the tag
// may be a view into a sprite's data).
void skip_string(Tag *tag)
{
    swf_ResetReadBits(tag);
    while (tag->pos < tag->len && tag->data[tag->pos] != 0)
        tag->pos++;
    if (tag->pos < tag->len)
        tag->pos++;
}

void skip_soundinfo(Tag *tag)
{
    // Optional fields follow in the order of their flag bits. Flags 0x0C with two envelope points
    // take 1 + 2 + 1 + 16 = 20 bytes.
    U8 flags = swf_GetU8(tag);
    if (flags & 0x01)
        skip(tag, 4);
    if (flags & 0x02)
        skip(tag, 4);
    if (flags & 0x04)
        skip(tag, 2);
    if (flags & 0x08)
        skip(tag, 8u * swf_GetU8(tag));
}

// Surface filters by their published layouts. False for an unknown type.
bool skip_filters(Tag *tag)
{
    int n = swf_GetU8(tag);
    // Running out of data ends the loop with a true result; the caller's own more() test then
    // stops the walk.
    for (int i = 0; i < n && tag->pos < tag->len; i++) {
        switch (swf_GetU8(tag)) {
        case 0: // drop shadow
            skip(tag, 4 + 16 + 2 + 1);
            break;
        case 1: // blur
            skip(tag, 8 + 1);
            break;
        case 2: // glow
            skip(tag, 4 + 8 + 2 + 1);
            break;
        case 3: // bevel
            skip(tag, 8 + 16 + 2 + 1);
            break;
        case 4: // gradient glow
        case 7: // gradient bevel
            // A gradient stop takes five bytes, four of colour and one of ratio, and the stop
            // count comes before them.
            skip(tag, 5u * swf_GetU8(tag) + 16 + 2 + 1);
            break;
        case 5: { // convolution
            U32 x = swf_GetU8(tag);
            U32 y = swf_GetU8(tag);
            // The matrix has x * y four-byte entries between divisor and bias (8) and the default
            // colour and flags (4 + 1). A 3 by 3 matrix skips 8 + 36 + 5 = 49 bytes.
            skip(tag, 8 + 4 * x * y + 4 + 1);
            break;
        }
        case 6: // colour matrix
            skip(tag, 80);
            break;
        default:
            // Without a known length the start of the next filter can't be found, so the caller
            // has to give up on the rest of the tag.
            return false;
        }
    }
    return true;
}

void walk_buttons(Walk &w, bool button2)
{
    Tag *tag = w.tag;
    // The button's own id is a definition, not a reference, so it is read without being reported.
    // The text, edit text and shape walkers do the same.
    swf_GetU16(tag); // button id
    if (button2) {
        swf_GetU8(tag);
        swf_GetU16(tag);
    }
    while (w.more()) {
        U8 flags = swf_GetU8(tag);
        // A zero flags byte ends the record list; the actions behind it are not examined.
        if (!flags)
            break;
        w.report_here();
        swf_GetU16(tag); // layer
        swf_GetMatrix(tag, nullptr);
        if (button2)
            swf_GetCXForm(tag, nullptr, 1);
        if ((flags & 0x10) && !skip_filters(tag)) {
            w.lost = true;
            break;
        }
        if (flags & 0x20)
            swf_GetU8(tag);
    }
}

void walk_text(Walk &w, bool text2)
{
    Tag *tag = w.tag;
    swf_GetU16(tag);
    swf_GetRect(tag, nullptr);
    swf_GetMatrix(tag, nullptr);
    int glyphbits = swf_GetU8(tag);
    int advancebits = swf_GetU8(tag);
    while (w.more()) {
        // Glyph entries are bit-packed and may end inside a byte. Three glyphs of 5 + 9 bits use
        // 42 bits, so 6 padding bits must be dropped before the next record.
        swf_ResetReadBits(tag);
        U32 flags = swf_GetBits(tag, 8);
        if (!flags)
            break;
        // The font flag is tested twice because the font id comes before the colour and offsets,
        // but the text height comes after them.
        if (flags & 0x08)
            w.report_here();
        if (flags & 0x04) {
            if (text2)
                swf_GetRGBA(tag, nullptr);
            else
                swf_GetRGB(tag, nullptr);
        }
        if (flags & 0x02)
            swf_GetU16(tag);
        if (flags & 0x01)
            swf_GetU16(tag);
        if (flags & 0x08)
            swf_GetU16(tag);
        // A record of no glyphs (an empty line) does not end the list.
        int count = swf_GetU8(tag);
        for (int i = 0; i < count && tag->pos < tag->len; i++) {
            swf_GetBits(tag, glyphbits);
            swf_GetBits(tag, advancebits);
        }
    }
}

void walk_edittext(Walk &w)
{
    Tag *tag = w.tag;
    swf_GetU16(tag);
    swf_GetRect(tag, nullptr);
    U8 flags = swf_GetU8(tag);
    swf_GetU8(tag);
    // The font id directly follows the two flag bytes. It is the sole reference looked for here,
    // so the remaining fields need no parsing.
    if (flags & 0x01)
        w.report_here();
}

void walk_assets(Walk &w, int kind)
{
    Tag *tag = w.tag;
    // Import tags put a URL ahead of the count, and the second import form adds two more bytes.
    // Export and symbol tags start with the count itself.
    if (kind != TAG_EXPORTASSETS && kind != TAG_SYMBOLCLASS) {
        skip_string(tag); // URL
        if (kind == TAG_IMPORTASSETS2)
            skip(tag, 2);
    }
    int count = swf_GetU16(tag);
    // The stored count may exceed the data, so the end of the tag also stops the loop.
    for (int i = 0; i < count && w.more(); i++) {
        w.report_here();
        skip_string(tag);
    }
}

void walk_buttonsound(Walk &w)
{
    Tag *tag = w.tag;
    w.report_here();
    for (int state = 0; state < 4 && w.more(); state++) {
        // The offset is kept because the id has to be read before it is known whether it counts as
        // a reference.
        U32 at = tag->pos;
        U16 sound = swf_GetU16(tag);
        // Sound id 0 means "no sound": it is no reference.
        if (sound) {
            w.report_at(at);
            // A sound info record is present just for a nonzero id; skipping one after a zero id
            // would misplace the remaining states.
            skip_soundinfo(tag);
        }
    }
}

// The style walkers report offsets into the tag they are given; this
// adapter adds the walk's base and its checks.
void rebase_callback(Tag *, int offset, void *user)
{
    // report_at is used because the style walker moves past the id itself; report_here would
    // consume two bytes too many.
    static_cast<Walk *>(user)->report_at(static_cast<U32>(offset));
}

// Edges hold no ids, but they must be decoded bit by bit to reach style changes that bring new
// style arrays, where further bitmap ids may appear.
void walk_records(Walk &w, int version)
{
    Tag *tag = w.tag;
    swf_ResetReadBits(tag);
    int fillbits = static_cast<int>(swf_GetBits(tag, 4));
    int linebits = static_cast<int>(swf_GetBits(tag, 4));
    while (w.more()) {
        if (!swf_GetBits(tag, 1)) {
            U32 flags = swf_GetBits(tag, 5);
            // A non-edge record with all five flags clear is the end marker.
            if (!flags)
                break;
            if (flags & 0x01) {
                int n = static_cast<int>(swf_GetBits(tag, 5));
                swf_GetBits(tag, n);
                swf_GetBits(tag, n);
            }
            if (flags & 0x02)
                swf_GetBits(tag, fillbits);
            if (flags & 0x04)
                swf_GetBits(tag, fillbits);
            if (flags & 0x08)
                swf_GetBits(tag, linebits);
            if (flags & 0x10) {
                if (!enumerateUsedIDs_styles(tag, rebase_callback, &w, version, 0)) {
                    w.lost = true;
                    break;
                }
                // New style arrays come with new index widths, which apply to the records from
                // here on.
                fillbits = static_cast<int>(swf_GetBits(tag, 4));
                linebits = static_cast<int>(swf_GetBits(tag, 4));
            }
        } else if (swf_GetBits(tag, 1)) { // straight edge
            // The stored width is two less than the real one. A stored 3 gives n = 5, so a general
            // line takes 1 + 1 + 4 + 1 + 2 * 5 = 17 bits.
            int n = static_cast<int>(swf_GetBits(tag, 4)) + 2;
            if (swf_GetBits(tag, 1)) {
                swf_GetBits(tag, n);
                swf_GetBits(tag, n);
            } else {
                // A horizontal or vertical line has one bit for the direction and a single delta.
                swf_GetBits(tag, 1);
                swf_GetBits(tag, n);
            }
        } else { // curved edge
            int n = static_cast<int>(swf_GetBits(tag, 4)) + 2;
            // Two deltas lead to the control point and two to the anchor point.
            for (int i = 0; i < 4; i++)
                swf_GetBits(tag, n);
        }
    }
}

void walk_shape(Walk &w)
{
    Tag *tag = w.tag;
    int id = tag->id;
    bool morph = id == TAG_DEFINEMORPHSHAPE || id == TAG_DEFINEMORPHSHAPE2;
    // The version selects the record layouts: from 2 on extended fill counts, from 3 on colours
    // with alpha, from 4 on the longer line styles. Morph shapes map to the version whose layouts
    // they share.
    int version = id == TAG_DEFINESHAPE                                  ? 1
                  : id == TAG_DEFINESHAPE2                               ? 2
                  : id == TAG_DEFINESHAPE3 || id == TAG_DEFINEMORPHSHAPE ? 3
                                                                         : 4;
    swf_GetU16(tag);
    swf_GetRect(tag, nullptr);
    if (morph) {
        // Each rectangle is bit-packed but starts on a byte boundary, hence the reset between
        // neighbours.
        swf_ResetReadBits(tag);
        swf_GetRect(tag, nullptr);
        if (id == TAG_DEFINEMORPHSHAPE2) {
            swf_ResetReadBits(tag);
            swf_GetRect(tag, nullptr);
            swf_ResetReadBits(tag);
            swf_GetRect(tag, nullptr);
            swf_GetU8(tag);
        }
        swf_GetU32(tag); // offset of the end edges
    } else if (id == TAG_DEFINESHAPE4) {
        swf_ResetReadBits(tag);
        swf_GetRect(tag, nullptr);
        swf_GetU8(tag);
    }
    // On failure, ids already reported stay reported; the edges can't be located any more and are
    // left out.
    if (!enumerateUsedIDs_styles(tag, rebase_callback, &w, version, morph)) {
        w.lost = true;
        return;
    }
    walk_records(w, version);
    // The end edges of a morph follow the start edges as a second record list with its own index
    // widths, so the stored offset isn't needed.
    if (morph && !w.lost)
        walk_records(w, version);
}

void walk(Walk &w);

// The tags inside a folded sprite, each walked as a view into the sprite's
// data. An inner DefineSprite whose length field is at most 4 opens a level
// that its End closes; the sprite's own End ends the walk.
void walk_sprite(Walk &w)
{
    Tag *tag = w.tag;
    const U8 *d = tag->data;
    // The first four bytes are the sprite's id and frame count; the tag stream starts after them.
    U32 pos = 4, len = tag->len;
    int level = 1;
    while (pos + 2 <= len) {
        U16 code = static_cast<U16>(d[pos] | d[pos + 1] << 8);
        pos += 2;
        // The upper ten bits are the tag id and the lower six the length. Bytes 86 06 give 0x0686,
        // which is id 26 and length 6. A length of 63 announces a 32-bit length instead.
        U16 tid = code >> 6;
        U32 n = code & 63;
        if (tid == TAG_END && --level == 0)
            break;
        // A longer inner sprite must not raise the level: its End lies within its own data, which
        // walk() handles recursively and this loop jumps over.
        if (tid == TAG_DEFINESPRITE && n <= 4)
            level++;
        if (n == 63) {
            if (pos + 4 > len)
                break;
            n = d[pos] | d[pos + 1] << 8 | d[pos + 2] << 16 | static_cast<U32>(d[pos + 3]) << 24;
            pos += 4;
        }
        // The checks above keep pos at or below len, so the subtraction can't wrap; a tag that
        // claims more than is left is cut short.
        if (n > len - pos)
            n = len - pos;
        Tag view{};
        view.id = tid;
        view.data = tag->data + pos;
        view.len = view.memsize = n;
        // With a base of 0 and pos 6, an id at offset 3 of the view is reported as 9, its place in
        // the sprite's data. The inner walk has its own lost flag, so an unknown style there
        // doesn't stop the tags after it.
        Walk inner{&view, w.base + static_cast<int>(pos), w.callback, w.user};
        walk(inner);
        pos += n;
    }
}

void walk(Walk &w)
{
    Tag *tag = w.tag;
    // The walk starts from the first byte whatever was read before, and the old read position is
    // not restored.
    tag->pos = 0;
    tag->readBit = 0;
    switch (tag->id) {
    case TAG_FREECHARACTER:
    case TAG_PLACEOBJECT:
    case TAG_REMOVEOBJECT:
    case TAG_DEFINEFONTINFO:
    case TAG_STARTSOUND:
    case TAG_DEFINEBUTTONCXFORM:
    case TAG_NAMECHARACTER:
    case TAG_GENERATORTEXT:
    case TAG_VIDEOFRAME:
    case TAG_DEFINEFONTINFO2:
    case TAG_DEFINEFONTALIGNZONES:
    case TAG_CSMTEXTSETTINGS:
    case TAG_DEFINESCALINGGRID:
    case TAG_DEFINEFONTNAME:
    case TAG_GLYPHNAMES:
    case TAG_DOINITACTION:
        // These tags hold the referenced id in their first two bytes.
        w.report_at(0);
        break;
    case TAG_PLACEOBJECT2:
    case TAG_PLACEOBJECT3: {
        // The class name of a PlaceObject3 comes before the character id.
        PlaceFieldOffsets o;
        swf_GetPlaceFieldOffsets(tag, &o);
        // A negative offset must not reach report_at: -1 becomes 4294967295 as a U32, and adding 2
        // wraps to 1, which would pass the range check.
        if (o.id >= 0)
            w.report_at(static_cast<U32>(o.id));
        break;
    }
    case TAG_DEFINEBUTTONSOUND:
        walk_buttonsound(w);
        break;
    case TAG_DEFINEBUTTON:
    case TAG_DEFINEBUTTON2:
        walk_buttons(w, tag->id == TAG_DEFINEBUTTON2);
        break;
    case TAG_DEFINETEXT:
    case TAG_DEFINETEXT2:
        walk_text(w, tag->id == TAG_DEFINETEXT2);
        break;
    case TAG_DEFINEEDITTEXT:
        walk_edittext(w);
        break;
    case TAG_EXPORTASSETS:
    case TAG_SYMBOLCLASS:
    case TAG_IMPORTASSETS:
    case TAG_IMPORTASSETS2:
        walk_assets(w, tag->id);
        break;
    case TAG_DEFINESHAPE:
    case TAG_DEFINESHAPE2:
    case TAG_DEFINESHAPE3:
    case TAG_DEFINESHAPE4:
    case TAG_DEFINEMORPHSHAPE:
    case TAG_DEFINEMORPHSHAPE2:
        walk_shape(w);
        break;
    case TAG_DEFINESPRITE:
        // Up to four bytes hold no inner tags. This also covers the short inner sprites whose
        // contents walk_sprite steps through itself.
        if (tag->len > 4)
            walk_sprite(w);
        break;
    default:
        break;
    }
}

void callbackCount(Tag *, int, void *user)
{
    (*static_cast<int *>(user))++;
}

void callbackFillin(Tag *, int offset, void *user)
{
    // user points to the caller's cursor, so advancing it here carries over to the next call.
    // There is no bounds check.
    int **cursor = static_cast<int **>(user);
    *(*cursor)++ = offset;
}

} // namespace

void enumerateUsedIDs(Tag *tag, int base, UsedIdCallback callback, void *user)
{
    Walk w{tag, base, callback, user};
    walk(w);
}

// Gives the number of entries swf_GetUsedIDs will write. An id used several times counts once per
// use.
int swf_GetNumUsedIDs(Tag *tag)
{
    int n = 0;
    enumerateUsedIDs(tag, 0, callbackCount, &n);
    return n;
}

// offsets must have room for swf_GetNumUsedIDs(tag) entries, with the tag unchanged between the
// two calls. The entries are byte positions in tag->data, not the ids themselves.
void swf_GetUsedIDs(Tag *tag, int *offsets)
{
    int *cursor = offsets;
    enumerateUsedIDs(tag, 0, callbackFillin, &cursor);
}

// ---------------------------------------------------------------------------
// Style arrays

// The colour of a style: RGB before DefineShape3, RGBA from then on; morph
// styles have a start and an end colour.
static void skip_colors(Tag *tag, int version, int morph)
{
    for (int i = 0; i < (morph ? 2 : 1); i++) {
        if (version >= 3)
            swf_GetRGBA(tag, nullptr);
        else
            swf_GetRGB(tag, nullptr);
    }
}

// 255 is an escape for a 16-bit count when extended is set: bytes FF 2C 01 mean 300. Otherwise 255
// is the count itself.
static int style_count(Tag *tag, bool extended)
{
    int n = swf_GetU8(tag);
    if (n == 255 && extended)
        n = swf_GetU16(tag);
    return n;
}

bool enumerateUsedIDs_fillstyle(Tag *tag, int index, UsedIdCallback callback, void *user, int version,
                                int morph)
{
    (void)index;
    int type = swf_GetU8(tag);
    switch (type) {
    case 0x00:
        skip_colors(tag, version, morph);
        return true;
    case 0x10:
    case 0x12:
    case 0x13:
        swf_GetMatrix(tag, nullptr);
        // A morph style stores both matrices before the gradient data, so the two tests can't be
        // merged into one pass per end state.
        if (morph)
            swf_GetMatrix(tag, nullptr);
        if (morph)
            swf_GetMorphGradient(tag, nullptr, nullptr);
        else
            swf_GetGradient(tag, nullptr, version >= 3);
        if (type == 0x13) {
            swf_GetU16(tag);
            if (morph)
                swf_GetU16(tag);
        }
        return true;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        swf_ResetReadBits(tag);
        // The bytes are inspected in place so that pos still marks the id for the callback. 0xFFFF
        // means no bitmap and is not reported.
        if (tag->pos + 2 <= tag->len && (tag->data[tag->pos] != 0xFF || tag->data[tag->pos + 1] != 0xFF))
            callback(tag, static_cast<int>(tag->pos), user);
        swf_GetU16(tag);
        swf_GetMatrix(tag, nullptr);
        if (morph)
            swf_GetMatrix(tag, nullptr);
        return true;
    default:
        std::fprintf(stderr, "jalswf:glintkit Unknown fillstyle:0x%02x in tag %02d\n", type, tag->id);
        return false;
    }
}

bool enumerateUsedIDs_linestyle(Tag *tag, int index, UsedIdCallback callback, void *user, int version,
                                int morph)
{
    swf_GetU16(tag);
    if (morph)
        swf_GetU16(tag);
    if (version >= 4) {
        U16 flags = swf_GetU16(tag);
        // The join style is a two-bit field, and just its value 2 (miter) is followed by a limit.
        // Flags 0x28 therefore mean a limit and then a fill style.
        if ((flags & 0x30) == 0x20)
            swf_GetU16(tag);
        // A fill style takes the place of the colour, and it may itself refer to a bitmap.
        if (flags & 0x08)
            return enumerateUsedIDs_fillstyle(tag, index, callback, user, version, morph);
    }
    skip_colors(tag, version, morph);
    return true;
}

// Walks the fill styles, then the line styles. False means an unknown fill type left the position
// unusable; data that ends early still gives true.
bool enumerateUsedIDs_styles(Tag *tag, UsedIdCallback callback, void *user, int version, int morph)
{
    int n = style_count(tag, version >= 2);
    for (int i = 0; i < n && tag->pos < tag->len; i++)
        if (!enumerateUsedIDs_fillstyle(tag, i, callback, user, version, morph))
            return false;
    // The last fill style may end in a bit-packed matrix, while the line count starts on a whole
    // byte.
    swf_ResetReadBits(tag);
    n = style_count(tag, true);
    for (int i = 0; i < n && tag->pos < tag->len; i++)
        if (!enumerateUsedIDs_linestyle(tag, i, callback, user, version, morph))
            return false;
    return true;
}

// Either pointer may be null to discard that side. The arrays allocated for the others are not
// freed here and pass to the caller.
void swf_GetMorphGradient(Tag *tag, Gradient *start, Gradient *end)
{
    // The low four bits are the stop count, so at most 15 stops are read.
    int num = swf_GetU8(tag) & 15;
    for (Gradient *g : {start, end}) {
        if (!g)
            continue;
        g->num = num;
        g->ratios = static_cast<U8 *>(jal_calloc(num));
        g->rgba = static_cast<RGBA *>(jal_calloc(num * static_cast<int>(sizeof(RGBA))));
    }
    for (int i = 0; i < num; i++) {
        for (Gradient *g : {start, end}) {
            // Start and end stops alternate in the data, so both are read even if one is
            // discarded. Two stops take 1 + 2 * 2 * 5 = 21 bytes with the count.
            U8 ratio = swf_GetU8(tag);
            RGBA c;
            swf_GetRGBA(tag, &c);
            if (g) {
                g->ratios[i] = ratio;
                g->rgba[i] = c;
            }
        }
    }
}
