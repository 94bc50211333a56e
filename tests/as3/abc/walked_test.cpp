// Files written by the ABC writer, read back by the independent walker
// (tests/tools/abcwalk.py): every file must hold together, and the walker's
// listing shows the header figures the writer derived.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abcmovie.h"
#include "abctest.h"
#include "tests/support/testutil.h"

using namespace abctest;

namespace
{

// The walker's listing of the file in a movie; a test failure unless the
// walker is content with it.
std::vector<std::string> walked(AbcFile *file, const std::string &what)
{
    // The checks are EXPECT rather than ASSERT because the function returns a value; the lines
    // come back even after a failure, so the caller's own checks still run.
    testutil::TempDir dir;
    std::string path = dir.file("m.swf");
    EXPECT_EQ(abcmovie::write_movie(file, "Main", path), 1);
    testutil::RunResult r = testutil::run_tool("/tests/tools/abcwalk.py", {"--dump", path});
    EXPECT_EQ(r.status, 0) << what << ":\n" << r.err << r.out;
    return testutil::lines(r.out);
}

// A match anywhere in a line is enough, so an expected text may leave out what stands before or
// after it.
bool has_line(const std::vector<std::string> &lines, const std::string &part)
{
    for (const std::string &l : lines) {
        if (l.find(part) != std::string::npos)
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

// The script that creates the classes of the file at scope height 2 and
// binds each to its name, as a compiler would write it.
void script_creating_classes(AbcFile *file)
{
    // Covers the classes in the file at the time of the call, so it has to come after the last
    // class is added.
    AbcScript *script = abc_initscript(file);
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    for (int i = 0; i < file->classes->num; i++) {
        AbcClass *cls = static_cast<AbcClass *>(array_getvalue(file->classes, i));
        abc_initscript_addClassTrait(script, cls->classname, cls);
        // The global object is the first scope and Object the second, so newclass runs at height
        // 2, and popscope returns to 1 for the next class. The value from getscopeobject waits on
        // the stack until initproperty stores the class in it.
        c = abc_pushscope(abc_getlex(abc_getscopeobject(c, 0), "Object"));
        c = cls->flags & CLASS_INTERFACE ? abc_pushnull(c) : abc_getlex(c, "Object");
        c = abc_initproperty2(abc_popscope(abc_newclass(c, cls)), cls->classname);
    }
    script->method->body->code = abc_returnvoid(c);
}

MultinamePtr mn(const char *text)
{
    return MultinamePtr(multiname_fromstring(text));
}

} // namespace

TEST(WalkedFiles, ClassesInterfacesAndTraits)
{
    FilePtr file(abc_file_new());
    AbcClass *iface = abc_class_new2(file.get(), "IShape", nullptr);
    // Comes before the first method: that makes area a method without a body, as the next line
    // checks.
    abc_class_interface(iface);
    EXPECT_EQ(abc_class_method(iface, nullptr, mn("area").get())->body, nullptr);

    AbcClass *cls = abc_class_new2(file.get(), "Main", "Object");
    abc_class_sealed(cls);
    abc_class_final(cls);
    abc_class_protectedNS(cls, "Main");
    abc_class_add_interface(cls, iface->classname);
    abc_class_slot(cls, mn("size").get(), mn("int").get());
    Trait *k = abc_class_staticslot(cls, mn("LIMIT").get(), mn("Number").get());
    k->kind = TRAIT_CONST;
    k->value = constant_new_float(2.5);
    // The return type is passed without an owner, so the call takes it over; the name from mn is
    // lent for the statement.
    AbcMethod *area = abc_class_method(cls, multiname_fromstring("Number"), mn("area").get());
    // At most one value is on the stack, register 0 is the one local, and pushscope lifts the
    // depth from 2 to 3, which gives the expected "scope 2-3".
    area->body->code = abc_returnvalue(abc_pushdouble(abc_pushscope(abc_getlocal_0(nullptr)), 1));
    AbcMethod *getter = abc_class_method(cls, nullptr, mn("width").get());
    getter->trait->kind = TRAIT_GETTER;
    getter->body->code = abc_returnvalue(abc_pushbyte(nullptr, 3));
    AbcMethod *tool = abc_class_staticmethod(cls, nullptr, mn("tool").get());
    tool->body->code = abc_returnvoid(nullptr);
    script_creating_classes(file.get());

    std::vector<std::string> lines = walked(file.get(), "classes");
    // Members of a class created at scope height 2 start at that depth;
    // static methods keep their own.
    EXPECT_TRUE(has_line(lines,
                         "(public:::area) name None ():public:::Number flags 0x00 max_stack 1 locals 1 "
                         "scope 2-3"))
        << joined(lines);
    EXPECT_TRUE(has_line(lines, "(public:::width) name None ():* flags 0x00 max_stack 1 locals 1 scope 2-2"))
        << joined(lines);
    EXPECT_TRUE(has_line(lines, "(public:::tool) name None ():* flags 0x00 max_stack 0 locals 1 scope 0-0"))
        << joined(lines);
}

TEST(WalkedFiles, MethodHeaders)
{
    FilePtr file(abc_file_new());
    AbcClass *cls = abc_class_new2(file.get(), "Main", "Object");
    struct Case {
        const char *name;
        // Just the bits set by hand. The writer adds others from the method: 0x02 for
        // newactivation, 0x40 for dxns and 0x08 for default values, which is why those rows start
        // at 0.
        int flags;
        std::function<CodeItem *()> code;
        // Locals count this and the two parameters, so 3, or 4 with the array of arguments or
        // rest. The code of the args row reads register 1 at most, so its 4 has to come from the
        // flag.
        const char *header;
    } cases[] = {
        // The arguments array takes a register after the parameters.
        {"args", METHOD_NEED_ARGUMENTS, [] { return abc_returnvalue(abc_getlocal_1(nullptr)); },
         "(public:::args) name None (*,*):* flags 0x01 max_stack 1 locals 4"},
        {"rest", METHOD_NEED_REST, [] { return abc_returnvalue(abc_getlocal_3(nullptr)); },
         "(public:::rest) name None (*,*):* flags 0x04 max_stack 1 locals 4"},
        {"activation", 0, [] { return abc_returnvoid(abc_pushscope(abc_newactivation(nullptr))); },
         "(public:::activation) name None (*,*):* flags 0x02 max_stack 1 locals 3"},
        {"dxns", 0, [] { return abc_returnvoid(abc_dxns(nullptr, "http://x")); },
         "(public:::dxns) name None (*,*):* flags 0x40 max_stack 0 locals 3"},
        {"defaults", 0, [] { return abc_returnvoid(nullptr); },
         "(public:::defaults) name 'defaults' (*,*):* flags 0x08 max_stack 0 locals 3 scope 2-2 exceptions "
         "none "
         "default undefined default 'x'"},
    };
    for (const Case &c : cases) {
        AbcMethod *m = abc_class_method(cls, nullptr, mn(c.name).get());
        m->flags = static_cast<uint8_t>(c.flags);
        list_append_(&m->parameters, nullptr);
        list_append_(&m->parameters, nullptr);
        m->body->code = c.code();
        // Only this row gets a name and defaults; the others are listed with name None. Two
        // defaults for two parameters make both optional.
        if (!strcmp(c.name, "defaults")) {
            m->name = strdup("defaults");
            list_append_(&m->optional_parameters, constant_new_undefined());
            list_append_(&m->optional_parameters, constant_new_string("x"));
        }
    }
    script_creating_classes(file.get());
    std::vector<std::string> lines = walked(file.get(), "headers");
    for (const Case &c : cases)
        EXPECT_TRUE(has_line(lines, c.header)) << c.header << "\n" << joined(lines);
}

TEST(WalkedFiles, FunctionsCalledByTheirMethod)
{
    FilePtr file(abc_file_new());
    // A method without body first, so that method and body numbers differ.
    AbcMethod *bare = abc_method_new(file.get(), nullptr, 0);
    (void)bare;
    // The last argument, 1 here and 0 for bare, asks for a body, so this function is method 1 with
    // body 0.
    AbcMethod *inner = abc_method_new(file.get(), nullptr, 1);
    inner->body->code = abc_returnvalue(abc_pushbyte(nullptr, 7));
    trait_new_member(&inner->body->traits, nullptr, multiname_fromstring("v"));
    AbcScript *script = abc_initscript(file.get());
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    // The activation object is the second scope, after the global object, so newfunction below
    // runs at height 2.
    c = abc_pushscope(abc_newactivation(c));
    c = abc_pop(abc_newfunction(c, inner));
    c = abc_pop(abc_callstatic(abc_getlocal_0(c), inner->body, 0));
    script->method->body->code = abc_returnvoid(c);

    std::vector<std::string> lines = walked(file.get(), "functions");
    // The function made at scope height 2 starts at that depth, and
    // callstatic names the method (1), not the body (0).
    EXPECT_TRUE(has_line(lines, "body 0 method 1 name None ():* flags 0x00 max_stack 1 locals 1 scope 2-2"))
        << joined(lines);
    EXPECT_TRUE(has_line(lines, "callstatic method 1, 0")) << joined(lines);
}

TEST(WalkedFiles, ExceptionsAndMetadata)
{
    FilePtr file(abc_file_new());
    NamedArray *items = array_new1();
    array_append(items, "key", strdup("value"));
    array_append(file->metadata, "Meta", items);
    AbcScript *script = abc_initscript(file.get());
    Trait *t = trait_new_member(&script->traits, nullptr, multiname_fromstring("tagged"));
    // No listing line is searched for the metadata; that the walker accepts a file with it is
    // checked by the exit status in walked.
    t->attributes = TRAIT_ATTR_METADATA;

    // The builder returns the item added last, so the range starts at pushscope, offset 1, not at
    // getlocal_0.
    CodeItem *from = abc_pushscope(abc_getlocal_0(nullptr));
    CodeItem *handler = abc_pop(abc_throw(abc_pushstring(from, "x")));
    // Entering a handler clears the scope stack, so the scope has to be pushed again.
    script->method->body->code = abc_returnvoid(abc_pushscope(abc_getlocal_0(handler)));
    AbcException *e = static_cast<AbcException *>(calloc(1, sizeof(AbcException)));
    e->from = from;
    e->to = nullptr; // to the end of the code
    e->target = handler;
    e->exc_type = multiname_fromstring("Error");
    e->var_name = multiname_fromstring("e");
    list_append_(&script->method->body->exceptions, e);

    std::vector<std::string> lines = walked(file.get(), "exceptions");
    // The offsets are getlocal_0 at 0, pushscope 1, pushstring 2 with a one-byte index, throw 4,
    // pop 5, getlocal_0 6, pushscope 7 and returnvoid 8. The code ends at 9, which is what the
    // null in to becomes, and the handler is the pop at 5.
    EXPECT_TRUE(has_line(lines, "exceptions 1-9->5(public:::Error,public:::e)")) << joined(lines);
}
