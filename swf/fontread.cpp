// Fonts taken from SWF movies: DefineFont, DefineFontInfo/2, DefineFont2/3,
// DefineFontAlignZones and GLYPHNAMES tags gathered into one Font, and the
// walk over the text records of DefineText tags.
//
// Every count and index read from a tag is bounded by the tag's data and the
// font's glyph count, so a damaged movie gives a damaged font, never a read
// outside the arrays.

#include "swf/fonts.h"

#include "base/mem.h"
#include "swf/fonts_internal.h"
#include "swf/movie.h"
#include "swf/records.h"
#include "swf/tagnames.h"
#include "swf/tags.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// A read can leave pos past len; comparing first gives 0 then, where the bare unsigned subtraction
// would wrap to a huge count.
U32 remaining(const Tag *tag)
{
    return tag->pos < tag->len ? tag->len - tag->pos : 0;
}

// A U8-counted string of the tag as a new heap string.
U8 *read_counted_name(Tag *tag)
{
    // The length byte is cut to what the tag still holds, so a count of 200 with 10 bytes left
    // gives a name of 10. The extra byte holds the terminator, and the caller owns the string and
    // frees it with jal_free.
    int len = swf_GetU8(tag);
    len = static_cast<int>(std::min<U32>(static_cast<U32>(len), remaining(tag)));
    U8 *name = static_cast<U8 *>(jal_alloc(len + 1));
    swf_GetBlock(tag, name, len);
    name[len] = 0;
    return name;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// advance.
S16 clamp16(int64_t v)
{
    return static_cast<S16>(std::clamp<int64_t>(v, -32768, 32767));
}

} // namespace

// ---------------------------------------------------------------------------
// Font tags

int swf_FontExtract_DefineFont(int id, Font *font, Tag *tag)
{
    // An id of 0 accepts whichever font comes first. The return value is the id the caller should
    // go on with: the font's own on a match, the unchanged argument otherwise.
    swf_SetTagPos(tag, 0);
    int fid = swf_GetU16(tag);
    if (id && id != fid)
        return id;
    font->id = fid;
    font->version = 1;
    U32 start = tag->pos;
    // The table holds one 16-bit offset per glyph and the first offset points just past the table,
    // so half of it is the glyph count: a first offset of 20 means 10 glyphs.
    int n = swf_GetU16(tag) / 2;
    // The offset table itself must fit the tag.
    n = static_cast<int>(std::min<U32>(static_cast<U32>(n), (tag->len - start) / 2));
    font_reset_glyphs(font, n);
    // The offsets themselves are not used: the shapes are read one after another from the end of
    // the table. If the data runs out early, the remaining glyphs keep the null shape that
    // font_reset_glyphs gave them.
    swf_SetTagPos(tag, start + 2 * static_cast<U32>(n));
    for (int i = 0; i < n && remaining(tag); i++)
        swf_GetSimpleShape(tag, &font->glyph[i].shape);
    return fid;
}

// Supplies the name, style and character codes that a DefineFont lacks. It fills codes for the
// glyphs already in the font, so the DefineFont has to be read first; unlike there, an id of 0 is
// no wildcard.
int swf_FontExtract_DefineFontInfo(int id, Font *font, Tag *tag)
{
    swf_SetTagPos(tag, 0);
    int fid = swf_GetU16(tag);
    if (fid != id)
        return id;
    // A DefineFont2 or DefineFont3 carries all of this itself.
    if (font->version >= 2)
        return id;
    font_freename(font);
    font->name = read_counted_name(tag);
    U8 flags = swf_GetU8(tag);
    // The tag's flag bits are moved into the font's own layout, where bit 1 is bold and bit 2
    // italic, as swf_FontIsBold and swf_FontIsItalic test them. DefineFont2 has the same facts at
    // other bit positions.
    font->style = static_cast<U8>(((flags & 0x02) ? 1 : 0) | ((flags & 0x04) ? 2 : 0));
    font->encoding =
        static_cast<U8>(((flags & 0x08) ? 2 : 0) | ((flags & 0x10) ? 4 : 0) | ((flags & 0x20) ? 1 : 0));
    if (tag->id == TAG_DEFINEFONTINFO2)
        font->language = swf_GetU8(tag);
    if (font->numchars > 0 && !font->glyph2ascii)
        font->glyph2ascii = static_cast<U16 *>(jal_calloc(static_cast<int>(sizeof(U16)) * font->numchars));
    bool wide = flags & 0x01;
    // Codes are one or two bytes wide for the whole table. Glyphs beyond the end of the data keep
    // the code they had, which is 0 after font_reset_glyphs.
    for (int i = 0; i < font->numchars && remaining(tag); i++)
        font->glyph2ascii[i] = wide ? swf_GetU16(tag) : swf_GetU8(tag);
    font_build_ascii2glyph(font, 256);
    return id;
}

// A font without glyphs (a device font) may come without the code-table
// offset as well: its layout, if any, then follows the glyph count at once.
// The offset is there when what follows is longer than the layout alone,
// whose length its kerning count tells.
static bool hasCodeTableOffset(const Tag *tag, U8 flags, U32 osize)
{
    // With one-byte codes and 3 kerning pairs the layout takes 8 + 3 * 4 = 20 bytes, so exactly 20
    // bytes left means there is no offset. Without the layout flag, or with too few bytes for a
    // layout, room for one offset decides.
    U32 left = remaining(tag);
    if (!(flags & 0x80))
        return left >= osize;
    const U32 layout = 8; // ascent, descent, leading, kerning count
    if (left < layout)
        return left >= osize;
    const U8 *p = tag->data + tag->pos;
    U32 kerning = p[6] | p[7] << 8;
    U32 entry = (flags & 0x04) ? 6 : 4;
    return left != layout + kerning * entry;
}

int swf_FontExtract_DefineFont2(int id, Font *font, Tag *tag)
{
    // Reads the parts in the order of the tag: header, offset table, shapes, codes, then the
    // optional layout. Font and id are left alone when the tag belongs to another font.
    swf_SetTagPos(tag, 0);
    int fid = swf_GetU16(tag);
    if (id && id != fid)
        return id;
    font->id = fid;
    font->version = tag->id == TAG_DEFINEFONT3 ? 3 : 2;
    U8 flags = swf_GetU8(tag);
    font->style = static_cast<U8>(((flags & 0x01) ? 1 : 0) | ((flags & 0x02) ? 2 : 0));
    font->encoding =
        static_cast<U8>(((flags & 0x10) ? 2 : 0) | ((flags & 0x20) ? 1 : 0) | ((flags & 0x40) ? 4 : 0));
    swf_GetU8(tag); // language, not kept
    font_freename(font);
    font->name = read_counted_name(tag);

    bool wideoffsets = flags & 0x08, widecodes = flags & 0x04;
    U32 osize = wideoffsets ? 4 : 2;
    int n = swf_GetU16(tag);
    // Offsets count from the start of this table, not from the start of the tag, so its position
    // is kept before anything else is read.
    U32 table = tag->pos;
    n = static_cast<int>(std::min<U32>(static_cast<U32>(n), remaining(tag) / osize));
    font_reset_glyphs(font, n);

    if (n || hasCodeTableOffset(tag, flags, osize)) {
        // One entry more than there are glyphs: the last one is the offset of the code table.
        U32 *offsets = static_cast<U32 *>(jal_calloc(static_cast<int>(sizeof(U32)) * (n + 1)));
        for (int i = 0; i <= n; i++)
            offsets[i] = wideoffsets ? swf_GetU32(tag) : swf_GetU16(tag);
        for (int i = 0; i < n; i++) {
            // A glyph whose offset lies outside the tag is left without a shape, and the others
            // are still read.
            if (offsets[i] >= tag->len - table)
                continue;
            swf_SetTagPos(tag, table + offsets[i]);
            swf_GetSimpleShape(tag, &font->glyph[i].shape);
        }
        // The code table is found by its own offset, not by where the last shape ended. A bad
        // offset moves to the end of the tag, so remaining() is 0 and the code loop below reads
        // nothing.
        if (offsets[n] <= tag->len - table)
            swf_SetTagPos(tag, table + offsets[n]);
        else
            swf_SetTagPos(tag, tag->len);
        jal_free(offsets);
    }
    for (int i = 0; i < n && remaining(tag); i++)
        font->glyph2ascii[i] = widecodes ? swf_GetU16(tag) : swf_GetU8(tag);
    font_build_ascii2glyph(font, 256);

    // The font then stays without a layout, which is what makes swf_FontExtract take advances from
    // the text tags instead.
    if (!(flags & 0x80))
        return fid;
    int ascent = swf_GetU16(tag);
    int descent = swf_GetU16(tag);
    // The tag's leading is the gap between one line's descent and the
    // next line's ascent; a layout's leading is the whole distance from line
    // to line (as the TrueType loader gives it), which texts advance by.
    int leading = static_cast<S16>(swf_GetU16(tag));
    // An ascent of 800, a descent of 200 and a gap of 50 give a leading of 1050. The clamp keeps
    // the sum inside the signed 16-bit field of the layout.
    leading = std::clamp(ascent + descent + leading, 0, 0x7FFF);
    // The returned array has one entry per glyph and belongs to the layout. It is null for a font
    // without glyphs, when the loops below do not run.
    Rect *bounds = swf_FontAddLayout(font, ascent, descent, leading);
    for (int i = 0; i < n && remaining(tag) >= 2; i++)
        font->glyph[i].advance = static_cast<S16>(swf_GetU16(tag));
    for (int i = 0; i < n && remaining(tag); i++) {
        // A rectangle is packed in bits, so each one has to start again at a byte boundary.
        swf_ResetReadBits(tag);
        swf_GetRect(tag, &bounds[i]);
        const Rect &r = bounds[i];
        // An all-zero rectangle counts as not given, and the bounds are computed from the outline.
        // A glyph without a shape stays all zero.
        if (!r.xmin && !r.ymin && !r.xmax && !r.ymax)
            bounds[i] = font_glyph_bounds(font->glyph[i].shape);
    }
    swf_ResetReadBits(tag);
    int kerning = swf_GetU16(tag);
    U32 entry = widecodes ? 6 : 4;
    // Only whole entries that fit the tag are counted, which also bounds the allocation: 30 bytes
    // left at 6 bytes an entry allow at most 5 pairs.
    kerning = static_cast<int>(std::min<U32>(static_cast<U32>(kerning), remaining(tag) / entry));
    if (kerning > 0) {
        font->layout->kerning =
            static_cast<KerningPair *>(jal_calloc(static_cast<int>(sizeof(KerningPair)) * kerning));
        font->layout->kerningcount = kerning;
        for (int i = 0; i < kerning; i++) {
            KerningPair &k = font->layout->kerning[i];
            k.char1 = widecodes ? swf_GetU16(tag) : swf_GetU8(tag);
            k.char2 = widecodes ? swf_GetU16(tag) : swf_GetU8(tag);
            k.adjustment = static_cast<S16>(swf_GetU16(tag));
        }
    }
    return fid;
}

int swf_FontExtract_DefineFontAlignZones(int id, Font *font, Tag *tag)
{
    // Works on the glyphs the font has at this point, so the font's own tag must come first. Zones
    // from an earlier tag are replaced.
    swf_SetTagPos(tag, 0);
    int fid = swf_GetU16(tag);
    if (fid != id)
        return id;
    font->alignzone_flags = swf_GetU8(tag);
    jal_free(font->alignzones);
    font->alignzones = nullptr;
    if (font->numchars <= 0)
        return id;
    font->alignzones =
        static_cast<AlignZone *>(jal_alloc(static_cast<int>(sizeof(AlignZone)) * font->numchars));
    // 0xFFFF marks a value that is not set. Filling the array first gives glyphs the tag does not
    // reach a defined entry.
    for (int i = 0; i < font->numchars; i++)
        font->alignzones[i] = AlignZone{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (int i = 0; i < font->numchars && remaining(tag); i++) {
        int nr = swf_GetU8(tag);
        // The size of an entry depends on its zone count, so after an unknown count the start of
        // the next entry cannot be found and reading stops.
        if (nr != 1 && nr != 2) {
            std::fprintf(stderr, "jalswf: Can't parse alignzone tags with %d zones", nr);
            break;
        }
        U16 x = swf_GetU16(tag);
        U16 y = swf_GetU16(tag);
        U16 dx = nr == 2 ? swf_GetU16(tag) : 0xFFFF;
        U16 dy = nr == 2 ? swf_GetU16(tag) : 0xFFFF;
        U8 mask = swf_GetU8(tag);
        if ((!(mask & 1) && (x || dx < 0xFFFF)) || (!(mask & 2) && (y || dy < 0xFFFF)))
            std::fprintf(
                stderr,
                "Warning: weird combination of alignzone bits and values (%d x:%04x-%04x y:%04x-%04x)\n",
                mask, x, dx, y, dy);
        if (!(mask & 1))
            x = dx = 0xFFFF;
        else if (!(mask & 2))
            y = dy = 0xFFFF;
        font->alignzones[i] = AlignZone{x, y, dx, dy};
    }
    return id;
}

int swf_FontExtract_GlyphNames(int id, Font *font, Tag *tag)
{
    // Names are matched to glyphs by position. Surplus names are ignored, and glyphs without one
    // keep the null pointer from jal_calloc.
    swf_SetTagPos(tag, 0);
    int fid = swf_GetU16(tag);
    if (fid != id)
        return id;
    int count = swf_GetU16(tag);
    font_freeglyphnames(font);
    if (font->numchars <= 0)
        return id;
    font->glyphnames = static_cast<char **>(jal_calloc(static_cast<int>(sizeof(char *)) * font->numchars));
    for (int i = 0; i < count && i < font->numchars && remaining(tag); i++) {
        const char *name = swf_GetString(tag);
        // The font gets its own copy, which font_freeglyphnames later releases.
        font->glyphnames[i] = static_cast<char *>(jal_alloc(static_cast<int>(std::strlen(name)) + 1));
        std::strcpy(font->glyphnames[i], name);
    }
    return id;
}

// ---------------------------------------------------------------------------
// Text records

int swf_FontExtract_DefineTextCallback(int id, Font *font, Tag *tag, int flags, TextCallback callback,
                                       void *self)
{
    // Bits of flags choose the work: 1 prints the characters, 2 stores the advances in the font, 4
    // calls the callback. The first two apply only to records in font id, while the callback gets
    // the records of every font and must filter them itself.
    if (!tag)
        return id;
    swf_SetTagPos(tag, 0);
    swf_GetU16(tag);
    // The bounds and the matrix are read only to move past them; the bit reader is realigned in
    // between.
    swf_GetRect(tag, nullptr);
    swf_ResetReadBits(tag);
    swf_GetMatrix(tag, nullptr);
    // Field widths beyond 32 bits cannot be read; such a tag is damaged.
    int gbits = std::min<int>(swf_GetU8(tag), 32);
    int abits = std::min<int>(swf_GetU8(tag), 32);
    bool alpha = tag->id == TAG_DEFINETEXT2;

    // These live outside the loop because a record changes only what its style bits name and
    // inherits the rest from the records before it.
    int fontid = -1, x = 0, y = 0, size = 0;
    RGBA colour = {0, 0, 0, 0};
    // A record's glyph count comes from a single byte, so it is at most 255 and fits these arrays.
    int glyphs[256], xpos[256];
    while (remaining(tag)) {
        int style = swf_GetU8(tag);
        if (!style)
            break;
        // Without the high bit the byte is itself the glyph count, so 0x05 means five glyphs in
        // the current style.
        int count = style;
        if (style & 0x80) {
            if (style & 0x08)
                fontid = swf_GetU16(tag);
            if (style & 0x04) {
                if (alpha) {
                    swf_GetRGBA(tag, &colour);
                } else {
                    swf_GetRGB(tag, &colour);
                    colour.a = 255;
                }
            }
            if (style & 0x01)
                x = static_cast<S16>(swf_GetU16(tag));
            if (style & 0x02)
                y = static_cast<S16>(swf_GetU16(tag));
            // The size shares its flag with the font id but is stored after the offsets, so it has
            // to be read here and not together with the id.
            if (style & 0x08)
                size = swf_GetU16(tag);
            // A record of no glyphs (an empty line) does not end the text.
            count = swf_GetU8(tag);
        }
        int advance = 0;
        for (int i = 0; i < count; i++) {
            int g = static_cast<int>(swf_GetBits(tag, gbits));
            int a = swf_GetSBits(tag, abits);
            glyphs[i] = g;
            // Positions are relative to the record's x: advances of 100, 120 and 90 give 0, 100
            // and 220, and the pen ends at 310.
            xpos[i] = advance;
            if (fontid == id && font) {
                bool known = g >= 0 && g < font->numchars;
                if ((flags & 1) && known && font->glyph2ascii)
                    std::printf("%lc", static_cast<wint_t>(font->glyph2ascii[g]));
                // Font advances are kept at 20 times the text's value, which swf_TextGetWidth
                // divides out again. When a glyph occurs more than once, the last advance read
                // stays.
                if ((flags & 2) && known && font->glyph)
                    font->glyph[g].advance = clamp16(int64_t{a} * 20);
            }
            advance = static_cast<int>(std::clamp<int64_t>(int64_t{advance} + a, INT_MIN, INT_MAX));
        }
        swf_ResetReadBits(tag);
        if ((flags & 1) && fontid == id)
            std::printf("\n");
        if ((flags & 4) && callback)
            callback(self, glyphs, xpos, count, fontid, size, x, y, &colour);
        // A following record without an x of its own continues where this one ended.
        x = static_cast<int>(std::clamp<int64_t>(int64_t{x} + advance, INT_MIN, INT_MAX));
    }
    return id;
}

int swf_FontExtract_DefineText(int id, Font *font, Tag *tag, int flags)
{
    return swf_FontExtract_DefineTextCallback(id, font, tag, flags, nullptr, nullptr);
}

int swf_ParseDefineText(Tag *tag, TextCallback callback, void *self)
{
    // Without a font the print and advance branches cannot run, so only the callback sees the
    // text, whatever font it uses.
    return swf_FontExtract_DefineTextCallback(-1, nullptr, tag, 4, callback, self);
}

int swf_TextPrintDefineText(Tag *tag, Font *font)
{
    if (!tag || !font || (tag->id != TAG_DEFINETEXT && tag->id != TAG_DEFINETEXT2))
        return -1;
    swf_FontExtract_DefineText(font->id, font, tag, 1);
    return 0;
}

namespace
{

// What updateusage carries from one record to the next: the last glyph and the place where the
// glyph after it would be expected, so pairs are also found across record boundaries.
struct UsageState {
    Font *font;
    int64_t lastx, lasty;
    int lastglyph;
};

} // namespace

void updateusage(void *self, int *glyphs, int *xpositions, int count, int fontid, int fontsize, int x, int y,
                 RGBA *)
{
    UsageState *st = static_cast<UsageState *>(self);
    Font *font = st->font;
    // Records in other fonts leave the state untouched.
    if (fontid != font->id)
        return;
    for (int i = 0; i < count; i++) {
        int g = glyphs[i];
        if (g < 0 || g >= font->numchars)
            continue;
        int64_t gx = int64_t{x} + xpositions[i];
        swf_FontUseGlyph(font, g, static_cast<U16>(fontsize));
        int last = st->lastglyph;
        // Two glyphs count as neighbours when they stand on one line, the second within 199 units
        // of the expected place. Repeated glyphs and glyphs that draw nothing form no pair.
        if (y == st->lasty && gx >= st->lastx - 199 && gx <= st->lastx + 199 && g != last && last >= 0 &&
            last < font->numchars && !swf_ShapeIsEmpty(font->glyph[g].shape) &&
            !swf_ShapeIsEmpty(font->glyph[last].shape))
            swf_FontUsePair(font, last, g);
        st->lasty = y;
        // Scales the advance to the text size: 10240 at size 240 gives 10240 * 240 / 20480 = 120,
        // so the next glyph is expected 120 further right.
        st->lastx = gx + int64_t{font->glyph[g].advance} * fontsize / 20480;
        st->lastglyph = g;
    }
}

void swf_FontUpdateUsage(Font *font, Tag *tag)
{
    if (!font || !tag)
        return;
    // The y of a record comes from a 16-bit field and cannot equal INT_MIN, so the first glyph
    // forms no pair with the initial glyph 0.
    UsageState st = {font, INT_MIN, INT_MIN, 0};
    swf_FontExtract_DefineTextCallback(-1, font, tag, 4, updateusage, &st);
}

// ---------------------------------------------------------------------------
// Movies and files

int swf_FontExtract(Movie *movie, int id, Font **out)
{
    if (!movie || !out)
        return -1;
    *out = nullptr;
    // Zero-filled on purpose: a version of 0 means no font tag has been read yet, which the check
    // after the loop relies on.
    Font *font = static_cast<Font *>(jal_calloc(sizeof(Font)));
    for (Tag *t = movie->firstTag; t; t = t->next) {
        int found = id;
        switch (t->id) {
        case TAG_DEFINEFONT:
            found = swf_FontExtract_DefineFont(id, font, t);
            break;
        case TAG_DEFINETEXT:
        case TAG_DEFINETEXT2:
            // What a text is used for depends on what the font holds when the walk reaches it:
            // without a layout it supplies advances, and with one, in a version 3 font, it records
            // glyph and pair usage.
            if (!font->layout)
                swf_FontExtract_DefineText(id, font, t, 2);
            else if (font->version == 3)
                swf_FontUpdateUsage(font, t);
            break;
        case TAG_DEFINEFONTINFO:
        case TAG_DEFINEFONTINFO2:
            found = swf_FontExtract_DefineFontInfo(id, font, t);
            break;
        case TAG_DEFINEFONT2:
        case TAG_DEFINEFONT3:
            found = swf_FontExtract_DefineFont2(id, font, t);
            break;
        case TAG_DEFINEFONTALIGNZONES:
            found = swf_FontExtract_DefineFontAlignZones(id, font, t);
            break;
        case TAG_GLYPHNAMES:
            found = swf_FontExtract_GlyphNames(id, font, t);
            break;
        default:
            break;
        }
        // A search that began with id 0 takes on the id of the first font found here, so later
        // tags must match that font.
        if (found > 0)
            id = found;
    }
    // Nothing defined the font: the movie holds none of that id.
    if (font->id != id || !font->version) {
        // A missing font is not an error: the result is still 0 and *out stays null, so callers
        // have to test the pointer.
        swf_FontFree(font);
        return 0;
    }
    *out = font;
    return 0;
}

namespace
{

// The font file's descriptor and tags, also released when the reader's exit
// on a broken compressed stream goes through a hook that unwinds.
struct FontFile {
    int fd;
    Movie movie;
    explicit FontFile(const char *path) : fd(open(path, O_RDONLY | O_CLOEXEC))
    {
        // The movie is cleared even when open failed, since the destructor frees its tags in every
        // case.
        std::memset(&movie, 0, sizeof movie);
    }
    ~FontFile()
    {
        if (fd >= 0)
            close(fd);
        swf_FreeTags(&movie);
    }
    // A copy would close the same descriptor and free the same tags a second time.
    FontFile(const FontFile &) = delete;
    FontFile &operator=(const FontFile &) = delete;
};

} // namespace

Font *swf_ReadFont(const char *path)
{
    if (!path)
        return nullptr;
    // Owns the descriptor and the tags until return, on the error path as well. The caller owns
    // the returned font; a readable file without a font of the expected id gives null without a
    // message.
    FontFile file(path);
    if (file.fd < 0 || swf_ReadSWF(file.fd, &file.movie) < 0) {
        std::fprintf(stderr, "%s is not a valid SWF font file or contains errors.\n", path);
        return nullptr;
    }
    Font *font = nullptr;
    swf_FontExtract(&file.movie, SWF_FONTFILE_ID, &font);
    return font;
}

int swf_FontEnumerate(Movie *movie, void (*callback)(void *self, U16 id, U8 *name), void *self)
{
    if (!movie)
        return -1;
    int count = 0;
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (!swf_isFontTag(t))
            continue;
        // Counted before the callback is looked at, so passing a null callback just counts the
        // font tags.
        count++;
        if (!callback)
            continue;
        swf_SetTagPos(t, 0);
        U16 fid = swf_GetU16(t);
        U8 *name = nullptr;
        if (t->id == TAG_DEFINEFONT2 || t->id == TAG_DEFINEFONT3) {
            // Steps over the flags and language bytes that stand between the id and the name.
            swf_GetU8(t);
            swf_GetU8(t);
            name = read_counted_name(t);
        } else if (t->id == TAG_DEFINEFONTINFO) {
            name = read_counted_name(t);
        }
        U8 empty = 0;
        // The callback gets an empty string instead of null when no name was read. The name is
        // freed right after the call, so a callback that keeps it must copy it.
        callback(self, fid, name ? name : &empty);
        jal_free(name);
        swf_SetTagPos(t, 0);
    }
    return count;
}
