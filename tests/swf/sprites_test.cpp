// Folding sprites into their DefineSprite tag and back, and the repair of
// the tag order.
#include "swftest.h"

#include "swf/tagtools.h"

using namespace swftest;

namespace
{

// The builder appends to the movie through a pointer, so m has to be declared before b. The
// destructor frees whatever list a test leaves behind; a test that frees the tags earlier has to
// start a new builder, as the old one still remembers its last tag.
struct SpriteFixture : testing::Test {
    Movie m{};
    ListBuilder b{&m};
    ~SpriteFixture() override { swf_FreeTags(&m); }
};

const Bytes kPlace = {0x06, 0x01, 0x00, 0x03, 0x00, 0x00, 0x11, 0x22}; // 8 bytes

TEST_F(SpriteFixture, FoldAndUnfold)
{
    Tag *before = b.add(TAG_DEFINESHAPE, {3, 0});
    Tag *sprite = b.add(TAG_DEFINESPRITE, {5, 0, 0, 0});
    b.add(TAG_PLACEOBJECT2, kPlace);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    Tag *after = b.add(TAG_SHOWFRAME);
    swf_FoldSprite(sprite);
    // Inside the sprite each tag gets a header of id times 64 plus length, low byte first:
    // PlaceObject2 is 26 * 64 + 8 = 0x0688, ShowFrame 0x0040 and End 0. The frame count, 0 before,
    // becomes 2.
    EXPECT_EQ(tag_bytes(sprite),
              cat_bytes({{5, 0, 2, 0, 0x88, 0x06}, kPlace, {0x40, 0x00, 0x40, 0x00, 0x00, 0x00}}));
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 39, 1}));
    EXPECT_EQ(sprite->next, after);
    EXPECT_EQ(after->prev, sprite);
    EXPECT_TRUE(swf_IsFolded(sprite));
    swf_FoldSprite(sprite); // already folded
    EXPECT_EQ(sprite->len, 20u);

    swf_UnFoldSprite(sprite);
    EXPECT_FALSE(swf_IsFolded(sprite));
    EXPECT_EQ(tag_bytes(sprite), (Bytes{5, 0, 2, 0}));
    // The ids are DefineShape 2, DefineSprite 39, PlaceObject2 26, ShowFrame 1 and End 0. The
    // sprite's own End comes back into the list, while its tag keeps just the id and the frame
    // count.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 39, 26, 1, 1, 0, 1}));
    EXPECT_EQ(tag_bytes(sprite->next), kPlace);
    EXPECT_EQ(sprite->next->memsize, 8u) << "a buffer of exactly its length";
    EXPECT_EQ(before->next, sprite);

    // Other tags are left alone.
    swf_FoldSprite(before);
    swf_UnFoldSprite(before);
    EXPECT_EQ(tag_bytes(before), (Bytes{3, 0}));
}

TEST_F(SpriteFixture, BitmapTagsGetLongHeadersInsideSprites)
{
    Tag *sprite = b.add(TAG_DEFINESPRITE, {1, 0, 0, 0});
    b.add(TAG_DEFINEBITSLOSSLESS, {9, 9});
    // 62 is the longest length a short header can hold, since 63 in that field announces the long
    // form. This is the shortest body that needs it.
    b.add(TAG_DOACTION, Bytes(63, 0));
    b.add(TAG_END);
    swf_FoldSprite(sprite);
    // The bitmap has only two bytes but still gets the long form: 20 * 64 + 63 = 0x053F, then the
    // length in 32 bits. The DoAction header therefore starts at byte 4 + 6 + 2 = 12.
    EXPECT_EQ(Bytes(sprite->data + 4, sprite->data + 12), (Bytes{0x3F, 0x05, 2, 0, 0, 0, 9, 9}));
    EXPECT_EQ(Bytes(sprite->data + 12, sprite->data + 18), (Bytes{0x3F, 0x03, 63, 0, 0, 0}));
    swf_UnFoldSprite(sprite);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 20, 12, 0}));
    EXPECT_EQ(tag_bytes(sprite->next), (Bytes{9, 9}));
    EXPECT_EQ(sprite->next->next->len, 63u);
}

TEST_F(SpriteFixture, NestedSpritesFoldAsOneTimelineEach)
{
    // The inner sprite's frames do not count for the outer one.
    Tag *outer = b.add(TAG_DEFINESPRITE, {1, 0, 0, 0});
    Tag *inner = b.add(TAG_DEFINESPRITE, {2, 0, 0, 0});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_SHOWFRAME);
    swf_FoldSprite(inner);
    const Bytes inner_data = {2, 0, 2, 0, 0x40, 0, 0x40, 0, 0, 0};
    EXPECT_EQ(tag_bytes(inner), inner_data);
    swf_FoldSprite(outer);
    // The folded inner sprite is packed like any other tag, with the header 39 * 64 + 10 = 0x09CA
    // for its 10 bytes. The count is 1, for the outer ShowFrame alone.
    EXPECT_EQ(tag_bytes(outer), cat_bytes({{1, 0, 1, 0, 0xCA, 0x09}, inner_data, {0x40, 0, 0, 0}}));
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 1}));

    swf_UnFoldAll(&m);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 39, 1, 1, 0, 1, 0, 1}));
    EXPECT_EQ(m.firstTag->next->len, 4u) << "the inner sprite is unfolded too";

    // Folding the flat list again packs the inner sprite unfolded, and the
    // outer one still counts one frame.
    swf_FoldAll(&m);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 1}));
    // Byte 2 is the low byte of the frame count. It would be 3 if the two frames of the inner
    // sprite were counted.
    EXPECT_EQ(m.firstTag->data[2], 1);
    swf_UnFoldAll(&m);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 39, 1, 1, 0, 1, 0, 1}));
}

TEST_F(SpriteFixture, BadNestingIsReported)
{
    Tag *empty = b.add(TAG_DEFINESPRITE);
    CaptureStderr();
    swf_FoldSprite(empty);
    EXPECT_EQ(GetCapturedStderr(), "Error: Sprite has no ID!");
    swf_FreeTags(&m);

    // The old builder's last tag has just been freed, so appending through it would touch released
    // memory.
    b = ListBuilder(&m);
    Tag *open = b.add(TAG_DEFINESPRITE, {4, 0, 0, 0});
    b.add(TAG_SHOWFRAME);
    CaptureStderr();
    swf_FoldSprite(open);
    EXPECT_EQ(GetCapturedStderr(),
              "jalswf error: sprite doesn't end(1)\njalswf error: sprite doesn't end(2)\n");
    // The ShowFrame is still taken in and counted, but no End is added to the data.
    EXPECT_EQ(tag_bytes(open), (Bytes{4, 0, 1, 0, 0x40, 0x00}));
    EXPECT_EQ(open->next, nullptr);

    b.last = open; // the ShowFrame was folded away
    Tag *last = b.add(TAG_DEFINESPRITE, {6, 0, 0, 0});
    CaptureStderr();
    swf_FoldSprite(last);
    EXPECT_EQ(GetCapturedStderr(),
              "jalswf error: sprite doesn't end(1)\njalswf error: sprite doesn't end(2)\n");
    EXPECT_EQ(tag_bytes(last), (Bytes{6, 0, 0, 0}));
}

TEST_F(SpriteFixture, UnfoldingClampsWhatRunsPastTheData)
{
    // data is the body of a folded sprite, ids the whole list expected after unfolding, and
    // contents the bodies of the tags behind the sprite, in order.
    struct Case {
        const char *what;
        Bytes data;
        std::vector<int> ids;
        std::vector<Bytes> contents;
    };
    // In the first case 0x0685 is tag 26 with length 5, but only the two bytes left are taken. A
    // header that is itself cut off yields no tag. Each sprite ends up with exactly one End,
    // supplied where the data has none, so the nested case gets two; whatever follows an End is
    // dropped.
    const Case cases[] = {
        {"length past the end", {7, 0, 1, 0, 0x85, 0x06, 1, 2}, {39, 26, 0}, {{1, 2}, {}}},
        {"long length past the end",
         {7, 0, 1, 0, 0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 5},
         {39, 12, 0},
         {{5}, {}}},
        {"cut inside a header", {7, 0, 1, 0, 0x40, 0x00, 0x40}, {39, 1, 0}, {{}, {}}},
        {"cut inside a long length", {7, 0, 1, 0, 0x3F, 0x03, 0xFF}, {39, 0}, {{}}},
        {"nested and cut", {7, 0, 1, 0, 0xC4, 0x09, 8, 0, 1, 0}, {39, 39, 0, 0}, {{8, 0, 1, 0}, {}, {}}},
        {"End closes early", {7, 0, 1, 0, 0x00, 0x00, 0x40, 0x00}, {39, 0}, {{}}},
    };
    for (const auto &c : cases) {
        Movie mv{};
        ListBuilder lb(&mv);
        Tag *sprite = lb.add(TAG_DEFINESPRITE, c.data);
        CaptureStderr();
        swf_UnFoldSprite(sprite);
        EXPECT_EQ(GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(ids(mv.firstTag), c.ids) << c.what;
        // Whatever the damage, the sprite tag itself shrinks to its id and frame count.
        EXPECT_EQ(tag_bytes(sprite), (Bytes{7, 0, 1, 0})) << c.what;
        size_t i = 0;
        for (Tag *t = sprite->next; t && i < c.contents.size(); t = t->next, i++)
            EXPECT_EQ(tag_bytes(t), c.contents[i]) << c.what << " tag " << i;
        swf_FreeTags(&mv);
    }
}

TEST_F(SpriteFixture, TagOrderMovesForeignTagsOut)
{
    Tag *sprite = b.add(TAG_DEFINESPRITE, {1, 0, 0, 0});
    Tag *shape = b.add(TAG_DEFINESHAPE, {2, 0});
    b.add(TAG_SHOWFRAME);
    Tag *font = b.add(TAG_DEFINEFONT2, {3, 0});
    b.add(TAG_END);
    swf_OptimizeTagOrder(&m);
    // The shape and the font leave the sprite and land in front of it in their old order. The
    // ShowFrame and End stay, being part of the sprite's timeline.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 48, 39, 1, 0}));
    EXPECT_EQ(m.firstTag, shape);
    EXPECT_EQ(shape->next, font);
    EXPECT_EQ(font->next, sprite);
    EXPECT_EQ(sprite->prev, font);
    // The sprite was the first tag, so the movie has to point to the shape now, with nothing
    // before it.
    EXPECT_EQ(m.firstTag->prev, nullptr);
}

TEST_F(SpriteFixture, TagOrderMovesNestedSpritesOut)
{
    Tag *a = b.add(TAG_DEFINESPRITE, {1, 0, 0, 0});
    b.add(TAG_SHOWFRAME);
    Tag *inner = b.add(TAG_DEFINESPRITE, {2, 0, 0, 0});
    b.add(TAG_PLACEOBJECT2, kPlace);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    Tag *tail = b.add(TAG_SHOWFRAME);
    swf_OptimizeTagOrder(&m);
    // The inner sprite moves as a block, with its placement, frame and End, to a place before the
    // outer one. The outer sprite keeps its two frames, and the main ShowFrame stays last.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 26, 1, 0, 39, 1, 1, 0, 1}));
    EXPECT_EQ(m.firstTag, inner);
    EXPECT_EQ(a->prev->id, TAG_END);
    EXPECT_EQ(tail->prev->id, TAG_END);

    // The same from folded sprites: everything is unfolded first.
    swf_FreeTags(&m);
    b = ListBuilder(&m);
    b.add(TAG_SETBACKGROUNDCOLOR, {0, 0, 0});
    a = b.add(TAG_DEFINESPRITE, {1, 0, 0, 0});
    inner = b.add(TAG_DEFINESPRITE, {2, 0, 0, 0});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    // The inner sprite is folded first, so that the outer one takes it in as a single tag.
    swf_FoldSprite(inner);
    swf_FoldSprite(a);
    swf_OptimizeTagOrder(&m);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{9, 39, 1, 0, 39, 1, 0}));
    EXPECT_EQ(m.firstTag->next->data[0], 2);
}

TEST_F(SpriteFixture, TagOrderEndsOnSpritesWithoutEnd)
{
    // Neither sprite is closed: passes would swap them back and forth.
    b.add(TAG_DEFINESPRITE, {1, 0, 0, 0});
    b.add(TAG_DEFINESPRITE, {2, 0, 0, 0});
    b.add(TAG_PLACEOBJECT2, kPlace);
    b.add(TAG_SHOWFRAME);
    swf_OptimizeTagOrder(&m);
    // Sprite 2 ends up in front with the placement and the frame behind it, and sprite 1 goes
    // last. The main point is that the call returns at all.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 26, 1, 39}));
    EXPECT_EQ(m.firstTag->data[0], 2);
}

TEST_F(SpriteFixture, ListsWithoutSpritesStayAsTheyAre)
{
    b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
    b.add(TAG_DEFINESHAPE, {1, 0});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_DEFINESHAPE, {1, 0}); // after the End
    // Folding, unfolding and reordering act on sprites, so without one the sequence must survive
    // all three calls, even with a tag behind the End.
    std::vector<int> before = ids(m.firstTag);
    swf_FoldAll(&m);
    swf_UnFoldAll(&m);
    swf_OptimizeTagOrder(&m);
    EXPECT_EQ(ids(m.firstTag), before);
}

TEST_F(SpriteFixture, FoldedAndUnfoldedSpritesAreTheSameOnFile)
{
    m.fileVersion = 6;
    m.compressed = 2;
    b.add(TAG_DEFINESHAPE, {1, 0});
    b.add(TAG_DEFINESPRITE, {2, 0, 1, 0});
    b.add(TAG_PLACEOBJECT2, kPlace);
    b.add(TAG_DOACTION, Bytes(70, 7));
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    // This call gives the size of the file, which fixes both buffers. The two real writes have to
    // return the same number.
    int n = swf_WriteSWF(-1, &m);
    std::vector<U8> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
    Writer w;
    writer_init_memwriter(&w, first.data(), n);
    ASSERT_EQ(swf_WriteSWF2(&w, &m), n);
    w.finish(&w);
    swf_FoldAll(&m);
    // The tags of the sprite are now inside its body, so the second write starts from a different
    // list and must still give the same bytes.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 39, 1, 0}));
    writer_init_memwriter(&w, second.data(), n);
    ASSERT_EQ(swf_WriteSWF2(&w, &m), n);
    w.finish(&w);
    EXPECT_EQ(first, second);
    // The movie started with a count of 0, so writing sets it. The ShowFrame inside the sprite is
    // not included.
    EXPECT_EQ(m.frameCount, 1);
}

// Tags packed into one are written as the tags they hold, inside sprites
// too, and count no frames.
TEST_F(SpriteFixture, PackedTagsAreTheTagsTheyHoldOnFile)
{
    const Bytes kMove = {0x05, 0x02, 0x00, 0x00}; // PlaceObject2, move, depth 2, identity matrix
    // A packed body is a row of complete tags with their headers: 0x0688 for 8 bytes and 0x0684
    // for 4, in all 2 + 8 + 2 + 4 = 16 bytes.
    const Bytes kPacked = cat_bytes({{0x88, 0x06}, kPlace, {0x84, 0x06}, kMove});
    Bytes files[2];
    for (int packed = 0; packed < 2; packed++) {
        Movie movie{};
        movie.fileVersion = 6;
        movie.compressed = 2;
        ListBuilder list(&movie);
        list.add(TAG_DEFINESHAPE, {1, 0});
        Tag *sprite = list.add(TAG_DEFINESPRITE, {2, 0, 1, 0});
        // The first pass fills the sprite and its End closes it, so the second pass goes to the
        // main timeline.
        for (int timeline = 0; timeline < 2; timeline++) {
            if (packed) {
                list.add(TAG_PACKED, kPacked);
            } else {
                list.add(TAG_PLACEOBJECT2, kPlace);
                list.add(TAG_PLACEOBJECT2, kMove);
            }
            list.add(TAG_SHOWFRAME);
            list.add(TAG_END);
        }
        // 4 bytes of id and frame count, 16 for the two placements with their headers, and 4 for
        // the empty ShowFrame and End. The size is the same whether the placements are packed or
        // not.
        EXPECT_EQ(swf_DefineSprite_GetRealSize(sprite), 4u + 16 + 4);
        int n = swf_WriteSWF(-1, &movie);
        files[packed].resize(static_cast<size_t>(n));
        Writer w;
        writer_init_memwriter(&w, files[packed].data(), n);
        ASSERT_EQ(swf_WriteSWF2(&w, &movie), n);
        w.finish(&w);
        EXPECT_EQ(movie.frameCount, 1);
        if (packed) {
            swf_FoldSprite(sprite);
            // The packed bytes go in without a header for TAG_PACKED itself, so the sprite holds
            // two ordinary placements.
            EXPECT_EQ(tag_bytes(sprite), cat_bytes({{2, 0, 1, 0}, kPacked, {0x40, 0x00, 0x00, 0x00}}));
        }
        swf_FreeTags(&movie);
    }
    EXPECT_EQ(files[0], files[1]);
}

} // namespace
