// Renumbering characters, joining tag lists and merging duplicate
// definitions.
#include "swftest.h"

#include "swf/tagnames.h"
#include "swf/tagtools.h"
#include "tests/support/testutil.h"

using namespace swftest;

namespace
{

// A DefineShape body with an id and a given filler.
Bytes shape(int id, U8 fill)
{
    // Apart from the id, two shapes with the same filler are byte for byte equal, which is what
    // the merging tests build on.
    return cat_bytes({u16(id), {0x00, 0x01, 0x00, fill, 1, 2, 0x00, 0x00, 0x00}});
}
// PlaceObject2 placing a character.
Bytes place(int id, int depth)
{
    // The flag byte 0x02 says that an id is present; the depth comes before it.
    return cat_bytes({{0x02}, u16(depth), u16(id)});
}

int placed(Tag *t)
{
    return swf_GetPlaceID(t);
}

// The list builder holds a pointer to the movie, so the movie must be declared before it. The
// table has one entry for each 16-bit id, nonzero meaning taken. The destructor frees the tags, so
// the tests must not.
struct RelocateFixture : testing::Test {
    Movie m{};
    ListBuilder b{&m};
    std::vector<U8> used = std::vector<U8>(65536, 0);
    ~RelocateFixture() override { swf_FreeTags(&m); }
};

TEST_F(RelocateFixture, DefinitionsMoveOutOfTheWay)
{
    Tag *s1 = b.add(TAG_DEFINESHAPE, shape(1, 0));
    Tag *s2 = b.add(TAG_DEFINESHAPE, shape(2, 0));
    Tag *p1 = b.add(TAG_PLACEOBJECT2, place(1, 1));
    Tag *p2 = b.add(TAG_PLACEOBJECT2, place(2, 2));
    // Only id 1 is taken, yet both shapes move: shape 1 gets the lowest free id, 2, which then
    // forces shape 2 on to 3. Each placement follows its own shape and not the number it held.
    used[1] = 1;
    EXPECT_EQ(swf_Relocate(&m, used.data()), 1);
    EXPECT_EQ(swf_GetDefineID(s1), 2);
    EXPECT_EQ(swf_GetDefineID(s2), 3);
    EXPECT_EQ(placed(p1), 2);
    EXPECT_EQ(placed(p2), 3);
    // New ids are entered in the table, so that a later call with the same table keeps clear of
    // them.
    EXPECT_TRUE(used[2] && used[3]);
    EXPECT_FALSE(used[4]);
}

TEST_F(RelocateFixture, NothingUsedChangesNothing)
{
    b.add(TAG_DEFINESHAPE, shape(7, 0));
    b.add(TAG_PLACEOBJECT2, place(7, 1));
    b.add(TAG_PLACEOBJECT2, place(9, 1)); // a character defined elsewhere
    std::vector<Bytes> before;
    for (Tag *t = m.firstTag; t; t = t->next)
        before.push_back(tag_bytes(t));
    // Id 7 is free, so its definition keeps it and marks it as taken. Id 9 has no definition here
    // and was not taken either, so the reference is left alone and the table is not changed for
    // it.
    EXPECT_EQ(swf_Relocate(&m, used.data()), 1);
    std::vector<Bytes> after;
    for (Tag *t = m.firstTag; t; t = t->next)
        after.push_back(tag_bytes(t));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(used[7]);
    EXPECT_FALSE(used[9]);
}

TEST_F(RelocateFixture, UnexplainedReferencesGetAnIdOfTheirOwn)
{
    // Id 5 belongs to someone else, and the placement comes before any definition of it. It gets
    // the lowest free id, 1, with a warning, and the rest of the list is still processed; the
    // result 0 only tells that a reference had no definition before it.
    used[5] = 1;
    Tag *p = b.add(TAG_PLACEOBJECT2, place(5, 1));
    Tag *s = b.add(TAG_DEFINESHAPE, shape(5, 0));
    Tag *p2 = b.add(TAG_PLACEOBJECT2, place(5, 2));
    CaptureStderr();
    EXPECT_EQ(swf_Relocate(&m, used.data()), 0);
    EXPECT_EQ(GetCapturedStderr(), "warning: Mapping id (5) never encountered before in PLACEOBJECT2\n");
    EXPECT_EQ(placed(p), 1);
    EXPECT_EQ(swf_GetDefineID(s), 1) << "the definition follows the earlier mapping";
    EXPECT_EQ(placed(p2), 1);
}

TEST_F(RelocateFixture, RunningOutOfIds)
{
    // Entry 0 stays clear on purpose: 300 is the only id to give out, so the failure on the second
    // shape also shows that 0 is never assigned.
    std::fill(used.begin() + 1, used.end(), 1);
    used[300] = 0;
    Tag *a = b.add(TAG_DEFINESHAPE, shape(4, 0));
    Tag *c = b.add(TAG_DEFINESHAPE, shape(5, 0));
    CaptureStderr();
    EXPECT_EQ(swf_Relocate(&m, used.data()), 0);
    EXPECT_EQ(GetCapturedStderr(), "swf_Relocate: Couldn't relocate: Out of IDs\n");
    EXPECT_EQ(swf_GetDefineID(a), 300);
    EXPECT_EQ(swf_GetDefineID(c), 5) << "the tags after the failure stay as they were";
}

TEST_F(RelocateFixture, ReferencesInsideSpritesAndLists)
{
    Tag *s = b.add(TAG_DEFINESHAPE, shape(1, 0));
    Tag *sprite = b.add(TAG_DEFINESPRITE, {2, 0, 0, 0});
    b.add(TAG_PLACEOBJECT2, place(1, 1));
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    Tag *exp = b.add(TAG_EXPORTASSETS, cat_bytes({u16(2), u16(1), {'s', 0}, u16(2), {'m', 0}}));
    // Folding moves the tags up to the sprite's end into its data, so the placement is no longer a
    // tag of the list and has to be found inside the bytes.
    swf_FoldSprite(sprite);
    used[1] = used[2] = 1;
    EXPECT_EQ(swf_Relocate(&m, used.data()), 1);
    EXPECT_EQ(swf_GetDefineID(s), 3);
    EXPECT_EQ(swf_GetDefineID(sprite), 4);
    // Four bytes of sprite id and frame count, two of tag header, then one flag byte and two of
    // depth lead to the low byte of the placed id.
    EXPECT_EQ(sprite->data[4 + 2 + 3], 3) << "the placement inside the folded sprite";
    // Both ids in the list are replaced, while the count and the names keep their bytes.
    EXPECT_EQ(tag_bytes(exp), cat_bytes({u16(2), u16(3), {'s', 0}, u16(4), {'m', 0}}));
}

TEST_F(RelocateFixture, ApplyAMap)
{
    Tag *s = b.add(TAG_DEFINESHAPE, shape(1, 0));
    Tag *info = b.add(TAG_DEFINEFONTINFO, cat_bytes({u16(2), {0}}));
    Tag *p = b.add(TAG_PLACEOBJECT2, place(1, 1));
    Tag *q = b.add(TAG_PLACEOBJECT2, place(3, 1));
    // -1 means that the id stays. That is why the placement of 3 is unchanged, while the font info
    // follows the map although its font is not defined in this movie.
    std::vector<int> map(65536, -1);
    map[1] = 10;
    map[2] = 20;
    swf_Relocate2(&m, map.data());
    EXPECT_EQ(swf_GetDefineID(s), 10);
    EXPECT_EQ(swf_GetDefineID(info), 20);
    EXPECT_EQ(placed(p), 10);
    EXPECT_EQ(placed(q), 3);
}

TEST(Concatenate, SecondListMovesAboveTheFirst)
{
    Movie m1{}, m2{};
    ListBuilder b1(&m1), b2(&m2);
    b1.add(TAG_DEFINESHAPE, shape(1, 0));
    b1.add(TAG_PLACEOBJECT2, place(1, 1));
    b1.add(TAG_PLACEOBJECT2, place(1, 3));
    // This tag has two flag bytes before the depth, so it is built by hand and not with place().
    b1.add(TAG_PLACEOBJECT3, cat_bytes({{0x02, 0x00}, u16(4), u16(1)}));
    // Frees depth 3 again, so that the highest depth in use is 4 and not the last one touched by a
    // removal or placement.
    b1.add(TAG_REMOVEOBJECT2, u16(3));
    b1.add(TAG_SHOWFRAME);
    Tag *s2 = b2.add(TAG_DEFINESHAPE, shape(1, 9));
    Tag *p2 = b2.add(TAG_PLACEOBJECT2, place(1, 1));
    Tag *last1 = b1.last;
    // The second list is linked behind the first, not copied. Its tags then belong to m1, which
    // frees them all; freeing m2 as well would release them twice.
    Tag *joined = swf_Concatenate(m1.firstTag, m2.firstTag);
    EXPECT_EQ(joined, m1.firstTag);
    EXPECT_EQ(last1->next, s2);
    EXPECT_EQ(s2->prev, last1);
    EXPECT_EQ(swf_GetDefineID(s2), 2);
    EXPECT_EQ(placed(p2), 2);
    // The depth 1 is raised by the highest occupied depth plus one, which gives 6.
    EXPECT_EQ(swf_GetDepth(p2), 1 + 4 + 1) << "above depth 4, the highest still occupied";
    EXPECT_EQ(ids(joined), (std::vector<int>{2, 26, 26, 70, 28, 1, 2, 26}));
    swf_FreeTags(&m1);

    Movie m3{};
    ListBuilder b3(&m3);
    Tag *only = b3.add(TAG_SHOWFRAME);
    // With no first list the second is returned as it is.
    EXPECT_EQ(swf_Concatenate(nullptr, only), only);
    swf_FreeTags(&m3);
}

TEST_F(RelocateFixture, OptimizeMergesEqualDefinitions)
{
    b.add(TAG_DEFINESHAPE, shape(1, 5));
    b.add(TAG_DEFINESHAPE, shape(2, 5));
    b.add(TAG_DEFINESHAPE, shape(3, 6));
    Tag *p2 = b.add(TAG_PLACEOBJECT2, place(2, 1));
    Tag *p3 = b.add(TAG_PLACEOBJECT2, place(3, 2));
    Tag *name = b.add(TAG_NAMECHARACTER, cat_bytes({u16(2), {'n', 0}}));
    // The comparison leaves out the id. The first of equal definitions stays, later ones are
    // removed and references to them changed in place, so the tag pointers remain valid. Shape 3
    // keeps its number: the gap at 2 is not closed.
    swf_Optimize(&m);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 2, 26, 26, 40}));
    EXPECT_EQ(swf_GetDefineID(m.firstTag->next), 3);
    EXPECT_EQ(placed(p2), 1);
    EXPECT_EQ(placed(p3), 3);
    EXPECT_EQ(swf_GetDefineID(name), 1) << "the name goes to the character that stays";
}

TEST_F(RelocateFixture, OptimizeKeepsWhatMustStaySeparate)
{
    // Equal bodies in different tag kinds, fonts with font info, and
    // characters bound to classes.
    b.add(TAG_DEFINESHAPE, shape(1, 5));
    b.add(TAG_DEFINESHAPE2, shape(2, 5));
    // Both fonts have the same body; only the font info tags that refer to them keep them apart.
    b.add(TAG_DEFINEFONT2, cat_bytes({u16(3), {1, 2, 3}}));
    b.add(TAG_DEFINEFONTINFO, cat_bytes({u16(3), {0}}));
    b.add(TAG_DEFINEFONT2, cat_bytes({u16(4), {1, 2, 3}}));
    b.add(TAG_DEFINEFONTINFO, cat_bytes({u16(4), {0}}));
    b.add(TAG_DEFINEBINARY, cat_bytes({u16(5), {0, 0, 0, 0, 42}}));
    b.add(TAG_DEFINEBINARY, cat_bytes({u16(6), {0, 0, 0, 0, 42}}));
    // A and B name two equal binaries. Merging them would bind both classes to one character.
    Tag *sym = b.add(TAG_SYMBOLCLASS, cat_bytes({u16(2), u16(5), {'A', 0}, u16(6), {'B', 0}}));
    swf_Optimize(&m);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 22, 48, 13, 48, 13, 87, 87, 76}));
    EXPECT_EQ(tag_bytes(sym), cat_bytes({u16(2), u16(5), {'A', 0}, u16(6), {'B', 0}}));
}

// Sprites exported under names of their own stay apart, since a script may
// bind each name to a class of its own; unnamed copies still merge, and so
// do other exported characters, their names then naming the one kept.
TEST_F(RelocateFixture, OptimizeKeepsExportedSpritesApart)
{
    // The sprites are given already folded: one frame, then the bytes of an empty ShowFrame (0x40,
    // 0x00) and of End.
    for (int id = 1; id <= 4; id++)
        b.add(TAG_DEFINESPRITE, cat_bytes({u16(id), u16(1), {0x40, 0x00, 0x00, 0x00}}));
    b.add(TAG_DEFINESHAPE, shape(5, 0));
    b.add(TAG_DEFINESHAPE, shape(6, 0));
    Tag *exports = b.add(TAG_EXPORTASSETS, cat_bytes({u16(4), u16(1), {'A', 0}, u16(2), {'B', 0}, u16(5),
                                                      {'C', 0}, u16(6), {'D', 0}}));
    Tag *p4 = b.add(TAG_PLACEOBJECT2, place(4, 1));
    swf_Optimize(&m);
    // Sprites 1 and 2 are exported and stay. Sprite 3 is not merged into either, but 4 is merged
    // into 3. Shape 6 is merged into 5, so the export list still has four entries, with C and D
    // both naming 5.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{39, 39, 39, 2, 56, 26}));
    EXPECT_EQ(tag_bytes(exports), cat_bytes({u16(4), u16(1), {'A', 0}, u16(2), {'B', 0}, u16(5), {'C', 0},
                                             u16(5), {'D', 0}}));
    EXPECT_EQ(placed(p4), 3);
}

// Imported characters are characters of the movie: renumbering gives them
// ids of their own as it does definitions, and their uses follow, so that
// no definition of the movie takes an imported id.
TEST_F(RelocateFixture, ImportedIdsAreDefinedIds)
{
    used[1] = used[2] = 1;
    // After the URL come the count, the id and the name. Id 2 is taken, so the import moves to 3
    // and shape 1 then gets 4, because 3 is gone by that time.
    Tag *import = b.add(TAG_IMPORTASSETS, cat_bytes({{'u', 0}, u16(1), u16(2), {'I', 0}}));
    Tag *s = b.add(TAG_DEFINESHAPE, shape(1, 0));
    Tag *pi = b.add(TAG_PLACEOBJECT2, place(2, 1));
    Tag *ps = b.add(TAG_PLACEOBJECT2, place(1, 2));
    // This kind has two more bytes between the URL and the count, so the id sits at another
    // offset.
    Tag *import2 = b.add(TAG_IMPORTASSETS2, cat_bytes({{'u', 0}, {1, 0}, u16(1), u16(7), {'J', 0}}));
    CaptureStderr();
    EXPECT_EQ(swf_Relocate(&m, used.data()), 1);
    // The import counts as a definition, so placing its character does not bring the warning for
    // an unknown id.
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(tag_bytes(import), cat_bytes({{'u', 0}, u16(1), u16(3), {'I', 0}}));
    EXPECT_EQ(swf_GetDefineID(s), 4);
    EXPECT_EQ(placed(pi), 3);
    EXPECT_EQ(placed(ps), 4);
    // A free id stays, and is taken from now on.
    EXPECT_EQ(tag_bytes(import2), cat_bytes({{'u', 0}, {1, 0}, u16(1), u16(7), {'J', 0}}));
    EXPECT_TRUE(used[7]);
}

// A character that another tag describes further (sounds, a colour
// transform, a scaling grid, a class) differs from an equal plain one:
// placing the plain one must not start placing the described one.
TEST(Optimize, PlainCharactersAreNotMergedIntoDescribedOnes)
{
    // The describing tag refers to character 1 and stands between two equal shapes. In the class
    // entry the first u16 is the number of entries and the second the id; in the others the id
    // comes first.
    struct Case {
        const char *what;
        U16 id;
        Bytes data; // describes character 1
    };
    const Case cases[] = {
        {"button sounds", TAG_DEFINEBUTTONSOUND, cat_bytes({u16(1), u16(0), u16(9), {0}, u16(0), u16(0)})},
        {"button colour transform", TAG_DEFINEBUTTONCXFORM, cat_bytes({u16(1), {0x00}})},
        {"scaling grid", TAG_DEFINESCALINGGRID, cat_bytes({u16(1), {0x00}})},
        {"class", TAG_SYMBOLCLASS, cat_bytes({u16(1), u16(1), {'A', 0}})},
    };
    for (const auto &c : cases) {
        Movie m{};
        ListBuilder b(&m);
        b.add(TAG_DEFINESHAPE, shape(1, 5));
        b.add(c.id, c.data);
        b.add(TAG_DEFINESHAPE, shape(2, 5));
        Tag *p = b.add(TAG_PLACEOBJECT2, place(2, 1));
        swf_Optimize(&m);
        // The described shape comes first, so it is the one a merge would keep; placing 2 would
        // then show 1 with its description.
        EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, c.id, 2, 26})) << c.what;
        EXPECT_EQ(placed(p), 2) << c.what;
        swf_FreeTags(&m);
    }
}

TEST_F(RelocateFixture, OptimizeFindsEqualCompositeCharacters)
{
    // Two sprites that place two equal shapes become equal once the second
    // shape is merged into the first.
    b.add(TAG_DEFINESHAPE, shape(1, 5));
    b.add(TAG_DEFINESHAPE, shape(2, 5));
    // Sprites 11 and 12 are added as open tag runs and differ only in their own id and in the
    // shape they place.
    for (int id : {1, 2}) {
        b.add(TAG_DEFINESPRITE, {static_cast<U8>(10 + id), 0, 1, 0});
        b.add(TAG_PLACEOBJECT2, place(id, 1));
        b.add(TAG_SHOWFRAME);
        b.add(TAG_END);
    }
    Tag *p = b.add(TAG_PLACEOBJECT2, place(12, 1));
    swf_Optimize(&m);
    // Shape 2 goes first and the placement in sprite 12 becomes 1; only then do the sprites have
    // equal bodies. The optimised list holds the remaining sprite as one folded tag.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 39, 26}));
    EXPECT_EQ(placed(p), 11);
    EXPECT_EQ(m.firstTag->next->data[4 + 2 + 3], 1);
}

// A joined and optimised movie is still a movie that another parser reads
// with the expected tags, ids and depths.
TEST(Concatenate, JoinedAndOptimisedMovieReadsBack)
{
    Movie m1{}, m2{};
    // Only m1 needs header values, since m2 gives nothing but its tags. The list of m1 has no End
    // of its own; the one from m2 closes the joined movie.
    m1.fileVersion = 6;
    m1.compressed = 2;
    m1.movieSize = Rect{0, 0, 2000, 2000};
    m1.frameRate = 0x0C00;
    ListBuilder b1(&m1), b2(&m2);
    b1.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
    b1.add(TAG_DEFINESHAPE, shape(1, 5));
    b1.add(TAG_DEFINESPRITE, {2, 0, 1, 0});
    b1.add(TAG_PLACEOBJECT2, place(1, 1));
    b1.add(TAG_SHOWFRAME);
    b1.add(TAG_END);
    b1.add(TAG_PLACEOBJECT2, place(2, 1));
    b1.add(TAG_SHOWFRAME);
    b2.add(TAG_DEFINESHAPE, shape(1, 5));
    b2.add(TAG_PLACEOBJECT2, place(1, 1));
    b2.add(TAG_SHOWFRAME);
    b2.add(TAG_END);
    // Ids 1 and 2 are used in the first list, so the second shape becomes 3. It equals shape 1, so
    // swf_Optimize removes it again and its placement returns to 1, which leaves one DefineShape
    // in the expected tags.
    m1.firstTag = swf_Concatenate(m1.firstTag, m2.firstTag);
    swf_Optimize(&m1);
    // swf_Optimize leaves the sprite folded; this turns its contents back into tags of the list
    // before the save.
    swf_UnFoldAll(&m1);
    testutil::TempDir dir;
    std::string path = dir.file("joined.swf");
    ASSERT_EQ(swf_SaveSWF(&m1, path.c_str()), 1);
    // Frees the tags of both movies, since the second list now hangs on the first.
    swf_FreeTags(&m1);

    auto check =
        testutil::run({testutil::python(), testutil::source_dir() + "/tests/tools/swfcheck.py", "--tags",
                       "SetBackgroundColor DefineShape DefineSprite[PlaceObject2 ShowFrame End] PlaceObject2 "
                       "ShowFrame PlaceObject2 ShowFrame End",
                       "--frames", "2", path});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    auto dump = testutil::run_tool("/tests/swf/yaswfp_dump.py", {path});
    EXPECT_NE(dump.out.find("DefineSprite id=2 framecount=1\n  PlaceObject2 id=1 depth=1\n"),
              std::string::npos)
        << dump.out;
    // The main timeline's highest depth is 1, so the second placement moves from depth 1 to 1 + 1
    // + 1 = 3, and the sprite placed by the first movie keeps its place.
    EXPECT_NE(dump.out.find("PlaceObject2 id=2 depth=1\nShowFrame\nPlaceObject2 id=1 depth=3\nShowFrame\n"),
              std::string::npos)
        << dump.out;
}

} // namespace
