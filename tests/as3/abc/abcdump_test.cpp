// The text dump of ABC files and constant pools.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abctest.h"
#include "as3/abc/abcdump.h"
#include "as3/abc/assets.h"
#include "as3/abc/abcread.h"
#include "tests/support/testutil.h"

using namespace abctest;

namespace
{

// Builds small ABC models and pools in memory, dumps them into a temporary file and compares the
// text with the expected one. The whole-file and pool tests first write the model into a tag and
// dump what the reader makes of it, since the figures in the body headers and the uncounted
// entries come from reading; the other tests dump the model as it was built. The last test counts
// lines instead, because there it matters how often and where each body appears. The asset
// callback is a global, so the test that replaces it must also put it back.
MultinamePtr mn(const char *text)
{
    return MultinamePtr(multiname_fromstring(text));
}

// What print writes on a stream.
template <class Print> std::string printed(Print print)
{
    // The dump functions write on a FILE, so the text takes the way through a real file. The
    // directory object has to live until read_file has returned.
    testutil::TempDir dir;
    std::string path = dir.file("out");
    FILE *fo = fopen(path.c_str(), "w");
    print(fo);
    // Closing comes before reading: until then part of the text may still sit in the buffer of the
    // stream.
    fclose(fo);
    return testutil::read_file(path);
}

// The file as the reader gives it back after writing: with the header
// figures of its bodies.
FilePtr written_and_read(AbcFile *f)
{
    // A DoABC tag carries the flags and the name in front of the file, so the name set on the
    // model comes back too. The result is a second model with its own owner; the one passed in
    // still belongs to the caller.
    TagPtr t = new_tag(TAG_DOABC);
    swf_WriteABC(t.get(), f);
    return FilePtr(swf_ReadABC(t.get()));
}

// An address that is only compared and never followed. It shows whether the dump hands the pointer
// of the class on to the callback.
Asset *const kAsset = reinterpret_cast<Asset *>(0x10);

// Stands in for swf_DumpAsset during one dump. It prints the prefix it is given, so the expected
// text also checks the indentation that reaches the callback.
void show_asset(FILE *fo, Asset *asset, const char *prefix)
{
    fprintf(fo, "%s[asset %s]\n", prefix, asset == kAsset ? "of the class" : "?");
}

} // namespace

TEST(DumpAbc, WholeFile)
{
    FilePtr built(abc_file_new());
    AbcFile *f = built.get();
    f->name = strdup("lib");
    add_metadata(f, "Meta", "key", "value");

    AbcClass *cls = abc_class_new2(f, "a::Thing", "Object");
    abc_class_sealed(cls);
    abc_class_final(cls);
    abc_class_protectedNS(cls, "a:Thing");
    abc_class_add_interface(cls, mn("a::IThing").get());
    // A static member: its line is expected between the static constructor and the constructor,
    // ahead of the instance members.
    abc_class_staticslot(cls, mn("LIMIT").get(), mn("int").get())->value = constant_new_int(3);
    AbcMethod *m = abc_class_method(cls, multiname_fromstring("String"), mn("name").get());
    m->name = strdup("name");
    // The only flag set by hand. The has_optional in the expected header comes from the list of
    // default values filled below.
    m->flags = METHOD_NEED_REST;
    for (const char *p : {"int", "Number"})
        list_append_(&m->parameters, multiname_fromstring(p));
    // Defaults belong to the last parameters: with one value for two parameters, it is Number that
    // gets 0.500000, and int has none.
    list_append_(&m->optional_parameters, constant_new_float(0.5));
    m->trait->attributes = TRAIT_ATTR_FINAL | TRAIT_ATTR_OVERRIDE;
    // This method belongs to no class and no script and has no name, so newfunction shows it by
    // its number, and its body is listed under the internal methods at the end.
    AbcMethod *inner = abc_method_new(f, nullptr, 1);
    inner->body->code = abc_returnvoid(nullptr);
    // The calls nest from the first instruction outwards: getlocal_0, pushscope, newfunction, pop.
    // A null list starts new code, and each call gives back the list to go on with.
    CodeItem *c = abc_pop(abc_newfunction(abc_pushscope(abc_getlocal_0(nullptr)), inner));
    m->body->code = abc_returnvalue(abc_pushstring(c, "n"));

    AbcScript *script = abc_initscript(f);
    abc_initscript_addClassTrait(script, cls->classname, cls);
    // The object from getscopeobject stays on the stack below the class until initproperty takes
    // both. Object is a scope only while newclass runs: the depth goes 0, 1, 2 and back to 1 with
    // popscope, which gives the 0-2 of the expected header.
    c = abc_pushscope(abc_getlex(abc_getscopeobject(abc_pushscope(abc_getlocal_0(nullptr)), 0), "Object"));
    c = abc_initproperty2(abc_popscope(abc_newclass(abc_getlex(c, "Object"), cls)), cls->classname);
    script->method->body->code = abc_returnvoid(c);

    FilePtr read = written_and_read(f);
    ASSERT_TRUE(read);
    // The callback is replaced only after the ASSERT, whose early return would otherwise leave it
    // in place for later tests, and it is set back directly after the dump.
    abc_dump_asset = show_asset;
    // The pointer is put on the copy that was read, since that is the model being dumped.
    static_cast<AbcClass *>(array_getvalue(read->classes, 0))->asset = kAsset;
    std::string text = printed([&](FILE *fo) { swf_DumpABC(fo, read.get(), "| "); });
    abc_dump_asset = swf_DumpAsset;
    // In front of each instruction stand the stack and scope depths before it runs: pushscope at
    // 1:0 is followed by 0:1. The method has 4 locals: the object itself, two parameters and the
    // rest array. The empty line after a body carries no prefix.
    EXPECT_EQ(text,
              "| #\n"
              "| #name: lib\n"
              "| #\n"
              "| #Metadata \"Meta\":\n"
              "| #  key=value\n"
              "| #\n"
              "| sealed final protectedNS([protected]a:Thing) class <q>[public]a::Thing extends "
              "<q>[public]::Object implements <q>[public]a::IThing| {\n"
              "|      staticconstructor * =()(0 params, 0 optional)\n"
              "|     [stack:0 locals:1 scope:2-2 flags:]\n"
              "|     {\n"
              "|         00000) + 0:0 returnvoid \n"
              "|     }\n"
              "\n"
              "|     slot 1: var <q>[public]::LIMIT:<q>[public]::int = 3\n"
              "|      constructor * <q>[public]a::Thing=()(0 params, 0 optional)\n"
              "|     [stack:0 locals:1 scope:2-2 flags:]\n"
              "|     {\n"
              "|         00000) + 0:0 returnvoid \n"
              "|     }\n"
              "\n"
              "|     final override  method <q>[public]::String <q>[public]::name=name(<q>[public]::int, "
              "<q>[public]::Number = 0.500000)(2 params, 1 optional)\n"
              "|     [stack:1 locals:4 scope:2-3 flags: need_rest has_optional] slot:1\n"
              "|     {\n"
              "|         00000) + 0:0 getlocal_0 \n"
              "|         00001) + 1:0 pushscope \n"
              "|         00002) + 0:1 newfunction [method 00000001 ]\n"
              "|         00003) + 1:1 pop \n"
              "|         00004) + 0:1 pushstring \"n\"\n"
              "|         00005) + 1:1 returnvalue \n"
              "|     }\n"
              "\n"
              "|     [asset of the class]\n"
              "| }\n"
              "| \n"
              "|  initmethod * init=()(0 params, 0 optional)\n"
              "| [stack:2 locals:1 scope:0-2 flags:]\n"
              "| {\n"
              "|     00000) + 0:0 getlocal_0 \n"
              "|     00001) + 1:0 pushscope \n"
              "|     00002) + 0:1 getscopeobject 0\n"
              "|     00003) + 1:1 getlex <q>[public]::Object\n"
              "|     00004) + 2:1 pushscope \n"
              "|     00005) + 1:2 getlex <q>[public]::Object\n"
              "|     00006) + 2:2 newclass [classinfo 00000000 <q>[public]a::Thing]\n"
              "|     00007) + 2:2 popscope \n"
              "|     00008) + 2:1 initproperty <q>[public]a::Thing\n"
              "|     00009) + 0:1 returnvoid \n"
              "| }\n"
              "\n"
              "| slot 1: class <q>[public]a::Thing=<q>[public]a::Thing\n"
              "\n"
              "| //internal (non-class non-script) methods:\n"
              "|  internalmethod * 00000001 =()(0 params, 0 optional)\n"
              "| [stack:0 locals:1 scope:1-1 flags:]\n"
              "| {\n"
              "|     00000) + 0:0 returnvoid \n"
              "| }\n"
              "\n");
}

TEST(DumpAbc, FileWithoutNameStartsWithItsFirstClass)
{
    FilePtr f(abc_file_new());
    // Without a superclass the line has no extends part, and without a file name there is no block
    // of # lines before the class.
    AbcClass *cls = abc_class_new2(f.get(), "Main", nullptr);
    cls->flags = 0x30;
    std::string text = printed([&](FILE *fo) { swf_DumpABC(fo, f.get(), ""); });
    // Flags the model does not know are shown with the line they end.
    EXPECT_EQ(text, "class <q>[public]::Mainextra flags=30\n{\n}\n\n");
}

TEST(DumpAbc, TraitLines)
{
    FilePtr f(abc_file_new());
    AbcMethod *m = abc_method_new(f.get(), nullptr, 0);
    m->name = strdup("f");
    List *traits = nullptr;
    // The kind sits in the low four bits of the byte and the attributes above them, so one number
    // describes both: 0x12 is a final getter.
    struct Case {
        int kind_byte;
        const char *line;
    } cases[] = {
        {TRAIT_METHOD | TRAIT_ATTR_FINAL, "final  method * <q>[public]::t=f()(0 params, 0 optional)\n"},
        {TRAIT_GETTER | TRAIT_ATTR_OVERRIDE, "override  getter * <q>[public]::t=f()(0 params, 0 optional)\n"},
        {TRAIT_SETTER | TRAIT_ATTR_METADATA,
         "<metadata> setter * <q>[public]::t=f()(0 params, 0 optional)\n"},
        {TRAIT_FUNCTION, " function * <q>[public]::t=f()(0 params, 0 optional)\n"},
        {TRAIT_CLASS, "slot 5: class <q>[public]::t=00000000\n"},
        {TRAIT_CONST, "slot 5: const <q>[public]::t:NULL  \n"},
        {9, "    can't dump trait type 9\n"},
    };
    for (const Case &c : cases) {
        Trait *t = trait_new(c.kind_byte, multiname_fromstring("t"), 5, 0, nullptr);
        // Only kinds 1 to 5 without the class kind, that is method, getter, setter and function,
        // get the method. Slot id 5 is given to all of them but appears only in the class and
        // const lines.
        if (c.kind_byte & 0x0f && (c.kind_byte & 0x0f) != TRAIT_CLASS && (c.kind_byte & 0x0f) < 6)
            t->method = m;
        list_append_(&traits, t);
        std::string text = printed([&](FILE *fo) { traits_dump(fo, "", traits, f.get(), nullptr); });
        EXPECT_EQ(text, c.line) << c.kind_byte;
        // The method belongs to the file and is used again by the next case; only the trait and
        // its list go here. The list pointer is then cleared so that the next case starts with an
        // empty list.
        traits_free(traits);
        traits = nullptr;
    }
}

TEST(DumpAbc, Pool)
{
    // A pool as read from a file: the entries at their indices, uncounted.
    PoolPtr built(pool_new());
    // The counts expected below include entry 0, so one integer gives "2 integers". The multiname
    // brings its own name x, its namespace and the string a with it: with "s" and entry 0 that
    // makes 4 strings.
    pool_register_int(built.get(), -5);
    pool_register_uint(built.get(), 7);
    pool_register_float(built.get(), 0.5);
    pool_register_string(built.get(), "s");
    pool_register_multiname2(built.get(), "a::x");
    TagPtr t = new_tag();
    pool_write(built.get(), t.get());
    PoolPtr pool(pool_new());
    ASSERT_EQ(pool_read(pool.get(), t.get()), 1);

    const char *headers =
        "2 integers\n2 unsigned integers\n2 floats\n4 strings\n2 namespaces\n1 namespace sets\n"
        "2 multinames\n";
    EXPECT_EQ(printed([&](FILE *fo) { pool_dump(pool.get(), fo, 0); }), headers);
    // Level 1 lists the entries of the tables except the floats, for which only the count is
    // shown; level 2 further down lists the floats alone. The first number of an entry line is 0
    // because reading counts no uses.
    EXPECT_EQ(printed([&](FILE *fo) { pool_dump(pool.get(), fo, 1); }), "2 integers\n"
                                                                        "    0 1) -5\n"
                                                                        "2 unsigned integers\n"
                                                                        "    0 1) 7\n"
                                                                        "2 floats\n"
                                                                        "4 strings\n"
                                                                        "    0 1) s\n"
                                                                        "    0 2) x\n"
                                                                        "    0 3) a\n"
                                                                        "2 namespaces\n"
                                                                        "    0 1) [public]a\n"
                                                                        "1 namespace sets\n"
                                                                        "2 multinames\n"
                                                                        "    0 1) <q>[public]a::x\n");
    EXPECT_EQ(printed([&](FILE *fo) { pool_dump(pool.get(), fo, 2); }),
              "2 integers\n2 unsigned integers\n2 floats\n    0 1) 0.500000\n4 strings\n2 namespaces\n"
              "1 namespace sets\n2 multinames\n");
}

// Methods named by the traits of method bodies are shown inside those
// bodies; a ring of them, or a chain too long, ends in first lines, and
// every body is still shown once.
TEST(DumpAbc, MethodsInBodyTraits)
{
    struct Case {
        const char *what;
        int methods; // the init method's body names method 1, whose body names method 2, ...
        bool ring;   // ... and the last names the init method again
        int nested;  // bodies shown inside the init method's
    } cases[] = {{"ring", 3, true, 2}, {"chain", 20, false, 15}};
    for (const Case &c : cases) {
        FilePtr f(abc_file_new());
        AbcScript *script = abc_initscript(f.get());
        // Entry 0 is the init method, so the index in this vector is the place in the chain.
        std::vector<AbcMethod *> methods{script->method};
        for (int i = 1; i < c.methods; i++)
            methods.push_back(abc_method_new(f.get(), nullptr, 1));
        for (int i = 0; i < c.methods; i++) {
            methods[static_cast<size_t>(i)]->body->code = abc_returnvoid(nullptr);
            if (i + 1 < c.methods || c.ring) {
                // The remainder closes the ring: with 3 methods, the last one at index 2 names (2
                // + 1) % 3 = 0. A chain never gets here for its last method.
                AbcMethod *next = methods[static_cast<size_t>((i + 1) % c.methods)];
                Trait *t = trait_new_method(&methods[static_cast<size_t>(i)]->body->traits,
                                            multiname_fromstring("f"), next);
                // With this kind the first line contains " function * ", which tells it from the
                // init and internal method lines when they are counted below.
                t->kind = TRAIT_FUNCTION;
            }
        }
        std::string text = printed([&](FILE *fo) { swf_DumpABC(fo, f.get(), ""); });
        size_t bodies = 0, first_lines = 0;
        for (const std::string &line : testutil::lines(text)) {
            bodies += line.find("[stack:") != std::string::npos;
            first_lines += line.find(" function * ") != std::string::npos;
        }
        EXPECT_EQ(bodies, static_cast<size_t>(c.methods)) << c.what;
        // Every trait has its first line; the ring's last names a method
        // shown already.
        EXPECT_EQ(first_lines, static_cast<size_t>(c.ring ? c.methods : c.methods - 1)) << c.what;
        // If the text has no such heading, find gives npos and substr keeps the whole text, so all
        // bodies count as shown inside.
        size_t internal = text.find("//internal");
        std::string before = text.substr(0, internal);
        size_t shown_inside = 0;
        for (const std::string &line : testutil::lines(before))
            shown_inside += line.find("[stack:") != std::string::npos;
        // The one added is the body of the init method itself. For the chain of 20 this makes 16
        // bodies before the heading, and the other 4 must follow after it.
        EXPECT_EQ(shown_inside, static_cast<size_t>(c.nested + 1)) << c.what;
    }
}
