// The ABC reader: files built byte by byte from the file layout (well formed
// and broken in one way each), files the writer made from the model, and
// foreign files that Debian's haxe compiled (fixtures/haxe). What is read
// must be what was written, a file written again from what was read must
// read the same, and a broken file must give its message and no result.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abcmovie.h"
#include "abctest.h"
#include "as3/abc/abcread.h"
#include "swf/movie.h"
#include "tests/support/testutil.h"

using namespace abctest;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace
{

// ---- ABC bytes by hand ----

std::string u30(uint32_t v)
{
    // Seven bits a byte, lowest first, with the high bit set while more follow: 300 gives 0xac
    // 0x02. The loop runs at least once, so 0 still takes one byte, and 0xffffffff takes five.
    std::string out;
    do {
        char b = static_cast<char>(v & 0x7f);
        v >>= 7;
        out += v ? static_cast<char>(b | 0x80) : b;
    } while (v);
    return out;
}

// Low byte first, in two's complement, so branches backwards work as well: -10 gives f6 ff ff.
std::string s24(int v)
{
    return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
            static_cast<char>((v >> 16) & 0xff)};
}

// The length counts bytes, and no NUL follows. The code of a body has the same form, so body uses
// this as well.
std::string str(const std::string &s)
{
    return u30(static_cast<uint32_t>(s.size())) + s;
}

// Bytes written as a literal, NUL bytes included.
template <size_t N> std::string raw(const char (&bytes)[N])
{
    // The array size includes the NUL that ends the literal, hence the minus one. Turning the
    // literal into a string directly would stop at its first NUL byte.
    return std::string(bytes, N - 1);
}

std::string byte(int b)
{
    return std::string(1, static_cast<char>(b));
}

// Strings 1 "x", 2 ""; namespace 1 public ""; then no sets and multiname 1
// ::x.
const std::string kNamespaces =
    u30(0) + u30(0) + u30(0) + u30(3) + str("x") + str("") + u30(2) + byte(0x16) + u30(2);
// A table count is one more than the entries that follow, because entry 0 is implied; a count of 0
// means an empty table. The first three bytes are the empty int, uint and double tables, and a
// test that needs an int cuts off the first one.
const std::string kPool = kNamespaces + u30(0) + u30(2) + byte(0x07) + u30(1) + u30(1);

// In order: parameter count, return type, one type for each parameter, name, flags. All types and
// the name are index 0. What the flags call for, such as the default values, has to be given in
// the tail.
std::string method(uint32_t params = 0, int flags = 0, const std::string &tail = "")
{
    std::string out = u30(params) + u30(0);
    for (uint32_t i = 0; i < params; i++)
        out += u30(0);
    return out + u30(0) + byte(flags) + tail;
}

// The four figures after the method index are stack 2, locals 2, initial scope 0 and maximal scope
// 1. With small numbers each of these takes one byte, so the code length begins at byte 5, where
// one of the broken files cuts.
std::string body(uint32_t of_method, const std::string &code, const std::string &exceptions = u30(0),
                 const std::string &traits = u30(0))
{
    return u30(of_method) + u30(2) + u30(2) + u30(0) + u30(1) + str(code) + exceptions + traits;
}

const std::string kReturnVoid = "\x47";

// The sections of a file; the defaults are one method with a body that
// returns, and one script whose init it is.
struct Parts {
    // The length has to be given because the bytes contain NULs. Read low byte first they are the
    // version 002e0010.
    std::string version = std::string("\x10\x00\x2e\x00", 4);
    std::string pool = kPool;
    std::string methods = u30(1) + method();
    std::string metadata = u30(0);
    std::string classes = u30(0);
    // One script: its init is method 0 and it has no traits.
    std::string scripts = u30(1) + u30(0) + u30(0);
    std::string bodies = u30(1) + body(0, kReturnVoid);
    std::string tail;

    std::string bytes() const
    {
        // The order is that of the file format. A test changes one section and leaves the others,
        // so indices used in one section must still fit the tables of the rest.
        return version + pool + methods + metadata + classes + scripts + bodies + tail;
    }
};

// One class Main (multiname 1) with iinit and cinit 0.
std::string one_class(uint32_t iinit = 0, uint32_t cinit = 0)
{
    // After the count comes the instance part: name, superclass 0, flags, no interfaces, iinit and
    // no traits. The class part follows with cinit and no traits. Both initialisers are indices
    // into the method table.
    return u30(1) + u30(1) + u30(0) + byte(0) + u30(0) + u30(iinit) + u30(0) + u30(cinit) + u30(0);
}

// The default kind of tag holds a bare file; for TAG_DOABC the bytes must begin with the flags and
// the name.
TagPtr tag_of(const std::string &bytes, U16 id = TAG_RAWABC)
{
    TagPtr t = new_tag(id);
    swf_SetBlock(t.get(), reinterpret_cast<const U8 *>(bytes.data()), static_cast<int>(bytes.size()));
    return t;
}

// A read with what it printed on both streams.
struct Read {
    FilePtr file;
    std::string messages;
};

// Both streams are captured before the read starts. The messages are joined with stderr first, so
// the order between the two streams is not kept. A refused file gives an empty pointer in the
// result and does not fail here.
Read read_tag(Tag *t)
{
    CaptureStdout();
    CaptureStderr();
    Read r{FilePtr(swf_ReadABC(t)), ""};
    r.messages = GetCapturedStderr();
    r.messages += GetCapturedStdout();
    return r;
}

Read read_bytes(const std::string &bytes, U16 id = TAG_RAWABC)
{
    TagPtr t = tag_of(bytes, id);
    return read_tag(t.get());
}

// The array holds untyped pointers and the cast is not checked: the caller has to name the type
// that this array really holds.
template <class T> T *at(NamedArray *a, int i)
{
    return static_cast<T *>(array_getvalue(a, i));
}

// Goes through code_start, so that the walk along next begins at the first instruction whichever
// item the body points to.
CodeItem *first_code(AbcFile *f, int body_index)
{
    return code_start(at<AbcMethodBody>(f->method_bodies, body_index)->code);
}

// Built with the length of the tag, as the data contains NUL bytes.
std::string tag_data(const Tag *t)
{
    return std::string(reinterpret_cast<const char *>(t->data), t->len);
}

} // namespace

// ---- well-formed files by hand ----

TEST(ReadAbc, SmallestFile)
{
    Read r = read_bytes(Parts().bytes());
    ASSERT_TRUE(r.file) << r.messages;
    EXPECT_EQ(r.messages, "");
    AbcFile *f = r.file.get();
    EXPECT_EQ(f->methods->num, 1);
    EXPECT_EQ(f->scripts->num, 1);
    EXPECT_EQ(f->method_bodies->num, 1);
    AbcMethod *m = at<AbcMethod>(f->methods, 0);
    // A method without name index has the empty name.
    ASSERT_NE(m->name, nullptr);
    EXPECT_STREQ(m->name, "");
    // The file links the two only by the method index inside the body, and bodies come last; the
    // reader has to set the pointers in both directions.
    EXPECT_EQ(m->body, at<AbcMethodBody>(f->method_bodies, 0));
    EXPECT_EQ(m->body->method, m);
    EXPECT_EQ(at<AbcScript>(f->scripts, 0)->method, m);
    EXPECT_EQ(names(m->body->code), "returnvoid");
    EXPECT_EQ(m->body->max_stack, 2);
    EXPECT_EQ(m->body->max_scope_depth, 1);
}

TEST(ReadAbc, DoAbcHeaderAndOtherTags)
{
    std::string abc = Parts().bytes();
    // The flags are four bytes, low byte first, followed by the name with its NUL. The explicit
    // length keeps the NULs of the flags.
    Read doabc = read_bytes(std::string("\x05\x00\x00\x00", 4) + "lib" + byte(0) + abc, TAG_DOABC);
    ASSERT_TRUE(doabc.file) << doabc.messages;
    EXPECT_EQ(doabc.file->flags, 5u);
    EXPECT_STREQ(doabc.file->name, "lib");
    // Flags 1 and an empty name. An empty name reads as a null pointer here, unlike the name of a
    // method, which reads as "".
    Read unnamed = read_bytes(std::string("\x01\x00\x00\x00\x00", 5) + abc, TAG_DOABC);
    ASSERT_TRUE(unnamed.file) << unnamed.messages;
    EXPECT_EQ(unnamed.file->name, nullptr);
    // Any other tag holds a bare file from its first byte.
    Read other = read_bytes(abc, TAG_DEFINEBINARY);
    ASSERT_TRUE(other.file) << other.messages;
    EXPECT_EQ(other.file->methods->num, 1);

    // A file of its own becomes such a tag of a movie.
    testutil::TempDir dir;
    testutil::write_file(dir.file("a.abc"), abc);
    Movie m;
    ASSERT_EQ(swf_ReadABCfile(dir.file("a.abc").c_str(), &m), 0);
    Read fromfile = read_tag(m.firstTag);
    // The tags are freed before the model is looked at, so the model must not depend on the data
    // of its tag.
    swf_FreeTags(&m);
    ASSERT_TRUE(fromfile.file) << fromfile.messages;
    EXPECT_EQ(fromfile.file->method_bodies->num, 1);
}

TEST(ReadAbc, OtherVersionWarns)
{
    Parts p;
    // The bytes 10 00 2f 00 read as 002f0010, which is the number in the message. A different
    // version is only worth a warning and the file is still read.
    p.version = std::string("\x10\x00\x2f\x00", 4);
    Read r = read_bytes(p.bytes());
    EXPECT_TRUE(r.file);
    EXPECT_EQ(r.messages, "Warning: unknown AVM2 version 002f0010\n");
}

TEST(ReadAbc, BranchesAndSwitchesPointAtItems)
{
    Parts p;
    // 0 pushbyte 1; 2 iftrue ->10; 6 jump ->22 (the end); 10 lookupswitch
    // default ->0, cases ->21, ->22; 21 returnvoid
    std::string code = "\x24\x01" + std::string("\x11") + s24(4) + "\x10" + s24(12) + "\x1b" + s24(-10) +
                       u30(1) + s24(11) + s24(12) + kReturnVoid;
    // iftrue and jump count from their end: 2 + 4 + 4 = 10 and 6 + 4 + 12 = 22. lookupswitch
    // counts from its own first byte: 10 - 10 = 0, 10 + 11 = 21 and 10 + 12 = 22. Its case count
    // is stored less one, so the 1 stands for two cases, and the instruction takes 1 + 3 + 1 + 6 =
    // 11 bytes.
    p.bodies = u30(1) + body(0, code);
    Read r = read_bytes(p.bytes());
    ASSERT_TRUE(r.file) << r.messages;
    EXPECT_EQ(r.messages, "");
    CodeItem *c = first_code(r.file.get(), 0);
    EXPECT_EQ(names(c), "pushbyte iftrue jump lookupswitch returnvoid");
    CodeItem *iftrue = c->next, *jump = iftrue->next, *sw = jump->next, *ret = sw->next;
    EXPECT_EQ(iftrue->branch, sw);
    // A branch to the end of the code has no target item.
    EXPECT_EQ(jump->branch, nullptr);
    const LookupSwitch *table = static_cast<const LookupSwitch *>(sw->data[0]);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->def, c);
    ASSERT_EQ(list_length_(table->targets), 2);
    EXPECT_EQ(table->targets->entry, ret);
    EXPECT_EQ(table->targets->next->entry, nullptr);
    EXPECT_EQ(sw->pos, 10);
}

TEST(ReadAbc, OperandsOfEveryKind)
{
    Parts p;
    // ints 1 -5; uints 1 4000000000; doubles 1 0.5; strings 1 "x" 2 "" 3 "r";
    // namespaces 1 public ""; sets 1 {ns 1}; multinames 1 ::x, 2
    // MultinameL over set 1.
    double half = 0.5;
    // The eight bytes as they lie in memory, which is the low-byte-first order of the file on a
    // little-endian machine.
    std::string d(reinterpret_cast<const char *>(&half), 8);
    p.pool = u30(2) + u30(static_cast<uint32_t>(-5)) + u30(2) + u30(4000000000u) + u30(2) + d + u30(4) +
             str("x") + str("") + str("r") + u30(2) + byte(0x16) + u30(2) + u30(2) + u30(1) + u30(1) +
             u30(3) + byte(0x07) + u30(1) + u30(1) + byte(0x1b) + u30(1);
    // Two methods and one class, so that newfunction, newclass and callstatic have something to
    // name. Method 1 is used by the code of method 0 before its own body has been read.
    p.methods = u30(2) + method() + method();
    p.classes = one_class();
    std::string code = "\x2d" + u30(1) + "\x2e" + u30(1) + "\x2f" + u30(1) + "\x2c" + u30(3) + "\x31" +
                       u30(1) + "\x24\xff" + "\x25" + u30(300) + "\x62" + u30(4) + "\x66" + u30(2) +
                       "\xef\x01" + u30(3) + "\x02" + u30(0) + "\x40" + u30(1) + "\x58" + u30(0) + "\x44" +
                       u30(1) + u30(0) + kReturnVoid;
    p.bodies = u30(2) + body(0, code) + body(1, kReturnVoid);
    Read r = read_bytes(p.bytes());
    ASSERT_TRUE(r.file) << r.messages;
    AbcFile *f = r.file.get();
    CodeItem *c = first_code(f, 0);
    EXPECT_EQ(names(c), "pushint pushuint pushdouble pushstring pushnamespace pushbyte pushshort getlocal "
                        "getproperty debug newfunction newclass callstatic returnvoid");
    EXPECT_EQ(code_operand_int(c, 0), -5);
    c = c->next;
    // The operand comes back as an int, and 4000000000 does not fit a signed one; the cast
    // restores the unsigned value.
    EXPECT_EQ(static_cast<uint32_t>(code_operand_int(c, 0)), 4000000000u);
    c = c->next;
    EXPECT_EQ(*static_cast<double *>(c->data[0]), 0.5);
    c = c->next;
    EXPECT_EQ(std::string(static_cast<CountedString *>(c->data[0])->str), "r");
    c = c->next;
    EXPECT_EQ(take(namespace_tostring(static_cast<Namespace *>(c->data[0]))), "[public]\"\"");
    c = c->next;
    // The byte is ff. Taking only the low eight bits as signed gives -1, whether the operand holds
    // 255 or -1.
    EXPECT_EQ(static_cast<int8_t>(code_operand_int(c, 0)), -1);
    c = c->next;
    EXPECT_EQ(code_operand_int(c, 0), 300);
    c = c->next;
    EXPECT_EQ(code_operand_int(c, 0), 4);
    c = c->next;
    EXPECT_EQ(take(multiname_tostring(static_cast<Multiname *>(c->data[0]))), "<l,multi>{[public]\"\"}");
    c = c->next;
    // debug starts with a type byte, 1 here, which does not show up among the operands: operand 0
    // is the name and operand 1 the register 2.
    EXPECT_STREQ(static_cast<const char *>(c->data[0]), "r");
    EXPECT_EQ(code_operand_int(c, 1), 2);
    c = c->next;
    EXPECT_EQ(c->data[0], at<AbcMethod>(f->methods, 1));
    c = c->next;
    EXPECT_EQ(c->data[0], at<AbcClass>(f->classes, 0));
    // callstatic names a method whose body comes later; the item holds the
    // body.
    c = c->next;
    EXPECT_EQ(c->data[0], at<AbcMethod>(f->methods, 1)->body);
    ASSERT_NE(c->data[0], nullptr);
}

TEST(ReadAbc, TraitsOfEveryKind)
{
    Parts p;
    p.methods = u30(4) + method() + method() + method() + method();
    p.classes = one_class();
    // slot 1 var ::x = int -5 (index 1 of the ints), const with no value,
    // method, getter, setter, function, class; the const carries metadata.
    p.pool = u30(2) + u30(static_cast<uint32_t>(-5)) + kPool.substr(1);
    // Each trait is a name, the kind byte, two numbers and what its kind adds. The slot has id 1,
    // type 1, value index 1 and value kind 0x03. For the const the value index is 0, so no value
    // kind follows; its byte 0x46 is kind 6 with the metadata attribute 0x40, hence the count 2
    // and two indices behind it. For the others the two numbers are an id and the index of the
    // method or class.
    std::string traits = u30(7) + u30(1) + byte(0x00) + u30(1) + u30(1) + u30(1) + byte(0x03) + u30(1) +
                         byte(0x46) + u30(2) + u30(0) + u30(0) + u30(2) + u30(0) + u30(0) + u30(1) +
                         byte(0x01) + u30(3) + u30(1) + u30(1) + byte(0x12) + u30(4) + u30(2) + u30(1) +
                         byte(0x23) + u30(5) + u30(2) + u30(1) + byte(0x05) + u30(6) + u30(3) + u30(1) +
                         byte(0x04) + u30(7) + u30(0);
    p.scripts = u30(1) + u30(0) + traits;
    p.bodies = u30(1) + body(0, kReturnVoid);
    Read r = read_bytes(p.bytes());
    ASSERT_TRUE(r.file) << r.messages;
    List *list = at<AbcScript>(r.file->scripts, 0)->traits;
    ASSERT_EQ(list_length_(list), 7);
    std::vector<Trait *> t;
    for (Trait *x : list_items<Trait>(list))
        t.push_back(x);
    EXPECT_EQ(t[0]->kind, TRAIT_SLOT);
    EXPECT_EQ(t[0]->slot_id, 1);
    EXPECT_EQ(take(multiname_tostring(t[0]->type_name)), "<q>[public]::x");
    EXPECT_EQ(take(constant_tostring(t[0]->value)), "-5");
    EXPECT_EQ(t[1]->kind, TRAIT_CONST);
    EXPECT_EQ(t[1]->attributes, TRAIT_ATTR_METADATA);
    EXPECT_EQ(t[1]->value, nullptr);
    EXPECT_EQ(t[2]->method, at<AbcMethod>(r.file->methods, 1));
    // The link back to the trait is checked on method 1, which a single trait names; getter and
    // setter share method 2.
    EXPECT_EQ(t[2]->method->trait, t[2]);
    EXPECT_EQ(t[3]->kind, TRAIT_GETTER);
    EXPECT_EQ(t[3]->attributes, TRAIT_ATTR_FINAL);
    EXPECT_EQ(t[4]->kind, TRAIT_SETTER);
    EXPECT_EQ(t[4]->attributes, TRAIT_ATTR_OVERRIDE);
    EXPECT_EQ(t[5]->kind, TRAIT_FUNCTION);
    EXPECT_EQ(t[6]->kind, TRAIT_CLASS);
    EXPECT_EQ(t[6]->cls, at<AbcClass>(r.file->classes, 0));
    EXPECT_EQ(t[6]->slot_id, 7);
}

TEST(ReadAbc, DefaultValuesOfTheValueKindsNeedNoIndex)
{
    Parts p;
    // Undefined, false, true and null are their own value whatever the
    // index; a string default takes its index; a namespace constant is of
    // its own kind whatever the kind of the namespace it names.
    std::string defaults = u30(6) + u30(0) + byte(0x00) + u30(0) + byte(0x0a) + u30(0) + byte(0x0b) + u30(0) +
                           byte(0x0c) + u30(1) + byte(0x01) + u30(1) + byte(0x08);
    // The defaults are pairs of index and kind, with their count in front. Six parameters are
    // declared because there may not be more defaults than parameters.
    p.methods = u30(1) + method(6, METHOD_HAS_OPTIONAL, defaults);
    Read r = read_bytes(p.bytes());
    ASSERT_TRUE(r.file) << r.messages;
    std::string texts;
    for (Constant *c : list_items<Constant>(at<AbcMethod>(r.file->methods, 0)->optional_parameters))
        texts += take(constant_tostring(c)) + " ";
    EXPECT_EQ(texts, "undefined false true null x [namespace]\"\" ");
}

TEST(ReadAbc, NamesThatPointNowhere)
{
    struct Case {
        const char *what;
        std::string sets;       // the namespace set table
        std::string multinames; // the multiname table: entry 2 is used by getlex
        const char *name;       // the text of entry 2
        const char *messages;
    } cases[] = {
        // A set member without entry is the zero namespace.
        {"set members", u30(2) + u30(3) + u30(1) + u30(0) + u30(9),
         u30(3) + byte(0x07) + u30(1) + u30(1) + byte(0x09) + u30(1) + u30(1),
         "<multi>{[public]\"\",[any]*,[any]*}::x",
         "Zero entry in namespace set\nError: Illegal reference to namespace #9 in constant pool.\n"},
        // A QName in a namespace without entry has no namespace.
        {"qname namespace", u30(0), u30(3) + byte(0x07) + u30(1) + u30(1) + byte(0x07) + u30(5) + u30(1),
         "<q>NULL::x", "Error: Illegal reference to namespace #5 in constant pool.\n"},
        // A generic type applied to two parameters reads as the type itself,
        // and the table goes on behind both parameters.
        {"type name", u30(0),
         u30(3) + byte(0x07) + u30(1) + u30(1) + byte(0x1d) + u30(1) + u30(2) + u30(1) + u30(1),
         "<q>[public]::x", ""},
    };
    // All three cases still give a file, even where the message starts with "Error". The messages
    // are compared whole, so an additional one would fail the test too.
    for (const Case &c : cases) {
        Parts p;
        p.pool = kNamespaces + c.sets + c.multinames;
        // getlex names entry 2 and leaves a value on the stack, which the pop (0x29) takes away
        // before the return.
        p.bodies = u30(1) + body(0, "\x60" + u30(2) + "\x29" + kReturnVoid);
        Read r = read_bytes(p.bytes());
        ASSERT_TRUE(r.file) << c.what << ": " << r.messages;
        EXPECT_EQ(r.messages, c.messages) << c.what;
        CodeItem *getlex = first_code(r.file.get(), 0);
        EXPECT_EQ(take(multiname_tostring(static_cast<Multiname *>(getlex->data[0]))), c.name) << c.what;
    }
}

TEST(ReadAbc, InternalOpcodesAreNoInstructions)
{
    Parts p;
    // The byte is reported and left out, and parsing goes on with the byte behind it; the file is
    // not refused for it.
    p.bodies = u30(1) + body(0, "\xfb" + kReturnVoid);
    Read r = read_bytes(p.bytes());
    ASSERT_TRUE(r.file);
    EXPECT_EQ(r.messages, "Can't parse opcode fb\n");
    EXPECT_EQ(names(first_code(r.file.get(), 0)), "returnvoid");
}

TEST(ReadAbc, PiecesOnTheirOwn)
{
    FilePtr f(abc_file_new());
    // Made without a body, which the callstatic further down depends on.
    abc_method_new(f.get(), nullptr, 0);
    PoolPtr pool(pool_new());

    // Code with a branch, and the items by offset.
    TagPtr code = tag_of("\x26\x11" + s24(0) + kReturnVoid);
    // Receives the table from offsets to items. The code is 6 bytes: pushtrue at 0, iftrue at 1 to
    // 4, returnvoid at 5. The branch offset 0 therefore leads to the instruction right behind
    // iftrue.
    CodeLookup *lookup = nullptr;
    CodeItem *c = code_parse(code.get(), 6, f.get(), pool.get(), &lookup);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(names(c), "pushtrue iftrue returnvoid");
    EXPECT_EQ(c->next->branch, c->next->next);
    EXPECT_EQ(code_atposition(lookup, 5), c->next->next);
    // Offset 6 is the end of the code: there is no item, just as for a branch to the end. Offset 3
    // below lies inside iftrue and draws a warning.
    EXPECT_EQ(code_atposition(lookup, 6), nullptr);
    CaptureStderr();
    EXPECT_EQ(code_atposition(lookup, 3), nullptr);
    // The offset counts from the position of the item: 1 - 5 = -4. The last argument is the code
    // length, shown in parentheses in the message.
    EXPECT_EQ(pos2code(lookup->table, c->next, -5, 6), nullptr);
    EXPECT_EQ(
        GetCapturedStderr(),
        "Warning: Invalid jump to 3 (6)\nWarning: Invalid jump instruction \"iftrue\" from 1 to -4 (6)\n");
    // The table and the items are freed separately, so a caller that asked for the table has to
    // release both.
    codelookup_free(lookup);
    code_free(c);
    // callstatic of a method whose body is not there.
    TagPtr call = tag_of("\x44" + u30(0) + u30(0));
    CaptureStderr();
    EXPECT_EQ(code_parse(call.get(), 3, f.get(), pool.get(), &lookup), nullptr);
    // The pointer still held the freed table of the first parse. A failed parse has to clear it,
    // or a caller that cleans up would free the table twice.
    EXPECT_EQ(lookup, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Error: callstatic of method 0, which has no body\n");

    // A trait list kept and read over, and one of an unknown kind.
    std::string slot = u30(1) + u30(1) + byte(0x00) + u30(3) + u30(0) + u30(0);
    // Pool and trait list share one tag: reading the pool leaves the position at the start of the
    // list, which is saved below to go over the same bytes again.
    TagPtr traits = tag_of(kPool + slot);
    ASSERT_EQ(pool_read(pool.get(), traits.get()), 1);
    size_t at = traits->pos;
    List *list = traits_parse(traits.get(), pool.get(), f.get());
    ASSERT_EQ(list_length_(list), 1);
    EXPECT_EQ(static_cast<Trait *>(list->entry)->slot_id, 3);
    traits_free(list);
    swf_SetTagPos(traits.get(), static_cast<U32>(at));
    // Skipping must use up exactly the bytes that parsing does, here to the end of the tag;
    // otherwise whatever follows a skipped list would be read from the wrong place.
    EXPECT_EQ(traits_skip(traits.get()), 1);
    EXPECT_EQ(traits->pos, traits->len);
    // One trait with name 1 and kind 8. Both ways through the list have to stop at it and print
    // the same message: skipping returns 0 and parsing a null list.
    TagPtr odd = tag_of(u30(1) + u30(1) + byte(0x08));
    CaptureStderr();
    EXPECT_EQ(traits_skip(odd.get()), 0);
    swf_SetTagPos(odd.get(), 0);
    EXPECT_EQ(traits_parse(odd.get(), pool.get(), f.get()), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Can't parse trait type 8\nCan't parse trait type 8\n");
}

// ---- broken files ----

TEST(ReadAbc, BrokenFilesGiveNothing)
{
    // The largest 32-bit count. The pool message shows one less, since entry 0 is not stored. The
    // lookupswitch count is stored less one, so its message must show 4294967296 and not wrap to
    // 0.
    const uint32_t kHuge = 0xffffffffu;
    // The pool up to an empty set table, so that a case can go on with a multiname table of its
    // own.
    std::string no_sets = kNamespaces + u30(0);
    struct Case {
        const char *what;
        // Changes one section of an otherwise well-formed file, so that the expected message can
        // be traced to that change.
        std::function<void(Parts &)> change;
        // A part of the messages is enough. In the jump messages the second number is the target
        // and the one in parentheses the code length: a jump at 0 with offset 100 goes to 0 + 4 +
        // 100 = 104 in 5 bytes, and an iftrue at 1 with offset -20 to 1 + 4 - 20 = -15.
        const char *message;
    } cases[] = {
        {"pool count", [&](Parts &p) { p.pool = u30(kHuge); }, "4294967294 int entries in the"},
        {"method count", [&](Parts &p) { p.methods = u30(kHuge); }, "4294967295 method entries in the"},
        {"parameter count", [&](Parts &p) { p.methods = u30(1) + u30(kHuge); },
         "4294967295 parameter entries"},
        {"trait count", [&](Parts &p) { p.scripts = u30(1) + u30(0) + u30(kHuge); },
         "4294967295 trait entries"},
        {"body count", [&](Parts &p) { p.bodies = u30(kHuge); }, "4294967295 method body entries"},
        {"exception count", [&](Parts &p) { p.bodies = u30(1) + body(0, kReturnVoid, u30(kHuge)); },
         "4294967295 exception entries"},
        {"string length", [&](Parts &p) { p.pool = u30(0) + u30(0) + u30(0) + u30(2) + u30(1000) + "x"; },
         "string of 1000 bytes in the"},
        {"code length",
         [&](Parts &p) { p.bodies = u30(1) + body(0, "").substr(0, 5) + u30(1000) + kReturnVoid; },
         "code of 1000 bytes in the"},
        {"operand past the code", [&](Parts &p) { p.bodies = u30(1) + body(0, "\x24"); },
         "instruction pushbyte at 0 runs past the end of its code"},
        {"case count without wrap",
         [&](Parts &p) { p.bodies = u30(1) + body(0, "\x1b" + s24(0) + u30(kHuge) + kReturnVoid); },
         "4294967296 lookupswitch cases"},
        {"jump past the code",
         [&](Parts &p) { p.bodies = u30(1) + body(0, "\x10" + s24(100) + kReturnVoid); },
         "Warning: Invalid jump instruction \"jump\" from 0 to 104 (5)\n"},
        {"branch before the code",
         [&](Parts &p) { p.bodies = u30(1) + body(0, "\x26\x11" + s24(-20) + kReturnVoid); },
         "Warning: Invalid jump instruction \"iftrue\" from 1 to -15 (6)\n"},
        {"jump into an instruction",
         [&](Parts &p) { p.bodies = u30(1) + body(0, "\x10" + s24(-2) + kReturnVoid); },
         "Warning: Invalid jump instruction \"jump\" from 0 to 2 (5)\n"},
        {"switch case past the code",
         [&](Parts &p) {
             // The switch begins at 2 and the code is 11 bytes long. Its default goes to 2 + 9 =
             // 11, the end, which is allowed; its only case goes to 2 + 50 = 52, which is not.
             p.bodies = u30(1) + body(0, raw("\x24\x00\x1b") + s24(9) + u30(0) + s24(50) + kReturnVoid);
         },
         "Warning: Invalid jump instruction \"lookupswitch\" from 2 to 52 (11)\n"},
        {"exception past the code",
         [&](Parts &p) {
             // The range from 0 to 1 fits the one byte of code, because an end equal to the length
             // is allowed. Only the handler at 7 lies outside.
             p.bodies = u30(1) + body(0, kReturnVoid, u30(1) + u30(0) + u30(1) + u30(7) + u30(0) + u30(0));
         },
         "Warning: Invalid jump to 7 (1)\n"},
        {"trait kind in both passes",
         [&](Parts &p) { p.scripts = u30(1) + u30(0) + u30(1) + u30(1) + byte(0x07) + u30(0) + u30(0); },
         "Can't parse trait type 7\n"},
        {"trait kind of a body",
         [&](Parts &p) { p.bodies = u30(1) + body(0, kReturnVoid, u30(0), u30(1) + u30(1) + byte(0x0f)); },
         "Can't parse trait type 15\n"},
        {"multiname kind", [&](Parts &p) { p.pool = no_sets + u30(2) + byte(0x42); },
         "can't parse type 66 multinames yet\n"},
        {"type name without base",
         [&](Parts &p) { p.pool = no_sets + u30(2) + byte(0x1d) + u30(5) + u30(1) + u30(1); },
         "Error: Illegal reference to multiname #5 in constant pool.\n"},
        {"more defaults than parameters",
         [&](Parts &p) {
             // One parameter, but two pairs of index and kind behind the flags.
             p.methods =
                 u30(1) + method(1, METHOD_HAS_OPTIONAL, u30(2) + u30(0) + byte(0) + u30(0) + byte(0));
         },
         "ERROR: method 0 has 2 default values for 1 parameters\n"},
        {"body of no method", [&](Parts &p) { p.bodies = u30(1) + body(5, kReturnVoid); },
         "Invalid method number: 5\n"},
        {"script init", [&](Parts &p) { p.scripts = u30(1) + u30(9) + u30(0); },
         "Invalid method number: 9\n"},
        {"instance initialiser", [&](Parts &p) { p.classes = one_class(7, 0); },
         "Invalid method number: 7\n"},
        {"class initialiser", [&](Parts &p) { p.classes = one_class(0, 8); }, "Invalid method number: 8\n"},
        {"method trait",
         [&](Parts &p) { p.scripts = u30(1) + u30(0) + u30(1) + u30(1) + byte(0x01) + u30(1) + u30(3); },
         "Invalid method number: 3\n"},
        {"class trait",
         [&](Parts &p) { p.scripts = u30(1) + u30(0) + u30(1) + u30(1) + byte(0x04) + u30(1) + u30(2); },
         "Invalid class number: 2\n"},
        {"newfunction",
         [&](Parts &p) { p.bodies = u30(1) + body(0, "\x40" + u30(9) + "\x29" + kReturnVoid); },
         "Invalid method number: 9\n"},
        {"newclass", [&](Parts &p) { p.bodies = u30(1) + body(0, "\x58" + u30(3) + kReturnVoid); },
         "Invalid class number: 3\n"},
        {"callstatic of a method without body",
         [&](Parts &p) {
             // Method 1 exists but only method 0 gets a body. The index alone is therefore valid,
             // and it is the missing body that makes the file fail.
             p.methods = u30(2) + method() + method();
             p.bodies = u30(1) + body(0, "\x44" + u30(1) + u30(0) + "\x29" + kReturnVoid);
         },
         "Error: callstatic of method 1, which has no body\n"},
        {"bytes left over", [&](Parts &p) { p.tail = raw("\x00\x00"); },
         "ERROR: 2 unparsed bytes remaining in ABC block\n"},
    };
    for (const Case &c : cases) {
        // Fresh sections for each case, so that no change carries over into the next one.
        Parts p;
        c.change(p);
        Read r = read_bytes(p.bytes());
        EXPECT_FALSE(r.file) << c.what;
        EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.what << ": " << r.messages;
    }
}

// Every cut of a foreign file, and of its DoABC header, is refused with a
// message.
TEST(ReadAbc, EveryTruncationIsRefused)
{
    Movie *m = swf_OpenSWF((testutil::source_dir() + "/tests/as3/abc/fixtures/haxe/main.swf").c_str());
    ASSERT_NE(m, nullptr);
    const Tag *abc = m->firstTag;
    while (abc && abc->id != TAG_DOABC)
        abc = abc->next;
    ASSERT_NE(abc, nullptr);
    // The bytes are copied out before the tags are freed. The movie itself came from swf_OpenSWF
    // and needs its own free, unlike the Movie objects that other tests keep on the stack.
    const std::string data = tag_data(abc);
    swf_FreeTags(m);
    free(m);
    // Runs from no bytes at all to all but the last one. The asserts stop at the first length that
    // fails and print it.
    for (size_t n = 0; n < data.size(); n++) {
        Read r = read_bytes(data.substr(0, n), TAG_DOABC);
        ASSERT_FALSE(r.file) << n;
        ASSERT_NE(r.messages, "") << n;
    }
    // The full data is still accepted, so the refusals above are due to the cuts and not to the
    // file.
    EXPECT_TRUE(read_bytes(data, TAG_DOABC).file);
}
