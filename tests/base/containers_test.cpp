/*
 * Checks a heap, a trie with rollback, a move-to-front list, a ring buffer, a string array and a
 * median function. Each gets small tables worked out by hand and then a random run beside a simple
 * model from the standard library, with both compared as the run goes on. The seeds are fixed, so
 * a failing run can be repeated. The tests share no state, and small helpers turn a container's
 * content into a vector or a string so that one comparison covers all of it. Several tests also
 * look into the structs themselves, so a change of layout or growth rule shows up here.
 */
#include "base/containers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/mem.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace
{

// Makes a recognisable pointer out of a small number. The tests never follow it, they compare it
// or read it in a dump. Use values from 1 up: P(0) would be null, which trie_lookup gives for a
// missing key.
void *P(uintptr_t v)
{
    return reinterpret_cast<void *>(v);
}

// ---- heap helpers ----

int int_compare(const void *a, const void *b)
{
    // Positive when a is greater, which puts the greatest value on top of the heap. The keys in
    // these tests are small, so the difference stays within int.
    return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

// An element whose tag tells equal keys apart.
struct Item {
    int key;
    char tag;
};

int item_compare(const void *a, const void *b)
{
    // Looks at the key alone, so items with different tags count as equal and the tags reveal
    // which of them moved.
    return static_cast<const Item *>(a)->key - static_cast<const Item *>(b)->key;
}

// Gives the elements in array order, level by level, not in sorted order.
std::vector<int> int_items(const Heap *h)
{
    std::vector<int> out;
    for (int i = 0; i < h->count; i++)
        out.push_back(*static_cast<int *>(h->items[i]));
    return out;
}

Heap *int_heap(std::initializer_list<int> values)
{
    Heap *h = heap_new(sizeof(int), int_compare);
    // The address of the same loop variable is passed each time, which works because heap_put
    // copies the element, sizeof(int) bytes as told to heap_new.
    for (int v : values)
        heap_put(h, &v);
    return h;
}

// heap_flatten's values, the array and the elements freed.
std::vector<int> flatten_ints(Heap *h)
{
    // Empties the heap into an array, greatest first, that ends with a null pointer. Array and
    // elements pass to the caller, but the heap itself still has to be destroyed.
    void **flat = heap_flatten(h);
    std::vector<int> values;
    for (void **e = flat; *e; e++) {
        values.push_back(*static_cast<int *>(*e));
        free(*e);
    }
    free(flat);
    return values;
}

// The heap must not be empty, because heap_chopmax then returns null and this would follow it. A
// chopped element belongs to the caller, hence the free.
int take_int(Heap *h)
{
    int *e = static_cast<int *>(heap_chopmax(h));
    int v = *e;
    free(e);
    return v;
}

} // namespace

TEST(Heap, ChopsGreatestFirstAndFlattens)
{
    Heap *h = int_heap({5, 1, 4});
    EXPECT_EQ(heap_size(h), 3);
    EXPECT_EQ(*static_cast<int *>(heap_peek(h)), 5);
    // Cloned before the first chop, so the copy must still hold all three values after the
    // original has run empty.
    Heap *copy = heap_clone(h);
    EXPECT_EQ(take_int(h), 5);
    EXPECT_EQ(take_int(h), 4);
    EXPECT_EQ(take_int(h), 1);
    EXPECT_EQ(heap_chopmax(h), nullptr);
    EXPECT_EQ(heap_peek(h), nullptr);
    EXPECT_EQ(heap_peek(nullptr), nullptr);

    EXPECT_EQ(flatten_ints(copy), (std::vector<int>{5, 4, 1}));
    EXPECT_EQ(heap_size(copy), 0);
    int v = 7; // an emptied heap takes elements again
    heap_put(copy, &v);
    EXPECT_EQ(take_int(copy), 7);
    heap_destroy(copy);
    heap_destroy(h);
}

TEST(Heap, ArrayOrderAndCloneKeepIt)
{
    Heap *h = int_heap({1, 2, 3, 4, 5, 6, 7});
    // A new element is put at the end and swapped with its parent while it is greater. Adding 7 to
    // 6 4 5 1 3 2 puts it below 5; it passes 5, then 6, and leaves 7 4 6 1 3 2 5.
    EXPECT_EQ(int_items(h), (std::vector<int>{7, 4, 6, 1, 3, 2, 5}));
    Heap *copy = heap_clone(h);
    EXPECT_EQ(int_items(copy), int_items(h));
    EXPECT_EQ(copy->max_size, h->max_size);
    EXPECT_EQ(copy->size, h->size);
    EXPECT_EQ(copy->compare, h->compare);
    // The clone has elements of its own. With shared ones, destroying both heaps would free each
    // element twice.
    for (int i = 0; i < h->count; i++)
        EXPECT_NE(copy->items[i], h->items[i]);

    EXPECT_EQ(take_int(h), 7);
    // The last element, 5, takes the place of the 7 and sinks: 6 is greater and moves up, then 5
    // stops above the 2.
    EXPECT_EQ(int_items(h), (std::vector<int>{6, 4, 5, 1, 3, 2}));
    EXPECT_EQ(int_items(copy), (std::vector<int>{7, 4, 6, 1, 3, 2, 5}));
    heap_destroy(copy);
    heap_destroy(h);

    Heap *empty = heap_new(sizeof(int), int_compare);
    Heap *empty_copy = heap_clone(empty);
    EXPECT_EQ(empty_copy->count, 0);
    EXPECT_EQ(heap_peek(empty_copy), nullptr);
    heap_destroy(empty_copy);
    heap_destroy(empty);
}

// Fixes the order among equal keys, which the heap rule leaves open. In the first case chopping a
// brings the last element, c, to the top, where the equal b does not displace it, so the order is
// a, c, b.
TEST(Heap, EqualKeys)
{
    struct Case {
        const char *what;
        std::vector<Item> puts;
        const char *order; // tags as heap_chopmax gives them
    } cases[] = {
        {"an equal element stays below its parent", {{1, 'a'}, {1, 'b'}, {1, 'c'}}, "acb"},
        {"of equal children the left one moves up", {{2, 'a'}, {2, 'b'}, {2, 'c'}, {1, 'd'}}, "abcd"},
        {"an element equal to its child stops", {{3, 'a'}, {2, 'b'}, {2, 'c'}, {2, 'd'}}, "adcb"},
    };
    for (const Case &c : cases) {
        // This heap lives on the stack, so heap_init and heap_clear are the pair to use. heap_new
        // goes with heap_destroy, as in the other tests.
        Heap h;
        heap_init(&h, sizeof(Item), item_compare);
        EXPECT_EQ(h.spare, nullptr);
        for (const Item &e : c.puts)
            heap_put(&h, &e);
        std::string order;
        while (Item *e = static_cast<Item *>(heap_chopmax(&h))) {
            order += e->tag;
            free(e);
        }
        EXPECT_EQ(order, c.order) << c.what;
        heap_clear(&h);
    }
}

TEST(Heap, CapacityGrowsTo15ThenTwiceAndOne)
{
    // There is no room until the first element comes, then 15, and after that 2 * n + 1 whenever
    // the array is full: 15, 31, 63, 127. The counts sit on both sides of each step.
    struct Case {
        int puts;
        int capacity;
    } cases[] = {{0, 0}, {1, 15}, {15, 15}, {16, 31}, {31, 31}, {32, 63}, {64, 127}};
    for (const Case &c : cases) {
        Heap *h = heap_new(sizeof(int), int_compare);
        for (int i = 0; i < c.puts; i++)
            heap_put(h, &i);
        EXPECT_EQ(h->max_size, c.capacity) << c.puts << " puts";
        // A clone takes over the capacity as well, not just the number of elements in use.
        Heap *copy = heap_clone(h);
        EXPECT_EQ(copy->max_size, c.capacity);
        heap_destroy(copy);
        heap_destroy(h);
    }
}

TEST(Heap, DumpPrintsOneLinePerLevel)
{
    struct Case {
        int count;
        // One newline per level and nothing for int elements themselves. Levels hold 1, 2, 4 and
        // so on, so 3 elements fill two levels, the fourth opens a third, and the eighth a fourth.
        const char *out;
    } cases[] = {{0, ""}, {1, "\n"}, {2, "\n\n"}, {3, "\n\n"}, {4, "\n\n\n"}, {7, "\n\n\n"}, {8, "\n\n\n\n"}};
    for (const Case &c : cases) {
        Heap *h = heap_new(sizeof(int), int_compare);
        for (int i = 0; i < c.count; i++)
            heap_put(h, &i);
        CaptureStdout();
        heap_dump(h, stdout);
        fflush(stdout);
        EXPECT_EQ(GetCapturedStdout(), c.out) << c.count << " elements";
        heap_destroy(h);
    }
}

// Against a sorted multiset: every chop gives the greatest value held, the
// array keeps the heap order, and a clone flattens to the model's values.
TEST(Heap, RandomisedAgainstSortedModel)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        Heap *h = heap_new(sizeof(int), int_compare);
        std::multiset<int> model;
        for (int step = 0; step < 400; step++) {
            // Six in ten steps put, three chop and one clones, so the heap tends to grow but can
            // still run empty early on.
            int op = static_cast<int>(rng() % 10);
            if (op < 6) {
                // Just 40 different values over up to 400 steps, so equal keys are common.
                int v = static_cast<int>(rng() % 40);
                heap_put(h, &v);
                model.insert(v);
            } else if (op < 9) {
                int *e = static_cast<int *>(heap_chopmax(h));
                if (model.empty()) {
                    ASSERT_EQ(e, nullptr);
                    // Nothing changed, so the checks at the end of the step can be skipped.
                    continue;
                }
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(*e, *model.rbegin());
                // Erases through an iterator to remove a single element. Erasing by value would
                // drop all the equal ones from the model.
                model.erase(std::prev(model.end()));
                free(e);
            } else {
                // heap_flatten empties what it is given, so it works on a clone and the run goes
                // on with the original.
                Heap *copy = heap_clone(h);
                EXPECT_EQ(flatten_ints(copy), std::vector<int>(model.rbegin(), model.rend()));
                heap_destroy(copy);
            }
            ASSERT_EQ(heap_size(h), static_cast<int>(model.size()));
            // The parent of element i is at (i - 1) / 2 and must not be smaller than it. Element 0
            // has no parent, so the check starts at 1.
            for (int i = 1; i < h->count; i++)
                ASSERT_GE(int_compare(h->items[(i - 1) / 2], h->items[i]), 0) << "seed " << seed;
        }
        heap_destroy(h);
    }
}

// ---- trie ----

namespace
{

// Takes the whole dump as text, so one comparison covers keys, data and order, and an entry that
// should not be there shows as well.
std::string dump_of(Trie *t)
{
    CaptureStdout();
    trie_dump(t);
    fflush(stdout);
    return GetCapturedStdout();
}

} // namespace

TEST(Trie, PrefixesAndParkedKeys)
{
    Trie *t = trie_new();
    EXPECT_EQ(trie_lookup(t, "a"), nullptr);
    EXPECT_EQ(dump_of(t), "");
    // A put gives 0 for a new key and 1 when it replaces data. The keys come in an order that
    // first stores ab, then its prefix a, then the longer abcd, so existing entries have to be
    // split and extended.
    EXPECT_EQ(trie_put(t, "ab", P(1)), 0);
    EXPECT_EQ(trie_put(t, "a", P(2)), 0);
    EXPECT_EQ(trie_put(t, "abcd", P(3)), 0);
    EXPECT_EQ(trie_put(t, "", P(4)), 0);
    EXPECT_EQ(trie_put(t, "b", P(5)), 0);

    struct Case {
        // The keys with null data are near misses: abc lies on the way to abcd but was not stored,
        // abcde runs past a stored key, and ba leaves one after its first letter.
        const char *key;
        void *data;
    } cases[] = {
        {"ab", P(1)},     {"a", P(2)},        {"abcd", P(3)},  {"", P(4)},     {"b", P(5)},
        {"abc", nullptr}, {"abcde", nullptr}, {"ba", nullptr}, {"c", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(trie_lookup(t, c.key), c.data) << '"' << c.key << '"';
        EXPECT_EQ(trie_contains(t, c.key), c.data != nullptr) << '"' << c.key << '"';
    }

    // Children in byte order come before a node's own key; a key still
    // parked prints the rest of its text behind its path.
    EXPECT_EQ(dump_of(t), "abcd 00000003\n"
                          "ab 00000001\n"
                          "a 00000002\n"
                          "b 00000005\n"
                          " 00000004\n");

    EXPECT_EQ(trie_put(t, "abcd", P(6)), 1);
    EXPECT_EQ(trie_put(t, "", P(7)), 1);
    EXPECT_EQ(trie_lookup(t, "abcd"), P(6));
    EXPECT_EQ(trie_lookup(t, ""), P(7));
    trie_destroy(t);
}

TEST(Trie, RemoveKeepsTheRest)
{
    Trie *t = trie_new();
    trie_put(t, "ab", P(1));
    trie_put(t, "a", P(2));
    trie_put(t, "abc", P(3));
    // The key in the middle goes, while its prefix a and its extension abc must survive. The
    // result is 1 if the key was there and 0 if not.
    EXPECT_EQ(trie_remove(t, "ab"), 1);
    EXPECT_EQ(trie_remove(t, "ab"), 0);
    EXPECT_EQ(trie_remove(t, "x"), 0);
    EXPECT_EQ(trie_lookup(t, "ab"), nullptr);
    EXPECT_EQ(trie_lookup(t, "a"), P(2));
    EXPECT_EQ(trie_lookup(t, "abc"), P(3));
    EXPECT_EQ(dump_of(t), "abc 00000003\na 00000002\n");
    EXPECT_EQ(trie_put(t, "ab", P(4)), 0) << "a removed key is new again";
    EXPECT_EQ(trie_lookup(t, "ab"), P(4));
    trie_destroy(t);
}

TEST(Trie, RollbackUndoesTheInnermostFrame)
{
    Trie *t = trie_new();
    trie_put(t, "old", P(1));
    trie_put(t, "gone", P(2));

    // Opens a frame and makes it the innermost one. Changes from now on are recorded in it until a
    // rollback takes them back or another frame is opened on top.
    TrieFrame *outer = trie_remember(t);
    EXPECT_EQ(t->rollback, outer);
    EXPECT_EQ(trie_put(t, "new", P(3)), 0);
    EXPECT_EQ(trie_put(t, "old", P(4)), 1);
    TrieFrame *inner = trie_remember(t);
    EXPECT_EQ(inner->next, outer);
    EXPECT_EQ(trie_remove(t, "gone"), 1);
    EXPECT_EQ(trie_put(t, "newer", P(5)), 0);
    EXPECT_EQ(trie_put(t, "new", P(6)), 1);

    // Undoes the inner frame alone: gone returns, newer disappears, and new goes back to 3. The
    // value 4 of old was set in the outer frame and must stay.
    trie_rollback(t);
    EXPECT_EQ(t->rollback, outer);
    EXPECT_EQ(trie_lookup(t, "gone"), P(2));
    EXPECT_EQ(trie_lookup(t, "newer"), nullptr);
    EXPECT_EQ(trie_lookup(t, "new"), P(3));
    EXPECT_EQ(trie_lookup(t, "old"), P(4));

    trie_rollback(t);
    EXPECT_EQ(t->rollback, nullptr);
    EXPECT_EQ(trie_lookup(t, "new"), nullptr);
    EXPECT_EQ(trie_lookup(t, "old"), P(1));
    EXPECT_EQ(dump_of(t), "gone 00000002\nold 00000001\n");

    CaptureStderr();
    // With no frame open there is nothing to undo. The call prints a message and leaves the trie
    // as it is.
    trie_rollback(t);
    EXPECT_EQ(GetCapturedStderr(), "Internal error: can't roll back this trie any further\n");
    EXPECT_EQ(trie_lookup(t, "old"), P(1));

    // A frame left open is freed with the trie.
    trie_remember(t);
    trie_put(t, "open", P(7));
    trie_destroy(t);
}

// Undo records keep the caller's key pointers: a key text changed before the
// rollback undoes the wrong key, and the rollback says so.
TEST(Trie, RollbackReportsKeysThatChanged)
{
    struct Case {
        const char *what;
        bool remove; // in the frame: remove "a" (else put it)
        const char *message;
    } cases[] = {
        {"a put undone on a key that is absent", false,
         "Internal error: can't delete key c in trie during rollback\n"},
        {"a remove undone on a key that is present", true,
         "Internal error: overwrote key b in trie during rollback\n"},
    };
    for (const Case &c : cases) {
        Trie *t = trie_new();
        trie_put(t, "b", P(2));
        if (c.remove)
            trie_put(t, "a", P(1));
        // A writable array, so that the text behind the recorded pointer can be changed. The
        // entries made before the frame use literals, which stay as they are.
        char key[2] = "a";
        trie_remember(t);
        if (c.remove)
            trie_remove(t, key);
        else
            trie_put(t, key, P(1));
        // The rollback now meets another key. A put of a is undone by deleting c, which was never
        // stored; a remove of a is undone by putting b, which is there already.
        key[0] = c.remove ? 'b' : 'c';
        CaptureStderr();
        trie_rollback(t);
        EXPECT_EQ(GetCapturedStderr(), c.message) << c.what;
        trie_destroy(t);
    }
}

namespace
{

// The order of trie_dump: byte order, a key after the keys it is a prefix of.
bool dump_order(const std::string &a, const std::string &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        // Compared as unsigned, so bytes from 0x80 up come after the ASCII letters even where char
        // is signed.
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    // When one key begins with the other, the longer goes first, so abc comes before ab. Equal
    // keys give false, as std::sort requires.
    return a.size() > b.size();
}

} // namespace

// Against a map with a stack of saved copies for the open frames.
TEST(Trie, RandomisedAgainstMapModel)
{
    // Every key of up to four letters over a, b, c: many prefixes of one
    // another. The texts stay in place, as undo records need.
    std::vector<std::string> keys = {""};
    // Goes by index because the vector grows while it is walked. It ends at the first key of four
    // letters, leaving 1 + 3 + 9 + 27 + 81 = 121 keys. None may be added once a trie uses them:
    // the vector could move its strings, and the pointers kept in undo records would no longer
    // hold.
    for (size_t i = 0; keys[i].size() < 4; i++) {
        for (char ch : {'a', 'b', 'c'})
            keys.push_back(keys[i] + ch);
    }
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        Trie *t = trie_new();
        std::map<std::string, uintptr_t> model;
        // One full copy of the model for each open frame, the innermost last.
        std::vector<std::map<std::string, uintptr_t>> saved;
        for (int step = 0; step < 600; step++) {
            const std::string &key = keys[rng() % keys.size()];
            int op = static_cast<int>(rng() % 20);
            if (op < 8) {
                // Starts at 1 because a stored null could not be told from a missing key by
                // trie_lookup.
                uintptr_t v = rng() % 1000 + 1;
                // The model is asked before it is changed in the next statement, so the expected
                // result is whether the key existed until now.
                EXPECT_EQ(trie_put(t, key.c_str(), P(v)), model.count(key) ? 1 : 0);
                model[key] = v;
            } else if (op < 12) {
                EXPECT_EQ(trie_remove(t, key.c_str()), model.erase(key) ? 1 : 0);
            } else if (op < 16) {
                auto it = model.find(key);
                EXPECT_EQ(trie_lookup(t, key.c_str()), it == model.end() ? nullptr : P(it->second));
                EXPECT_EQ(trie_contains(t, key.c_str()), it != model.end());
            } else if (op < 18) {
                trie_remember(t);
                saved.push_back(model);
            } else if (!saved.empty()) {
                // Runs only while a frame is open, as the trie would otherwise print its error.
                // The model drops back to the copy made when that frame was opened.
                trie_rollback(t);
                model = saved.back();
                saved.pop_back();
            }
            // The full comparison is costly, so it comes on every 50th step, 12 times per seed. It
            // finds damage to keys that the random lookups did not happen to touch.
            if (step % 50 == 49) {
                std::vector<std::string> sorted;
                for (const auto &kv : model)
                    sorted.push_back(kv.first);
                std::sort(sorted.begin(), sorted.end(), dump_order);
                std::string want;
                char data[16];
                for (const std::string &k : sorted) {
                    snprintf(data, sizeof data, " %08x\n", static_cast<unsigned>(model[k]));
                    want += k + data;
                }
                ASSERT_EQ(dump_of(t), want) << "seed " << seed << " step " << step;
            }
        }
        trie_destroy(t);
    }
}

// ---- move-to-front list ----

namespace
{

bool char_equals(const void *a, const void *b)
{
    return *static_cast<const char *>(a) == *static_cast<const char *>(b);
}

// Writes each node as its letter and count, from the head on, so B2 A1 is a list with B in front.
// Order and counts are then checked together.
std::string mtf_text(const MtfList *list)
{
    std::string out;
    for (const MtfNode *n = list->head; n; n = n->next)
        out += *static_cast<const char *>(n->key) + std::to_string(n->count) + " ";
    return out;
}

} // namespace

TEST(MoveToFront, ReordersWhenACountPassesTheFirst)
{
    // A key moves to the front only when its count becomes greater than the first node's. ABCC
    // gives C2 A1 B1; the next B makes B2, equal to the first, and stays; another makes B3, which
    // passes 2 and gives B3 C2 A1.
    struct Case {
        const char *keys;
        const char *list;
    } cases[] = {
        {"", ""},
        {"ABB", "B2 A1 "},
        {"AAB", "A2 B1 "},
        {"ABCC", "C2 A1 B1 "},   // the others keep their order
        {"ABCCBB", "B3 C2 A1 "}, // equal to the first is not enough
        {"ABCCB", "C2 A1 B2 "},
        {"AAAB", "A3 B1 "}, // a hit on the first node stays
    };
    for (const Case &c : cases) {
        MtfList *list = mtf_new(char_equals);
        for (const char *k = c.keys; *k; k++)
            mtf_increase(list, k);
        EXPECT_EQ(mtf_text(list), c.list) << c.keys;
        mtf_destroy(list);
    }
    mtf_destroy(nullptr);
}

// Against plain counts: every key once with its count, the first node among
// the most frequent.
TEST(MoveToFront, RandomisedAgainstCounts)
{
    // Static, so the key pointers stay valid for as long as a list uses them. Taking the smaller
    // of two rolls below favours the early letters: a comes in about 19 of 100 steps, j in about
    // 1.
    static const char alphabet[] = "abcdefghij";
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        MtfList *list = mtf_new(char_equals);
        std::map<char, int> model;
        for (int step = 0; step < 300; step++) {
            // Skewed, so that keys overtake one another.
            const char *key = &alphabet[std::min(rng() % 10, rng() % 10)];
            mtf_increase(list, key);
            model[*key]++;
            std::map<char, int> seen;
            int most = 0;
            for (const MtfNode *n = list->head; n; n = n->next) {
                // A key found twice would mean that moving a node left a second one behind, or
                // that a lookup missed it.
                EXPECT_EQ(seen.count(*static_cast<const char *>(n->key)), 0u);
                seen[*static_cast<const char *>(n->key)] = n->count;
                most = std::max(most, n->count);
            }
            ASSERT_EQ(seen, model) << "seed " << seed << " step " << step;
            // Only the front node is held to an order. Several keys can share the highest count,
            // so its count is compared and not its letter.
            ASSERT_EQ(list->head->count, most) << "seed " << seed << " step " << step;
        }
        mtf_destroy(list);
    }
}

// ---- ring buffer ----

namespace
{

// Runs through 26 letters from the given one. Starting one text at a and the other at A keeps them
// apart, and a shifted or lost byte breaks the pattern.
std::string fill(int n, char from)
{
    std::string s(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; i++)
        s[static_cast<size_t>(i)] = static_cast<char>(from + i % 26);
    return s;
}

// Asks for n bytes but returns just those the buffer had, so the result may be shorter, or empty.
std::string take(RingBuffer *r, int n)
{
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    int got = ringbuffer_read(r, out.data(), n);
    out.resize(static_cast<size_t>(got));
    return out;
}

} // namespace

TEST(RingBuffer, GrowsByHalfOrToWhatIsNeeded)
{
    // A full buffer grows to one and a half times its size if that is enough: 1100 bytes needed
    // give 1536. For 2000 bytes that would be too small, so the size becomes 2000 + 1024 = 3024.
    // Content that fits exactly, such as 1014 + 10, causes no growth.
    struct Case {
        int held;
        int given;
        int size; // after the put
    } cases[] = {
        {0, 0, 1024},    {1000, 24, 1024}, {0, 1024, 1024},  {1000, 100, 1536}, {1000, 1000, 3024},
        {0, 1025, 1536}, {0, 5000, 6024},  {1014, 10, 1024}, {1014, 11, 1536},
    };
    for (const Case &c : cases) {
        RingBuffer r;
        ringbuffer_init(&r);
        EXPECT_EQ(r.state->size, 1024);
        std::string held = fill(c.held, 'a'), given = fill(c.given, 'A');
        // Start the held bytes off the start of the buffer, so that growth
        // has a wrapped content to move.
        ringbuffer_put(&r, "0123456789", 10);
        ringbuffer_put(&r, held.data(), c.held);
        // Frees the first ten places. With 1000 bytes held the write position is 1010, so of 24
        // new bytes 14 go to the end and 10 to the start. The largest held count, 1014, fills the
        // 1024 exactly with the ten in front, so no growth happens too early.
        take(&r, 10);
        ringbuffer_put(&r, given.data(), c.given);
        EXPECT_EQ(r.state->size, c.size) << c.held << " held, " << c.given << " given";
        EXPECT_EQ(r.available, c.held + c.given);
        // Asks for five bytes too many, so leftovers behind the real content would show up in the
        // result.
        EXPECT_EQ(take(&r, c.held + c.given + 5), held + given);
        EXPECT_EQ(r.available, 0);
        ringbuffer_clear(&r);
        // Clearing drops the state, so the buffer needs ringbuffer_init before it can be used
        // again.
        EXPECT_EQ(r.state, nullptr);
    }
}

TEST(RingBuffer, ReadsWrapAtTheEnd)
{
    RingBuffer r;
    ringbuffer_init(&r);
    std::string a = fill(1000, 'a'), b = fill(900, 'A');
    ringbuffer_put(&r, a.data(), 1000);
    EXPECT_EQ(take(&r, 900), a.substr(0, 900));
    ringbuffer_put(&r, b.data(), 900); // 924 bytes are free: no growth, the write wraps
    EXPECT_EQ(r.state->size, 1024);
    // From position 1000, 24 bytes reach the end of the buffer and the other 876 go to its start,
    // which is where the next write begins.
    EXPECT_EQ(r.state->writepos, 1000 + 900 - 1024);
    EXPECT_EQ(take(&r, 50), a.substr(900, 50));
    // Reading starts at 950, so 74 bytes come from the end of the buffer and 876 from its start.
    // The request is larger than the content, and the read returns those 950 bytes.
    EXPECT_EQ(take(&r, 2000), a.substr(950) + b);
    EXPECT_EQ(take(&r, 10), "");
    EXPECT_EQ(ringbuffer_read(&r, nullptr, 0), 0);
    ringbuffer_clear(&r);
}

TEST(RingBuffer, RandomisedAgainstQueue)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        RingBuffer r;
        ringbuffer_init(&r);
        std::deque<char> model;
        // Counts through all the byte values, zero included, so content is treated as raw bytes
        // and not as text.
        char next = 0;
        for (int step = 0; step < 300; step++) {
            // Mostly below 300 bytes, but about one time in eight up to 2999, which is enough to
            // force growth in a single put. A length of 0 can occur as well.
            int n = static_cast<int>(rng() % (rng() % 8 ? 300 : 3000));
            if (rng() % 2) {
                std::string bytes;
                for (int i = 0; i < n; i++)
                    bytes += next++;
                ringbuffer_put(&r, bytes.data(), n);
                model.insert(model.end(), bytes.begin(), bytes.end());
            } else {
                std::string got = take(&r, n);
                // The expected text is cut to what the queue holds, since a read may ask for more
                // than is there.
                std::string want(model.begin(), model.begin() + std::min<size_t>(model.size(), n));
                model.erase(model.begin(), model.begin() + static_cast<long>(want.size()));
                ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
            }
            ASSERT_EQ(r.available, static_cast<int>(model.size()));
            ASSERT_LE(r.available, r.state->size);
        }
        ringbuffer_clear(&r);
    }
}

// ---- string array ----

namespace
{

// The array functions work through a pointer to the array pointer. That outer pointer is allocated
// with jal_alloc, and the tests hand it to stringarray_destroy without freeing it themselves.
StringArray **new_array(int hashsize)
{
    StringArray **sa = static_cast<StringArray **>(jal_alloc(sizeof(StringArray *)));
    stringarray_init(sa, hashsize);
    return sa;
}

int put(StringArray **sa, const char *text)
{
    return stringarray_put(sa, string_new2(text));
}

// Gives the index of the text, or -1 if it is not in the array.
int find(StringArray **sa, const char *text)
{
    return stringarray_find(sa, string_new2(text));
}

} // namespace

TEST(StringArray, IndicesLookupAndDeletion)
{
    StringArray **sa = new_array(1); // one chain: every string collides
    EXPECT_EQ(put(sa, "alpha"), 0);
    EXPECT_EQ(put(sa, "beta"), 1);
    EXPECT_EQ(put(sa, "gamma"), 2);
    // Takes just 4 of the 8 characters, so the length decides and not the NUL of the literal. It
    // must still read back as the C string beta further down.
    EXPECT_EQ(stringarray_put(sa, string_new("beta-not", 4)), 3); // a second "beta", no duplicate check
    EXPECT_EQ(stringarray_put(sa, string_new("", 0)), 4);

    struct Case {
        int index;
        const char *text;
    } at[] = {{0, "alpha"}, {1, "beta"}, {3, "beta"}, {4, ""}, {5, nullptr}, {-1, nullptr}};
    for (const Case &c : at) {
        char *s = stringarray_at(sa, c.index);
        CountedString cs = stringarray_at2(sa, c.index);
        if (!c.text) {
            EXPECT_EQ(s, nullptr) << c.index;
            EXPECT_EQ(cs.str, nullptr);
            // An index outside the array gives a null text with length 0, and no message, unlike a
            // deletion there.
            EXPECT_EQ(cs.len, 0);
            continue;
        }
        ASSERT_NE(s, nullptr) << c.index;
        EXPECT_STREQ(s, c.text);
        EXPECT_EQ(cs.str, s);
        EXPECT_EQ(cs.len, static_cast<int>(strlen(c.text)));
    }

    // The chain holds the newest index first, so a repeated text is found
    // at its last index.
    EXPECT_EQ(find(sa, "beta"), 3);
    EXPECT_EQ(find(sa, "alpha"), 0);
    EXPECT_EQ(find(sa, ""), 4);
    // The beginning of a stored text is not a match, even though both are in the same chain.
    EXPECT_EQ(find(sa, "bet"), -1);
    EXPECT_EQ(find(sa, "delta"), -1);

    // Deleting the head of the chain keeps the rest of it.
    stringarray_del(sa, 4);
    // The chain runs 4, 3, 2, 1, 0, so this is its head again after 4 has gone. With the newer
    // beta removed, the lookup falls back to the one at index 1.
    stringarray_del(sa, 3);
    EXPECT_EQ(stringarray_at(sa, 3), nullptr);
    EXPECT_EQ(find(sa, "beta"), 1);
    EXPECT_EQ(find(sa, "alpha"), 0);
    EXPECT_EQ(find(sa, "gamma"), 2);
    EXPECT_EQ(find(sa, ""), -1);
    // ... and from the middle.
    stringarray_del(sa, 1);
    EXPECT_EQ(find(sa, "beta"), -1);
    EXPECT_EQ(find(sa, "alpha"), 0);
    EXPECT_EQ(find(sa, "gamma"), 2);
    // A new text gets the next number, here 5, although 1, 3 and 4 are empty. Callers can keep an
    // index without finding another text behind it later.
    EXPECT_EQ(put(sa, "beta"), 5) << "deleted indices are not given out again";
    EXPECT_EQ(find(sa, "beta"), 5);
    stringarray_destroy(sa);
}

TEST(StringArray, DeletingWhatIsNotThereChangesNothing)
{
    StringArray **sa = new_array(4);
    put(sa, "one");
    put(sa, "two");
    stringarray_del(sa, 1);
    // Below the range, just past its end, far past it, and an index deleted a moment ago. All four
    // are refused with a message.
    for (int index : {-1, 2, 1000, 1}) {
        CaptureStderr();
        stringarray_del(sa, index);
        EXPECT_EQ(GetCapturedStderr(),
                  "Internal error: can't delete string " + std::to_string(index) + ": not in the array\n");
        // num counts the indices given out, not the texts still there, so it stays at 2 after the
        // deletion.
        EXPECT_EQ((*sa)->num, 2);
        EXPECT_STREQ(stringarray_at(sa, 0), "one");
        EXPECT_EQ(find(sa, "one"), 0);
        EXPECT_EQ(find(sa, "two"), -1);
    }
    stringarray_destroy(sa);
}

TEST(StringArray, HashSizeBelowOneUsesOne)
{
    for (int hashsize : {0, -3}) {
        StringArray **sa = new_array(hashsize);
        // A table needs at least one chain, so sizes of 0 and below are raised to 1.
        EXPECT_EQ((*sa)->hashsize, 1);
        put(sa, "x");
        put(sa, "y");
        EXPECT_EQ(find(sa, "x"), 0);
        EXPECT_EQ(find(sa, "y"), 1);
        // In the single chain y comes first and x last, so this removes the tail, where the
        // earlier test covers the head and the middle.
        stringarray_del(sa, 0);
        EXPECT_EQ(find(sa, "y"), 1);
        stringarray_destroy(sa);
    }
}

// Against a vector of optional texts: a lookup gives the last live index of
// the text.
TEST(StringArray, RandomisedAgainstVectorModel)
{
    const char *texts[] = {"", "a", "b", "ab", "ba", "abc", "hello", "world", "x1", "x2"};
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        // Sizes 0 to 4, so 0, which is raised to 1, takes part and all the runs have long chains.
        StringArray **sa = new_array(static_cast<int>(seed % 5));
        // The place in the vector is the index in the array. A deleted text leaves an empty
        // optional, so later indices do not shift.
        std::vector<std::optional<std::string>> model;
        for (int step = 0; step < 300; step++) {
            const char *text = texts[rng() % std::size(texts)];
            int op = static_cast<int>(rng() % 3);
            if (op == 0) {
                EXPECT_EQ(put(sa, text), static_cast<int>(model.size()));
                model.emplace_back(text);
            } else if (op == 1) {
                // Reaches from -1 to one past the last index: with 3 texts given out, -1 to 3.
                // Both kinds of invalid index therefore come up.
                int index = static_cast<int>(rng() % (model.size() + 2)) - 1;
                bool live = index >= 0 && index < static_cast<int>(model.size()) && model[index];
                CaptureStderr();
                stringarray_del(sa, index);
                // A message must appear exactly when there was nothing to delete.
                EXPECT_EQ(GetCapturedStderr().empty(), live) << index;
                if (live)
                    model[index].reset();
            } else {
                int want = -1;
                // Goes on after a match on purpose, so that want ends as the last live index of
                // the text.
                for (int i = 0; i < static_cast<int>(model.size()); i++) {
                    if (model[i] && *model[i] == text)
                        want = i;
                }
                ASSERT_EQ(find(sa, text), want) << "seed " << seed << " step " << step;
            }
        }
        for (int i = -1; i <= static_cast<int>(model.size()); i++) {
            bool live = i >= 0 && i < static_cast<int>(model.size()) && model[i];
            char *s = stringarray_at(sa, i);
            if (live)
                EXPECT_STREQ(s, model[i]->c_str());
            else
                EXPECT_EQ(s, nullptr);
        }
        stringarray_destroy(sa);
    }
}

// ---- median ----

TEST(Median, LowerMedianByReordering)
{
    // With an even count the lower of the two middle values is taken, not their mean: 4, 1, 3, 2
    // gives 2 and not 2.5. No values at all give 0.
    struct Case {
        std::vector<float> values;
        float median;
    } cases[] = {
        {{}, 0},
        {{7}, 7},
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 2},
        {{2, 1}, 1},
        {{5, 5, 1, 5}, 5},
        {{-1.5f, -3, 8, 0, 2}, 0},
    };
    for (Case &c : cases) {
        // Sorted from a copy made before the call, because medianf moves values around in the
        // caller's array. Sorting both afterwards shows that none was lost or changed.
        std::vector<float> sorted = c.values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(medianf(c.values.data(), static_cast<int>(c.values.size())), c.median);
        std::sort(c.values.begin(), c.values.end());
        EXPECT_EQ(c.values, sorted) << "the values are only reordered";
    }
}

TEST(Median, RandomisedAgainstSorting)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; round++) {
        int n = static_cast<int>(rng() % 40) + 1;
        std::vector<float> values;
        // Odd rounds draw from 0 to 4, so most values repeat, and even rounds draw from 0 to 999.
        // Repeats are where a method that splits around a chosen value tends to go wrong.
        for (int i = 0; i < n; i++)
            values.push_back(static_cast<float>(rng() % (round % 2 ? 5 : 1000)));
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // For 5 values this is index 2, for 4 values index 1. The median is one of the values and
        // not computed from them, so exact comparison is right.
        float want = sorted[static_cast<size_t>(n % 2 ? n / 2 : n / 2 - 1)];
        ASSERT_EQ(medianf(values.data(), n), want) << n << " values";
        std::sort(values.begin(), values.end());
        ASSERT_EQ(values, sorted);
    }
}
