#include "base/dict.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Integer keys whose hash is the value itself, so that slots and chains can
// be worked out by hand.
bool id_equals(const void *a, const void *b)
{
    return a == b;
}
uint32_t id_hash(const void *k)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k));
}
void *id_dup(const void *k)
{
    return const_cast<void *>(k);
}
void id_free(void *) {}
const KeyType id_type = {id_equals, id_hash, id_dup, id_free};

void *K(uintptr_t v)
{
    return reinterpret_cast<void *>(v);
}

// Iteration order as "key:data" pairs (keys and data small integers).
std::vector<std::string> order(Dict *d)
{
    std::vector<std::string> out;
    dict_foreach_keyvalue(
        d,
        [](void *user, void *key, void *data) {
            auto *v = static_cast<std::vector<std::string> *>(user);
            v->push_back(std::to_string(reinterpret_cast<uintptr_t>(key)) + ":" +
                         std::to_string(reinterpret_cast<uintptr_t>(data)));
        },
        &out);
    return out;
}

std::vector<std::string> names(Dict *d)
{
    std::vector<std::string> out;
    dict_foreach_keyvalue(
        d,
        [](void *user, void *key, void *) {
            static_cast<std::vector<std::string> *>(user)->push_back(static_cast<char *>(key));
        },
        &out);
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(Dict, ZeroSlotsAnswersWithoutSlots)
{
    Dict d;
    dict_init2(&d, &id_type, 0);
    EXPECT_EQ(d.slots, nullptr);
    EXPECT_EQ(dict_lookup(&d, K(3)), nullptr);
    EXPECT_FALSE(dict_contains(&d, K(3)));
    EXPECT_EQ(dict_del(&d, K(3)), 0);
    EXPECT_EQ(dict_del2(&d, K(3), K(1)), 0);
    EXPECT_EQ(dict_get_slot(&d, K(3)), nullptr);
    dict_put(&d, K(3), K(7));
    EXPECT_EQ(d.hashsize, 1);
    EXPECT_EQ(dict_lookup(&d, K(3)), K(7));
    dict_clear(&d);
}

TEST(Dict, PutsOnlyChainAndFirstPassingLookupGrows)
{
    Dict *d = dict_new2(&id_type);
    for (uintptr_t k = 1; k <= 5; k++)
        dict_put(d, K(k), K(k * 10));
    EXPECT_EQ(d->hashsize, 1);
    EXPECT_EQ(order(d), (V{"5:50", "4:40", "3:30", "2:20", "1:10"}));

    // A hit at the chain head never grows, however full the table is.
    EXPECT_EQ(dict_lookup(d, K(5)), K(50));
    EXPECT_EQ(d->hashsize, 1);

    // Passing the head: 5 * 3 >= 1 * 2, so 15 slots (15 < 15 * 2 / 3 holds).
    EXPECT_EQ(dict_lookup(d, K(1)), K(10));
    EXPECT_EQ(d->hashsize, 15);
    EXPECT_EQ(order(d), (V{"1:10", "2:20", "3:30", "4:40", "5:50"}));
    dict_destroy(d);
}

TEST(Dict, GrowthSkipsSizesTooSmallForTheCount)
{
    // 11 entries in one slot: 15 slots would still be too full (33 >= 30),
    // so the first growth goes straight to 31.
    Dict *d = dict_new2(&id_type);
    for (uintptr_t k = 0; k < 11; k++)
        dict_put(d, K(k), nullptr);
    EXPECT_FALSE(dict_contains(d, K(99)));
    EXPECT_EQ(d->hashsize, 31);
    dict_destroy(d);
}

TEST(Dict, FifteenGrowsToThirtyOneAtTenEntries)
{
    Dict d;
    dict_init2(&d, &id_type, 15);
    dict_put(&d, K(1), K(1));
    dict_put(&d, K(16), K(2)); // slot 1 as well: chain 16, 1
    for (uintptr_t k = 2; k <= 9; k++)
        dict_put(&d, K(k), K(0));
    ASSERT_EQ(d.num, 10);
    EXPECT_EQ(dict_lookup(&d, K(1)), K(1)); // past the head: 30 >= 30
    EXPECT_EQ(d.hashsize, 31);
    dict_clear(&d);

    // With nine entries the same lookup only moves the hit to the front.
    dict_init2(&d, &id_type, 15);
    dict_put(&d, K(1), K(1));
    dict_put(&d, K(16), K(2));
    for (uintptr_t k = 2; k <= 8; k++)
        dict_put(&d, K(k), K(0));
    EXPECT_EQ(dict_lookup(&d, K(1)), K(1));
    EXPECT_EQ(d.hashsize, 15);
    EXPECT_EQ(dict_get_slot(&d, K(16))->key, K(1));
    dict_clear(&d);
}

TEST(Dict, EqualKeysSwapAtEveryGrowth)
{
    Dict *d = dict_new2(&id_type);
    dict_put(d, K(5), K(1)); // first
    dict_put(d, K(5), K(2)); // second: chain 5:2, 5:1
    EXPECT_EQ(dict_count(d), 2);
    EXPECT_EQ(dict_lookup(d, K(5)), K(2)); // the newer one, at the head
    EXPECT_EQ(d->hashsize, 1);

    // An absent key passes the head and grows the table; the rehash walk
    // visits 5:2 then 5:1, each put in front, so the first put comes first.
    EXPECT_EQ(dict_lookup(d, K(20)), nullptr);
    EXPECT_EQ(d->hashsize, 15);
    EXPECT_EQ(order(d), (V{"5:1", "5:2"}));
    EXPECT_EQ(dict_lookup(d, K(5)), K(1));

    // Deleting removes the first match only; dict_del2 picks by data.
    EXPECT_EQ(dict_del2(d, K(5), K(2)), 1);
    EXPECT_EQ(order(d), (V{"5:1"}));
    EXPECT_EQ(dict_del2(d, K(5), K(2)), 0);
    EXPECT_EQ(dict_del(d, K(5)), 1);
    EXPECT_EQ(dict_del(d, K(5)), 0);
    EXPECT_EQ(dict_count(d), 0);
    dict_destroy(d);
}

TEST(Dict, HitsPastTheHeadMoveToFront)
{
    Dict d;
    dict_init2(&d, &id_type, 15);
    dict_put(&d, K(1), K(1));
    dict_put(&d, K(16), K(2));
    dict_put(&d, K(31), K(3)); // slot 1: 31, 16, 1
    EXPECT_EQ(order(&d), (V{"31:3", "16:2", "1:1"}));
    EXPECT_EQ(dict_lookup(&d, K(1)), K(1));
    EXPECT_EQ(order(&d), (V{"1:1", "31:3", "16:2"}));
    EXPECT_TRUE(dict_contains(&d, K(16)));
    EXPECT_EQ(order(&d), (V{"16:2", "1:1", "31:3"}));
    EXPECT_FALSE(dict_contains(&d, K(46)));
    EXPECT_EQ(order(&d), (V{"16:2", "1:1", "31:3"}));
    // Deleting never reorders.
    EXPECT_EQ(dict_del(&d, K(1)), 1);
    EXPECT_EQ(order(&d), (V{"16:2", "31:3"}));
    dict_clear(&d);
}

TEST(Dict, CloneReversesEveryChain)
{
    Dict *d = dict_new2(&id_type);
    for (uintptr_t k = 1; k <= 3; k++)
        dict_put(d, K(k), K(k));
    Dict *c = dict_clone(d);
    EXPECT_EQ(c->hashsize, 1);
    EXPECT_EQ(c->num, 3);
    EXPECT_EQ(order(d), (V{"3:3", "2:2", "1:1"}));
    EXPECT_EQ(order(c), (V{"1:1", "2:2", "3:3"}));
    dict_destroy(d);
    dict_destroy(c);
}

// Real C-string keys. Slots from the hash of each name (zlib's
// ~crc32(0xFFFFFFFF, name)): mod 15 alpha 1, beta 13, gamma 6, delta 7,
// epsilon 3, zeta 13, eta 8, theta 3, iota 13, kappa 9; mod 31 alpha 27,
// beta 5, gamma 26, delta 6, epsilon 14, zeta 0, eta 14, theta 14, iota 19,
// kappa 8.
TEST(Dict, NameOrderThroughTwoGrowths)
{
    Dict *d = dict_new();
    const char *first[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    for (const char *n : first)
        dict_put(d, n, nullptr);
    EXPECT_EQ(names(d), (V{"theta", "eta", "zeta", "epsilon", "delta", "gamma", "beta", "alpha"}));

    dict_lookup(d, "alpha"); // 8 entries: 15 slots
    EXPECT_EQ(d->hashsize, 15);
    EXPECT_EQ(names(d), (V{"alpha", "epsilon", "theta", "gamma", "delta", "eta", "beta", "zeta"}));

    dict_lookup(d, "zeta"); // no growth (24 < 30), move to front
    EXPECT_EQ(names(d), (V{"alpha", "epsilon", "theta", "gamma", "delta", "eta", "zeta", "beta"}));

    dict_put(d, "iota", nullptr);
    dict_put(d, "kappa", nullptr);
    dict_lookup(d, "beta"); // 10 entries: 31 slots
    EXPECT_EQ(d->hashsize, 31);
    EXPECT_EQ(names(d),
              (V{"zeta", "beta", "delta", "kappa", "eta", "theta", "epsilon", "iota", "gamma", "alpha"}));
    dict_destroy(d);
}

TEST(Dict, NullIsAValidStringKey)
{
    Dict *d = dict_new();
    dict_put(d, "x", K(1));
    dict_put(d, nullptr, K(2));
    EXPECT_EQ(dict_lookup(d, nullptr), K(2));
    EXPECT_EQ(dict_lookup(d, "x"), K(1));
    EXPECT_FALSE(charptr_equals(nullptr, "x"));
    EXPECT_FALSE(charptr_equals("x", nullptr));
    EXPECT_EQ(charptr_hash(nullptr), 0u);
    EXPECT_EQ(dict_del(d, nullptr), 1);
    EXPECT_EQ(dict_lookup(d, nullptr), nullptr);
    dict_destroy(d);
}

TEST(Dict, CountedStringKeysCompareByBytes)
{
    Dict *d = dict_new2(&stringstruct_type);
    char buf1[] = "name-and-more";
    CountedString k1 = string_new(buf1, 4);
    dict_put(d, &k1, K(1));
    buf1[0] = 'X'; // the dict holds its own copy
    CountedString probe = string_new2("name");
    EXPECT_EQ(dict_lookup(d, &probe), K(1));
    CountedString longer = string_new2("names");
    EXPECT_EQ(dict_lookup(d, &longer), nullptr);
    dict_put(d, nullptr, K(2));
    EXPECT_EQ(dict_lookup(d, nullptr), K(2));
    EXPECT_FALSE(stringstruct_equals(&probe, nullptr));
    dict_destroy(d);
}

TEST(Dict, DumpFormats)
{
    Dict *d = dict_new();
    dict_put(d, "key", K(0x1234abcd));
    Dict *p = dict_new2(&int_type);
    dict_put(p, K(0x42), K(0x7));
    char *text = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&text, &len);
    dict_dump(d, fp, "> ");
    dict_dump(p, fp, "");
    fclose(fp);
    EXPECT_STREQ(text, "> key=1234abcd\n00000042=00000007\n");
    free(text);
    dict_destroy(d);
    dict_destroy(p);
}

TEST(Dict, FreeAllReleasesKeysAndData)
{
    static int released;
    released = 0;
    Dict *d = dict_new();
    for (int i = 0; i < 4; i++)
        dict_put(d, std::to_string(i).c_str(), malloc(8));
    dict_free_all(d, true, [](void *data) {
        released++;
        free(data);
    });
    EXPECT_EQ(released, 4);
    EXPECT_EQ(d->slots, nullptr);
    EXPECT_EQ(d->key_type, nullptr);
    EXPECT_EQ(d->hashsize, 0);
    EXPECT_EQ(d->num, 0);
    free(d);

    // Shallow forms leave the stored keys to the caller.
    Dict *s = dict_new2(&ptr_type);
    int x;
    dict_put(s, &x, &x);
    dict_destroy_shallow(s);
}

TEST(StringMap, KeepsBothPairs)
{
    StringMap *m = static_cast<StringMap *>(malloc(sizeof(StringMap)));
    map_init(m);
    map_put(m, string_new("width=", 5), string_new2("10"));
    map_put(m, string_new2("width"), string_new("20px", 2));
    EXPECT_STREQ(map_lookup(m, "width"), "20");
    EXPECT_EQ(dict_count(m->dict), 2);

    auto dump = [m] {
        char *text = nullptr;
        size_t len = 0;
        FILE *fp = open_memstream(&text, &len);
        map_dump(m, fp, "ignored");
        fclose(fp);
        std::string s = text;
        free(text);
        return s;
    };
    EXPECT_EQ(dump(), "width=20\nwidth=10\n");

    // A miss passes the head and grows the table, which swaps the pair.
    EXPECT_EQ(map_lookup(m, "height"), nullptr);
    EXPECT_EQ(m->dict->hashsize, 15);
    EXPECT_EQ(dump(), "width=10\nwidth=20\n");
    EXPECT_STREQ(map_lookup(m, "width"), "10");

    map_clear(m);
    EXPECT_EQ(m->dict, nullptr);
    map_init(m);
    map_put(m, string_new2("a"), string_new2("b"));
    map_destroy(m);
}
