/*
 * Covers the constant pool: registering values, finding and looking them up, reordering by use and
 * writing the tables out. A register call returns the index of an equal key or appends a copy, and
 * index 0 is reserved in each table for an absent value. Writing registers the nested parts of
 * names first, so strings and namespaces may still grow at that point. Expected output is compared
 * as hex text, table by table: ints, uints, doubles, strings, namespaces, namespace sets,
 * multinames.
 */
#include "as3/abc/pool.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "abctest.h"

using namespace abctest;

namespace
{

// Writes the pool into a fresh tag and returns its bytes as hex pairs. The call can change the
// pool, because nested strings and namespaces are registered on the way.
std::string written(ConstantPool *pool)
{
    TagPtr t = new_tag();
    pool_write(pool, t.get());
    return hex(t.get());
}

} // namespace

// An empty table is written as count 0, although entry 0 exists in memory. Registering the zero
// namespace has to return that entry and not add a second one.
TEST(PoolWrite, FreshPoolIsSevenEmptyTables)
{
    PoolPtr pool(pool_new());
    EXPECT_EQ(written(pool.get()), "00 00 00 00 00 00 00");
    // Entry 0 of the namespace table is the zero namespace.
    Namespace *zero = pool_lookup_namespace(pool.get(), 0);
    EXPECT_EQ(zero->access, ZERONAMESPACE);
    EXPECT_STREQ(zero->name, "*");
    EXPECT_EQ(pool_register_namespace(pool.get(), &zeronamespace), 0);
}

// A non-empty table starts with its entry count plus one, so two ints give 03. Integers take seven
// bits per byte, low bits first: 300 is 2 * 128 + 44, written as ac 02. Doubles are eight bytes,
// little-endian.
TEST(PoolWrite, ValuesAndNestedNames)
{
    PoolPtr pool(pool_new());
    EXPECT_EQ(pool_register_int(pool.get(), -1), 1);
    EXPECT_EQ(pool_register_int(pool.get(), 300), 2);
    EXPECT_EQ(pool_register_uint(pool.get(), 0xffffffffu), 1);
    EXPECT_EQ(pool_register_float(pool.get(), 0.5), 1);
    EXPECT_EQ(pool_register_multiname2(pool.get(), "flash.display::Sprite"), 1);
    // The namespace and name of the multiname are registered by the write:
    // the name first, the namespace's name after it.
    EXPECT_EQ(written(pool.get()), "03 ff ff ff ff 0f ac 02 "
                                   "02 ff ff ff ff 0f "
                                   "02 00 00 00 00 00 00 e0 3f "
                                   "03 06 53 70 72 69 74 65 0d 66 6c 61 73 68 2e 64 69 73 70 6c 61 79 "
                                   "02 16 02 "
                                   "00 "
                                   "02 07 01 01");
    EXPECT_EQ(pool_find_string(pool.get(), "Sprite"), 1);
    // Writing again registers nothing new and writes the same.
    std::string again = written(pool.get());
    // The last 11 characters are the four bytes of the multiname table. Had the second write added
    // duplicates, the namespace and name indices could no longer both be 1.
    EXPECT_EQ(again.substr(again.size() - 11), "02 07 01 01");
}

// Only fixed parts get an index in the output, so RTQNameL is its kind byte alone and MultinameL
// adds just its set. The order differs by kind: a QName writes namespace, then name, as in 0d 01
// 00, while a Multiname writes name, then set, as in 09 00 01.
TEST(PoolWrite, EveryMultinameKind)
{
    struct Case {
        const char *what;
        Multiname *m;
        const char *bytes; // strings, namespaces, namespace sets, multinames
    } cases[] = {
        {"QName", multiname_of(QNAME, namespace_new_package("p"), nullptr, "x"),
         "03 01 78 01 70 02 16 02 00 02 07 01 01"},
        // A name may be the any-name: index 0, for every kind with a name.
        {"QNameA without name", multiname_of(QNAMEA, namespace_new_package("p"), nullptr, nullptr),
         "02 01 70 02 16 01 00 02 0d 01 00"},
        {"QName without name", multiname_of(QNAME, namespace_new_package("p"), nullptr, nullptr),
         "02 01 70 02 16 01 00 02 07 01 00"},
        {"RTQName", multiname_of(RTQNAME, nullptr, nullptr, "x"), "02 01 78 00 00 02 0f 01"},
        {"RTQName without name", multiname_of(RTQNAME, nullptr, nullptr, nullptr), "00 00 00 02 0f 00"},
        {"RTQNameA without name", multiname_of(RTQNAMEA, nullptr, nullptr, nullptr), "00 00 00 02 10 00"},
        {"RTQNameL", multiname_of(RTQNAMEL, nullptr, nullptr, nullptr), "00 00 00 02 11"},
        {"RTQNameLA", multiname_of(RTQNAMELA, nullptr, nullptr, nullptr), "00 00 00 02 12"},
        {"Multiname",
         multiname_of(MULTINAME, nullptr, set_of({{ACCESS_PACKAGE, ""}, {ACCESS_PRIVATE, "p"}}), "x"),
         "04 01 78 00 01 70 03 16 02 05 03 02 02 01 02 02 09 01 01"},
        {"Multiname without name", multiname_of(MULTINAME, nullptr, set_of({{ACCESS_PACKAGE, ""}}), nullptr),
         "02 00 02 16 01 02 01 01 02 09 00 01"},
        {"MultinameA without name",
         multiname_of(MULTINAMEA, nullptr, set_of({{ACCESS_PACKAGE, ""}}), nullptr),
         "02 00 02 16 01 02 01 01 02 0e 00 01"},
        {"MultinameL", multiname_of(MULTINAMEL, nullptr, set_of({{ACCESS_PACKAGE, ""}}), nullptr),
         "02 00 02 16 01 02 01 01 02 1b 01"},
        {"MultinameLA", multiname_of(MULTINAMELA, nullptr, set_of({{ACCESS_PACKAGE, ""}}), nullptr),
         "02 00 02 16 01 02 01 01 02 1c 01"},
    };
    for (const Case &c : cases) {
        // A new pool for each row keeps the indices starting at 1.
        PoolPtr pool(pool_new());
        EXPECT_EQ(pool_register_multiname(pool.get(), c.m), 1) << c.what;
        // The three leading zeros are the empty int, uint and double tables, which a name does not
        // touch.
        EXPECT_EQ(written(pool.get()), std::string("00 00 00 ") + c.bytes) << c.what;
        multiname_destroy(c.m);
    }
}

TEST(PoolWrite, NamespaceNames)
{
    // A namespace without name has string index 0; the empty name is a real
    // entry of the string table.
    PoolPtr pool(pool_new());
    NamespacePtr nameless(namespace_new_private(nullptr));
    NamespacePtr empty(namespace_new_package(""));
    EXPECT_EQ(pool_register_namespace(pool.get(), nameless.get()), 1);
    EXPECT_EQ(pool_register_namespace(pool.get(), empty.get()), 2);
    // The string table reads 02 00: one entry of length 0. Then come two namespaces, 05 with name
    // index 0 for the nameless one and 16 with index 1 for the empty name.
    EXPECT_EQ(written(pool.get()), "00 00 00 02 00 03 05 00 16 01 00 00");
}

// The third case is a kind with a late name that was given a fixed one.
TEST(PoolWriteDeathTest, MultinameWhosePartsDoNotFitItsKind)
{
    // A QName must have a namespace; a Multiname must have a set.
    for (Multiname *m :
         {multiname_of(QNAME, nullptr, nullptr, "x"), multiname_of(MULTINAME, nullptr, nullptr, "x"),
          multiname_of(RTQNAMEL, nullptr, nullptr, "x")}) {
        PoolPtr pool(pool_new());
        // Registering accepts the ill-fitting record; the check comes with the write, so only that
        // goes into the death statement.
        pool_register_multiname(pool.get(), m);
        EXPECT_DEATH(written(pool.get()), "internal check failed");
        multiname_destroy(m);
    }
}

TEST(PoolRegister, EqualKeysShareAnEntryAndCountUses)
{
    PoolPtr pool(pool_new());
    MultinamePtr a(multiname_fromstring("a::x"));
    MultinamePtr a2(multiname_fromstring("a::x"));
    EXPECT_EQ(pool_register_multiname(pool.get(), a.get()), 1);
    EXPECT_EQ(pool_register_multiname(pool.get(), a2.get()), 1);
    // After two registrations the count is 1: the first creates the entry and the repeat is
    // counted. pool_optimize sorts by use.
    EXPECT_EQ(reinterpret_cast<intptr_t>(pool->x_multinames->d[1].data), 1);
    // The pool keeps its own copy.
    EXPECT_NE(pool_lookup_multiname(pool.get(), 1), a.get());
    EXPECT_TRUE(multiname_equals(pool_lookup_multiname(pool.get(), 1), a.get()));

    CountedString with_nul = {"a\0b", 3};
    CountedString other = {"a\0c", 3};
    EXPECT_EQ(pool_register_string2(pool.get(), &with_nul), 1);
    // The two strings differ only behind the NUL, so comparing them as C strings would wrongly
    // merge them.
    EXPECT_EQ(pool_register_string2(pool.get(), &other), 2);
    EXPECT_EQ(pool_register_string(pool.get(), "a"), 3);
    // An absent value takes no entry and answers with the reserved index 0, here and for the null
    // arguments below.
    CountedString none = {nullptr, 0};
    EXPECT_EQ(pool_register_string2(pool.get(), &none), 0);
    EXPECT_EQ(pool_register_string(pool.get(), nullptr), 0);
    EXPECT_EQ(pool_register_multiname(pool.get(), nullptr), 0);
    EXPECT_EQ(pool_register_namespace(pool.get(), nullptr), 0);
    EXPECT_EQ(pool_register_namespace_set(pool.get(), nullptr), 0);
    EXPECT_EQ(pool_register_multiname2(pool.get(), nullptr), 0);
    CountedString looked = pool_lookup_string2(pool.get(), 2);
    ASSERT_EQ(looked.len, 3);
    EXPECT_EQ(std::memcmp(looked.str, "a\0c", 3), 0);
}

TEST(PoolRegister, DoublesByBitPattern)
{
    // -0.0 keeps an entry of its own (merged with 0.0 it read back as 0);
    // all NaNs share one.
    PoolPtr pool(pool_new());
    double nan2;
    uint64_t bits = 0xfff8000000000001ull;
    std::memcpy(&nan2, &bits, sizeof nan2);
    EXPECT_EQ(pool_register_float(pool.get(), 0.0), 1);
    EXPECT_EQ(pool_register_float(pool.get(), -0.0), 2);
    EXPECT_EQ(pool_register_float(pool.get(), std::numeric_limits<double>::quiet_NaN()), 3);
    EXPECT_EQ(pool_register_float(pool.get(), nan2), 3);
    EXPECT_EQ(pool_register_float(pool.get(), -0.0), 2);
    EXPECT_TRUE(std::signbit(pool_lookup_float(pool.get(), 2)));
    // Index 0 of the doubles reads back as NaN, not as 0.
    EXPECT_TRUE(std::isnan(pool_lookup_float(pool.get(), 0)));
    // Count 04 means three doubles: 0.0, then -0.0 with its sign in the final 80, then the NaN
    // registered first. The sign and payload of nan2 are dropped because it shares that entry.
    EXPECT_EQ(written(pool.get()),
              "00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 f8 7f 00 00 00 00");
}

// The rows share one pool, so their order matters: "s" is 1 and "t" is 2, while the second -3 gets
// the index of the first. Each kind has its own table, which is why so many answers are 1.
TEST(PoolRegister, ConstantIndices)
{
    PoolPtr pool(pool_new());
    Namespace *ns = namespace_new_private("M");
    struct Case {
        Constant *c;
        int index;
    } cases[] = {
        {constant_new_undefined(), 0}, {constant_new_true(), 1},        {constant_new_false(), 1},
        {constant_new_null(), 1},      {constant_new_int(-3), 1},       {constant_new_int(-3), 1},
        {constant_new_uint(3), 1},     {constant_new_float(2.5), 1},    {constant_new_string("s"), 1},
        {constant_new_string("t"), 2}, {constant_new_namespace(ns), 1}, {nullptr, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(constant_get_index(pool.get(), c.c), c.index) << (c.c ? c.c->type : -1);
        // The last row passes null here too.
        constant_free(c.c);
    }
    namespace_destroy(ns);
    // true, false, null and undefined take no entries.
    EXPECT_EQ(pool->x_ints->num, 2);
    EXPECT_EQ(pool->x_strings->num, 3);

    Constant bad = {};
    bad.type = 0x02;
    testing::internal::CaptureStderr();
    EXPECT_EQ(constant_get_index(pool.get(), &bad), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid constant type 02\n");
}

// A namespace constant states its kind twice, in its own type and in the access of its namespace,
// and the two must agree. A missing namespace is caught before that comparison could read through
// it.
TEST(PoolRegisterDeathTest, NamespaceConstantOfAnotherKind)
{
    PoolPtr pool(pool_new());
    Constant c = {};
    c.type = CONSTANT_PRIVATE_NAMESPACE;
    EXPECT_DEATH(constant_get_index(pool.get(), &c), "c->ns");
    Namespace ns = {ACCESS_PACKAGE, const_cast<char *>("p")};
    c.ns = &ns;
    EXPECT_DEATH(constant_get_index(pool.get(), &c), "c->type == c->ns->access");
}

// A find never adds an entry: a miss answers 0, and for most tables it also reports the key. A
// missing double is the silent case.
TEST(PoolFind, MissesSayWhatWasMissing)
{
    PoolPtr pool(pool_new());
    pool_register_int(pool.get(), 5);
    EXPECT_EQ(pool_find_int(pool.get(), 5), 1);
    NamespacePtr ns(namespace_new_package("q"));
    NamespaceSet *set = set_of({{ACCESS_PACKAGE, "q"}});
    MultinamePtr m(multiname_fromstring("q::z"));

    struct Case {
        int found;
        std::string message;
    };
    testing::internal::CaptureStderr();
    // The finds run while this array is being initialised, so the capture has to be active
    // already. Braced initialisers are evaluated left to right, which makes the messages arrive in
    // row order and match the joined text.
    Case cases[] = {
        {pool_find_int(pool.get(), 6), "Couldn't find int \"6\" in constant pool\n"},
        {pool_find_uint(pool.get(), 7), "Couldn't find uint \"7\" in constant pool\n"},
        {pool_find_float(pool.get(), 1.5), ""},
        {pool_find_string(pool.get(), "s"), "Couldn't find string \"s\" in constant pool\n"},
        {pool_find_namespace_set(pool.get(), set),
         "Couldn't find namespace_set \"{[public]q}\" in constant pool\n"},
        {pool_find_multiname(pool.get(), m.get()),
         "Couldn't find multiname \"<q>[public]q::z\" in constant pool\n"},
    };
    std::string all;
    for (const Case &c : cases) {
        EXPECT_EQ(c.found, 0);
        all += c.message;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), all);

    testing::internal::CaptureStderr();
    EXPECT_EQ(pool_find_namespace(pool.get(), ns.get()), 0);
    std::string msg = testing::internal::GetCapturedStderr();
    // Only the start is compared, because a pointer value that changes between runs follows. rfind
    // with position 0 can match only at the beginning.
    EXPECT_EQ(msg.rfind("Couldn't find namespace \"[public]q\" 0x", 0), 0u) << msg;
    // Index 0 is a hit here, since the zero namespace really lives there.
    EXPECT_EQ(pool_find_namespace(pool.get(), &zeronamespace), 0);
    EXPECT_EQ(pool_find_string(pool.get(), nullptr), 0);
    namespace_set_destroy(set);
}

// An index beyond the table is reported on stderr and then treated like index 0, so the caller
// gets the same default and not a wild read.
TEST(PoolLookup, IndexZeroAndBeyond)
{
    PoolPtr pool(pool_new());
    EXPECT_EQ(pool_lookup_int(pool.get(), 0), 0);
    EXPECT_EQ(pool_lookup_uint(pool.get(), 0), 0u);
    EXPECT_EQ(pool_lookup_string(pool.get(), 0), nullptr);
    EXPECT_EQ(pool_lookup_string2(pool.get(), 0).len, 0);
    EXPECT_EQ(pool_lookup_namespace_set(pool.get(), 0), nullptr);
    EXPECT_EQ(pool_lookup_multiname(pool.get(), 0), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(std::isnan(pool_lookup_float(pool.get(), 3)));
    EXPECT_EQ(pool_lookup_namespace(pool.get(), 3), pool_lookup_namespace(pool.get(), 0));
    EXPECT_EQ(pool_lookup_string(pool.get(), 9), nullptr);
    std::string msg = testing::internal::GetCapturedStderr();
    // The 1 is the table size: a fresh pool holds just entry 0.
    EXPECT_NE(msg.find("error: reference to element 3 in array[1]"), std::string::npos) << msg;
}

// Optimising puts often used entries at low indices, which take fewer bytes in the variable-length
// encoding. a, x and y are used once each and keep their order of registration.
TEST(PoolOptimize, MostUsedFirstStableAmongEqualCounts)
{
    PoolPtr pool(pool_new());
    // Uses: a 1, b 3, c 2, x 1, y 1.
    for (const char *s : {"a", "b", "b", "c", "b", "c", "x", "y"})
        pool_register_string(pool.get(), s);
    NamespacePtr p(namespace_new_package("p"));
    NamespacePtr q(namespace_new_package("q"));
    pool_register_namespace(pool.get(), p.get());
    pool_register_namespace(pool.get(), q.get());
    pool_register_namespace(pool.get(), q.get());

    // This renumbers the entries: "a" moves from 1 to 3 and "b" from 2 to 1. An index obtained
    // earlier no longer fits afterwards and has to be asked for again.
    pool_optimize(pool.get());

    const char *order[] = {"b", "c", "a", "x", "y"};
    // Starts at index 1 because the reserved entry does not take part in the sort.
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(pool_lookup_string(pool.get(), i + 1), order[i]);
    EXPECT_EQ(pool_lookup_string(pool.get(), 0), nullptr);
    // Entry 0 of the namespaces stays the zero namespace.
    EXPECT_EQ(pool_lookup_namespace(pool.get(), 0)->access, ZERONAMESPACE);
    EXPECT_STREQ(pool_lookup_namespace(pool.get(), 1)->name, "q");
    EXPECT_EQ(pool_register_namespace(pool.get(), &zeronamespace), 0);
    // Keys already there answer with their new index; new keys go last.
    EXPECT_EQ(pool_register_string(pool.get(), "a"), 3);
    EXPECT_EQ(pool_register_string(pool.get(), "new"), 6);
    EXPECT_EQ(pool_register_namespace(pool.get(), p.get()), 2);
    // The lookup by key must follow the new order as well, not only the lookup by index.
    EXPECT_EQ(pool_find_string(pool.get(), "y"), 5);
}
