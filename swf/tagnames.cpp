/*
 * Answers questions about tags from their id and a few bytes at known offsets. Names and kinds
 * come from swf_taginfo through a row index built at compile time. Ids and depths are read
 * directly from the data after a length check with fits, while the optional fields of PlaceObject2
 * and PlaceObject3 are located by stepping over the ones before them. Names and bounds go through
 * the ordinary tag readers, with the cursor saved and restored around them. swf_RelocateDepth
 * combines these accessors to shift the depths of a whole movie.
 */
#include "swf/tagnames.h"

#include "swf/records.h"
#include "swf/tags.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{

// Row of each code in swf_taginfo, -1 for codes without one. Tag codes have
// ten bits.
const int kCodes = 1024;

// Turns the sorted table into a direct lookup by code, so that info needs no search. The rows are
// indexed by id without a check here; codesInOrder guarantees that they fit.
constexpr std::array<short, kCodes> rowsByCode()
{
    std::array<short, kCodes> rows{};
    rows.fill(-1);
    for (size_t i = 0; i < std::size(swf_taginfo); i++)
        rows[swf_taginfo[i].id] = static_cast<short>(i);
    return rows;
}

constexpr bool codesInOrder()
{
    // Strictly rising ids rule out duplicates. Starting at 1 still bounds the first row, since its
    // id must be below that of the second.
    for (size_t i = 1; i < std::size(swf_taginfo); i++)
        if (swf_taginfo[i - 1].id >= swf_taginfo[i].id || swf_taginfo[i].id >= kCodes)
            return false;
    return true;
}
static_assert(codesInOrder(), "swf_taginfo holds each code once, in order, below 1024");

constexpr std::array<short, kCodes> kRows = rowsByCode();

// Gives null for ids outside the ten-bit range as well as for unused codes, so callers test just
// the pointer.
const TagInfo *info(int id)
{
    return id >= 0 && id < kCodes && kRows[static_cast<size_t>(id)] >= 0
               ? &swf_taginfo[kRows[static_cast<size_t>(id)]]
               : nullptr;
}

bool has(const Tag *tag, unsigned flag)
{
    const TagInfo *i = info(tag->id);
    return i && (i->flags & flag);
}

// The codes of the rows with a flag, ended by -1.
template <unsigned Flag> constexpr auto codesWith()
{
    // The count has to be a constant expression because it sizes the array; the extra element
    // holds the end mark.
    constexpr size_t n = [] {
        size_t k = 0;
        for (const TagInfo &t : swf_taginfo)
            k += (t.flags & Flag) != 0;
        return k;
    }();
    std::array<int, n + 1> codes{};
    size_t k = 0;
    for (const TagInfo &t : swf_taginfo)
        if (t.flags & Flag)
            codes[k++] = t.id;
    codes[n] = -1;
    return codes;
}

// These arrays have static storage, so the exported pointers to their first elements stay valid
// for the whole run.
constexpr auto kSpriteCodes = codesWith<TAGF_SPRITE>();
constexpr auto kDefiningCodes = codesWith<TAGF_DEFINING>();
constexpr auto kPseudoDefiningCodes = codesWith<TAGF_PSEUDODEFINING>();

} // namespace

const int *const swf_spritetagids = kSpriteCodes.data();
const int *const swf_definingtagids = kDefiningCodes.data();
const int *const swf_pseudodefiningtagids = kPseudoDefiningCodes.data();

bool swf_isAllowedSpriteTag(const Tag *tag)
{
    return has(tag, TAGF_SPRITE);
}
bool swf_isDefiningTag(const Tag *tag)
{
    return has(tag, TAGF_DEFINING);
}
bool swf_isPseudoDefiningTag(const Tag *tag)
{
    return has(tag, TAGF_PSEUDODEFINING);
}
bool swf_isShapeTag(const Tag *tag)
{
    return has(tag, TAGF_SHAPE);
}
bool swf_isPlaceTag(const Tag *tag)
{
    return has(tag, TAGF_PLACE);
}
bool swf_isTextTag(const Tag *tag)
{
    return has(tag, TAGF_TEXT);
}
bool swf_isFontTag(const Tag *tag)
{
    return has(tag, TAGF_FONT);
}
bool swf_isImageTag(const Tag *tag)
{
    return has(tag, TAGF_IMAGE);
}

const char *swf_TagIdName(int id)
{
    const TagInfo *i = info(id);
    return i ? i->name : nullptr;
}

const char *swf_TagGetName(const Tag *tag)
{
    return swf_TagIdName(tag->id);
}

// The name of a tag in messages, also for ids without one.
static const char *shown_name(const Tag *tag)
{
    const char *name = swf_TagGetName(tag);
    return name ? name : "UNKNOWN";
}

static U16 u16_at(const Tag *tag, U32 off)
{
    return static_cast<U16>(tag->data[off] | tag->data[off + 1] << 8);
}

static void set_u16_at(Tag *tag, U32 off, U16 v)
{
    tag->data[off] = static_cast<U8>(v);
    tag->data[off + 1] = static_cast<U8>(v >> 8);
}

// A negative offset never fits, so the -1 that depth_offset gives for tags without a depth can be
// passed in directly.
static bool fits(const Tag *tag, int off, int n)
{
    return off >= 0 && static_cast<U32>(off) + n <= tag->len;
}

U16 swf_GetDefineID(Tag *tag)
{
    if (!swf_isDefiningTag(tag) && !swf_isPseudoDefiningTag(tag)) {
        std::fprintf(stderr, "jalswf: Error: tag %d (%s) has no id\n", tag->id, shown_name(tag));
        return 0;
    }
    return fits(tag, 0, 2) ? u16_at(tag, 0) : 0;
}

// Only the length is checked here; that the tag starts with an id is up to the caller.
void swf_SetDefineID(Tag *tag, U16 id)
{
    if (!fits(tag, 0, 2)) {
        std::fprintf(stderr, "jalswf: Error: tag %d (%s) is too short for an id\n", tag->id, shown_name(tag));
        return;
    }
    set_u16_at(tag, 0, id);
}

// ---------------------------------------------------------------------------
// Fields of PlaceObject2/3 records, measured without touching the tag's
// cursors.

namespace
{

// Reads bits from the highest of each byte down. Running past the end sets bad, which stays set,
// so a caller can do a series of reads and test once at the end.
struct BitCursor {
    const U8 *data;
    U32 len;
    uint64_t pos = 0; // in bits
    bool bad = false;

    U32 get(int n)
    {
        U32 v = 0;
        for (int i = 0; i < n; i++) {
            if (pos >= static_cast<uint64_t>(len) * 8) {
                bad = true;
                return 0;
            }
            v = v << 1 | ((data[pos / 8] >> (7 - pos % 8)) & 1);
            pos++;
        }
        return v;
    }
    // Rounds up to a byte boundary: bit 9 becomes 16, while 16 stays 16.
    void align() { pos = (pos + 7) / 8 * 8; }
    int byte() const { return static_cast<int>(pos / 8); }
};

// Byte offset after the MATRIX (or CXFORMWITHALPHA) at off, -1 when it runs
// past the data.
int skip_matrix(const Tag *tag, int off)
{
    BitCursor b{tag->data, tag->len};
    b.pos = static_cast<uint64_t>(off) * 8;
    // Two optional pairs, each behind a presence bit and with its own 5-bit width, precede a pair
    // that is always there. The shortest matrix has two clear presence bits and a width of 0: 7
    // bits, aligned to 1 byte.
    if (b.get(1)) {
        int n = static_cast<int>(b.get(5));
        b.get(n);
        b.get(n);
    }
    if (b.get(1)) {
        int n = static_cast<int>(b.get(5));
        b.get(n);
        b.get(n);
    }
    int n = static_cast<int>(b.get(5));
    b.get(n);
    b.get(n);
    b.align();
    return b.bad ? -1 : b.byte();
}

int skip_cxform(const Tag *tag, int off)
{
    BitCursor b{tag->data, tag->len};
    b.pos = static_cast<uint64_t>(off) * 8;
    int add = static_cast<int>(b.get(1));
    int mult = static_cast<int>(b.get(1));
    int n = static_cast<int>(b.get(4));
    // Four channels for each of the two announced groups. With both present and a width of 8, the
    // record takes 6 + 8 * 8 = 70 bits, which align to 9 bytes.
    for (int i = 0; i < 4 * (add + mult); i++)
        b.get(n);
    b.align();
    return b.bad ? -1 : b.byte();
}

// Needs no check of its own, since the field table asks for 2 bytes before this is called.
int skip_u16(const Tag *, int off)
{
    return off + 2;
}

// Offset after the NUL of the string at off, -1 when it is not terminated.
int skip_string(const Tag *tag, int off)
{
    // The caller has checked that off is at most len, so the search length cannot wrap around. At
    // off == len nothing is searched and the string counts as unterminated.
    const void *nul = std::memchr(tag->data + off, 0, tag->len - off);
    return nul ? static_cast<int>(static_cast<const U8 *>(nul) - tag->data) + 1 : -1;
}

} // namespace

bool swf_GetPlaceFieldOffsets(Tag *tag, PlaceFieldOffsets *o)
{
    *o = PlaceFieldOffsets{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool po3 = tag->id == TAG_PLACEOBJECT3;
    if ((tag->id != TAG_PLACEOBJECT2 && !po3) || !fits(tag, 0, po3 ? 4 : 3))
        return false;
    U8 flags = tag->data[0];
    U8 flags2 = po3 ? tag->data[1] : 0;
    o->flags = 0;
    o->flags2 = po3 ? 1 : -1;
    o->depth = po3 ? 2 : 1;
    int pos = po3 ? 4 : 3;
    // In wire order: each field when announced, the bytes it needs at least
    // to start, and how to step over it. A PlaceObject3 class name comes
    // before the character id.
    const struct {
        bool present;
        int *out;
        int need;
        int (*skip)(const Tag *, int);
    } fields[] = {
        {po3 && ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02))), &o->classname, 1, skip_string},
        {(flags & 0x02) != 0, &o->id, 2, skip_u16},
        {(flags & 0x04) != 0, &o->matrix, 1, skip_matrix},
        {(flags & 0x08) != 0, &o->cxform, 1, skip_cxform},
        {(flags & 0x10) != 0, &o->ratio, 2, skip_u16},
        {(flags & 0x20) != 0, &o->name, 0, skip_string},
        {(flags & 0x40) != 0, &o->clipdepth, 2, skip_u16},
    };
    // The position of a field depends on all the fields before it, so the walk stops at the first
    // one that fails. Offsets found up to then remain set and later ones stay -1.
    for (const auto &f : fields) {
        if (!f.present)
            continue;
        if (!fits(tag, pos, f.need))
            return false;
        *f.out = pos;
        // The offset is stored before the skip, so an unterminated name still has its offset even
        // though the result is false. swf_GetName relies on that and lets string_at supply the
        // NUL.
        if ((pos = f.skip(tag, pos)) < 0)
            return false;
    }
    return true;
}

U16 swf_GetPlaceID(Tag *tag)
{
    switch (tag->id) {
    case TAG_FREECHARACTER:
    case TAG_PLACEOBJECT:
    case TAG_REMOVEOBJECT:
    case TAG_STARTSOUND:
        return fits(tag, 0, 2) ? u16_at(tag, 0) : 0;
    case TAG_PLACEOBJECT2:
    case TAG_PLACEOBJECT3: {
        PlaceFieldOffsets o;
        // The result can be ignored: id is set only once its 2 bytes are known to be there, even
        // if a later field is cut off.
        swf_GetPlaceFieldOffsets(tag, &o);
        return o.id >= 0 ? u16_at(tag, o.id) : 0;
    }
    default:
        return 0;
    }
}

// The depth follows the character id in PlaceObject and RemoveObject, and the flag bytes in
// PlaceObject2 (one) and PlaceObject3 (two). RemoveObject2 and SetTabIndex start with it.
static int depth_offset(const Tag *tag)
{
    switch (tag->id) {
    case TAG_PLACEOBJECT:
    case TAG_REMOVEOBJECT:
    case TAG_PLACEOBJECT3:
        return 2;
    case TAG_REMOVEOBJECT2:
    case TAG_SETTABINDEX:
        return 0;
    case TAG_PLACEOBJECT2:
        return 1;
    default:
        return -1;
    }
}

int swf_GetDepth(Tag *tag)
{
    int off = depth_offset(tag);
    return fits(tag, off, 2) ? u16_at(tag, static_cast<U32>(off)) : -1;
}

void swf_SetDepth(Tag *tag, U16 depth)
{
    int off = depth_offset(tag);
    if (!fits(tag, off, 2)) {
        std::fprintf(stderr, "jalswf: Error: tag %d has no depth\n", tag->id);
        return;
    }
    set_u16_at(tag, static_cast<U32>(off), depth);
}

// The string at off, terminated behind the data when the data lacks a NUL.
static char *string_at(Tag *tag, U32 off)
{
    U32 pos = tag->pos;
    U8 bit = tag->readBit;
    // Cleared so that swf_GetString does not skip a partly read byte and start one past off.
    tag->readBit = 0;
    tag->pos = off;
    // Adding the missing NUL can reallocate the data, so pointers into this tag taken earlier may
    // no longer hold.
    char *s = swf_GetString(tag);
    tag->pos = pos;
    tag->readBit = bit;
    return s;
}

char *swf_GetName(Tag *tag)
{
    if (tag->id == TAG_FRAMELABEL)
        return string_at(tag, 0);
    PlaceFieldOffsets o;
    swf_GetPlaceFieldOffsets(tag, &o);
    return o.name >= 0 ? string_at(tag, static_cast<U32>(o.name)) : nullptr;
}

// Tags whose bounds swf_GetDefineBBox reads: the RECT after the id (for
// DefineMorphShape joined with the end bounds behind it).
static bool hasBounds(const Tag *tag)
{
    return has(tag, TAGF_BOUNDS);
}

// Tags whose bounds swf_SetDefineBBox replaces: those with bounds and no
// second RECT behind them. A new RECT there would leave DefineShape4's edge
// bounds or DefineMorphShape's end bounds as they were, so those two keep
// theirs.
static bool boundsReplaceable(const Tag *tag)
{
    return has(tag, TAGF_BOUNDS) && !has(tag, TAGF_SECONDBOUNDS);
}

Rect swf_GetDefineBBox(Tag *tag)
{
    Rect r = {0, 0, 0, 0};
    if (!hasBounds(tag))
        return r;
    U32 pos = tag->pos;
    U8 bit = tag->readBit;
    swf_SetTagPos(tag, 0);
    swf_GetU16(tag);
    swf_GetRect(tag, &r);
    if (tag->id == TAG_DEFINEMORPHSHAPE) {
        Rect end;
        // The second RECT starts on a byte boundary, while the first may end in the middle of a
        // byte.
        swf_ResetReadBits(tag);
        swf_GetRect(tag, &end);
        swf_ExpandRect2(&r, &end);
    }
    tag->pos = pos;
    tag->readBit = bit;
    return r;
}

void swf_SetDefineBBox(Tag *tag, Rect rect)
{
    if (!boundsReplaceable(tag) || !fits(tag, 0, 2)) {
        std::fprintf(stderr, "jalswf: Tag %d (%s) has no bbox\n", tag->id, shown_name(tag));
        return;
    }
    swf_SetTagPos(tag, 0);
    swf_GetU16(tag);
    swf_GetRect(tag, nullptr);
    swf_ResetReadBits(tag);
    // The new RECT can take a different number of bytes, so everything behind the old one is set
    // aside and appended again. The copy has to be made before len is cut and the writers
    // overwrite the data.
    std::vector<U8> kept(tag->data + tag->pos, tag->data + tag->len);
    tag->len = 2;
    // A pending bit position would refer to the old last byte, not to the id that now ends the
    // data.
    tag->writeBit = 0;
    swf_SetRect(tag, &rect);
    swf_SetBlock(tag, kept.data(), static_cast<int>(kept.size()));
    tag->pos = 0;
    tag->readBit = 0;
}

RGBA swf_GetSWFBackgroundColor(Movie *movie)
{
    // The first SetBackgroundColor decides. If it is too short for three colour bytes, the search
    // ends and the default is returned, as it is when there is no such tag.
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (t->id == TAG_SETBACKGROUNDCOLOR && t->len >= 3)
            return RGBA{255, t->data[0], t->data[1], t->data[2]};
        if (t->id == TAG_SETBACKGROUNDCOLOR)
            break;
    }
    return RGBA{255, 0, 0, 0};
}

static U16 raised(int v, int by)
{
    if (v + by > 0xFFFF) {
        std::fprintf(stderr, "Couldn't relocate depths: too large values\n");
        return 0xFFFF;
    }
    return static_cast<U16>(v + by);
}

void swf_RelocateDepth(Movie *movie, const U8 *used_depths)
{
    // The highest marked depth, eight map bytes at a time.
    int highest = -1;
    for (int i = 65536 - 8; i >= 0 && highest < 0; i -= 8) {
        uint64_t word;
        std::memcpy(&word, used_depths + i, sizeof word);
        // A zero word skips all eight depths at once; otherwise the highest marked one is found
        // from the top. The word is only tested for zero, so byte order does not matter.
        for (int j = 7; word && j >= 0; j--)
            if (used_depths[i + j]) {
                highest = i + j;
                break;
            }
    }
    // With 9 as the highest marked depth, by is 10 and depth 1 becomes 11. An empty map gives 0
    // and leaves the depths unchanged.
    int by = highest + 1;
    for (Tag *t = movie->firstTag; t; t = t->next) {
        int depth = swf_GetDepth(t);
        if (depth < 0)
            continue;
        swf_SetDepth(t, raised(depth, by));
        PlaceFieldOffsets o;
        swf_GetPlaceFieldOffsets(t, &o);
        // Clip depths move by the same amount as depths, so a clip still covers the same layers.
        // For tags other than PlaceObject2 and PlaceObject3 the offset is -1.
        if (o.clipdepth >= 0)
            set_u16_at(t, static_cast<U32>(o.clipdepth),
                       raised(u16_at(t, static_cast<U32>(o.clipdepth)), by));
    }
}
