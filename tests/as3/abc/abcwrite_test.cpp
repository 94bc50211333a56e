/*
 * Builds small ABC models in memory, has swf_WriteABC turn them into a tag, and compares the tag's
 * data, as hex text, with the expected bytes. Where the bytes matter less, the tests run the
 * writer for its effect on the model and then look at the initialisers, indices and scope depths
 * it left there. The trait test goes below the file level and calls traits_write with a pool of
 * its own. The writer works in two passes, which shows in constants ordered by use and in a
 * message printed twice.
 */
#include "as3/abc/abcwrite.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "abctest.h"

using namespace abctest;

namespace
{

// One count for each pool section: ints, unsigned ints, doubles, strings, namespaces, namespace
// sets and multinames. A filled section stores its entry count plus one, so a single int 5 gives
// "02 05", while an empty one stores 0.
const char *const EMPTY_POOL = "00 00 00 00 00 00 00";

// The bytes of a file written into a tag of the given code.
std::string file_bytes(AbcFile *file, U16 id = TAG_RAWABC)
{
    // The id decides the layout: TAG_DOABC puts flags and a name before the version, TAG_RAWABC
    // starts with the version.
    TagPtr t = new_tag(id);
    swf_WriteABC(t.get(), file);
    return hex(t.get());
}

std::string join(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string &p : parts) {
        // An empty part adds no blank, so the result keeps the single-blank spacing that hex()
        // produces and can be compared with it as text.
        if (!p.empty())
            out += (out.empty() ? "" : " ") + p;
    }
    return out;
}

// A method with n parameters of any type.
AbcMethod *method_with_parameters(AbcFile *file, int n, int with_body)
{
    // A null list entry stands for any type and is written as type index 0. Two parameters
    // therefore start the method record with "02 00 00 00": the count, the return type and two
    // types.
    AbcMethod *m = abc_method_new(file, nullptr, with_body);
    for (int i = 0; i < n; i++)
        list_append_(&m->parameters, nullptr);
    return m;
}

} // namespace

TEST(AbcWrite, EmptyFiles)
{
    FilePtr file(abc_file_new());
    // DoABC header (flags 1, empty name), version 16.46, the pool, and the
    // counts of methods, metadata, classes, scripts and bodies.
    EXPECT_EQ(file_bytes(file.get(), TAG_DOABC),
              join({"01 00 00 00 00 10 00 2e 00", EMPTY_POOL, "00 00 00 00 00"}));
    EXPECT_EQ(file_bytes(file.get()), join({"10 00 2e 00", EMPTY_POOL, "00 00 00 00 00"}));
    // A null file is written like a newly made one.
    EXPECT_EQ(file_bytes(nullptr), join({"10 00 2e 00", EMPTY_POOL, "00 00 00 00 00"}));
    // The flags take four bytes and the name ends with a zero byte, hence "00 00 00 00 6e 00"
    // before the version.
    file->flags = 0;
    file->name = strdup("n");
    EXPECT_EQ(file_bytes(file.get(), TAG_DOABC),
              join({"00 00 00 00 6e 00 10 00 2e 00", EMPTY_POOL, "00 00 00 00 00"}));
}

TEST(AbcWrite, WritingReplacesWhatTheTagHeld)
{
    FilePtr file(abc_file_new());
    TagPtr t = new_tag(TAG_RAWABC);
    // Four bytes of old content; a writer that appended would leave them in front of the version.
    swf_SetU32(t.get(), 0xdeadbeef);
    swf_WriteABC(t.get(), file.get());
    EXPECT_EQ(hex(t.get()), join({"10 00 2e 00", EMPTY_POOL, "00 00 00 00 00"}));
    EXPECT_EQ(t->id, TAG_RAWABC);
}

TEST(AbcWrite, ScriptWithItsInitMethod)
{
    FilePtr file(abc_file_new());
    AbcScript *s = abc_initscript(file.get());
    // The body needs code before writing. Its record then reads: method 0, stack 0, one local for
    // this, scope depths 0 and 0, one code byte 47, no exceptions, no traits.
    s->method->body->code = abc_returnvoid(nullptr);
    EXPECT_EQ(file_bytes(file.get()), join({"10 00 2e 00", EMPTY_POOL,
                                            "01 00 00 00 00", // one method: no parameters, no name, no flags
                                            "00", "00",       // metadata, classes
                                            "01 00 00",       // one script: method 0, no traits
                                            "01 00 00 01 00 00 01 47 00 00"}));
}

TEST(AbcWrite, LocalCountHasRoomForThisTheParametersAndTheirArray)
{
    // The local count is the larger of two figures: the highest register used plus one, and this
    // plus the parameters plus one for an array. Two parameters give 3, or 4 with an array;
    // getlocal 5 raises it to 6.
    struct Case {
        const char *what;
        int flags;
        std::function<CodeItem *()> code;
        const char *flag_byte, *local_count, *code_bytes;
    } cases[] = {
        {"two parameters", 0, [] { return abc_returnvoid(abc_pop(abc_getlocal_1(nullptr))); }, "00", "03",
         "03 d1 29 47"},
        {"rest array", METHOD_NEED_REST, [] { return abc_returnvoid(abc_pop(abc_getlocal_1(nullptr))); },
         "04", "04", "03 d1 29 47"},
        // The arguments array takes the register after the parameters too.
        {"arguments array", METHOD_NEED_ARGUMENTS,
         [] { return abc_returnvoid(abc_pop(abc_getlocal_1(nullptr))); }, "01", "04", "03 d1 29 47"},
        {"more registers than parameters", METHOD_NEED_REST,
         [] { return abc_returnvoid(abc_pop(abc_getlocal(nullptr, 5))); }, "04", "06", "04 62 05 29 47"},
    };
    for (const Case &c : cases) {
        // Each case gets a new file and calls its function for new code, so nothing written for
        // one case reaches the next.
        FilePtr file(abc_file_new());
        AbcMethod *m = method_with_parameters(file.get(), 2, 1);
        m->flags = static_cast<uint8_t>(c.flags);
        m->body->code = c.code();
        EXPECT_EQ(file_bytes(file.get()),
                  join({"10 00 2e 00", EMPTY_POOL, "01 02 00 00 00 00", c.flag_byte, "00 00 00", "01 00 01",
                        c.local_count, "00 00", c.code_bytes, "00 00"}))
            << c.what;
    }
}

TEST(AbcWrite, DefaultValues)
{
    FilePtr file(abc_file_new());
    // The flags are not set here, so the 08 in the expected method record comes from the optional
    // parameters alone. Without a body, the last count of the file stays 0.
    AbcMethod *m = method_with_parameters(file.get(), 4, 0);
    for (Constant *c :
         {constant_new_true(), constant_new_undefined(), constant_new_int(5), constant_new_null()})
        list_append_(&m->optional_parameters, c);
    // true is index 1 of kind 0x0B; undefined index 0 of kind 0x00 (kind
    // 0x0C made it null: typeof gave "object").
    EXPECT_EQ(file_bytes(file.get()),
              join({"10 00 2e 00", "02 05 00 00 00 00 00 00",
                    "01 04 00 00 00 00 00 00 08 04 01 0b 00 00 01 03 01 0c", "00 00 00 00"}));
}

TEST(AbcWrite, ExceptionRanges)
{
    FilePtr file(abc_file_new());
    AbcMethod *m = abc_method_new(file.get(), nullptr, 1);
    // The pointers are kept because the exception refers to instructions, not offsets. The code is
    // label, pushnull, throw, label, pop, returnvoid, one byte each, so from becomes 0, the target
    // 3 and the null end 6, the code length.
    CodeItem *from = abc_label(nullptr);
    CodeItem *target = abc_label(abc_throw(abc_pushnull(from)));
    // The pop takes the caught value, which is on the stack when the handler starts; this is why
    // the body needs a stack of 1.
    m->body->code = abc_returnvoid(abc_pop(target));
    AbcException *e = static_cast<AbcException *>(calloc(1, sizeof(AbcException)));
    e->from = from;
    e->to = nullptr; // the end of the code
    e->target = target;
    e->exc_type = multiname_fromstring("Error");
    list_append_(&m->body->exceptions, e);
    EXPECT_EQ(
        file_bytes(file.get()),
        join({"10 00 2e 00", "00 00 00 03 05 45 72 72 6f 72 00 02 16 02 00 02 07 01 01", "01 00 00 00 00",
              "00 00 00", "01 00 01 01 00 00 06 09 20 03 09 29 47", "01 00 06 03 01 00", "00"}));
}

TEST(AbcWrite, ImplicitInitialisers)
{
    FilePtr file(abc_file_new());
    AbcClass *plain = abc_class_new2(file.get(), "A", "Object");
    AbcClass *sub = abc_class_new2(file.get(), "B", "flash.display::Sprite");
    AbcClass *iface = abc_class_new2(file.get(), "I", nullptr);
    abc_class_interface(iface);
    AbcClass *own = abc_class_new2(file.get(), "C", "A");
    AbcMethod *ctor = abc_class_getconstructor(own, nullptr);
    ctor->body->code = abc_returnvoid(abc_pushscope(abc_getlocal_0(nullptr)));
    // Written only for its effect on the classes; the bytes are not looked at.
    file_bytes(file.get());

    // A class directly under Object gets no constructsuper, one under Sprite does. An interface
    // has a constructor without a body, and a constructor supplied by the caller keeps its code
    // unchanged.
    EXPECT_EQ(names(plain->constructor->body->code), "returnvoid");
    EXPECT_EQ(names(sub->constructor->body->code), "getlocal_0 constructsuper returnvoid");
    EXPECT_EQ(iface->constructor->body, nullptr);
    EXPECT_EQ(names(iface->static_constructor->body->code), "returnvoid");
    EXPECT_EQ(own->constructor, ctor);
    EXPECT_EQ(names(ctor->body->code), "getlocal_0 pushscope returnvoid");
    // Made once: the second pass of the writer found them.
    EXPECT_EQ(file->methods->num, 8);
    int i = 0;
    for (AbcClass *c : {plain, sub, iface, own})
        EXPECT_EQ(c->index, i++);
}

TEST(AbcWrite, Traits)
{
    FilePtr file(abc_file_new());
    AbcMethod *m = abc_method_new(file.get(), nullptr, 0);
    AbcClass *cls = abc_class_new2(file.get(), "C", nullptr);
    // traits_write uses the indices as it finds them, and no file is written here to assign them;
    // 2 and 3 reappear in the bytes of the getter and the class trait.
    m->index = 2;
    cls->index = 3;
    List *traits = nullptr;
    Trait *slot = trait_new_member(&traits, nullptr, multiname_fromstring("x"));
    // The attributes share one byte with the kind, in its upper half: 40 is a slot with metadata,
    // 16 a final const, 22 an overriding getter.
    slot->attributes = TRAIT_ATTR_METADATA;
    Trait *k =
        trait_new(TRAIT_CONST | TRAIT_ATTR_FINAL, multiname_fromstring("k"), 9, 0, constant_new_int(-2));
    k->type_name = multiname_fromstring("int");
    list_append_(&traits, k);
    Trait *tm = trait_new_method(&traits, multiname_fromstring("f"), m);
    tm->kind = TRAIT_GETTER;
    tm->attributes = TRAIT_ATTR_OVERRIDE;
    list_append_(&traits, trait_new(TRAIT_CLASS, multiname_fromstring("C"), 4, 0, nullptr));
    // The class trait is the fourth entry, after x, k and f.
    static_cast<Trait *>(traits->next->next->next->entry)->cls = cls;
    list_append_(&traits, trait_new(7, multiname_fromstring("odd"), 5, 77, nullptr));

    PoolPtr pool(pool_new());
    TagPtr t = new_tag();
    // The pool starts empty and numbers multinames as they are first met: x 1, k 2, int 3, f 4, C
    // 5, odd 6. That is why the type of k is 3 and the next trait's name is 4.
    traits_write(pool.get(), t.get(), traits);
    EXPECT_EQ(hex(t.get()), join({"05",
                                  "01 40 01 00 00 00", // slot x, metadata: no value, no metadata indices
                                  "02 16 09 03 01 03", // const k of type int = -2
                                  "04 22 03 02",       // overriding getter f: method 2
                                  "05 04 04 03",       // class C: class 3
                                  "06 07 05 4d"}));    // an unknown kind keeps its payload
    traits_free(traits);

    TagPtr none = new_tag();
    // A null list is still written, as a count of zero.
    traits_write(pool.get(), none.get(), nullptr);
    EXPECT_EQ(hex(none.get()), "00");
}

TEST(AbcWrite, MostUsedConstantsGetTheSmallestIndices)
{
    FilePtr file(abc_file_new());
    AbcScript *s = abc_initscript(file.get());
    // "rare" comes first, so numbering by first use would give it index 1. Three uses of "often"
    // have to outweigh that.
    CodeItem *c = abc_getlex(nullptr, "rare");
    for (int i = 0; i < 3; i++)
        c = abc_getlex(c, "often");
    c = abc_pop(abc_pop(abc_pop(abc_pop(c))));
    s->method->body->code = abc_returnvoid(c);
    std::string bytes = file_bytes(file.get());
    // "often" is multiname 1 after the second pass; its parts were used as
    // often as those of "rare" and keep their order.
    EXPECT_NE(bytes.find("04 04 72 61 72 65 05 6f 66 74 65 6e 00 02 16 03 00 03 07 01 02 07 01 01"),
              std::string::npos)
        << bytes;
    // Thirteen code bytes: getlex of multiname 2 once, of multiname 1 three times, four pops and
    // returnvoid.
    EXPECT_NE(bytes.find("0d 60 02 60 01 60 01 60 01 29 29 29 29 47"), std::string::npos) << bytes;
}

TEST(AbcWrite, ScopeDepthsOfClassMembers)
{
    FilePtr file(abc_file_new());
    AbcClass *cls = abc_class_new2(file.get(), "C", "Object");
    MultinamePtr f(multiname_fromstring("f"));
    AbcMethod *method = abc_class_method(cls, nullptr, f.get());
    method->body->code = abc_returnvoid(abc_pushscope(abc_getlocal_0(nullptr)));
    AbcMethod *smethod = abc_class_staticmethod(cls, nullptr, f.get());
    smethod->body->code = abc_returnvoid(nullptr);
    AbcScript *s = abc_initscript(file.get());
    // Two scopes, this and Object, are open when newclass runs, which gives the class its depth of
    // 2. The later popscope does not change that.
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    c = abc_pushscope(abc_getlex(c, "Object"));
    c = abc_newclass(abc_getlex(c, "Object"), cls);
    c = abc_initproperty(abc_getscopeobject(abc_popscope(c), 0), "C");
    s->method->body->code = abc_returnvoid(c);
    file_bytes(file.get());

    EXPECT_EQ(cls->init_scope_depth, 2);
    // The instance method and both initialisers start from the class's depth, not counting the
    // scope the method pushes itself. The static method and the script are expected at 0.
    EXPECT_EQ(method->body->writing_init_scope_depth, 2);
    EXPECT_EQ(cls->constructor->body->writing_init_scope_depth, 2);
    EXPECT_EQ(cls->static_constructor->body->writing_init_scope_depth, 2);
    EXPECT_EQ(smethod->body->writing_init_scope_depth, 0);
    EXPECT_EQ(s->method->body->writing_init_scope_depth, 0);
    EXPECT_EQ(s->method->body->stats, nullptr); // freed after writing
}

TEST(AbcWrite, InitScriptWithoutCode)
{
    FilePtr file(abc_file_new());
    abc_initscript(file.get());
    // Capturing has to begin before the write. The message comes once for each pass, and the
    // writer still returns.
    testing::internal::CaptureStderr();
    file_bytes(file.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Internal Error: initscript has no body\nInternal Error: initscript has no body\n");
}

TEST(AbcWriteDeathTest, BodyWhoseAnalysisFails)
{
    // A body is never written without its figures.
    FilePtr file(abc_file_new());
    AbcMethod *m = abc_method_new(file.get(), nullptr, 1);
    // A jump without a target makes the analysis fail. EXPECT_DEATH runs the write in a child
    // process, so the abort does not end the test run, and looks for "b->stats" in its error
    // output.
    m->body->code = abc_jump(nullptr, nullptr);
    EXPECT_DEATH(file_bytes(file.get()), "b->stats");
}
