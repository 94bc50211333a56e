// The model against foreign ABC: methods that Debian's haxe compiled
// (fixtures/haxe/Main.hx, main.swf) are built again through the model, and
// both files are listed by the independent walker. Equal listings mean the
// same instructions with the same operand encodings (branch and lookupswitch
// offsets, pool values: -0.0, NaN, negative and large ints, UTF-8 strings,
// names), the same method headers and default values and the same exception
// ranges. The scope depths are left out: haxe declares more than it uses.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abcmovie.h"
#include "abctest.h"
#include "tests/support/testutil.h"

using namespace abctest;

namespace
{

using Listing = std::map<std::string, std::vector<std::string>>;

// A header line of a named body, "body N method M (name) ... scope A-B ...",
// as the name and the rest without the numbers and the scope depths.
bool named_header(const std::string &line, std::string &name, std::string &rest)
{
    // %n is stored only once everything before it has matched, so start stays -1 for any line
    // without a bracketed name.
    int start = -1;
    std::sscanf(line.c_str(), "body %*d method %*d (%n", &start);
    if (start < 0)
        return false;
    size_t close = line.find(") ", static_cast<size_t>(start));
    size_t scope = line.find(" scope ", close);
    if (close == std::string::npos || scope == std::string::npos)
        return false;
    // " scope " is seven characters, so this finds the space after the A-B pair, or npos when the
    // pair ends the line. "body 2 method 5 (f) X scope 0-3 Y" gives the name "f" and the rest "X
    // Y".
    size_t after = line.find(' ', scope + 7);
    name = line.substr(static_cast<size_t>(start), close - static_cast<size_t>(start));
    rest = line.substr(close + 2, scope - close - 2) + (after == std::string::npos ? "" : line.substr(after));
    return true;
}

// The walker's listing of every named method body: the header without the
// body and method numbers and scope depths, then the instructions.
Listing walk(const std::string &movie)
{
    testutil::RunResult r = testutil::run_tool("/tests/tools/abcwalk.py", {"--dump", movie});
    EXPECT_EQ(r.status, 0) << r.err;
    Listing out;
    // Points at the map entry being filled; map entries do not move when others are added.
    std::vector<std::string> *current = nullptr;
    for (const std::string &line : testutil::lines(r.out)) {
        std::string name, rest;
        if (named_header(line, name, rest)) {
            current = &out[name];
            current->push_back(rest);
        } else if (line.rfind("body ", 0) == 0) {
            // An unnamed body ends the collection, or its instructions would be added to the named
            // body before it.
            current = nullptr;
        } else if (current && line.rfind("  ", 0) == 0) {
            current->push_back(line);
        }
    }
    return out;
}

Multiname *type(const char *name)
{
    return multiname_fromstring(name);
}

// A null entry in params becomes a parameter without a type. The return and parameter types pass
// to the method, while the name is destroyed here because the trait keeps its own copy.
AbcMethod *static_method(AbcClass *cls, const char *name, const char *returns,
                         std::initializer_list<const char *> params)
{
    MultinamePtr n(multiname_fromstring(name));
    AbcMethod *m = abc_class_staticmethod(cls, type(returns), n.get());
    for (const char *p : params)
        list_append_(&m->parameters, p ? type(p) : nullptr);
    return m;
}

// Each builder call appends one instruction and returns it as the new last item, so nested calls
// read from the inside out: getlocal_1, getlocal_2, add_i, returnvalue. The four defaults belong
// to the last four parameters, so the first int stays required.
void build_opt(AbcClass *cls)
{
    AbcMethod *m = static_method(cls, "opt", "int", {"int", "int", "String", "Number", "Boolean"});
    for (Constant *c :
         {constant_new_int(5), constant_new_undefined(), constant_new_float(-0.5), constant_new_true()})
        list_append_(&m->optional_parameters, c);
    m->body->code = abc_returnvalue(abc_add_i(abc_getlocal_2(abc_getlocal_1(nullptr))));
}

// Returns 10, 20, -1 and 40 for the arguments 0 to 3 and -1 for others: the default block d is
// also target 2. The jumps behind the returns are never reached, but the listings compare them
// too.
void build_pick(AbcClass *cls)
{
    AbcMethod *m = static_method(cls, "pick", "int", {"int"});
    // The table is set later because its targets do not exist yet; the jumps wait for end in the
    // same way.
    CodeItem *sw = abc_lookupswitch(abc_getlocal_1(nullptr), nullptr);
    CodeItem *d = abc_pushbyte(sw, -1);
    CodeItem *c = abc_jump(abc_returnvalue(d), nullptr);
    CodeItem *jumps[3] = {c, nullptr, nullptr};
    CodeItem *c0 = abc_pushbyte(c, 10);
    jumps[1] = c = abc_jump(abc_returnvalue(c0), nullptr);
    CodeItem *c1 = abc_pushbyte(c, 20);
    jumps[2] = c = abc_jump(abc_returnvalue(c1), nullptr);
    CodeItem *c3 = abc_pushbyte(c, 40);
    CodeItem *end = abc_returnvoid(abc_returnvalue(c3));
    for (CodeItem *j : jumps)
        j->branch = end;
    LookupSwitch *table = static_cast<LookupSwitch *>(jal_calloc(sizeof(LookupSwitch)));
    table->def = d;
    for (CodeItem *t : {c0, c1, d, c3})
        list_append_(&table->targets, t);
    sw->data[0] = table;
    m->body->code = end;
}

// Leaves five values on the stack for newarray. NaN is read as Math.NaN and converted; the others
// are pushed as doubles.
void build_numbers(AbcClass *cls)
{
    AbcMethod *m = static_method(cls, "numbers", "Array", {});
    CodeItem *c = abc_pushdouble(nullptr, -0.0);
    c = abc_convert_d(abc_getproperty(abc_getlex(c, "Math"), "NaN"));
    for (double d : {1e300, -1.5, 0.1})
        c = abc_pushdouble(c, d);
    m->body->code = abc_returnvalue(abc_newarray(c, 5));
}

// 127 still fits a signed byte, while 128 and -129 are the nearest values on either side that do
// not and so use pushint. Two bytes and five ints make the 7 for newarray.
void build_ints(AbcClass *cls)
{
    AbcMethod *m = static_method(cls, "ints", "Array", {});
    CodeItem *c = abc_pushbyte(abc_pushbyte(nullptr, -1), 127);
    for (int i : {128, -129, 70000, -70000, 0x7fffffff})
        c = abc_pushint(c, i);
    m->body->code = abc_returnvalue(abc_newarray(c, 7));
}

// Register 1 holds the argument, 2 the activation, 3 the caught value, 4 its unwrapped form and 5
// that form as a String. The handler returns "caught " plus the text for a String and throws
// register 3 again for anything else.
void build_guarded(AbcClass *cls)
{
    AbcMethod *m = static_method(cls, "guarded", "String", {nullptr});
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    c = abc_pushscope(abc_setlocal_2(abc_dup(abc_newactivation(c))));
    c = abc_setlocal_3(abc_coerce_a(abc_pushnull(c)));
    c = abc_setlocal(abc_coerce_a(abc_pushnull(c)), 4);
    c = abc_setlocal(abc_astype(abc_pushnull(c), "String"), 5);
    CodeItem *from = c = abc_getlex(c, "haxe::Exception");
    c = abc_throw(abc_coerce_a(abc_callproperty(abc_getlocal_1(c), "thrown", 1)));
    CodeItem *to = c = abc_jump(c, nullptr);
    // Entering a handler empties the scope stack and leaves just the thrown value on the operand
    // stack, so registers 0 and 2 are pushed as scopes again before the value is stored.
    CodeItem *target = c = abc_getlocal_0(c);
    c = abc_setlocal_3(abc_coerce_a(abc_pushscope(abc_getlocal_2(abc_pushscope(c)))));
    c = abc_callproperty(abc_getlocal_3(abc_getlex(c, "haxe::Exception")), "caught", 1);
    c = abc_callproperty(abc_coerce(c, "haxe::Exception"), "unwrap", 0);
    c = abc_setlocal(abc_coerce_a(abc_coerce_a(c)), 4);
    CodeItem *test = c = abc_iffalse(abc_istypelate(abc_getlex(abc_getlocal(c, 4), "String")), nullptr);
    c = abc_setlocal(abc_coerce(abc_coerce(abc_getlocal(c, 4), "String"), "String"), 5);
    c = abc_add(abc_getlocal(abc_pushstring(c, "caught "), 5));
    CodeItem *jump = c = abc_jump(abc_returnvalue(abc_coerce(c, "String")), nullptr);
    CodeItem *rethrow = c = abc_getlocal_3(c);
    CodeItem *end = abc_returnvoid(abc_throw(c));
    to->branch = jump->branch = end;
    test->branch = rethrow;
    m->body->code = end;
    // Zeroed, so the type and variable name stay null and the handler takes a thrown value of any
    // type.
    AbcException *e = static_cast<AbcException *>(jal_calloc(sizeof(AbcException)));
    e->from = from;
    e->to = to;
    e->target = target;
    list_append_(&m->body->exceptions, e);
}

void build_text(AbcClass *cls)
{
    AbcMethod *m = static_method(cls, "text", "String", {});
    m->body->code = abc_returnvalue(abc_pushstring(nullptr, "caf\xc3\xa9 \xe2\x98\xba"));
}

// An instance method: register 0 goes on the scope stack so that findproperty can find label
// through the object.
void build_describe(AbcClass *cls)
{
    MultinamePtr n(multiname_fromstring("describe"));
    AbcMethod *m = abc_class_method(cls, type("String"), n.get());
    list_append_(&m->parameters, type("int"));
    CodeItem *c = abc_pushscope(abc_getlocal_0(nullptr));
    c = abc_getproperty(abc_findproperty(c, "label"), "label");
    m->body->code = abc_returnvalue(abc_coerce(abc_add(abc_getlocal_1(c)), "String"));
}

} // namespace

TEST(HaxeComparison, MethodsListAsHaxeCompiledThem)
{
    FilePtr file(abc_file_new());
    AbcClass *cls = abc_class_new2(file.get(), "Main", "flash.display::MovieClip");
    for (auto build :
         {build_opt, build_pick, build_numbers, build_ints, build_guarded, build_text, build_describe})
        build(cls);
    // This initialiser creates the class and stores it as Main. It need not match haxe's, since
    // only the methods named below are compared.
    AbcScript *script = abc_initscript(file.get());
    CodeItem *c = abc_getscopeobject(abc_pushscope(abc_getlocal_0(nullptr)), 0);
    c = abc_newclass(abc_getlex(c, "Object"), cls);
    script->method->body->code = abc_returnvoid(abc_initproperty(c, "Main"));
    abc_initscript_addClassTrait(script, cls->classname, cls);

    testutil::TempDir dir;
    std::string ours = dir.file("ours.swf");
    ASSERT_EQ(abcmovie::write_movie(file.get(), "Main", ours), 1);
    Listing mine = walk(ours);
    Listing theirs = walk(testutil::source_dir() + "/tests/as3/abc/fixtures/haxe/main.swf");
    for (const char *name : {"public:::opt", "public:::pick", "public:::numbers", "public:::ints",
                             "public:::guarded", "public:::text", "public:::describe"}) {
        // Both names must exist first: operator[] would add an empty listing for a missing one,
        // and two empty listings compare equal.
        ASSERT_TRUE(theirs.count(name)) << name;
        ASSERT_TRUE(mine.count(name)) << name;
        EXPECT_EQ(mine[name], theirs[name]) << name;
    }
}
