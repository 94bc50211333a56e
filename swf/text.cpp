/*
 * Appends font definitions, static text and edit text to tags as SWF records, and draws text as
 * outlines through a Drawer. The font writers emit glyph shapes and the character codes that go
 * with them. Static text takes two passes over the same characters: the first finds the bit widths
 * that hold the largest glyph index and advance, the second packs the glyphs with those widths.
 * Both passes, like the bounding box, use the same advance rounding, so font and scale must be the
 * same throughout. Scale here is the text size times 20, and characters the font has no glyph for
 * are skipped.
 */
#include "swf/text.h"

#include "base/mem.h"
#include "swf/fonts_internal.h"
#include "swf/records.h"
#include "swf/shapes.h"
#include "swf/tags.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Glyph units per twip at size 100.
int units_per_twip(const Font *font)
{
    // Version 3 fonts store coordinates 20 times finer, so dividing by this brings both kinds to
    // the same twips.
    return font->version == 3 ? 20 : 1;
}

// The advance of a glyph in a glyph record: scale x advance / 2000 twips, in
// unsigned 32-bit arithmetic (what the field widths are counted from).
S32 record_advance(const Font *font, int scale, int advance)
{
    // Scale 240 (size 12) and advance 500 give 240 * 500 / 2000 = 60 twips; a version 3 font
    // stores that advance as 10000, which gives 1200 and, divided by 20 below, 60 again.
    U32 v = static_cast<U32>(scale) * static_cast<U32>(advance) / 2000;
    return static_cast<S32>(v / static_cast<U32>(units_per_twip(font)));
}

// A glyph coordinate at the given scale, in twips.
S32 scaled(const Font *font, int scale, S32 v)
{
    // The product is formed in 64 bits, since a large coordinate times the scale can exceed 32;
    // the result is held to half the int range.
    int64_t r = int64_t{v} * scale / 2000 / units_per_twip(font);
    return static_cast<S32>(std::clamp<int64_t>(r, INT_MIN / 2, INT_MAX / 2));
}

// The distance from one line of a text to the next, in twips.
int line_height(const Font *font, int scale)
{
    // A font without layout gives 0, so its lines would fall on top of each other unless the
    // caller picks a height of its own, as swf_SetDefineText does.
    return scaled(font, scale, font->layout ? font->layout->leading : 0);
}

// The characters of a text in the given encoding.
std::vector<unsigned> decode(const U8 *text, const char *encoding)
{
    // An unknown encoding is reported and then read like iso-8859-1, one character per byte.
    bool utf8 = !std::strcmp(encoding, "UTF8");
    if (!utf8 && std::strcmp(encoding, "iso-8859-1"))
        std::fprintf(stderr, "Unknown encoding: %s", encoding);
    std::vector<unsigned> out;
    U8 *p = const_cast<U8 *>(text);
    while (*p)
        out.push_back(utf8 ? readUTF8char(&p) : *p++);
    return out;
}

// Writes the low 8 bits of each byte of s, at most max bytes.
void set_counted(Tag *tag, const U8 *s, int max)
{
    // A null string counts as empty, and max must not exceed 255 because the length goes into one
    // byte.
    int len = s ? static_cast<int>(std::min<size_t>(std::strlen(reinterpret_cast<const char *>(s)), max)) : 0;
    swf_SetU8(tag, static_cast<U8>(len));
    swf_SetBlock(tag, s, len);
}

// Builds the DefineFont2 flag byte. The two bits set from the start announce 32-bit glyph offsets
// and 16-bit character codes, the only forms swf_FontSetDefine2 writes, so they must change
// together with it.
U8 define2_flags(const Font *font)
{
    U8 flags = 0x08 | 0x04;
    if (font->layout)
        flags |= 0x80;
    if (font->style & 1)
        flags |= 0x01;
    if (font->style & 2)
        flags |= 0x02;
    if (font->encoding & 2)
        flags |= 0x10;
    if (font->encoding & 1)
        flags |= 0x20;
    if (font->encoding & 4)
        flags |= 0x40;
    return flags;
}

} // namespace

// ---------------------------------------------------------------------------
// Font tags

int swf_FontSetDefine2(Tag *tag, Font *font)
{
    if (!tag || !font)
        return -1;
    swf_SetU16(tag, static_cast<U16>(font->id));
    swf_SetU8(tag, define2_flags(font));
    swf_SetU8(tag, 0); // language
    // The length byte counts the NUL.
    if (font->name) {
        // At most 254 bytes of the name are kept, so that the length with its NUL still fits the
        // byte.
        int len = static_cast<int>(std::min<size_t>(std::strlen(reinterpret_cast<char *>(font->name)), 254));
        swf_SetU8(tag, static_cast<U8>(len + 1));
        swf_SetBlock(tag, font->name, len);
        swf_SetU8(tag, 0);
    } else {
        swf_SetU8(tag, 1);
        swf_SetU8(tag, 0);
    }
    int n = std::clamp(font->numchars, 0, 0xFFFF);
    swf_SetU16(tag, static_cast<U16>(n));

    // The offset table has n + 1 entries: one per glyph and a last one for the start of the code
    // table. It is written as zeros first and filled in as the positions become known.
    U32 table = tag->len;
    for (int i = 0; i <= n; i++)
        swf_SetU32(tag, 0);
    auto patch = [&](int i) {
        // Offsets count from the start of the table, so with two glyphs the first is 12, the size
        // of three entries. The pointer is taken from tag->data on each call and stays right even
        // if appending has moved the buffer.
        U32 off = tag->len - table;
        U8 *p = tag->data + table + 4 * static_cast<U32>(i);
        p[0] = static_cast<U8>(off);
        p[1] = static_cast<U8>(off >> 8);
        p[2] = static_cast<U8>(off >> 16);
        p[3] = static_cast<U8>(off >> 24);
    };
    for (int i = 0; i < n; i++) {
        patch(i);
        // A glyph without a shape still gets an empty one, because the codes and advances below
        // are matched to shapes by index alone.
        if (font->glyph && font->glyph[i].shape) {
            swf_SetSimpleShape(tag, font->glyph[i].shape);
        } else {
            // Index widths 0 and the end record.
            swf_SetU8(tag, 0);
            swf_SetU8(tag, 0);
        }
    }
    patch(n);
    for (int i = 0; i < n; i++)
        swf_SetU16(tag, font->glyph2ascii ? font->glyph2ascii[i] : 0);

    if (FontLayout *layout = font->layout) {
        swf_SetU16(tag, layout->ascent);
        swf_SetU16(tag, layout->descent);
        swf_SetU16(tag, 0); // leading
        for (int i = 0; i < n; i++)
            swf_SetU16(tag, static_cast<U16>(font->glyph ? font->glyph[i].advance : 0));
        for (int i = 0; i < n; i++) {
            swf_ResetWriteBits(tag);
            swf_SetRect(tag, nullptr);
        }
        swf_ResetWriteBits(tag);
        int kerning = std::clamp(layout->kerningcount, 0, 0xFFFF);
        // The count must agree with the pairs that follow, so a missing array is written as no
        // pairs whatever kerningcount says.
        if (!layout->kerning)
            kerning = 0;
        swf_SetU16(tag, static_cast<U16>(kerning));
        for (int i = 0; i < kerning; i++) {
            swf_SetU16(tag, layout->kerning[i].char1);
            swf_SetU16(tag, layout->kerning[i].char2);
            swf_SetU16(tag, static_cast<U16>(layout->kerning[i].adjustment));
        }
    }
    return 0;
}

// Writes a DefineFont body: the id, a table of 16-bit offsets and the shapes. Glyphs without a
// shape are left out, and swf_FontSetInfo leaves out the same ones, so that its codes line up with
// the shapes here. A font with no shapes gets a warning and a zero word, and still returns 0.
int swf_FontSetDefine(Tag *tag, Font *font)
{
    if (!tag || !font)
        return -1;
    swf_SetU16(tag, static_cast<U16>(font->id));
    std::vector<int> shapes;
    for (int i = 0; i < font->numchars && font->glyph; i++)
        if (font->glyph[i].shape)
            shapes.push_back(i);
    if (shapes.empty()) {
        std::fprintf(stderr, "jalswf: warning: Font is empty\n");
        swf_SetU16(tag, 0);
        return 0;
    }
    // The first shape follows the table, at two bytes per entry: three shapes start at offset 6,
    // and if the first takes 10 bytes the second is at 16.
    int offset = 2 * static_cast<int>(shapes.size());
    for (int i : shapes) {
        swf_SetU16(tag, static_cast<U16>(offset));
        // With a null tag the shape writer is used only for the size it returns; the shapes
        // themselves follow once the table is complete.
        offset += swf_SetSimpleShape(nullptr, font->glyph[i].shape);
    }
    for (int i : shapes)
        swf_SetSimpleShape(tag, font->glyph[i].shape);
    return 0;
}

// Writes the name, flags and character codes that belong to a DefineFont tag, one code per glyph
// with a shape and in the same order.
int swf_FontSetInfo(Tag *tag, Font *font)
{
    if (!tag || !font)
        return -1;
    swf_SetU16(tag, static_cast<U16>(font->id));
    set_counted(tag, font->name, 255);
    // Codes take one byte or two for the whole tag, so a single code above 255 on a written glyph
    // makes them all wide.
    bool wide = font->numchars > 255;
    for (int i = 0; i < font->numchars && font->glyph && font->glyph2ascii; i++)
        if (font->glyph[i].shape && font->glyph2ascii[i] > 255)
            wide = true;
    // The style and encoding bits are those of define2_flags but sit elsewhere: style bit 1
    // becomes 0x02 here and 0x01 there.
    U8 flags = 0;
    if (font->style & 1)
        flags |= 0x02;
    if (font->style & 2)
        flags |= 0x04;
    if (font->encoding & 2)
        flags |= 0x08;
    if (font->encoding & 4)
        flags |= 0x10;
    if (font->encoding & 1)
        flags |= 0x20;
    if (wide)
        flags |= 0x01;
    swf_SetU8(tag, flags);
    for (int i = 0; i < font->numchars && font->glyph; i++) {
        if (!font->glyph[i].shape)
            continue;
        U16 code = font->glyph2ascii ? font->glyph2ascii[i] : 0;
        if (wide)
            swf_SetU16(tag, code);
        else
            swf_SetU8(tag, static_cast<U8>(code));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Static text

int swf_TextSetInfoRecord(Tag *tag, Font *font, U16 height, RGBA *colour, int x, int y)
{
    if (!tag)
        return -1;
    // The top bit tells this record from a glyph record, whose first byte is a count of at most
    // 127. The low bits say which fields follow, and the fields must come in the order written
    // below.
    U8 flags = 0x80;
    if (font)
        flags |= 0x08;
    if (colour)
        flags |= 0x04;
    if (y)
        flags |= 0x02;
    if (x)
        flags |= 0x01;
    swf_SetU8(tag, flags);
    if (font)
        swf_SetU16(tag, static_cast<U16>(font->id));
    if (colour) {
        // Only DefineText2 stores colours with alpha.
        if (tag->id == TAG_DEFINETEXT2)
            swf_SetRGBA(tag, colour);
        else
            swf_SetRGB(tag, colour);
    }
    auto position = [&](int v, const char *axis) {
        // A plain 0 means that the field is absent, so callers pass INT_MIN to have an explicit
        // position of 0 written.
        if (v == INT_MIN)
            v = 0;
        // A position out of range is only reported; its low 16 bits are still written.
        if (v < -32768 || v > 32767)
            std::fprintf(stderr, "Warning: %s char position overflow: %d\n", axis, v);
        swf_SetU16(tag, static_cast<U16>(v));
    };
    if (x)
        position(x, "Horizontal");
    if (y)
        position(y, "Vertical");
    // The height belongs to the font and is present only with it, but comes after the positions.
    if (font)
        swf_SetU16(tag, height);
    return 0;
}

// Finds the field widths swf_TextSetCharRecord2 needs for this text. Either output may be null,
// but not both; on -1 neither is touched.
int swf_TextCountBits2(Font *font, const U8 *text, int scale, U8 *glyphbits, U8 *advancebits,
                       const char *encoding)
{
    if (!font || !text || (!glyphbits && !advancebits) || !font->ascii2glyph)
        return -1;
    int gbits = 0, abits = 0;
    for (unsigned c : decode(text, encoding)) {
        int g = font_glyph_of(font, c);
        if (g < 0)
            continue;
        // The width so far is passed in as the minimum, so it only grows: index 5 needs 3 bits,
        // and a later index 2 leaves it at 3. Advances are counted as signed, so 60 takes 7 bits.
        gbits = swf_CountUBits(static_cast<U32>(g), gbits);
        abits = swf_CountBits(record_advance(font, scale, font->glyph[g].advance), abits);
    }
    if (glyphbits)
        *glyphbits = static_cast<U8>(gbits);
    if (advancebits)
        *advancebits = static_cast<U8>(abits);
    return 0;
}

int swf_TextCountBitsUTF8(Font *font, const U8 *text, int scale, U8 *glyphbits, U8 *advancebits)
{
    return swf_TextCountBits2(font, text, scale, glyphbits, advancebits, "UTF8");
}

int swf_TextCountBits(Font *font, const U8 *text, int scale, U8 *glyphbits, U8 *advancebits)
{
    return swf_TextCountBits2(font, text, scale, glyphbits, advancebits, "iso-8859-1");
}

// Writes one glyph record: a count byte, then an index and an advance for each glyph. The widths
// must come from swf_TextCountBits2 over text that includes this one, with the same font and
// scale, or values may not fit their fields.
int swf_TextSetCharRecord2(Tag *tag, Font *font, const U8 *text, int scale, U8 glyphbits, U8 advancebits,
                           const char *encoding)
{
    if (!tag || !font || !text || !font->ascii2glyph)
        return -1;
    swf_SetU8(tag, 0);
    // The count is known only after the loop, since characters without a glyph are not counted.
    // Its place is kept as an index rather than a pointer because the tag grows meanwhile.
    U32 countpos = tag->len - 1;
    int count = 0;
    for (unsigned c : decode(text, encoding)) {
        int g = font_glyph_of(font, c);
        if (g < 0)
            continue;
        swf_SetBits(tag, static_cast<U32>(g), glyphbits);
        swf_SetBits(tag, static_cast<U32>(record_advance(font, scale, font->glyph[g].advance)), advancebits);
        // The top bit of the count byte marks an info record, so 127 glyphs is the limit and the
        // rest of the text is dropped; longer text must be split by the caller.
        if (++count == 127)
            break;
    }
    tag->data[countpos] = static_cast<U8>(count);
    swf_ResetWriteBits(tag);
    return 0;
}

int swf_TextSetCharRecordUTF8(Tag *tag, Font *font, const U8 *text, int scale, U8 glyphbits, U8 advancebits)
{
    return swf_TextSetCharRecord2(tag, font, text, scale, glyphbits, advancebits, "UTF8");
}

int swf_TextSetCharRecord(Tag *tag, Font *font, const U8 *text, int scale, U8 glyphbits, U8 advancebits)
{
    return swf_TextSetCharRecord2(tag, font, text, scale, glyphbits, advancebits, "iso-8859-1");
}

// Walks the text with a pen that starts at 0, 0 and joins the scaled bounds of the glyphs it
// meets. Without glyph bounds in the layout the pen still moves but the result stays all zero.
Rect swf_TextCalculateBBoxUTF8(Font *font, const U8 *utf8, int scale)
{
    Rect r = {0, 0, 0, 0};
    if (!font || !utf8)
        return r;
    int64_t x = 0, y = 0;
    U8 *p = const_cast<U8 *>(utf8);
    while (*p) {
        unsigned c = readUTF8char(&p);
        // A line ends at LF, CR or CR LF, as the text records split it.
        if (c == 13 || c == 10) {
            if (c == 13 && *p == 10)
                p++;
            x = 0;
            y += line_height(font, scale);
            continue;
        }
        int g = font_glyph_of(font, c);
        if (g < 0)
            continue;
        if (font->layout && font->layout->bounds) {
            const Rect &b = font->layout->bounds[g];
            auto at = [](int64_t v) {
                return static_cast<S32>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2));
            };
            // The pen is 64 bits wide, so the sums cannot overflow before they are clamped.
            Rect gr = {at(scaled(font, scale, b.xmin) + x), at(scaled(font, scale, b.ymin) + y),
                       at(scaled(font, scale, b.xmax) + x), at(scaled(font, scale, b.ymax) + y)};
            swf_ExpandRect2(&r, &gr);
        }
        x += record_advance(font, scale, font->glyph[g].advance);
    }
    return r;
}

// Writes the body of a static text tag after its id, which is not written here: bounds, matrix,
// the two field widths, pairs of info and glyph records, and a closing zero byte. Returns the
// bounds it wrote, or an empty rect with nothing written when an argument is null.
Rect swf_SetDefineText(Tag *tag, Font *font, RGBA *colour, const char *utf8, int size)
{
    Rect bounds = {0, 0, 0, 0};
    if (!tag || !font || !utf8)
        return bounds;
    int scale = size * 20;
    int lineheight;
    if (font->layout) {
        bounds = swf_TextCalculateBBoxUTF8(font, reinterpret_cast<const U8 *>(utf8), scale);
        lineheight = line_height(font, scale);
    } else {
        std::fprintf(stderr, "No layout information- can't compute text bbox accurately");
        // Without a layout neither bounds nor leading is known, so a fixed square and a line
        // distance of 100 twips stand in.
        bounds = Rect{0, 0, 20480, 20480};
        lineheight = 100;
    }
    swf_SetRect(tag, &bounds);
    swf_SetMatrix(tag, nullptr);
    U8 gbits = 0, abits = 0;
    // The widths are stated once for the whole tag, so they are counted over the full text before
    // it is split into runs.
    swf_TextCountBitsUTF8(font, reinterpret_cast<const U8 *>(utf8), scale, &gbits, &abits);
    swf_SetU8(tag, gbits);
    swf_SetU8(tag, abits);
    // The font height is 1024 twips at size 100; size 12 gives 12288 / 100 = 122.
    U16 height = static_cast<U16>(int64_t{size} * 1024 / 100);

    // Runs end at a line end or after 127 characters.
    std::vector<U8> text(utf8, utf8 + std::strlen(utf8) + 1);
    // The runs are cut out of a writable copy, because each is ended by a NUL put temporarily into
    // the text.
    U8 *p = text.data();
    int x = 0, y = 0;
    do {
        U8 *start = p;
        int chars = 0;
        bool lineend = false;
        U8 *end = p;
        while (*p && chars < 127) {
            if (*p == 10 || *p == 13) {
                // The run stops before the line end while p moves past it, taking CR LF as one.
                end = p;
                p += (*p == 13 && p[1] == 10) ? 2 : 1;
                lineend = true;
                break;
            }
            readUTF8char(&p);
            end = p;
            chars++;
        }
        // The byte overwritten here may be the first of the next run, so it is put back before the
        // loop goes on.
        U8 saved = *end;
        *end = 0;
        swf_TextSetInfoRecord(tag, font, height, colour, x, y);
        swf_TextSetCharRecordUTF8(tag, font, start, scale, gbits, abits);
        *end = saved;
        if (lineend) {
            y += lineheight;
            // After a line end the next run must return to the left edge, which takes an explicit
            // x of 0. After a run cut at 127 characters x is left out instead, so the text goes on
            // where the last glyph ended.
            x = INT_MIN;
        } else {
            x = 0;
        }
    } while (*p);
    swf_SetU8(tag, 0);
    return bounds;
}

// ---------------------------------------------------------------------------
// Edit text

void swf_SetEditText(Tag *tag, U16 flags, Rect bounds, const char *text, RGBA *colour, int maxlength,
                     U16 font, U16 height, EditTextLayout *layout, const char *variable)
{
    if (!tag)
        return;
    // A maximum of 0 or less means no limit, and the field is then left out.
    U16 maxlen = static_cast<U16>(std::clamp(maxlength, 0, 0xFFFF));
    // The presence bits come from the arguments alone. No font class is ever
    // written, so its bit must stay clear as well.
    flags &= ~(ET_HASTEXT | ET_HASTEXTCOLOR | ET_HASMAXLENGTH | ET_HASFONT | ET_HASLAYOUT | ET_HASFONTCLASS);
    // An empty string still counts as text; only null leaves the field out.
    if (text)
        flags |= ET_HASTEXT;
    if (colour)
        flags |= ET_HASTEXTCOLOR;
    if (maxlen)
        flags |= ET_HASMAXLENGTH;
    if (font)
        flags |= ET_HASFONT;
    if (layout)
        flags |= ET_HASLAYOUT;

    swf_SetRect(tag, &bounds);
    swf_ResetWriteBits(tag);
    // The flags go through the bit writer and so have their high byte first, unlike the
    // little-endian words around them.
    swf_SetBits(tag, flags, 16);
    if (flags & ET_HASFONT) {
        swf_SetU16(tag, font);
        swf_SetU16(tag, height);
    }
    if (flags & ET_HASTEXTCOLOR)
        swf_SetRGBA(tag, colour);
    if (flags & ET_HASMAXLENGTH)
        swf_SetU16(tag, maxlen);
    if (flags & ET_HASLAYOUT) {
        swf_SetU8(tag, layout->align);
        swf_SetU16(tag, layout->leftmargin);
        swf_SetU16(tag, layout->rightmargin);
        swf_SetU16(tag, layout->indent);
        swf_SetU16(tag, layout->leading);
    }
    // The variable name has no presence bit, so a string is written even when there is none.
    swf_SetString(tag, variable ? variable : "");
    if (flags & ET_HASTEXT)
        swf_SetString(tag, text);
}

// ---------------------------------------------------------------------------
// Drawing

void swf_DrawText(Drawer *draw, Font *font, int size, const U8 *utf8)
{
    if (!draw || !font || !utf8)
        return;
    // Pixels per glyph unit.
    float factor = static_cast<float>(size) / 100.0f / 20.0f / static_cast<float>(units_per_twip(font));
    // The pen moves in whole pixels and only to the right: line ends get no special treatment, and
    // all glyphs share one baseline.
    int pen = 0;
    U8 *p = const_cast<U8 *>(utf8);
    while (*p) {
        unsigned c = readUTF8char(&p);
        int g = font_glyph_of(font, c);
        if (g < 0) {
            std::fprintf(stderr, "No char %d in font %s\n", static_cast<int>(c),
                         font->name ? reinterpret_cast<char *>(font->name) : "?");
            continue;
        }
        if (Shape *shape = font->glyph[g].shape) {
            // The converted outline belongs to this function; its contents and then the struct
            // itself are released after drawing.
            Shape2 *s2 = swf_ShapeToShape2(shape);
            for (ShapeLine *l = s2 ? s2->lines : nullptr; l; l = l->next) {
                DrawPoint to = {static_cast<float>(l->x) * factor + static_cast<float>(pen),
                                static_cast<float>(l->y) * factor};
                if (l->type == SHAPELINE_MOVETO) {
                    draw->moveTo(draw, &to);
                } else if (l->type == SHAPELINE_LINETO) {
                    draw->lineTo(draw, &to);
                } else {
                    // Any other line type is taken as a curve, with sx, sy as its control point.
                    DrawPoint control = {static_cast<float>(l->sx) * factor + static_cast<float>(pen),
                                         static_cast<float>(l->sy) * factor};
                    draw->splineTo(draw, &control, &to);
                }
            }
            if (s2) {
                swf_Shape2Free(s2);
                jal_free(s2);
            }
        }
        // At size 200 an advance of 500 in a font below version 3 moves the pen 200 * 500 / 100 /
        // 20 = 50 pixels; fractions are dropped at each glyph.
        int64_t step = int64_t{size} * font->glyph[g].advance / 100 / 20 / units_per_twip(font);
        pen = static_cast<int>(std::clamp<int64_t>(pen + step, INT_MIN / 2, INT_MAX / 2));
    }
}
