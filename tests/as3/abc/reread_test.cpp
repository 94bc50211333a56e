// Files read back and written again: a file built through the model reads
// as it was built; the movies of the player programs (tests/player/
// abcmovie.cpp) and the movies Debian's haxe compiled (fixtures/haxe) read
// with no byte left over, with the table sizes the independent walker
// (tests/tools/abcwalk.py) finds, and a file written from what was read
// reads and dumps the same again.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abcmovie.h"
#include "abctest.h"
#include "as3/abc/abcdump.h"
#include "as3/abc/abcread.h"
#include "swf/movie.h"
#include "tests/support/testutil.h"

using namespace abctest;

namespace
{

// The array holds untyped pointers and the cast is unchecked, so the caller must name the type
// that was stored, such as AbcClass for the classes of a file.
template <class T> T *at(NamedArray *a, int i)
{
    return static_cast<T *>(array_getvalue(a, i));
}

// The result owns the name. In a call with mn("count").get() the name is freed at the end of the
// statement; release() hands it over instead, as for the return type of width in rich_file.
MultinamePtr mn(const char *text)
{
    return MultinamePtr(multiname_fromstring(text));
}

std::string dumped(AbcFile *f)
{
    testutil::TempDir dir;
    std::string path = dir.file("dump");
    FILE *fo = fopen(path.c_str(), "w");
    swf_DumpABC(fo, f, "");
    fclose(fo);
    return testutil::read_file(path);
}

bool same_bytes(const Tag *a, const Tag *b)
{
    // An empty tag may have a null data pointer, which memcmp must not be given even for length 0,
    // so two empty tags are equal by their lengths alone.
    return a->len == b->len && (!a->len || memcmp(a->data, b->data, a->len) == 0);
}

// Reads the tag while stderr is captured, so that the reader's complaints can be checked or shown
// with a failure. The text in messages is replaced on each call, not appended. The result may be
// null; check_movie then prints messages.
FilePtr read_quietly(Tag *t, std::string *messages = nullptr)
{
    testing::internal::CaptureStderr();
    FilePtr f(swf_ReadABC(t));
    std::string err = testing::internal::GetCapturedStderr();
    if (messages)
        *messages = err;
    return f;
}

// The sizes of the tables of the file in the tag, in the form of the
// walker's --counts line.
std::string counts(Tag *t, AbcFile *f)
{
    swf_SetTagPos(t, 0);
    // A DoABC tag has flags and a name ahead of the ABC data, while a raw one begins with the
    // version right away. Skipping the wrong amount would start the pool in the middle of other
    // fields.
    if (t->id == TAG_DOABC) {
        swf_GetU32(t);
        swf_GetString(t);
    }
    swf_GetU32(t);
    // Pool sizes come from the bytes of the tag, the remaining ones from the model, so f has to be
    // the file read from this same tag.
    PoolPtr pool(pool_new());
    EXPECT_EQ(pool_read(pool.get(), t), 1);
    int exceptions = 0;
    for (int i = 0; i < f->method_bodies->num; i++)
        exceptions += list_length_(at<AbcMethodBody>(f->method_bodies, i)->exceptions);
    ConstantPool *p = pool.get();
    std::string out = "counts";
    // The line is compared as one string, so names, order and single spaces must match what the
    // walker prints, as in "counts ints 2 uints 0 doubles 1 ...".
    for (auto [name, n] :
         std::initializer_list<std::pair<const char *, int>>{{"ints", p->x_ints->num},
                                                             {"uints", p->x_uints->num},
                                                             {"doubles", p->x_floats->num},
                                                             {"strings", p->x_strings->num},
                                                             {"namespaces", p->x_namespaces->num},
                                                             {"namespace_sets", p->x_namespace_sets->num},
                                                             {"multinames", p->x_multinames->num},
                                                             {"methods", f->methods->num},
                                                             {"metadata", f->metadata->num},
                                                             {"classes", f->classes->num},
                                                             {"scripts", f->scripts->num},
                                                             {"bodies", f->method_bodies->num},
                                                             {"exceptions", exceptions}})
        out += std::string(" ") + name + " " + std::to_string(n);
    return out;
}

// Gives one line for each ABC tag in the order of the movie, which check_movie relies on when it
// pairs lines and tags by number.
std::vector<std::string> walker_counts(const std::string &movie)
{
    std::vector<std::string> out;
    for (const std::string &line :
         testutil::lines(testutil::tool_output("/tests/tools/abcwalk.py", {"--counts", movie})))
        if (line.rfind("counts ", 0) == 0)
            out.push_back(line);
    return out;
}

// What every movie must stand: each ABC tag reads without a message, with
// the walker's table sizes, and the file written from what was read reads
// and dumps the same, and writes the same bytes again. With rewritten, the
// movie is saved there with every ABC tag written from what was read.
void check_movie(const std::string &path, const std::string &rewritten = "")
{
    Movie *m = swf_OpenSWF(path.c_str());
    ASSERT_NE(m, nullptr) << path;
    std::vector<std::string> walked = walker_counts(path);
    size_t n = 0;
    for (Tag *t = m->firstTag; t; t = t->next) {
        if (t->id != TAG_DOABC && t->id != TAG_RAWABC)
            continue;
        std::string messages;
        FilePtr once = read_quietly(t, &messages);
        // A failed ASSERT leaves this function, not the test, so a test that loops over movies
        // goes on with the next.
        ASSERT_TRUE(once) << path << ": " << messages;
        EXPECT_EQ(messages, "") << path;
        ASSERT_LT(n, walked.size()) << path;
        EXPECT_EQ(counts(t, once.get()), walked[n++]) << path;

        // Bytes are compared between the first and second writing, not with the original, since
        // another compiler can order its pool differently for the same content. The chain is once,
        // first, twice, second, thrice, each made from the one before.
        TagPtr first = new_tag(t->id);
        swf_WriteABC(first.get(), once.get());
        FilePtr twice = read_quietly(first.get(), &messages);
        ASSERT_TRUE(twice) << path << ": " << messages;
        TagPtr second = new_tag(t->id);
        swf_WriteABC(second.get(), twice.get());
        EXPECT_TRUE(same_bytes(first.get(), second.get())) << path;
        FilePtr thrice = read_quietly(second.get());
        EXPECT_EQ(dumped(twice.get()), dumped(thrice.get())) << path;
        if (!rewritten.empty()) {
            // The loop still follows t->next afterwards, so the tag is refilled in place rather
            // than replaced. This comes last because the read and the counts above need the
            // original bytes.
            swf_ResetTag(t, t->id);
            swf_SetBlock(t, first->data, static_cast<int>(first->len));
        }
    }
    EXPECT_EQ(n, walked.size()) << path;
    if (!rewritten.empty()) {
        EXPECT_EQ(swf_SaveSWF(m, rewritten.c_str()), 1);
    }
    swf_FreeTags(m);
    free(m);
}

// The instructions of a body with where their branches, lookupswitch
// targets and exception markers point, as indices into the body's list.
std::string shape(const AbcMethodBody *b)
{
    // Positions stand in for pointers, because two files do not share items. A label followed by a
    // jump back to it gives "label jump->0 " in either file. code_start finds the first item, as a
    // body may hold its last one.
    std::vector<const CodeItem *> items;
    for (const CodeItem *c = code_start(b->code); c; c = c->next)
        items.push_back(c);
    // A null pointer means the end of the code and gives "end"; an item that is not in this body
    // gives "?", so a link into other code shows in the comparison.
    auto index = [&items](const CodeItem *c) {
        for (size_t i = 0; i < items.size(); i++)
            if (items[i] == c)
                return std::to_string(i);
        return std::string(c ? "?" : "end");
    };
    std::string out;
    for (const CodeItem *c : items) {
        out += opcode_get_info(c->opcode)->name;
        if (opcode_get_info(c->opcode)->flags & (OP_BRANCH | OP_JUMP))
            out += "->" + index(c->branch);
        if (c->opcode == OPCODE_lookupswitch) {
            const LookupSwitch *s = static_cast<const LookupSwitch *>(c->data[0]);
            // The default comes first, then the cases in order: "[5,2,5]" is the default at item
            // 5, case 0 at item 2 and case 1 at item 5.
            out += "[" + index(s->def);
            for (const CodeItem *t : list_items<const CodeItem>(s->targets))
                out += "," + index(t);
            out += "]";
        }
        out += " ";
    }
    for (const AbcException *e : list_items<const AbcException>(b->exceptions))
        out += "try " + index(e->from) + "-" + index(e->to) + "->" + index(e->target) + " ";
    return out;
}

// A file with a bit of everything the model holds.
FilePtr rich_file()
{
    FilePtr file(abc_file_new());
    AbcFile *f = file.get();
    f->name = strdup("lib");
    add_metadata(f, "Meta", "key", "value");

    AbcClass *iface = abc_class_new2(f, "a.b::IThing", nullptr);
    // Marked as an interface before it gets methods, so that size is made without a body.
    abc_class_interface(iface);
    abc_class_method(iface, nullptr, mn("a.b::size").get());

    AbcClass *cls = abc_class_new2(f, "a.b::Thing", "Object");
    abc_class_sealed(cls);
    abc_class_protectedNS(cls, "a.b:Thing");
    abc_class_add_interface(cls, iface->classname);
    // LIMIT has to stay the first static trait: ModelFileReadsAsBuilt looks for its value at the
    // head of static_traits.
    Trait *limit = abc_class_staticslot(cls, mn("LIMIT").get(), mn("Number").get());
    limit->kind = TRAIT_CONST;
    limit->value = constant_new_float(2.5);
    abc_class_slot(cls, mn("count").get(), mn("int").get())->value = constant_new_int(-7);
    NamespacePtr ns(namespace_new_namespace("http://x"));
    abc_class_slot(cls, mn("space").get(), nullptr)->value = constant_new_namespace(ns.get());
    AbcMethod *width = abc_class_method(cls, mn("int").release(), mn("width").get());
    // abc_class_method makes a plain method, and changing the kind turns it into a getter. The
    // setter below can carry the same name because its kind differs.
    width->trait->kind = TRAIT_GETTER;
    // Builder calls nest inside out: a null start opens a new list, and each call appends an item
    // and returns it. This one runs getlocal_0, pushscope, pushbyte 3, returnvalue.
    width->body->code = abc_returnvalue(abc_pushbyte(abc_pushscope(abc_getlocal_0(nullptr)), 3));
    AbcMethod *setter = abc_class_method(cls, nullptr, mn("width").get());
    setter->trait->kind = TRAIT_SETTER;
    setter->trait->attributes = TRAIT_ATTR_OVERRIDE;
    list_append_(&setter->parameters, multiname_fromstring("int"));
    setter->body->code = abc_returnvoid(nullptr);

    AbcMethod *tool = abc_class_staticmethod(cls, nullptr, mn("tool").get());
    tool->flags = METHOD_NEED_REST;
    tool->name = strdup("tool");
    for (const char *p : {"int", "String", "Object", "Number", "uint"})
        list_append_(&tool->parameters, multiname_fromstring(p));
    // Defaults belong to the last parameters: with five parameters and four defaults, int stays
    // required, String gets "d", Object null, Number -1.5 and uint 7.
    for (Constant *k :
         {constant_new_string("d"), constant_new_null(), constant_new_float(-1.5), constant_new_uint(7)})
        list_append_(&tool->optional_parameters, k);
    tool->body->code = abc_returnvoid(nullptr);

    AbcMethod *inner = abc_method_new(f, nullptr, 1);
    inner->body->code = abc_returnvalue(abc_pushbyte(nullptr, 1));

    AbcMethod *work = abc_class_method(cls, nullptr, mn("work").get());
    list_append_(&work->parameters, nullptr);
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    // The values need ever wider forms: 300 does not fit a signed byte, 70000 is above the 32767
    // of a short, and 4000000000 is above the 2147483647 of an int. Each add folds two values into
    // one, so the pop after 0.25 leaves the stack empty.
    c = abc_add(abc_pushshort(abc_pushbyte(c, -3), 300));
    c = abc_add(abc_pushint(c, 70000));
    c = abc_add(abc_pushuint(c, 4000000000u));
    c = abc_pop(abc_add(abc_pushdouble(c, 0.25)));
    c = abc_pop(abc_pop(abc_pushnamespace(abc_pushstring(c, "s"), ns.get())));
    c = abc_debugline(abc_debugfile(c, "work.as"), 7);
    c = abc_debug(c);
    c->data[0] = strdup("arg");
    c->data[1] = reinterpret_cast<void *>(intptr_t{1});
    // This kind of name has a namespace set but no name of its own: the string "k" pushed after
    // the object supplies it at run time.
    Multiname *late = multiname_of(MULTINAMEL, nullptr, set_of({{ACCESS_PACKAGE, ""}}), nullptr);
    c = abc_pop(abc_getproperty2(abc_pushstring(abc_getlocal_1(c), "k"), late));
    multiname_destroy(late);
    c = abc_pop(abc_newfunction(c, inner));
    c = abc_pop(abc_callstatic(abc_getlocal_0(c), inner->body, 0));
    // The target does not exist yet, so the branch is kept and linked once the label is made. Both
    // paths reach that label with an empty stack.
    CodeItem *branch = c = abc_iftrue(abc_pushtrue(c), nullptr);
    c = abc_pop(abc_pushbyte(c, 1));
    branch->branch = c = abc_label(c);
    // The table needs its labels, so it is set after both are built. Case 0 goes to one; case 1
    // and the default go to other.
    CodeItem *sw = c = abc_lookupswitch(abc_convert_i(abc_getlocal(c, 1)), nullptr);
    CodeItem *one = c = abc_label(c);
    CodeItem *skip = c = abc_jump(abc_pop(abc_pushnull(c)), nullptr);
    CodeItem *other = c = abc_label(c);
    skip->branch = other;
    sw->data[0] = table_of(other, {one, other});
    AbcException *e = static_cast<AbcException *>(jal_calloc(sizeof(AbcException)));
    // The range runs from this label up to but not including the jump at to, so it covers label,
    // pushstring and throw. The handler starts with the thrown value on the stack, which the pop
    // removes, and normal flow jumps over it to the last label.
    e->from = c = abc_label(c);
    c = abc_throw(abc_pushstring(c, "x"));
    CodeItem *over = e->to = c = abc_jump(c, nullptr);
    e->target = c = abc_label(c);
    c = abc_pop(c);
    over->branch = c = abc_label(c);
    e->exc_type = multiname_fromstring("Error");
    e->var_name = multiname_fromstring("e");
    list_append_(&work->body->exceptions, e);
    work->body->code = abc_returnvoid(c);

    AbcScript *script = abc_initscript(f);
    c = abc_pushscope(abc_getlocal_0(nullptr));
    for (AbcClass *k : {iface, cls}) {
        abc_initscript_addClassTrait(script, k->classname, k);
        // getscopeobject puts the global object on the stack for the initproperty that ends the
        // round. Object is pushed as a scope for the class and popped again, so each round starts
        // from the same scope height.
        c = abc_pushscope(abc_getlex(abc_getscopeobject(c, 0), "Object"));
        c = k->flags & CLASS_INTERFACE ? abc_pushnull(c) : abc_getlex(c, "Object");
        c = abc_initproperty2(abc_popscope(abc_newclass(c, k)), k->classname);
    }
    script->method->body->code = abc_returnvoid(c);
    return file;
}

const char *kPrograms[] = {"class_method", "static_init",  "default_values",
                           "try_catch",    "lookupswitch", "doubles"};

} // namespace

TEST(ReReadAbc, ModelFileReadsAsBuilt)
{
    FilePtr built = rich_file();
    TagPtr t = new_tag(TAG_DOABC);
    swf_WriteABC(t.get(), built.get());
    std::string messages;
    FilePtr read = read_quietly(t.get(), &messages);
    ASSERT_TRUE(read) << messages;
    EXPECT_EQ(messages, "");
    AbcFile *f = read.get();
    EXPECT_STREQ(f->name, "lib");
    EXPECT_EQ(f->flags, 1u);
    ASSERT_EQ(f->metadata->num, 1);
    EXPECT_STREQ(static_cast<const char *>(array_getkey(f->metadata, 0)), "Meta");
    EXPECT_STREQ(at<const char>(at<NamedArray>(f->metadata, 0), 0), "value");
    ASSERT_EQ(f->methods->num, built->methods->num);
    ASSERT_EQ(f->classes->num, 2);
    ASSERT_EQ(f->method_bodies->num, built->method_bodies->num);

    AbcClass *iface = at<AbcClass>(f->classes, 0);
    AbcClass *cls = at<AbcClass>(f->classes, 1);
    EXPECT_EQ(iface->flags, CLASS_INTERFACE);
    EXPECT_EQ(iface->constructor->body, nullptr);
    EXPECT_EQ(cls->flags, CLASS_SEALED | CLASS_PROTECTED_NS);
    EXPECT_EQ(take(multiname_tostring(cls->classname)), "<q>[public]a.b::Thing");
    EXPECT_EQ(take(multiname_tostring(cls->superclass)), "<q>[public]::Object");
    EXPECT_EQ(take(namespace_tostring(cls->protectedNS)), "[protected]a.b:Thing");
    ASSERT_EQ(list_length_(cls->interfaces), 1);
    EXPECT_EQ(take(multiname_tostring(static_cast<Multiname *>(cls->interfaces->entry))),
              "<q>[public]a.b::IThing");
    EXPECT_EQ(take(constant_tostring(static_cast<Trait *>(cls->static_traits->entry)->value)), "2.500000");

    // Every body holds the instructions it was built with, its branches,
    // switch targets and exception ranges at the same items.
    for (int i = 0; i < f->method_bodies->num; i++)
        EXPECT_EQ(shape(at<AbcMethodBody>(f->method_bodies, i)),
                  shape(at<AbcMethodBody>(built->method_bodies, i)))
            << "body " << i;
    // Methods keep their headers: parameters, defaults, flags and names.
    for (int i = 0; i < f->methods->num; i++) {
        AbcMethod *a = at<AbcMethod>(f->methods, i);
        AbcMethod *b = at<AbcMethod>(built->methods, i);
        EXPECT_EQ(list_length_(a->parameters), list_length_(b->parameters)) << i;
        EXPECT_EQ(list_length_(a->optional_parameters), list_length_(b->optional_parameters)) << i;
        // A method built without a name reads back with an empty one, not null.
        EXPECT_STREQ(a->name, b->name ? b->name : "") << i;
        // The written flags also hold bits worked out from the method: tool has defaults, so its
        // 0x04 becomes 0x0c. The mask keeps the two bits that a caller sets by hand.
        EXPECT_EQ(a->flags & (METHOD_NEED_ARGUMENTS | METHOD_NEED_REST), b->flags) << i;
    }

    TagPtr again = new_tag(TAG_DOABC);
    swf_WriteABC(again.get(), f);
    FilePtr reread = read_quietly(again.get());
    ASSERT_TRUE(reread);
    // Two read files are compared, as the built one can differ in form, such as null names where a
    // read one has empty ones.
    EXPECT_EQ(dumped(f), dumped(reread.get()));
}

TEST(ReReadAbc, MoviesOfThePlayerPrograms)
{
    testutil::TempDir dir;
    for (const char *program : kPrograms) {
        testutil::write_file(dir.file("program"), program);
        std::string movie = dir.file(std::string(program) + ".swf");
        testutil::RunResult r = testutil::run(
            {std::string(TESSEL_BINARY_DIR) + "/tests/player/abc_movie", "-o", movie, dir.file("program")});
        ASSERT_EQ(r.status, 0) << program << r.err;
        check_movie(movie);
    }
}

TEST(ReReadAbc, MoviesHaxeCompiled)
{
    testutil::TempDir dir;
    const std::string fixtures = testutil::source_dir() + "/tests/as3/abc/fixtures/haxe/";
    for (const char *name : {"main", "program"}) {
        std::string rewritten = dir.file(std::string(name) + ".swf");
        check_movie(fixtures + name + ".swf", rewritten);
        // Written from what was read, the movie still holds together.
        testutil::RunResult r = testutil::run_tool("/tests/tools/abcwalk.py", {rewritten});
        EXPECT_EQ(r.status, 0) << name << r.err;
    }

    // What the reader sees of the foreign classes and code.
    Movie *m = swf_OpenSWF((fixtures + "program.swf").c_str());
    ASSERT_NE(m, nullptr);
    Tag *t = m->firstTag;
    while (t && t->id != TAG_DOABC)
        t = t->next;
    ASSERT_NE(t, nullptr);
    FilePtr f = read_quietly(t);
    // The dump below runs after the movie is gone, so the file must not point into the tag.
    swf_FreeTags(m);
    free(m);
    ASSERT_TRUE(f);
    std::string text = dumped(f.get());
    // haxe names the interface by a Multiname and catches any type.
    for (const char *part :
         {"sealed interface class <q>[public]::Shape{",
          "sealed class <q>[public]::Square extends <q>[public]::Object implements "
          "<multi>{[public]\"\"}::Shape{",
          "   TRY {", "   CATCH(NULL NULL)", "lookupswitch [default->", "getproperty <l,multi>{"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// Typed vectors are kept out of the round trips: Vector.<int> reads as
// Vector, which the player does not take for the typed vector.
TEST(ReReadAbc, TypeNamesReadAsTheirType)
{
    const std::string path = testutil::source_dir() + "/tests/as3/abc/fixtures/haxe/vectors.swf";
    Movie *m = swf_OpenSWF(path.c_str());
    ASSERT_NE(m, nullptr);
    std::vector<std::string> walked = walker_counts(path);
    Tag *t = m->firstTag;
    while (t && t->id != TAG_DOABC)
        t = t->next;
    ASSERT_NE(t, nullptr);
    std::string messages;
    FilePtr f = read_quietly(t, &messages);
    ASSERT_TRUE(f) << messages;
    // Just one ABC tag is expected, so walked[0] is the line for t.
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(counts(t, f.get()), walked[0]);
    swf_FreeTags(m);
    free(m);
    std::string text = dumped(f.get());
    EXPECT_NE(text.find("coerce <q>[public]__AS3__.vec::Vector"), std::string::npos) << text;
}
