// Asset bundles: the characters of a movie read into assets, the classes of
// an ABC file bound to them by the movie's SymbolClass tag, and the used
// bundles written out again with fresh ids, every character before the
// tags that refer to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "as3/abc/assets.h"
#include "as3/assets.h"
#include "as3/registry.h"
#include "swf/tagnames.h"
#include "swf/tags.h"
#include "swf/tagtools.h"
#include "tests/as3/abc/abctest.h"

namespace
{

// A shape of no styles and no edges.
Tag *shape(Tag *after, U16 id)
{
    Tag *t = swf_InsertTag(after, TAG_DEFINESHAPE);
    swf_SetU16(t, id);
    U8 rest[] = {0x00, 0x00, 0x00, 0x00, 0x00};
    swf_SetBlock(t, rest, sizeof rest);
    return t;
}

// A folded sprite of one frame placing the characters.
Tag *sprite(Tag *after, U16 id, std::vector<U16> placed)
{
    Tag *t = swf_InsertTag(after, TAG_DEFINESPRITE);
    swf_SetU16(t, id);
    swf_SetU16(t, 1);
    U16 depth = 1;
    for (U16 c : placed) {
        swf_SetU16(t, (TAG_PLACEOBJECT2 << 6) | 5);
        swf_SetU8(t, 0x02); // a character
        swf_SetU16(t, depth++);
        swf_SetU16(t, c);
    }
    swf_SetU16(t, TAG_SHOWFRAME << 6);
    swf_SetU16(t, TAG_END << 6);
    return t;
}

Tag *symbols(Tag *after, std::vector<std::pair<U16, const char *>> entries)
{
    Tag *t = swf_InsertTag(after, TAG_SYMBOLCLASS);
    swf_SetU16(t, static_cast<U16>(entries.size()));
    for (auto &[id, name] : entries) {
        swf_SetU16(t, id);
        swf_SetString(t, name);
    }
    return t;
}

// The tags of a chain: code and, for defining tags, the id, then the ids
// the tag refers to.
std::vector<std::string> chain_of(Tag *last)
{
    Tag *t = last;
    while (t->prev)
        t = t->prev;
    std::vector<std::string> out;
    for (; t; t = t->next) {
        std::string s = swf_TagIdName(t->id) ? swf_TagIdName(t->id) : "?";
        if (swf_isDefiningTag(t))
            s += " " + std::to_string(swf_GetDefineID(t));
        int n = swf_GetNumUsedIDs(t);
        std::vector<int> at(static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0 && t->id != TAG_SYMBOLCLASS)
            swf_GetUsedIDs(t, at.data());
        for (int pos : at)
            if (t->id != TAG_SYMBOLCLASS)
                s += " ->" + std::to_string(t->data[pos] | (t->data[pos + 1] << 8));
        out.push_back(s);
    }
    return out;
}

// The entries of a SymbolClass body.
std::vector<std::pair<int, std::string>> entries_of(Tag *t)
{
    swf_SetTagPos(t, 0);
    std::vector<std::pair<int, std::string>> out;
    for (int n = swf_GetU16(t); n > 0; n--) {
        int id = swf_GetU16(t);
        out.push_back({id, swf_GetString(t)});
    }
    return out;
}

// Frees the written chain, the SymbolClass tag the source movie is left
// with (its other tags went into the chain), the assets and the list.
void free_written(Tag *last, Tag *source_symbols, AssetResolver *r, List **bundles)
{
    Movie written{};
    written.firstTag = last;
    while (written.firstTag->prev)
        written.firstTag = written.firstTag->prev;
    swf_FreeTags(&written);
    swf_DeleteTag(nullptr, source_symbols);
    swf_FreeAssets(r);
    list_free_(bundles);
}

std::string dumped(Asset *a)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    swf_DumpAsset(f, a, "> ");
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

} // namespace

// A sprite and the shape it places become two assets bound to two classes
// (a third class names the shape too, the main timeline's entry is
// skipped); written, the shape comes first, the sprite's placement carries
// its new id, and the SymbolClass names both classes of the shape with that
// one id. A bundle that is not used writes nothing.
TEST(Assets, BundlesWrittenWithTheirCharacters)
{
    Movie movie{};
    Tag *t = movie.firstTag = shape(nullptr, 5);
    t = sprite(t, 7, {5});
    Tag *source_symbols = symbols(t, {{0, "Main"}, {7, "pkg.Art"}, {5, "Plain"}, {5, "Also"}});
    AssetResolver *r = swf_ParseAssets(&movie);

    AbcFile *file = abc_file_new();
    for (const char *name : {"pkg::Art", "Plain", "Also", "Other"})
        abc_class_new2(file, name, "Object");
    swf_ResolveAssets(r, file);
    Asset *art = static_cast<AbcClass *>(array_getvalue(file->classes, 0))->asset;
    ASSERT_TRUE(art);
    EXPECT_EQ(dumped(art), "> [tag] DEFINESPRITE defines ID 7\n>     [tag] DEFINESHAPE defines ID 5\n");
    EXPECT_FALSE(static_cast<AbcClass *>(array_getvalue(file->classes, 3))->asset);

    AbcFile *unused_file = abc_file_new();
    AssetBundle used = {file, nullptr, 1}, unused = {unused_file, nullptr, 0};
    List *bundles = nullptr;
    list_append_(&bundles, &unused);
    list_append_(&bundles, &used);
    Tag *last = swf_AssetsToTags(nullptr, bundles);
    ASSERT_TRUE(last);
    EXPECT_EQ(chain_of(last),
              (std::vector<std::string>{"DEFINESHAPE 2", "DEFINESPRITE 1 ->2", "DOABC", "SYMBOLCLASS"}));
    EXPECT_EQ(entries_of(last),
              (std::vector<std::pair<int, std::string>>{{1, "pkg.Art"}, {2, "Plain"}, {2, "Also"}}));
    EXPECT_EQ(swf_AssetsToTags(last, nullptr), last);

    free_written(last, source_symbols, r, &bundles);
    abc_file_free(file);
    abc_file_free(unused_file);
}

// A character id that the movie does not define is reported where it is
// read and left as it is when the tag is written.
TEST(Assets, UndefinedCharactersAreLeftAlone)
{
    Movie movie{};
    Tag *t = movie.firstTag = shape(nullptr, 5);
    t = sprite(t, 7, {9, 5});
    Tag *source_symbols = symbols(t, {{7, "Art"}, {8, "Missing"}});
    testing::internal::CaptureStderr();
    AssetResolver *r = swf_ParseAssets(&movie);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: ID 9 referenced, but not defined\nError: ID 8 referenced, but not defined.\n");

    AbcFile *file = abc_file_new();
    abc_class_new2(file, "Art", "Object");
    swf_ResolveAssets(r, file);
    AssetBundle bundle = {file, nullptr, 1};
    List *bundles = nullptr;
    list_append_(&bundles, &bundle);
    Tag *last = swf_AssetsToTags(nullptr, bundles);
    EXPECT_EQ(chain_of(last),
              (std::vector<std::string>{"DEFINESHAPE 2", "DEFINESPRITE 1 ->9 ->2", "DOABC", "SYMBOLCLASS"}));

    free_written(last, source_symbols, r, &bundles);
    abc_file_free(file);
}
