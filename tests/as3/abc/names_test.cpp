/*
 * Exercises names, namespaces, namespace sets and constants as plain records: they are parsed from
 * text, printed, compared, hashed, cloned and freed. Many tests push a table of rows through one
 * call, and where a call reports to stderr the capture starts before it, so the wording is pinned
 * together with the result. Rows hold raw pointers that are freed by hand in or after their loop,
 * while single records sit in smart pointers. The equality and hash rules checked in the later
 * tests are what lets these records act as table keys.
 */
#include "as3/abc/names.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "abctest.h"
#include "base/list.h"

using namespace abctest;

// The text is split at the first "::", so "a::b::c" gives namespace "a" and name "b::c". A closed
// bracket in front selects the access; plain text gets ACCESS_PACKAGE. A '[' without its ']' stays
// part of the namespace name, so "[open::x" gives "[open" with ZERONAMESPACE. A stray single colon
// is reported, yet a usable name still comes back.
TEST(MultinameText, ParsesTheOneStringSyntax)
{
    struct Case {
        const char *text;
        int access;
        const char *ns_name;
        const char *name;
        const char *message;
    } cases[] = {
        {"Sprite", ACCESS_PACKAGE, "", "Sprite", ""},
        {"flash.display::MovieClip", ACCESS_PACKAGE, "flash.display", "MovieClip", ""},
        {"[package]::stop", ACCESS_PACKAGE, "", "stop", ""},
        {"[public]a.b::c", ACCESS_PACKAGE, "a.b", "c", ""},
        {"[]::x", ACCESS_PACKAGE, "", "x", ""},
        {"[packageinternal]a::b", ACCESS_PACKAGEINTERNAL, "a", "b", ""},
        {"[private]Main::secret", ACCESS_PRIVATE, "Main", "secret", ""},
        {"[protected]p::q", ACCESS_PROTECTED, "p", "q", ""},
        {"[staticprotected]p::q", ACCESS_STATICPROTECTED, "p", "q", ""},
        {"[explicit]p::q", ACCESS_EXPLICIT, "p", "q", ""},
        {"[undefined]http://ns::q", ACCESS_NAMESPACE, "http://ns", "q", "Error: single ':' in namespace\n"},
        {"[open::x", ZERONAMESPACE, "[open", "x", ""},
        {"a::b::c", ACCESS_PACKAGE, "a", "b::c", ""},
        {"a:b", ACCESS_PACKAGE, "", "a:b", "Error: single ':' in name\n"},
        {"a::b:c", ACCESS_PACKAGE, "a", "b:c", "Error: single ':' in qualified name\n"},
        {"", ACCESS_PACKAGE, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        MultinamePtr m(multiname_fromstring(c.text));
        // An empty message demands silence, so a new warning on well-formed text fails here.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // ASSERT leaves the test on null; with EXPECT the field reads below would go through a
        // null pointer.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, QNAME);
        ASSERT_TRUE(m->ns);
        EXPECT_EQ(m->ns->access, c.access);
        EXPECT_STREQ(m->ns->name, c.ns_name);
        EXPECT_STREQ(m->name, c.name);
        // A QNAME carries one namespace in ns, so the set pointer has to stay null.
        EXPECT_EQ(m->namespace_set, nullptr);
    }
}

// Unlike a stray colon, a bracketed word that names no access makes the parse fail: the result is
// null and nothing has to be freed.
TEST(MultinameText, UnknownAccessWordIsRefused)
{
    // 0x08 prints as "namespace" but is written "[undefined]" in the syntax.
    for (const char *text : {"[namespace]x::y", "[static]::y"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(multiname_fromstring(text), nullptr);
        // Cuts out the word between the brackets. For "[static]::y" the ']' is at 7, so six
        // characters from position 1 give "static".
        std::string word = std::string(text).substr(1, std::string(text).find(']') - 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Undefined access level: [" + word + "]\n");
    }
    EXPECT_EQ(multiname_fromstring(nullptr), nullptr);
}

// Pins the printed form of each kind, including absent parts. A null namespace or set prints as
// NULL, an absent name as "*", and the kinds ending in L or LA print no name at all. An empty set
// prints as "{}", which keeps it apart from a null one. Inside a set an empty namespace name is
// shown as two quotes, but in front of "::" it is simply left out.
TEST(MultinameText, TextForms)
{
    // The namespaces and sets are created inside the rows and no other pointer to them is kept, so
    // destroying the row's multiname is the only chance to release them.
    struct Case {
        Multiname *m;
        const char *text;
    } cases[] = {
        {multiname_fromstring("flash.display::Sprite"), "<q>[public]flash.display::Sprite"},
        {multiname_fromstring("[package]::stop"), "<q>[public]::stop"},
        {multiname_of(QNAME, nullptr, nullptr, nullptr), "<q>NULL::*"},
        {multiname_of(QNAME, namespace_new_private(nullptr), nullptr, "x"), "<q>[private]NULL::x"},
        {multiname_of(QNAMEA, namespace_new_package("a"), nullptr, "id"), "<q,attr>[public]a::id"},
        {multiname_of(TYPENAME, namespace_new_package("__AS3__.vec"), nullptr, "Vector"),
         "<q>[public]__AS3__.vec::Vector"},
        {multiname_of(MULTINAME, nullptr, set_of({{ACCESS_PACKAGE, ""}, {ACCESS_PRIVATE, "M"}}), "f"),
         "<multi>{[public]\"\",[private]M}::f"},
        {multiname_of(MULTINAMEA, nullptr, set_of({}), nullptr), "<multi,attr>{}::*"},
        {multiname_of(MULTINAME, nullptr, nullptr, "f"), "<multi>NULL::f"},
        {multiname_of(RTQNAME, nullptr, nullptr, "n\tx"), "<rt>n\\tx"},
        {multiname_of(RTQNAMEA, nullptr, nullptr, nullptr), "<rt,attr>*"},
        {multiname_of(RTQNAMEL, nullptr, nullptr, nullptr), "<rt,l>"},
        {multiname_of(RTQNAMELA, nullptr, nullptr, nullptr), "<rt,l,attr>"},
        {multiname_of(MULTINAMEL, nullptr, set_of({{ACCESS_NAMESPACE, "u"}}), nullptr),
         "<l,multi>{[namespace]u}"},
        {multiname_of(MULTINAMELA, nullptr, set_of({}), nullptr), "<l,multi,attr>{}"},
        {multiname_of(0xff, nullptr, nullptr, nullptr), "--<MULTINAME 0xff>--"},
        {multiname_of(0x42, nullptr, nullptr, "x"), "<invalid>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(take(multiname_tostring(c.m)), c.text);
        multiname_destroy(c.m);
    }
    EXPECT_EQ(take(multiname_tostring(nullptr)), "NULL");
}

// A null name prints as NULL and an empty one as two quotes, so the two stay distinguishable in
// output, just as they are different keys in comparisons.
TEST(NamespaceText, TextFormsAndAccessWords)
{
    struct Case {
        uint8_t access;
        const char *name;
        const char *text;
    } cases[] = {
        {ACCESS_PACKAGE, "", "[public]\"\""},
        {ACCESS_PACKAGE, "flash.display", "[public]flash.display"},
        {ACCESS_PRIVATE, nullptr, "[private]NULL"},
        {ACCESS_NAMESPACE, "http://x", "[namespace]http://x"},
        {ACCESS_PACKAGEINTERNAL, "a", "[packageinternal]a"},
        {ACCESS_PROTECTED, "a", "[protected]a"},
        {ACCESS_EXPLICIT, "a", "[explicit]a"},
        {ACCESS_STATICPROTECTED, "a", "[staticprotected]a"},
        {ZERONAMESPACE, "*", "[any]*"},
    };
    for (const Case &c : cases) {
        NamespacePtr ns(namespace_new(c.access, c.name));
        EXPECT_EQ(take(namespace_tostring(ns.get())), c.text);
    }
    EXPECT_EQ(take(namespace_tostring(nullptr)), "NULL");
    EXPECT_EQ(take(namespace_set_tostring(nullptr)), "NULL");

    // An unknown access value still yields a printable word instead of null. The message gives the
    // value in hex without a prefix, so 0x42 appears as 42.
    testing::internal::CaptureStderr();
    EXPECT_STREQ(access2str(0x42), "undefined");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Undefined access type 42\n");
}

// Printable ASCII passes unchanged, and tab, newline and carriage return get their letter escapes.
// From 0x0b on, the other control bytes use octal without padding: 0x1f is 3 * 8 + 7, hence \37.
// Bytes 1 and 8 come out as a single digit, and from 0x7f on the form is \x with two hex digits.
TEST(EscapeString, EveryByteClass)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain text ~", "plain text ~"},
        {"\x01\x08", "\\1\\8"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x0b\x0c\x0e\x1f", "\\13\\14\\16\\37"},
        {"\x7f", "\\x7f"},
        // Bytes above 0x7f must be taken unsigned: as signed chars they
        // became long negative escapes that ran past the counted size.
        {"\x80\xc3\xa9\xff", "\\x80\\xc3\\xa9\\xff"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(escape_string(c.in)), c.out) << c.in;
    EXPECT_EQ(take(escape_string(nullptr)), "NULL");
}

// Numbers print in full: the largest uint must not turn into -1, floats have six decimals, and
// negative zero keeps its sign.
TEST(ConstantText, TextFormsOfEveryKind)
{
    Namespace *ns = namespace_new_private("Main");
    struct Case {
        Constant *c;
        const char *text;
    } cases[] = {
        {constant_new_undefined(), "undefined"},
        {constant_new_null(), "null"},
        {constant_new_true(), "true"},
        {constant_new_false(), "false"},
        {constant_new_int(-5), "-5"},
        {constant_new_uint(4294967295u), "4294967295"},
        {constant_new_float(0.5), "0.500000"},
        {constant_new_float(-0.0), "-0.000000"},
        {constant_new_string("hello"), "hello"},
        {constant_new_namespace(ns), "[private]Main"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(take(constant_tostring(c.c)), c.text);
        constant_free(c.c);
    }
    // The namespace constant holds a clone, so the original is still ours to destroy after the
    // constants are gone.
    namespace_destroy(ns);
    EXPECT_EQ(take(constant_tostring(nullptr)), "NULL");

    // Built on the stack with a type set by hand, because the constructors cannot produce an
    // unknown kind. The result is a real null pointer here, whereas a null constant gives the text
    // "NULL".
    Constant bad = {};
    bad.type = 0x02;
    testing::internal::CaptureStderr();
    EXPECT_EQ(constant_tostring(&bad), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid constant type 02\n");
}

// has_index separates the kinds that need a pool entry (numbers, strings, namespaces) from the
// four whose type alone is the whole value.
TEST(Constants, KindsPoolEntriesAndDeepCopies)
{
    NamespacePtr package(namespace_new_package("p"));
    struct Case {
        Constant *c;
        int type;
        bool has_index;
    } cases[] = {
        {constant_new_undefined(), CONSTANT_UNDEFINED, false},
        {constant_new_null(), CONSTANT_NULL, false},
        {constant_new_true(), CONSTANT_TRUE, false},
        {constant_new_false(), CONSTANT_FALSE, false},
        {constant_new_int(1), CONSTANT_INT, true},
        {constant_new_uint(1), CONSTANT_UINT, true},
        {constant_new_float(1), CONSTANT_FLOAT, true},
        {constant_new_string(""), CONSTANT_STRING, true},
        {constant_new_namespace(package.get()), CONSTANT_PACKAGE_NAMESPACE, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.c->type, c.type);
        EXPECT_EQ(constant_has_index(c.c), c.has_index);
    }
    EXPECT_FALSE(constant_has_index(nullptr));
    // A namespace constant holds a clone of the caller's namespace.
    EXPECT_NE(cases[8].c->ns, package.get());
    EXPECT_TRUE(namespace_equals(cases[8].c->ns, package.get()));
    // Cloning has to copy the nested namespace as well. If both constants shared it, freeing the
    // two would release it twice.
    ConstantPtr ns_copy(constant_clone(cases[8].c));
    EXPECT_NE(ns_copy->ns, cases[8].c->ns);
    for (const Case &c : cases)
        constant_free(c.c);

    // Strings keep NUL bytes, and copies own their bytes.
    ConstantPtr s(constant_new_string2("a\0b", 3));
    ConstantPtr copy(constant_clone(s.get()));
    ASSERT_NE(copy->s, s->s);
    ASSERT_EQ(copy->s->len, 3);
    EXPECT_EQ(std::memcmp(copy->s->str, "a\0b", 3), 0);
    ConstantPtr d(constant_new_float(-0.0));
    ConstantPtr dcopy(constant_clone(d.get()));
    // signbit is needed since -0.0 == 0.0 holds, so a plain comparison would not notice a lost
    // sign.
    EXPECT_TRUE(std::signbit(dcopy->f));
    ConstantPtr u(constant_new_uint(4294967295u));
    // The temporary ConstantPtr lives until the end of the full expression, so the field is read
    // before the clone is freed.
    EXPECT_EQ(ConstantPtr(constant_clone(u.get()))->u, 4294967295u);
    EXPECT_EQ(constant_clone(nullptr), nullptr);
}

// The any-namespace cannot become a constant, and the constructor aborts on it. The record lives
// on the stack with a literal as its name, so it must not be handed to namespace_destroy.
TEST(ConstantsDeathTest, NamespaceConstantOfAnyKind)
{
    Namespace any = {ZERONAMESPACE, const_cast<char *>("*")};
    EXPECT_DEATH(constant_new_namespace(&any), "internal check failed");
}

// The order of the members is part of the key: {a, b} and {b, a} differ both in equality and in
// hash. An empty set equals another empty set but not null.
TEST(NameKeys, NamespaceSetsCompareInOrder)
{
    NamespaceSet *ab = set_of({{ACCESS_PACKAGE, "a"}, {ACCESS_PRIVATE, "b"}});
    NamespaceSet *ab2 = namespace_set_clone(ab);
    NamespaceSet *ba = set_of({{ACCESS_PRIVATE, "b"}, {ACCESS_PACKAGE, "a"}});
    NamespaceSet *a = set_of({{ACCESS_PACKAGE, "a"}});
    NamespaceSet *empty = namespace_set_new();
    NamespaceSet *empty2 = namespace_set_new();

    EXPECT_TRUE(namespace_set_equals(ab, ab2));
    EXPECT_EQ(namespace_set_hash(ab), namespace_set_hash(ab2));
    EXPECT_FALSE(namespace_set_equals(ab, ba));
    EXPECT_NE(namespace_set_hash(ab), namespace_set_hash(ba));
    EXPECT_FALSE(namespace_set_equals(ab, a));
    EXPECT_TRUE(namespace_set_equals(empty, empty2));
    EXPECT_EQ(namespace_set_hash(empty), 0u);
    EXPECT_FALSE(namespace_set_equals(empty, nullptr));
    EXPECT_TRUE(namespace_set_equals(nullptr, nullptr));
    // Clones are deep.
    EXPECT_NE(ab->namespaces->entry, ab2->namespaces->entry);

    for (NamespaceSet *s : {ab, ab2, ba, a, empty, empty2})
        namespace_set_destroy(s);
}

// Two names are equal only if kind, namespace and name all match; the variants below change one
// part at a time. Equal records must also hash alike, or a table lookup would miss them.
TEST(NameKeys, NamespacesAndMultinamesCompareByParts)
{
    NamespacePtr p(namespace_new_package("a"));
    NamespacePtr p2(namespace_new_package("a"));
    NamespacePtr q(namespace_new_packageinternal("a"));
    NamespacePtr nameless(namespace_new_package(nullptr));
    NamespacePtr empty(namespace_new_package(""));
    EXPECT_TRUE(namespace_equals(p.get(), p2.get()));
    EXPECT_EQ(namespace_hash(p.get()), namespace_hash(p2.get()));
    EXPECT_FALSE(namespace_equals(p.get(), q.get()));
    EXPECT_FALSE(namespace_equals(nameless.get(), empty.get()));
    EXPECT_FALSE(namespace_equals(p.get(), nullptr));
    EXPECT_EQ(namespace_hash(nullptr), 0u);

    MultinamePtr a(multiname_fromstring("a::x"));
    MultinamePtr a2(multiname_clone(a.get()));
    MultinamePtr b(multiname_fromstring("b::x"));
    MultinamePtr attr(multiname_clone(a.get()));
    attr->type = QNAMEA;
    MultinamePtr nameless_mn(multiname_clone(a.get()));
    free(nameless_mn->name);
    // Cleared right after the free, because the smart pointer later destroys this clone and would
    // otherwise free the name a second time.
    nameless_mn->name = nullptr;
    EXPECT_TRUE(multiname_equals(a.get(), a2.get()));
    EXPECT_NE(a.get(), a2.get());
    EXPECT_NE(a->ns, a2->ns);
    EXPECT_EQ(multiname_hash(a.get()), multiname_hash(a2.get()));
    EXPECT_FALSE(multiname_equals(a.get(), b.get()));
    EXPECT_FALSE(multiname_equals(a.get(), attr.get()));
    EXPECT_FALSE(multiname_equals(a.get(), nameless_mn.get()));
    EXPECT_FALSE(multiname_equals(a.get(), nullptr));
    EXPECT_TRUE(multiname_equals(nullptr, nullptr));
    EXPECT_EQ(multiname_hash(nullptr), 0u);

    // A QName of no namespace lies in the package-internal namespace "".
    MultinamePtr local(multiname_new(nullptr, "v"));
    EXPECT_EQ(local->ns->access, ACCESS_PACKAGEINTERNAL);
    EXPECT_STREQ(local->ns->name, "");
    // The new name takes a clone of p, so p stays with its own smart pointer.
    MultinamePtr inside(multiname_new(p.get(), "v"));
    EXPECT_NE(inside->ns, p.get());
    EXPECT_TRUE(namespace_equals(inside->ns, p.get()));
}

// A late part is one supplied at run time. The RTQNAME kinds take their namespace late, and the
// kinds ending in L or LA take their name late. MULTINAMEL therefore has a late name only, since
// its namespace set is fixed.
TEST(NameKeys, LateParts)
{
    struct Case {
        int32_t type;
        bool late_ns, late_name;
    } cases[] = {
        {QNAME, false, false},      {QNAMEA, false, false},     {RTQNAME, true, false},
        {RTQNAMEA, true, false},    {RTQNAMEL, true, true},     {RTQNAMELA, true, true},
        {MULTINAME, false, false},  {MULTINAMEA, false, false}, {MULTINAMEL, false, true},
        {MULTINAMELA, false, true},
    };
    for (const Case &c : cases) {
        // The parts are null in every row, so the differing answers can come only from the type.
        Multiname m = {c.type, nullptr, nullptr, nullptr};
        EXPECT_EQ(multiname_late_namespace(&m), c.late_ns) << c.type;
        EXPECT_EQ(multiname_late_name(&m), c.late_name) << c.type;
    }
    EXPECT_FALSE(multiname_late_namespace(nullptr));
    EXPECT_FALSE(multiname_late_name(nullptr));
}

// Key equality differs from == in two ways: 0.0 and -0.0 are separate keys, and NaNs are one key
// whatever their sign and payload. Equal keys need equal hashes, so float_hash must also treat
// NaNs alike.
TEST(NameKeys, DoublesAreKeysByBitPattern)
{
    const double nan1 = std::numeric_limits<double>::quiet_NaN();
    double nan2;
    uint64_t bits = 0xfff8000000000123ull; // a negative NaN with a payload
    // Copying the bytes keeps the exact bit pattern, which a numeric conversion from the integer
    // would not.
    std::memcpy(&nan2, &bits, sizeof nan2);
    const double pz = 0.0, nz = -0.0, one = 1.0;

    EXPECT_FALSE(float_equals(&pz, &nz));
    EXPECT_TRUE(float_equals(&nan1, &nan2));
    EXPECT_EQ(float_hash(&nan1), float_hash(&nan2));
    EXPECT_FALSE(float_equals(&nan1, &one));
    EXPECT_TRUE(float_equals(&one, &one));
    EXPECT_TRUE(float_equals(nullptr, nullptr));
    EXPECT_FALSE(float_equals(&one, nullptr));
    EXPECT_EQ(float_hash(nullptr), 0u);

    // In a table of one slot every key shares a chain, so only equality
    // keeps 0.0 and -0.0 apart.
    NamedArray *doubles = array_new2(&float_type);
    EXPECT_EQ(array_append_if_new(doubles, &pz, nullptr), 0);
    EXPECT_EQ(array_append_if_new(doubles, &nz, nullptr), 1);
    EXPECT_EQ(array_append_if_new(doubles, &nan1, nullptr), 2);
    // The second NaN finds the entry of the first and answers 2; appending it would have returned
    // 3.
    EXPECT_EQ(array_append_if_new(doubles, &nan2, nullptr), 2);
    EXPECT_EQ(array_find(doubles, &nz), 1);
    EXPECT_TRUE(std::signbit(*static_cast<double *>(array_getkey(doubles, 1))));
    array_free(doubles);
}

TEST(NameKeys, ThirtyTwoBitKeys)
{
    uint32_t a = 7, b = 7, c = 0xffffffffu;
    EXPECT_TRUE(uint_equals(&a, &b));
    EXPECT_FALSE(uint_equals(&a, &c));
    EXPECT_FALSE(uint_equals(&a, nullptr));
    EXPECT_TRUE(uint_equals(nullptr, nullptr));
    EXPECT_EQ(uint_hash(&c), 0xffffffffu);
    EXPECT_EQ(uint_hash(nullptr), 0u);
    // The copy is an allocation of its own and goes back through uint_destroy.
    void *copy = uint_clone(&c);
    EXPECT_EQ(*static_cast<uint32_t *>(copy), c);
    uint_destroy(copy);
    EXPECT_EQ(uint_clone(nullptr), nullptr);
}
