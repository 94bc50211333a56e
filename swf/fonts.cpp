/*
 * Keeps a font's glyph data consistent while it is queried, measured, sorted, reduced and freed.
 * The per-glyph arrays are indexed by glyph and sized by numchars, and ascii2glyph leads from a
 * character code back to a glyph; code that moves or drops glyphs has to update both sides. Usage
 * is created on the first recorded glyph or pair and then steers the reduction, which needs it to
 * exist. Two of the reductions turn use->chars from used marks into an old-to-new glyph map.
 * Functions that free per-glyph data rely on numchars still being the old count.
 */
#include "swf/fonts.h"

#include "swf/fonts_internal.h"

#include "base/mem.h"
#include "swf/shapes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// UTF-8

unsigned readUTF8char(U8 **cursor)
{
    // Returns one character and moves the cursor past it. For C3 A9 the lead byte keeps 0x03, and
    // 0x03 << 6 | 0x29 gives 0xE9. Sequences of up to six bytes are taken.
    U8 *p = *cursor;
    unsigned a = p[0];
    // Lead byte, number of continuation bytes, bits kept of the lead byte.
    int more = 0;
    unsigned mask = 0;
    if (a < 0x80) {
        (*cursor)++;
        return a;
    }
    if ((a & 0xE0) == 0xC0) {
        more = 1;
        mask = 0x1F;
    } else if ((a & 0xF0) == 0xE0) {
        more = 2;
        mask = 0x0F;
    } else if ((a & 0xF8) == 0xF0) {
        more = 3;
        mask = 0x07;
    } else if ((a & 0xFC) == 0xF8) {
        more = 4;
        mask = 0x03;
    } else if ((a & 0xFE) == 0xFC) {
        more = 5;
        mask = 0x01;
    } else {
        (*cursor)++;
        // A stray continuation byte, 0xFE or 0xFF stands for itself and takes one byte, so the
        // cursor still advances.
        return a;
    }
    // A NUL among the continuation bytes cuts the sequence: the lead byte
    // then stands for itself. Continuation bytes are not checked otherwise.
    for (int i = 1; i <= more; i++) {
        // Checking before any decoding also keeps the cursor from jumping over the string's
        // terminator.
        if (!p[i]) {
            (*cursor)++;
            return a;
        }
    }
    unsigned c = a & mask;
    for (int i = 1; i <= more; i++)
        c = (c << 6) | (p[i] & 0x3F);
    *cursor += 1 + more;
    return c;
}

// ---------------------------------------------------------------------------
// Small queries

int swf_FontIsBold(Font *font)
{
    return font->style & 1;
}

int swf_FontIsItalic(Font *font)
{
    // Gives 2, not 1, for an italic font, so test the result for non-zero.
    return font->style & 2;
}

int swf_FontSetID(Font *font, U16 id)
{
    if (!font)
        return -1;
    font->id = id;
    return 0;
}

int font_glyph_of(const Font *font, unsigned code)
{
    // A negative maxascii is raised to 0 first; converted directly to unsigned it would become a
    // huge limit.
    if (!font->ascii2glyph || code >= static_cast<unsigned>(std::max(font->maxascii, 0)))
        return -1;
    // The result is either -1 or a valid index below numchars, so callers use it on the glyph
    // arrays without a further check.
    int g = font->ascii2glyph[code];
    return g >= 0 && g < font->numchars ? g : -1;
}

// Takes each byte as a character code, without decoding UTF-8; codes without a glyph add nothing.
int swf_TextGetWidth(Font *font, const char *text, int size)
{
    if (!font || !text || !*text || !font->glyph)
        return 0;
    int64_t width = 0;
    for (const U8 *p = reinterpret_cast<const U8 *>(text); *p; p++) {
        int g = font_glyph_of(font, *p);
        if (g >= 0)
            width += font->glyph[g].advance / 20;
    }
    // The size is a percentage and 0 means unscaled. Advances of 10240 and 5120 add 512 + 256 =
    // 768, and a size of 50 makes that 384.
    if (size)
        width = size * width / 100;
    return static_cast<int>(std::clamp<int64_t>(width, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------------------
// Usage

int swf_FontInitUsage(Font *font)
{
    if (!font)
        return -1;
    if (font->use) {
        std::fprintf(stderr, "Usage initialized twice");
        return -1;
    }
    font->use = static_cast<FontUsage *>(jal_calloc(sizeof(FontUsage)));
    // Starts at the largest 16-bit value so that the first smaller size recorded replaces it.
    font->use->smallest_size = 0xFFFF;
    // For a font without glyphs chars stays null, which the users of the array have to test.
    if (font->numchars > 0)
        font->use->chars = static_cast<int *>(jal_calloc(static_cast<int>(sizeof(int)) * font->numchars));
    return 0;
}

int swf_FontUseGlyph(Font *font, int glyph, U16 size)
{
    if (!font)
        return -1;
    if (!font->use)
        swf_FontInitUsage(font);
    if (glyph < 0 || glyph >= font->numchars || !font->use->chars)
        return -1;
    FontUsage *use = font->use;
    // The mark is checked first so that used_glyphs counts distinct glyphs, not occurrences.
    if (!use->chars[glyph]) {
        use->chars[glyph] = 1;
        use->used_glyphs++;
    }
    // A size of 0 means the size is unknown and must not become the minimum.
    if (size && size < use->smallest_size)
        use->smallest_size = size;
    return 0;
}

int swf_FontUseUTF8(Font *font, const U8 *text, U16 size)
{
    if (!text || !font)
        return -1;
    // The cast only fits the cursor type of readUTF8char, which does not write to the text.
    U8 *p = const_cast<U8 *>(text);
    while (*p) {
        int g = font_glyph_of(font, readUTF8char(&p));
        if (g >= 0)
            swf_FontUseGlyph(font, g, size);
    }
    return 0;
}

int swf_FontUse(Font *font, const char *text)
{
    if (!text || !font)
        return -1;
    for (const U8 *p = reinterpret_cast<const U8 *>(text); *p; p++) {
        int g = font_glyph_of(font, *p);
        if (g >= 0)
            swf_FontUseGlyph(font, g, 0);
    }
    return 0;
}

int swf_FontUseAll(Font *font)
{
    if (!font)
        return -1;
    if (!font->use)
        swf_FontInitUsage(font);
    for (int i = 0; i < font->numchars; i++)
        font->use->chars[i] = 1;
    // Set outright instead of added to, since some of the glyphs may have been counted already.
    font->use->used_glyphs = font->numchars;
    return 0;
}

unsigned hash2(unsigned a, unsigned b)
{
    // Unsigned 32-bit arithmetic, so the multiplications wrap by definition. The order of the two
    // glyphs matters: (a, b) and (b, a) are different pairs.
    U32 h = static_cast<U32>(a) ^ (static_cast<U32>(b) << 8);
    h *= 9;
    h ^= h >> 11;
    h *= 32769;
    return h;
}

// Enters a pair without looking for an equal one, so it fits only the rebuilding of a table from
// distinct pairs. Entries are the index plus one, because 0 marks an empty slot.
void hashadd(FontUsage *use, int glyph1, int glyph2, int index)
{
    if (!use->pair_hash_size)
        return;
    U32 size = static_cast<U32>(use->pair_hash_size);
    U32 slot = hash2(static_cast<unsigned>(glyph1), static_cast<unsigned>(glyph2)) % size;
    while (use->pair_hash[slot])
        slot = (slot + 1) % size;
    use->pair_hash[slot] = index + 1;
}

// The slot holding the pair, or the empty slot where it would go.
static U32 find_pair_slot(const FontUsage *use, int glyph1, int glyph2)
{
    // Probes slot by slot until the pair or an empty slot turns up. It needs a table of non-zero
    // size with at least one empty slot, which the growth rule in swf_FontUsePair provides.
    U32 size = static_cast<U32>(use->pair_hash_size);
    U32 slot = hash2(static_cast<unsigned>(glyph1), static_cast<unsigned>(glyph2)) % size;
    for (;;) {
        int entry = use->pair_hash[slot];
        if (!entry)
            return slot;
        const GlyphPair &p = use->pairs[entry - 1];
        if (p.char1 == glyph1 && p.char2 == glyph2)
            return slot;
        slot = (slot + 1) % size;
    }
}

static void rebuild_pair_hash(FontUsage *use, int size)
{
    // Slots depend on the table size, so the old table cannot be extended; each pair is entered
    // afresh from the pairs array, which stays as it is.
    jal_free(use->pair_hash);
    use->pair_hash_size = size;
    use->pair_hash = static_cast<int *>(jal_calloc(static_cast<int>(sizeof(int)) * size));
    for (int i = 0; i < use->num_pairs; i++)
        hashadd(use, use->pairs[i].char1, use->pairs[i].char2, i);
}

void swf_FontUsePair(Font *font, int glyph1, int glyph2)
{
    if (!font)
        return;
    if (!font->use)
        swf_FontInitUsage(font);
    FontUsage *use = font->use;
    // Grows at two thirds full: with 1024 slots, 682 pairs still fit (2046 < 2048) and 683 double
    // the table. The test also holds for 0 pairs and 0 slots, which creates the first table. It
    // has to come before the slot lookup, as a rebuild moves the entries.
    if (int64_t{use->num_pairs} * 3 >= int64_t{use->pair_hash_size} * 2)
        rebuild_pair_hash(use, use->pair_hash_size ? use->pair_hash_size * 2 : 1024);

    // Pairs hold 16-bit glyph indices.
    U16 g1 = static_cast<U16>(glyph1), g2 = static_cast<U16>(glyph2);
    U32 slot = find_pair_slot(use, g1, g2);
    if (int entry = use->pair_hash[slot]) {
        use->pairs[entry - 1].num++;
        return;
    }
    if (use->num_pairs == use->pairs_size) {
        use->pairs_size += 4096;
        use->pairs = static_cast<GlyphPair *>(
            jal_realloc(use->pairs, static_cast<int>(sizeof(GlyphPair)) * use->pairs_size));
    }
    use->pairs[use->num_pairs] = GlyphPair{g1, g2, 1};
    // The slot found by the lookup is still right here, since growing the pairs array does not
    // touch the hash table.
    use->pair_hash[slot] = use->num_pairs + 1;
    use->num_pairs++;
}

int swf_FontUseGetPair(Font *font, int glyph1, int glyph2)
{
    if (!font || !font->use || !font->use->pair_hash_size)
        return 0;
    // Indices outside 16 bits are refused because pairs are stored in 16 bits, so no such pair can
    // be present.
    if (glyph1 < 0 || glyph1 > 0xFFFF || glyph2 < 0 || glyph2 > 0xFFFF)
        return 0;
    // The result is the pair's index plus one, or 0 when the pair was not recorded; it is not the
    // number of uses.
    return font->use->pair_hash[find_pair_slot(font->use, glyph1, glyph2)];
}

void swf_FontClearUsage(Font *font)
{
    if (!font || !font->use)
        return;
    jal_free(font->use->chars);
    jal_free(font->use->pairs);
    jal_free(font->use->pair_hash);
    jal_free(font->use);
    font->use = nullptr;
}

// ---------------------------------------------------------------------------
// Layout

Rect *swf_FontAddLayout(Font *font, int ascent, int descent, int leading)
{
    // Any earlier layout goes first, kerning and bounds included, so pointers into it become
    // invalid. The bounds returned are zero-filled, one per glyph.
    font_freelayout(font);
    FontLayout *layout = static_cast<FontLayout *>(jal_calloc(sizeof(FontLayout)));
    layout->ascent = static_cast<U16>(ascent);
    layout->descent = static_cast<U16>(descent);
    layout->leading = static_cast<S16>(leading);
    if (font->numchars > 0)
        layout->bounds = static_cast<Rect *>(jal_calloc(static_cast<int>(sizeof(Rect)) * font->numchars));
    font->layout = layout;
    return layout->bounds;
}

Rect font_glyph_bounds(const Shape *shape)
{
    if (!shape)
        return Rect{0, 0, 0, 0};
    Shape2 *s2 = swf_ShapeToShape2(shape);
    if (!s2) {
        std::fprintf(stderr, "Shape parse error\n");
        // An outline that cannot be converted ends through jal_exit; callers get no error value to
        // test.
        jal_exit(1);
    }
    Rect r = swf_GetShapeBoundingBox(s2);
    // Releases what the converted shape holds; the structure itself is freed separately.
    swf_Shape2Free(s2);
    jal_free(s2);
    return r;
}

void swf_FontCreateLayout(Font *font)
{
    // An existing layout is kept, so this only fills in for fonts that came without one.
    if (!font || font->layout || font->numchars <= 0)
        return;
    swf_FontAddLayout(font, 0, 0, 0);
    int ascent = 0, descent = 0;
    for (int i = 0; i < font->numchars; i++) {
        Rect r = font_glyph_bounds(font->glyph[i].shape);
        font->layout->bounds[i] = r;
        int advance = font->glyph[i].advance;
        // Advances far off the outline's width (missing ones, say) are taken
        // from the outline; a glyph that draws nothing (a space) keeps its own.
        bool drawn = r.xmin || r.ymin || r.xmax || r.ymax;
        // With an advance of 400, an outline reaching from 200 to 600 leaves it alone, while one
        // reaching 700 makes the advance 700.
        if (drawn && (r.xmax > advance * 3 / 2 || r.xmax < advance / 2))
            font->glyph[i].advance = static_cast<S16>(std::clamp(r.xmax, -32768, 32767));
        // Y grows downwards, so the part above the baseline is negative and the ascent is the
        // negated minimum. The inner limit is there because negating INT_MIN would overflow.
        ascent = std::max(ascent, -std::max(r.ymin, -INT_MAX));
        descent = std::max(descent, r.ymax);
    }
    font->layout->ascent = static_cast<U16>(std::min(ascent, 0xFFFF));
    font->layout->descent = static_cast<U16>(std::min(descent, 0xFFFF));
    // Texts advance from line to line by the leading: with none, the lines
    // of a text would be drawn on top of one another.
    font->layout->leading = static_cast<S16>(std::min(int64_t{ascent} + descent, int64_t{0x7FFF}));
}

// ---------------------------------------------------------------------------
// Sorting

namespace
{

// Counts at the positions 0..n-1: how many lie below a position, and where
// the one of a given rank lies, each in O(log n).
class Counts
{
  public:
    // A binary indexed tree: entry i, counted from 1, holds the sum of the i & -i positions that
    // end at it. Entry 0 stays unused.
    explicit Counts(int n) : tree_(static_cast<size_t>(n) + 1, 0) {}

    void add(int pos, int delta)
    {
        // Adding the lowest set bit leads to the next larger block that covers the position:
        // position 4 updates entries 5, 6, 8 and so on.
        for (size_t i = static_cast<size_t>(pos) + 1; i < tree_.size(); i += i & -i)
            tree_[i] += delta;
    }
    int below(int pos) const
    {
        // The position itself is not counted. Removing the lowest set bit each time joins blocks
        // without overlap, so below(5) adds entries 5 and 4, which cover positions 0 to 4.
        int sum = 0;
        for (size_t i = static_cast<size_t>(pos); i > 0; i -= i & -i)
            sum += tree_[i];
        return sum;
    }
    // The position of the counted one of the given rank (from 0).
    int at_rank(int rank) const
    {
        size_t pos = 0;
        // Walks down from the largest power of two and skips a block when it holds no more than
        // rank items. With positions 1 and 3 of four counted, rank 1 skips the block of two, then
        // position 2, and gives 3.
        for (size_t step = std::bit_floor(tree_.size() - 1); step; step >>= 1) {
            if (pos + step < tree_.size() && tree_[pos + step] <= rank) {
                pos += step;
                rank -= tree_[pos];
            }
        }
        return static_cast<int>(pos);
    }

  private:
    std::vector<int> tree_;
};

} // namespace

// The order in which an exchange sort leaves the glyphs (order[new] = old):
// for each glyph i in turn, every j < i in turn swaps with it while the code
// at i is lower than the code at j. The glyphs before i are in order by then,
// so glyph i lands after the glyphs of its own code, and each later run of
// glyphs of one higher code passes its first glyph to its end. A run thus
// takes each glyph of its code at its end and turns once for each glyph of a
// lower code that comes after it; its final order is found by undoing those
// steps from the end, which takes n log n steps instead of n^2.
static std::vector<int> exchange_sort_order(const U16 *codes, int n)
{
    // One position per possible 16-bit code. For each glyph, lower gets the number of earlier
    // glyphs with a lower code; afterwards seen covers the whole array.
    Counts seen(65536);
    std::vector<int> lower(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        lower[i] = seen.below(codes[i]);
        seen.add(codes[i], 1);
    }
    // The glyphs by code, those of one code in their order: a radix sort by
    // the low byte, then by the high byte.
    auto by_byte = [codes](const std::vector<int> &from, std::vector<int> &to, int shift) {
        // Counts are stored one place up, so that after summing start[b] is the first slot for
        // byte b. Glyphs are placed in the order they come, which keeps the second pass from
        // undoing the first.
        int start[257] = {0};
        for (int i : from)
            start[((codes[i] >> shift) & 0xFF) + 1]++;
        for (int b = 0; b < 256; b++)
            start[b + 1] += start[b];
        for (int i : from)
            to[static_cast<size_t>(start[(codes[i] >> shift) & 0xFF]++)] = i;
    };
    std::vector<int> glyphs(static_cast<size_t>(n)), bylow(static_cast<size_t>(n)), bycode(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        glyphs[i] = i;
    by_byte(glyphs, bylow, 0);
    by_byte(bylow, bycode, 8);

    std::vector<int> order(static_cast<size_t>(n));
    for (int start = 0; start < n;) {
        U16 code = codes[bycode[start]];
        int end = start;
        while (end < n && codes[bycode[end]] == code)
            end++;
        // From here on the glyphs of one code are handled by their place in the run, and slots
        // count from the run's start.
        const int *run = &bycode[start];
        int size = end - start;
        if (size == 1) {
            order[start] = run[0];
            start = end;
            continue;
        }
        Counts free(size);
        for (int slot = 0; slot < size; slot++)
            free.add(slot, 1);
        // The rank of the run's first glyph among the slots not yet taken.
        int front = 0;
        int after = seen.below(code);
        for (int t = size - 1; t >= 0; t--) {
            int left = t + 1;
            // The difference is the number of lower codes between this glyph and the next of its
            // run, or the end. Each turned the run once while it had left glyphs, so full rounds
            // cancel out. For codes 5, 5, 3 the second glyph gets one turn, and the order becomes
            // 2, 1, 0.
            int turns = (after - lower[run[t]]) % left;
            after = lower[run[t]];
            front = (front - turns + left) % left;
            // Before those turns this glyph stood at the end of the run, which is the place just
            // before the front when going round.
            int rank = (front + left - 1) % left;
            int slot = free.at_rank(rank);
            order[start + slot] = run[t];
            free.add(slot, -1);
            // Taking out a slot ahead of the front moves the front down by one rank.
            if (rank < front)
                front--;
        }
        start = end;
    }
    return order;
}

// Rearranges from a copy, as writing in place would overwrite elements that are still needed. The
// array must have one element for each entry of order; null stands for an optional array that the
// font lacks.
template <typename T> static void permute(T *array, const std::vector<int> &order)
{
    if (!array)
        return;
    std::vector<T> old(array, array + order.size());
    for (size_t i = 0; i < order.size(); i++)
        array[i] = old[order[i]];
}

// Rewrites the pairs' glyph indices through the old-to-new map and rehashes.
static void renumber_pairs(FontUsage *use, const int *map, int numchars)
{
    if (!use || !use->num_pairs)
        return;
    int kept = 0;
    for (int i = 0; i < use->num_pairs; i++) {
        // Copied before writing, since the list is compacted in place and kept can equal i. Pairs
        // with a glyph that the map drops disappear.
        GlyphPair p = use->pairs[i];
        int a = p.char1 < numchars ? map[p.char1] : -1;
        int b = p.char2 < numchars ? map[p.char2] : -1;
        if (a < 0 || b < 0)
            continue;
        use->pairs[kept++] = GlyphPair{static_cast<U16>(a), static_cast<U16>(b), p.num};
    }
    use->num_pairs = kept;
    // The hash is computed from glyph indices, so after renumbering the old slots no longer match.
    if (use->pair_hash_size)
        rebuild_pair_hash(use, use->pair_hash_size);
}

void swf_FontSort(Font *font)
{
    if (!font || font->numchars <= 0 || !font->glyph2ascii || !font->glyph)
        return;
    int n = font->numchars;
    // The glyphs of one code come in the order of the exchange sort, the
    // order in which fonts have always been written.
    std::vector<int> order = exchange_sort_order(font->glyph2ascii, n);
    // Arrays indexed by glyph have to move together; one left out would describe the wrong glyphs
    // afterwards.
    permute(font->glyph2ascii, order);
    permute(font->glyph, order);
    permute(font->glyphnames, order);
    permute(font->layout ? font->layout->bounds : nullptr, order);
    permute(font->alignzones, order);
    permute(font->use ? font->use->chars : nullptr, order);

    int *map = static_cast<int *>(jal_alloc(static_cast<int>(sizeof(int)) * n));
    // order leads from new to old, while the code map and the pairs need old to new, so it is
    // inverted: order[0] = 2 gives map[2] = 0.
    for (int i = 0; i < n; i++)
        map[order[i]] = i;
    for (int c = 0; c < font->maxascii && font->ascii2glyph; c++) {
        int g = font->ascii2glyph[c];
        if (g >= 0)
            font->ascii2glyph[c] = g < n ? map[g] : -1;
    }
    renumber_pairs(font->use, map, n);
    jal_free(font->glyph2glyph);
    // The font keeps the map of its latest sort and releases it in swf_FontFree.
    font->glyph2glyph = map;
}

void swf_FontPrepareForEditText(Font *font)
{
    if (!font)
        return;
    // Made before sorting, so that the new bounds are rearranged along with the glyphs.
    if (!font->layout)
        swf_FontCreateLayout(font);
    swf_FontSort(font);
}

// ---------------------------------------------------------------------------
// Reduction

static bool is_used(const Font *font, int i)
{
    return font->use->chars && font->use->chars[i];
}

static void clear_glyph(Font *font, int i)
{
    if (font->glyph2ascii)
        font->glyph2ascii[i] = 0;
    swf_ShapeFree(font->glyph[i].shape);
    font->glyph[i].shape = nullptr;
    font->glyph[i].advance = 0;
}

// Rewrites the code map through the old-to-new map in use->chars; maxascii
// becomes one past the last code that keeps a glyph.
static void remap_codes(Font *font)
{
    // Has to run while numchars is still the count the map was built for. A code whose glyph was
    // dropped, or whose index lies outside the map, gets -1.
    const int *map = font->use->chars;
    int maxascii = 0;
    for (int c = 0; c < font->maxascii && font->ascii2glyph; c++) {
        int g = font->ascii2glyph[c];
        if (g < 0)
            continue;
        int to = g < font->numchars && map ? map[g] : -1;
        font->ascii2glyph[c] = to;
        if (to >= 0)
            maxascii = c + 1;
    }
    font->maxascii = maxascii;
}

static bool can_reduce(const Font *font)
{
    // A reduction that sets is_reduced leaves a map in use->chars, where -1 stands for dropped and
    // 0 can be a kept glyph. Read as used marks again, both would be taken wrongly.
    return font && font->use && !font->use->is_reduced;
}

// Closes the gaps, so glyph indices change. Using glyphs 1 and 3 of five gives 2 glyphs and leaves
// -1, 0, -1, 1, -1 in use->chars as the map from old to new. The return value is the new count.
int swf_FontReduce_tessel(Font *font)
{
    if (!can_reduce(font))
        return -1;
    font_freeglyphnames(font);
    FontUsage *use = font->use;
    Rect *bounds = font->layout ? font->layout->bounds : nullptr;
    int kept = 0;
    for (int i = 0; i < font->numchars; i++) {
        // A used glyph without an outline is dropped as well, and its codes then lead to no glyph.
        if (font->glyph && font->glyph[i].shape && is_used(font, i)) {
            if (kept != i) {
                if (font->glyph2ascii) {
                    font->glyph2ascii[kept] = font->glyph2ascii[i];
                    font->glyph2ascii[i] = 0;
                }
                font->glyph[kept] = font->glyph[i];
                // The shape pointer has moved, so the old entry is emptied; otherwise two glyphs
                // would own one shape.
                font->glyph[i] = Glyph{0, nullptr};
                if (bounds) {
                    bounds[kept] = bounds[i];
                    bounds[i] = Rect{0, 0, 0, 0};
                }
                if (font->alignzones)
                    font->alignzones[kept] = font->alignzones[i];
            }
            use->chars[i] = kept++;
        } else {
            if (font->glyph)
                clear_glyph(font, i);
            if (use->chars)
                use->chars[i] = -1;
        }
    }
    use->used_glyphs = kept;

    // Needs the old glyph count to check indices, so numchars is lowered only afterwards.
    remap_codes(font);
    use->is_reduced = 1;
    font->numchars = kept;
    font_freename(font);
    return kept;
}

// Keeps glyph indices as they are: unused glyphs are emptied in place and only the tail is cut
// off. Using glyphs 1 and 3 of five leaves numchars at 4 and used_glyphs at 2. The result is 0,
// not a count.
int swf_FontReduce(Font *font)
{
    if (!can_reduce(font))
        return -1;
    font_freelayout(font);
    // Has to happen before numchars shrinks, or the names of the glyphs cut off would not be
    // freed.
    font_freeglyphnames(font);
    int last = -1, used = 0;
    for (int i = 0; i < font->numchars; i++) {
        if (is_used(font, i)) {
            last = i;
            used++;
        } else if (font->glyph) {
            clear_glyph(font, i);
        }
    }
    int maxascii = 0;
    for (int c = 0; c < font->maxascii && font->ascii2glyph; c++) {
        int g = font->ascii2glyph[c];
        if (g >= 0 && (g >= font->numchars || !is_used(font, g)))
            font->ascii2glyph[c] = -1;
        else
            maxascii = c + 1;
    }
    font->numchars = last + 1;
    font->use->used_glyphs = used;
    font->maxascii = maxascii;
    font_freename(font);
    return 0;
}

// Empties unused glyphs but changes neither the indices nor numchars. The map left in use->chars
// therefore gives i for a kept glyph and -1 for the others.
int swf_FontReduce_old(Font *font)
{
    if (!can_reduce(font))
        return -1;
    FontUsage *use = font->use;
    for (int i = 0; i < font->numchars; i++) {
        bool keep = font->glyph && font->glyph[i].shape && is_used(font, i);
        if (!keep && font->glyph)
            clear_glyph(font, i);
        if (use->chars)
            use->chars[i] = keep ? i : -1;
    }
    remap_codes(font);
    use->is_reduced = 1;
    font_freelayout(font);
    font_freeglyphnames(font);
    font_freename(font);
    return font->numchars;
}

// ---------------------------------------------------------------------------
// Glyph arrays

void font_reset_glyphs(Font *font, int n)
{
    // The old contents are released while numchars is still the old count; the new count is set
    // only after that. Usage, zones and layout go too, since they are sized by the glyph count.
    if (font->glyph)
        for (int i = 0; i < font->numchars; i++)
            swf_ShapeFree(font->glyph[i].shape);
    jal_free(font->glyph);
    jal_free(font->glyph2ascii);
    jal_free(font->ascii2glyph);
    font->glyph = nullptr;
    font->glyph2ascii = nullptr;
    font->ascii2glyph = nullptr;
    font->maxascii = 0;
    font_freelayout(font);
    font_freeglyphnames(font);
    swf_FontClearUsage(font);
    jal_free(font->alignzones);
    font->alignzones = nullptr;
    font->numchars = n > 0 ? n : 0;
    if (n > 0) {
        // Zero-filled, so glyphs the reader never reaches have no shape, no advance and code 0.
        font->glyph = static_cast<Glyph *>(jal_calloc(static_cast<int>(sizeof(Glyph)) * n));
        font->glyph2ascii = static_cast<U16 *>(jal_calloc(static_cast<int>(sizeof(U16)) * n));
    }
}

void font_build_ascii2glyph(Font *font, int minsize)
{
    int highest = -1;
    for (int i = 0; i < font->numchars && font->glyph2ascii; i++)
        highest = std::max(highest, static_cast<int>(font->glyph2ascii[i]));
    // Large enough for the highest code in use: 0x20AC alone needs 8365 entries. minsize keeps
    // lower codes covered when the font has few or none.
    int size = std::max(highest + 1, minsize);
    jal_free(font->ascii2glyph);
    font->ascii2glyph = static_cast<int *>(jal_alloc(static_cast<int>(sizeof(int)) * size));
    for (int c = 0; c < size; c++)
        font->ascii2glyph[c] = -1;
    // When several glyphs share a code, the last one wins.
    for (int i = 0; i < font->numchars && font->glyph2ascii; i++)
        font->ascii2glyph[font->glyph2ascii[i]] = i;
    font->maxascii = size;
}

// ---------------------------------------------------------------------------
// Freeing

void swf_LayoutFree(FontLayout *layout)
{
    if (!layout)
        return;
    // The layout owns its kerning and bounds arrays, so a pointer returned by swf_FontAddLayout
    // dies with it.
    jal_free(layout->kerning);
    jal_free(layout->bounds);
    jal_free(layout);
}

void font_freelayout(Font *font)
{
    if (!font)
        return;
    swf_LayoutFree(font->layout);
    font->layout = nullptr;
}

void font_freename(Font *font)
{
    if (!font)
        return;
    jal_free(font->name);
    font->name = nullptr;
}

void font_freeglyphnames(Font *font)
{
    if (!font || !font->glyphnames)
        return;
    // Walks numchars entries, so the count must still be the one the array was allocated for.
    for (int i = 0; i < font->numchars; i++)
        jal_free(font->glyphnames[i]);
    jal_free(font->glyphnames);
    font->glyphnames = nullptr;
}

void swf_FontFree(Font *font)
{
    if (!font)
        return;
    if (font->glyph) {
        // Shapes are owned by their glyphs, so they are released before the array that points to
        // them.
        for (int i = 0; i < font->numchars; i++)
            swf_ShapeFree(font->glyph[i].shape);
        jal_free(font->glyph);
    }
    jal_free(font->glyph2ascii);
    jal_free(font->ascii2glyph);
    jal_free(font->glyph2glyph);
    font_freename(font);
    font_freelayout(font);
    font_freeglyphnames(font);
    swf_FontClearUsage(font);
    jal_free(font->alignzones);
    jal_free(font);
}

int cmp_chars(const void *, const void *)
{
    return 0;
}
