// The font model: lenient UTF-8, glyph and pair usage, the three
// reductions, sorting by code and the layout derived from outlines.
#include "fonttest.h"
#include "swftest.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace fonttest;
using namespace swftest;

namespace
{

// ---------------------------------------------------------------------------
// UTF-8

struct Utf8Case {
    // The bytes without a terminator; the test appends the zero. For malformed input, code is the
    // lead byte itself and length is 1, so a reader always moves forward.
    std::vector<int> bytes;
    unsigned code;
    int length;
};

// Each lead byte fixes the length, and each following byte adds its low six bits. For 0xC3 0x41
// that makes 3 * 64 + 1 = 0xC1, although 0x41 is no proper continuation byte.
TEST(FontUtf8, DecodesOneCharacterAndMovesPastIt)
{
    const Utf8Case cases[] = {
        {{0x41}, 0x41, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0x200000, 5},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 0x7FFFFFFF, 6},
        // A continuation byte as lead, and bytes that lead nothing.
        {{0x80}, 0x80, 1},
        {{0xBF, 0x41}, 0xBF, 1},
        {{0xFE, 0x80}, 0xFE, 1},
        {{0xFF}, 0xFF, 1},
        // A sequence cut by the end of the text.
        {{0xC3}, 0xC3, 1},
        {{0xE2, 0x82}, 0xE2, 1},
        {{0xFC, 0x80, 0x80, 0x80, 0x80}, 0xFC, 1},
        // Continuation bytes only need to be nonzero.
        {{0xC3, 0x41}, 0xC1, 2},
    };
    for (const Utf8Case &c : cases) {
        std::vector<U8> text(c.bytes.begin(), c.bytes.end());
        // The closing zero is what reveals a cut sequence: continuation bytes must be nonzero, so
        // the reader stops here and falls back to the lead byte.
        text.push_back(0);
        U8 *p = text.data();
        EXPECT_EQ(readUTF8char(&p), c.code) << "first byte " << c.bytes[0];
        EXPECT_EQ(p - text.data(), c.length) << "first byte " << c.bytes[0];
    }
}

TEST(FontUtf8, ReadsWhatTheBaseEncoderWritesUpToSixBytes)
{
    // Mostly the largest code of each encoded length, where a wrong limit would show first;
    // 0x4000000 is the smallest that needs six bytes.
    for (unsigned code :
         {0x7Fu, 0x7FFu, 0xFFFFu, 0x10FFFFu, 0x1FFFFFu, 0x3FFFFFFu, 0x4000000u, 0x7FFFFFFFu}) {
        // The longest form takes six bytes, so there is one to spare.
        char out[7];
        int n = writeUTF8(code, out);
        U8 *p = reinterpret_cast<U8 *>(out);
        EXPECT_EQ(readUTF8char(&p), code);
        EXPECT_EQ(reinterpret_cast<char *>(p) - out, n);
    }
}

// ---------------------------------------------------------------------------
// Usage

FontPtr abc_font()
{
    // Each entry gives code, advance, width and height. The glyph indices 0 to 2 follow the order
    // of the list.
    return FontPtr(make_font({{'A', 1000, 800, 700}, {'B', 900, 700, 700}, {'C', 950, 750, 700}}));
}

// A size of 0 marks the glyph without recording a size, so the minimum stays at its start value
// 0xFFFF. After 300, a later 500 changes nothing. An index outside the font returns -1 and leaves
// the minimum alone, even though 100 would be smaller.
TEST(FontUsage, MarksGlyphsOnceAndKeepsTheSmallestSize)
{
    FontPtr f = abc_font();
    EXPECT_EQ(swf_FontUseGlyph(f.get(), 1, 0), 0);
    ASSERT_TRUE(f->use);
    EXPECT_EQ(f->use->smallest_size, 0xFFFF);
    EXPECT_EQ(swf_FontUseGlyph(f.get(), 1, 300), 0);
    EXPECT_EQ(swf_FontUseGlyph(f.get(), 1, 500), 0);
    EXPECT_EQ(f->use->used_glyphs, 1);
    EXPECT_EQ(f->use->smallest_size, 300);
    EXPECT_EQ(swf_FontUseGlyph(f.get(), 3, 100), -1);
    EXPECT_EQ(swf_FontUseGlyph(f.get(), -1, 100), -1);
    EXPECT_EQ(f->use->smallest_size, 300);
}

TEST(FontUsage, TextsMarkTheGlyphsOfTheirCodes)
{
    FontPtr f(make_font({{'A', 1000, 800, 700}, {0xE9, 900, 700, 700}, {0x20AC, 950, 750, 700}}));
    // UTF-8: the e acute and the euro sign; a code beyond the map and one
    // without glyph are passed over.
    EXPECT_EQ(
        swf_FontUseUTF8(f.get(), reinterpret_cast<const U8 *>("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"), 12),
        0);
    EXPECT_EQ(std::vector<int>(f->use->chars, f->use->chars + 3), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(f->use->smallest_size, 12);

    // Single bytes: 0xE9 is a code, not a negative index.
    FontPtr g(make_font({{'A', 1000, 800, 700}, {0xE9, 900, 700, 700}}));
    // As a signed char this byte would be -23, so it has to be converted to unsigned before it
    // indexes the map. This call passes no size, which is why smallest_size keeps 0xFFFF.
    EXPECT_EQ(swf_FontUse(g.get(), "\xE9"), 0);
    EXPECT_EQ(std::vector<int>(g->use->chars, g->use->chars + 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(g->use->smallest_size, 0xFFFF);

    EXPECT_EQ(swf_FontUseUTF8(g.get(), nullptr, 0), -1);
    EXPECT_EQ(swf_FontUse(g.get(), nullptr), -1);
}

// Marking creates the usage record on demand, so an explicit init afterwards is refused with a
// message. Clearing removes the record, and then init succeeds again.
TEST(FontUsage, UseAllAndSecondInit)
{
    FontPtr f = abc_font();
    EXPECT_EQ(swf_FontUseAll(f.get()), 0);
    EXPECT_EQ(f->use->used_glyphs, 3);
    EXPECT_EQ(std::vector<int>(f->use->chars, f->use->chars + 3), (std::vector<int>{1, 1, 1}));
    CaptureStderr();
    EXPECT_EQ(swf_FontInitUsage(f.get()), -1);
    EXPECT_EQ(GetCapturedStderr(), "Usage initialized twice");
    EXPECT_EQ(swf_FontInitUsage(nullptr), -1);
    swf_FontClearUsage(f.get());
    EXPECT_FALSE(f->use);
    EXPECT_EQ(swf_FontInitUsage(f.get()), 0);
}

TEST(FontUsage, TextWidthCountsBytesInPixels)
{
    FontPtr f(make_font({{'A', 1010, 800, 700}, {0xE9, 390, 700, 700}}));
    // 1010 / 20 + 390 / 20, each rounded down; 'z' has no glyph.
    EXPECT_EQ(swf_TextGetWidth(f.get(), "A\xE9z", 0), 50 + 19);
    // The last argument is a percentage: two glyphs of 50 pixels at 50 percent give 50. The 0 in
    // the line above leaves the width unscaled, as 100 would.
    EXPECT_EQ(swf_TextGetWidth(f.get(), "AA", 50), 50);
    EXPECT_EQ(swf_TextGetWidth(f.get(), "", 100), 0);
    EXPECT_EQ(swf_TextGetWidth(nullptr, "A", 100), 0);
}

// ---------------------------------------------------------------------------
// Pairs

TEST(FontPairs, CountsPairsInTheHashedTable)
{
    FontPtr f = abc_font();
    // Asking before anything was recorded gives 0, the answer for an unknown pair.
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 1, 2), 0);
    swf_FontUsePair(f.get(), 1, 2);
    ASSERT_TRUE(f->use);
    EXPECT_EQ(f->use->pair_hash_size, 1024);
    EXPECT_EQ(f->use->pairs_size, 4096);
    // The first pair sits in the slot of its hash.
    EXPECT_EQ(hash2(1, 2), 151360011u);
    // 151360011 % 1024 is slot 523. It stores the list position plus one, so that 0 can mean an
    // empty slot.
    EXPECT_EQ(f->use->pair_hash[151360011u % 1024], 1);
    swf_FontUsePair(f.get(), 1, 2);
    swf_FontUsePair(f.get(), 2, 1);
    // The order within a pair matters: (1, 2) and (2, 1) are two entries, while repeating (1, 2)
    // only raises its num to 2.
    EXPECT_EQ(f->use->num_pairs, 2);
    EXPECT_EQ(f->use->pairs[0].num, 2);
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 1, 2), 1);
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 2, 1), 2);
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 2, 2), 0);
}

TEST(FontPairs, GrowsAtTwoThirdsAndInSteps)
{
    FontPtr f = abc_font();
    // The indices run past the three glyphs of the font, which the pair table accepts. When the
    // 683rd pair is added the table holds 682, and 3 * 682 = 2046 is still below 2048, so it keeps
    // its size.
    for (int i = 0; i < 683; i++)
        swf_FontUsePair(f.get(), i, i + 1);
    EXPECT_EQ(f->use->num_pairs, 683);
    EXPECT_EQ(f->use->pair_hash_size, 1024);
    // 3 x 683 >= 2 x 1024: the next call grows the table before its lookup.
    swf_FontUsePair(f.get(), 0, 1);
    EXPECT_EQ(f->use->pair_hash_size, 2048);
    EXPECT_EQ(f->use->pairs[0].num, 2);
    for (int i = 683; i < 5000; i++)
        swf_FontUsePair(f.get(), i, i + 1);
    // The list grew once, by 4096 entries. The hash table doubled at 683, 1366 and 2731 pairs, and
    // its next limit, 5462, has not been reached.
    EXPECT_EQ(f->use->num_pairs, 5000);
    EXPECT_EQ(f->use->pairs_size, 8192);
    EXPECT_EQ(f->use->pair_hash_size, 8192);
    // Growing moves pairs to other slots but must not change their places in the list, so pair i
    // still answers i + 1.
    for (int i = 0; i < 5000; i += 499)
        EXPECT_EQ(swf_FontUseGetPair(f.get(), i, i + 1), i + 1);
}

// ---------------------------------------------------------------------------
// Reductions

// Codes 65, 66, 67, with layout bounds, align zones and glyph names.
FontPtr dressed_font()
{
    FontPtr f(make_font({{65, 1000, 800, 700}, {66, 900, 700, 600}, {67, 950, 750, 500}}));
    // The call returns the font's own array of boxes, one per glyph, so filling b fills the
    // layout.
    Rect *b = swf_FontAddLayout(f.get(), 700, 100, 50);
    for (int i = 0; i < 3; i++)
        b[i] = Rect{0, -700 + 100 * i, 800 - 50 * i, 0};
    // These arrays and strings become part of the font and are released with it, so they come from
    // the library's allocator and not from new.
    f->alignzones = static_cast<AlignZone *>(jal_calloc(3 * sizeof(AlignZone)));
    f->glyphnames = static_cast<char **>(jal_calloc(3 * sizeof(char *)));
    for (int i = 0; i < 3; i++) {
        f->alignzones[i] = AlignZone{static_cast<U16>(10 + i), 0, 0, 0};
        f->glyphnames[i] = static_cast<char *>(jal_alloc(2));
        f->glyphnames[i][0] = static_cast<char>('a' + i);
        f->glyphnames[i][1] = 0;
    }
    return f;
}

// This reduction closes the gaps: glyph 1 becomes glyph 0, and its code, box and align zone move
// with it. The names are dropped. Texts that still hold old indices can translate them through
// use->chars, which now maps old to new, with -1 for removed glyphs. A second reduction is
// refused.
TEST(FontReduce, RenumberingKeepsTheUsedGlyphsWithTheirParts)
{
    FontPtr f = dressed_font();
    swf_FontUseGlyph(f.get(), 1, 0);
    EXPECT_EQ(swf_FontReduce_tessel(f.get()), 1);
    EXPECT_EQ(f->numchars, 1);
    EXPECT_EQ(f->use->used_glyphs, 1);
    EXPECT_EQ(codes(f.get()), (std::vector<int>{66}));
    EXPECT_EQ(f->glyph[0].advance, 900);
    EXPECT_EQ(f->ascii2glyph[66], 0);
    EXPECT_EQ(f->ascii2glyph[65], -1);
    EXPECT_EQ(f->ascii2glyph[67], -1);
    // The map is cut to one past the last remaining code, 66 + 1, without the minimum of 256.
    EXPECT_EQ(f->maxascii, 67);
    EXPECT_EQ(f->layout->bounds[0], (Rect{0, -600, 750, 0}));
    EXPECT_EQ(f->alignzones[0].x, 11);
    EXPECT_FALSE(f->glyphnames);
    EXPECT_FALSE(f->name);
    EXPECT_EQ(std::vector<int>(f->use->chars, f->use->chars + 3), (std::vector<int>{-1, 0, -1}));
    EXPECT_EQ(swf_FontReduce_tessel(f.get()), -1);
}

// Being used is not enough to stay: 'b' has no shape and goes, so glyph 2 moves to index 1. Both
// codes that pointed to it have to follow, not just the one stored in the glyph.
TEST(FontReduce, RenumberingDropsUsedGlyphsWithoutShapeAndSharesCodes)
{
    FontPtr f(make_font({{'a', 500, 400, 400}, {'b', 500, 0, 0, false}, {'c', 600, 400, 400}}));
    f->ascii2glyph['C'] = 2; // a second code of glyph 2
    swf_FontUseAll(f.get());
    EXPECT_EQ(swf_FontReduce_tessel(f.get()), 2);
    EXPECT_EQ(codes(f.get()), (std::vector<int>{'a', 'c'}));
    EXPECT_EQ(f->ascii2glyph['b'], -1);
    EXPECT_EQ(f->ascii2glyph['c'], 1);
    EXPECT_EQ(f->ascii2glyph['C'], 1);
    EXPECT_EQ(f->maxascii, 'c' + 1);
}

// Here glyphs stay where they are, so existing indices remain valid. Unused glyphs lose their
// shape, and the count is cut behind the last used one: with glyph 1 in use, 2 remain. Success is
// reported as 0, not as a glyph count.
TEST(FontReduce, InPlaceKeepsIndices)
{
    FontPtr f = dressed_font();
    swf_FontUseGlyph(f.get(), 1, 0);
    EXPECT_EQ(swf_FontReduce(f.get()), 0);
    EXPECT_EQ(f->numchars, 2);
    EXPECT_EQ(f->use->used_glyphs, 1);
    EXPECT_FALSE(f->glyph[0].shape);
    EXPECT_TRUE(f->glyph[1].shape);
    EXPECT_FALSE(f->glyph[2].shape);
    EXPECT_EQ(f->ascii2glyph[65], -1);
    EXPECT_EQ(f->ascii2glyph[66], 1);
    EXPECT_EQ(f->ascii2glyph[67], -1);
    // One past the last code that has no glyph or a used one.
    EXPECT_EQ(f->maxascii, 256);
    EXPECT_FALSE(f->layout);
    EXPECT_FALSE(f->glyphnames);
    EXPECT_FALSE(f->name);
    EXPECT_FALSE(f->use->is_reduced);
}

// Nothing moves and no glyph is cut off, so the map in use->chars leads glyph 2 to itself and the
// others to -1. The code map ends at 67 + 1 = 68, and the layout is dropped.
TEST(FontReduce, OldReductionKeepsNumcharsAndIndices)
{
    FontPtr f = dressed_font();
    swf_FontUseGlyph(f.get(), 2, 0);
    EXPECT_EQ(swf_FontReduce_old(f.get()), 3);
    EXPECT_EQ(f->numchars, 3);
    EXPECT_EQ(std::vector<int>(f->use->chars, f->use->chars + 3), (std::vector<int>{-1, -1, 2}));
    EXPECT_EQ(f->ascii2glyph[67], 2);
    EXPECT_EQ(f->ascii2glyph[66], -1);
    EXPECT_EQ(f->maxascii, 68);
    EXPECT_FALSE(f->layout);
    EXPECT_EQ(swf_FontReduce_old(f.get()), -1);
}

// Without a usage record there is no telling which glyphs to keep, so all three reductions refuse.
// Glyphs must be marked first.
TEST(FontReduce, RefusesWithoutUsage)
{
    FontPtr f = abc_font();
    for (auto reduce : {swf_FontReduce_tessel, swf_FontReduce, swf_FontReduce_old}) {
        EXPECT_EQ(reduce(nullptr), -1);
        EXPECT_EQ(reduce(f.get()), -1);
    }
}

// ---------------------------------------------------------------------------
// Sorting

TEST(FontSort, OrdersByCodeAndMapsOldToNew)
{
    FontPtr f(make_font({{67, 1000, 800, 700}, {65, 900, 700, 600}, {66, 950, 750, 500}}));
    Rect *b = swf_FontAddLayout(f.get(), 0, 0, 0);
    f->alignzones = static_cast<AlignZone *>(jal_calloc(3 * sizeof(AlignZone)));
    for (int i = 0; i < 3; i++) {
        b[i] = Rect{i, i, i, i};
        f->alignzones[i].x = static_cast<U16>(i);
    }
    // Marks made with the old numbering: glyph 0 has code 67 and will end up last.
    swf_FontUseGlyph(f.get(), 0, 0);
    swf_FontUsePair(f.get(), 0, 1);
    swf_FontSort(f.get());
    EXPECT_EQ(codes(f.get()), (std::vector<int>{65, 66, 67}));
    EXPECT_EQ(advances(f.get()), (std::vector<int>{900, 950, 1000}));
    ASSERT_TRUE(f->glyph2glyph);
    // Indexed by the old glyph number and giving the new one: code 67 went from 0 to 2, 65 from 1
    // to 0 and 66 from 2 to 1.
    EXPECT_EQ(std::vector<int>(f->glyph2glyph, f->glyph2glyph + 3), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(f->ascii2glyph[65], 0);
    EXPECT_EQ(f->ascii2glyph[66], 1);
    EXPECT_EQ(f->ascii2glyph[67], 2);
    // b still points at the layout's boxes, since sorting reorders them in place. The box of old
    // glyph 0 is now the third.
    EXPECT_EQ(b[2], (Rect{0, 0, 0, 0}));
    EXPECT_EQ(f->alignzones[0].x, 1);
    // Usage and pairs stay with their glyphs.
    EXPECT_EQ(std::vector<int>(f->use->chars, f->use->chars + 3), (std::vector<int>{0, 0, 1}));
    // The pair recorded as (0, 1) is now found as (2, 0), so the hash table has to be rebuilt for
    // the new numbers.
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 2, 0), 1);
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 0, 1), 0);
}

TEST(FontSort, EqualCodesComeInTheExchangeOrder)
{
    // A stable sort would give 0, 3, 1, 2.
    FontPtr f(make_font({{65, 10, 100, 100}, {66, 11, 100, 100}, {66, 12, 100, 100}, {65, 13, 100, 100}}));
    swf_FontSort(f.get());
    // Only the last glyph triggers an exchange: its 65 is less than the 66 of glyph 1, so the two
    // swap places and glyph 1 ends up behind glyph 2.
    EXPECT_EQ(advances(f.get()), (std::vector<int>{10, 13, 12, 11}));
}

TEST(FontSort, RunsOfEqualCodesMatchTheExchangeSort)
{
    // The exchange sort itself, on the codes, as the reference: glyph i
    // carries advance i, so the advances after the sort show the order.
    auto exchange = [](std::vector<int> codes) {
        // Follows every exchange of the codes, so that at the end order[i] is the old index of the
        // glyph at place i.
        std::vector<int> order(codes.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = static_cast<int>(i);
        // The comparison is strict, so equal codes are not exchanged with each other; they change
        // order only when a smaller code displaces one of them.
        for (size_t i = 1; i < codes.size(); i++)
            for (size_t j = 0; j < i; j++)
                if (codes[i] < codes[j]) {
                    std::swap(codes[i], codes[j]);
                    std::swap(order[i], order[j]);
                }
        return order;
    };
    struct Case {
        // Few codes for many glyphs force long runs of equal codes, down to the case where both
        // glyphs share one. The last entry has hardly any repeats.
        int glyphs, codes; // codes drawn from 0..codes-1
    } cases[] = {{2, 1}, {9, 2}, {40, 3}, {200, 6}, {300, 40}, {500, 1000}, {64, 65536}};
    unsigned seed = 12345;
    for (const Case &c : cases) {
        for (int round = 0; round < 5; round++) {
            std::vector<GlyphSpec> specs;
            std::vector<int> codes;
            for (int i = 0; i < c.glyphs; i++) {
                // A fixed seed makes every run draw the same codes, so a failure can be repeated.
                // The low bits of such a generator vary poorly, hence the shift before the
                // remainder.
                seed = seed * 1103515245u + 12345u;
                int code = static_cast<int>((seed >> 8) % static_cast<unsigned>(c.codes));
                codes.push_back(code);
                specs.push_back(GlyphSpec{static_cast<U16>(code), static_cast<S16>(i), 0, 0, false});
            }
            FontPtr f(make_font(specs));
            swf_FontSort(f.get());
            std::vector<int> order = exchange(codes);
            EXPECT_EQ(advances(f.get()), order) << c.glyphs << " glyphs, " << c.codes << " codes";
            // glyph2glyph goes from old to new and order from new to old, so each must undo the
            // other.
            for (int i = 0; i < c.glyphs; i++)
                EXPECT_EQ(f->glyph2glyph[order[i]], i);
        }
    }
}

// ---------------------------------------------------------------------------
// Layout from outlines

TEST(FontLayout, DerivedFromTheOutlines)
{
    FontPtr f(make_font({{'a', 1000, 2400, 700},
                         {'b', 1000, 1200, 500},
                         {'c', 0, 300, 300},
                         {' ', 600, 0, 0},
                         {'d', 700, 0, 0, false}}));
    Glyph *g = f->glyph;
    // A glyph hanging below the baseline.
    swf_ShapeFree(g[1].shape);
    // The font owns its shapes, so the old box is freed before this pointer replaces it. The new
    // one reaches from 500 above the baseline to 240 below.
    g[1].shape = box_glyph(0, -500, 1200, 240);
    swf_FontCreateLayout(f.get());
    ASSERT_TRUE(f->layout);
    // An outline 2400 wide replaces an advance of 1000, and one 300 wide replaces a missing
    // advance. The 1200 wide glyph keeps its 1000, and glyphs with an empty outline or none keep
    // what they had.
    EXPECT_EQ(advances(f.get()), (std::vector<int>{2400, 1000, 300, 600, 700}));
    EXPECT_EQ(f->layout->bounds[0], (Rect{0, -700, 2400, 0}));
    EXPECT_EQ(f->layout->bounds[3], (Rect{0, 0, 0, 0}));
    // Ascent and descent are extremes over all glyphs and may come from different ones: 700 from
    // 'a', 240 from 'b'.
    EXPECT_EQ(f->layout->ascent, 700);
    EXPECT_EQ(f->layout->descent, 240);
    // Lines of a text are ascent plus descent apart.
    EXPECT_EQ(f->layout->leading, 940);

    // A font with a layout keeps it.
    FontLayout *kept = f->layout;
    // Preparing also sorts the glyphs by code, so the space moves from index 3 to the front while
    // the layout object stays the same.
    swf_FontPrepareForEditText(f.get());
    EXPECT_EQ(f->layout, kept);
    EXPECT_EQ(codes(f.get()), (std::vector<int>{' ', 'a', 'b', 'c', 'd'}));
}

TEST(FontFree, FreesEveryPart)
{
    // Runs under the leak checker of the sanitizer builds.
    FontPtr f = dressed_font();
    swf_FontUseAll(f.get());
    swf_FontUsePair(f.get(), 0, 1);
    // The layout owns its kerning array, so a single zeroed entry is enough to give the free
    // something to release.
    f->layout->kerning = static_cast<KerningPair *>(jal_calloc(sizeof(KerningPair)));
    f->layout->kerningcount = 1;
    // Sorting adds the old-to-new table as one more allocated part. The font itself is freed when
    // f goes out of scope.
    swf_FontSort(f.get());
    swf_FontFree(nullptr);
    EXPECT_EQ(swf_FontSetID(f.get(), 7), 0);
    EXPECT_EQ(f->id, 7);
    EXPECT_EQ(swf_FontSetID(nullptr, 7), -1);
}

} // namespace
