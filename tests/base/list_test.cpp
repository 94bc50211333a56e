/*
 * Exercises the linked list and the name-indexed array, mostly with small integers dressed up as
 * pointers so that order and identity can be read back as plain numbers. The list calls take the
 * address of the head pointer because they may replace it or set it to null, and the tests check
 * that as well as the contents. The array tests follow the position that an append returns through
 * the later lookups by name, by name and value, and by index. Each container is released by its
 * own free call at the end of its test.
 */
#include "base/list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// The result is only a number in pointer form and must not be dereferenced or freed. Lists filled
// with it are therefore released with list_free_ and not with list_deep_free_.
void *E(uintptr_t v)
{
    return reinterpret_cast<void *>(v);
}

// Walks the next links itself instead of asking list_length_, so a stale count and a broken chain
// show up as separate failures. A null list gives an empty vector.
std::vector<uintptr_t> entries(List *l)
{
    std::vector<uintptr_t> out;
    for (List *n = l; n; n = n->next)
        out.push_back(reinterpret_cast<uintptr_t>(n->entry));
    return out;
}

List *make(std::initializer_list<uintptr_t> values)
{
    List *l = nullptr;
    for (uintptr_t v : values)
        list_append_(&l, E(v));
    return l;
}

using U = std::vector<uintptr_t>;

} // namespace

TEST(List, AppendPrependAndJoin)
{
    List *empty1 = nullptr, *empty2 = nullptr;
    EXPECT_EQ(list_length_(empty1), 0);
    // Joining two empty lists has no node to work with, so both heads have to stay null.
    list_concat_(&empty1, &empty2);
    EXPECT_EQ(empty1, nullptr);
    EXPECT_EQ(empty2, nullptr);

    List *a = make({1, 2});
    List *b = make({3, 4, 5});
    list_concat_(&a, &b);
    // The nodes of b now belong to a, and the nulled head keeps them from being freed twice.
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(list_length_(a), 5);
    EXPECT_EQ(entries(a), (U{1, 2, 3, 4, 5}));
    list_append_(&a, E(6)); // lands after the fifth entry
    EXPECT_EQ(entries(a), (U{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(list_length_(a), 6);

    // The former first node of list b is inside now; prepending and a
    // further join keep the count and the end right.
    list_prepend_(&a, E(0));
    // Six entries plus the new head: the count has to move along with the head when a node is put
    // in front.
    EXPECT_EQ(list_length_(a), 7);
    List *c = nullptr;
    list_prepend_(&c, E(9));
    list_concat_(&a, &c);
    list_append_(&a, E(10));
    EXPECT_EQ(entries(a), (U{0, 1, 2, 3, 4, 5, 6, 9, 10}));
    EXPECT_EQ(list_length_(a), 9);

    // An empty first list takes the second.
    List *d = nullptr;
    list_concat_(&d, &a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(list_length_(d), 9);

    // The clone has nodes of its own, which is why both lists are freed below, but it shares the
    // entry pointers.
    List *copy = list_clone_(&d);
    EXPECT_NE(copy, d);
    EXPECT_EQ(entries(copy), entries(d));
    EXPECT_EQ(list_length_(copy), 9);
    list_free_(&d);
    list_free_(&copy);
    EXPECT_EQ(d, nullptr);
}

TEST(List, DeepFreeSkipsNullEntries)
{
    List *l = nullptr;
    list_append_(&l, strdup("a"));
    // The null sits between two heap blocks, so the walk has to get past it to reach the last one.
    list_append_(&l, nullptr);
    list_append_(&l, malloc(16));
    list_deep_free_(&l);
    EXPECT_EQ(l, nullptr);
}

TEST(List, TypedIteration)
{
    int values[] = {4, 5, 6};
    List *l = nullptr;
    // The entries are addresses of elements of the local array, hence the reference in the loop
    // and the plain list_free_ at the end.
    for (int &v : values)
        list_append_(&l, &v);
    int sum = 0;
    for (int *v : list_items<int>(l))
        sum += *v;
    EXPECT_EQ(sum, 15);
    list_free_(&l);
}

TEST(NamedArray, GrowsBy64AndFindsByName)
{
    NamedArray *a = array_new1();
    // Positions 0 to 63 fill the first 64 places exactly, so size is still 64 after the loop. The
    // 65th append is the one that raises it to 128, and the lookups afterwards show that names
    // from before and after the growth are still found.
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(array_append(a, ("n" + std::to_string(i)).c_str(), E(i + 100)), i);
    EXPECT_EQ(a->size, 64);
    EXPECT_EQ(array_append(a, "n64", E(164)), 64);
    EXPECT_EQ(a->size, 128);
    EXPECT_EQ(array_find(a, "n0"), 0);
    EXPECT_EQ(array_find(a, "n64"), 64);
    EXPECT_EQ(array_find(a, "absent"), -1);
    EXPECT_EQ(array_getvalue(a, 10), E(110));
    EXPECT_STREQ(static_cast<char *>(array_getkey(a, 10)), "n10");
    array_free(a);
}

TEST(NamedArray, DuplicateAndNullNames)
{
    NamedArray *a = array_new1();
    EXPECT_EQ(array_append(a, "x", E(1)), 0);
    EXPECT_EQ(array_append(a, "x", E(2)), 1); // indexed again, both kept
    EXPECT_EQ(a->num, 2);
    // With two entries of the same name the plain lookup gives the later one, position 1.
    // array_find2 also compares the value and so can still reach position 0.
    EXPECT_EQ(array_find(a, "x"), 1);
    EXPECT_EQ(array_find2(a, "x", E(1)), 0);
    EXPECT_EQ(array_find2(a, "x", E(2)), 1);
    EXPECT_EQ(array_find2(a, "x", E(3)), -1);
    EXPECT_EQ(array_find2(a, "y", E(1)), -1);

    EXPECT_EQ(array_append(a, nullptr, E(3)), 2);
    EXPECT_EQ(array_getkey(a, 2), nullptr);
    EXPECT_EQ(array_find(a, nullptr), 2);

    // The name exists, so value 9 is not stored and the position of the existing entry comes back.
    // That the next new name gets position 3 shows that no place was used up.
    EXPECT_EQ(array_append_if_new(a, "x", E(9)), array_find(a, "x"));
    EXPECT_EQ(array_append_if_new(a, "z", E(4)), 3);
    EXPECT_EQ(array_update(a, "z", E(5)), 3);
    EXPECT_EQ(array_getvalue(a, 3), E(5));
    // Updating a name that is not there appends it, here at position 4, which makes five entries.
    EXPECT_EQ(array_update(a, "w", E(6)), 4);
    EXPECT_EQ(a->num, 5);

    // The stored names are the index's own copies.
    char name[] = "tmp";
    int pos = array_append(a, name, E(7));
    name[0] = 'X';
    EXPECT_STREQ(static_cast<char *>(array_getkey(a, pos)), "tmp");
    array_free(a);
}

TEST(NamedArray, OutOfRangeReportsAndGivesNull)
{
    NamedArray *a = array_new1();
    array_append(a, "only", E(1));
    struct Case {
        int index;
        const char *message;
    } cases[] = {
        {1, "error: reference to element 1 in array[1]\n"},
        {-1, "error: reference to element -1 in array[1]\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(array_getvalue(a, c.index), nullptr);
        EXPECT_EQ(array_getkey(a, c.index), nullptr);
        // Both getters run inside one capture and each reports the bad index, so the message is
        // expected twice in a row.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.message) + c.message);
    }
    array_free(a);
}

TEST(NamedArray, CustomKeyType)
{
    NamedArray *a = array_new2(&stringstruct_type);
    CountedString k1 = string_new("alpha", 5), k2 = string_new("beta", 4);
    array_append(a, &k1, E(1));
    array_append(a, &k2, E(2));
    // Only the first four characters count, so this probe equals "beta" although the text behind
    // it is longer.
    CountedString probe = string_new("beta!", 4);
    EXPECT_EQ(array_find(a, &probe), 1);
    auto *stored = static_cast<CountedString *>(array_getkey(a, 0));
    // The array keeps its own copy of the key record, so the local k1 is not what comes back.
    EXPECT_NE(stored, &k1);
    EXPECT_TRUE(string_equals(stored, "alpha"));
    array_free(a);
}
