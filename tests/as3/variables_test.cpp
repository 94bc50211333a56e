// Local variables and names in function bodies: typed defaults and kills,
// conversions of initial values, scopes of blocks, the compatibility mode
// of functions that read a variable before its declaration, variables kept
// in an activation object for inner functions, and the warnings of names
// bound late and imports not found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/program.h"

using program::code_of;
using program::compile;
using program::message_of;

namespace
{

using Lines = std::vector<std::string>;

// The code of the method f of class C.
Lines body_of(const std::string &body, const std::string &params = "")
{
    auto p =
        compile("import flash.display.*;\nclass C { function f(" + params + "):void {\n" + body + "\n} }");
    return code_of(program::method(p->cls("C")->traits, "f"));
}

} // namespace

// A typed variable without a value holds its type's default; an untyped one
// gives no code. Typed variables are killed at the end of their block.
TEST(Variables, TypedDefaults)
{
    EXPECT_EQ(
        body_of("var i:int; var u:uint; var n:Number; var b:Boolean; var s:String; var o:Sprite; var x;"),
        (Lines{"pushbyte 0",
               "setlocal 1",
               "pushuint 0",
               "setlocal 2",
               "pushnan",
               "setlocal 3",
               "pushfalse",
               "setlocal 4",
               "pushnull",
               "coerce_s",
               "setlocal 5",
               "pushnull",
               "coerce <q>[public]flash.display::Sprite",
               "setlocal 6",
               "kill 1",
               "kill 4",
               "kill 6",
               "kill 5",
               "kill 2",
               "kill 3",
               "returnvoid"}));
}

// Initial values are converted to the declared type.
TEST(Variables, Conversions)
{
    struct Case {
        std::string body, params;
        Lines code;
    };
    const std::vector<Case> cases = {
        {"var i:int = n;", "n:Number", {"getlocal 1", "convert_i", "setlocal 2", "kill 2", "returnvoid"}},
        {"var n:Number = s;", "s:String", {"getlocal 1", "convert_d", "setlocal 2", "kill 2", "returnvoid"}},
        {"var b:Boolean = s;", "s:String", {"getlocal 1", "convert_b", "setlocal 2", "kill 2", "returnvoid"}},
        {"var s:Sprite = m;",
         "m:MovieClip",
         {"getlocal 1", "coerce <q>[public]flash.display::Sprite", "setlocal 2", "kill 2", "returnvoid"}},
        {"var a = m;", "m:MovieClip", {"getlocal 1", "coerce_a", "setlocal 2", "returnvoid"}},
        {"var s:String = null;", "", {"pushnull", "coerce_s", "setlocal 1", "kill 1", "returnvoid"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(body_of(c.body, c.params), c.code);
    }
    EXPECT_EQ(message_of("import flash.display.*; function f(s:Sprite):void { var m:MovieClip = s; }"),
              "can't convert type flash.display.Sprite to flash.display.MovieClip");
    EXPECT_EQ(message_of("function f():void { var i:int = null; }"), "can't convert type null to int");
}

// Blocks of if and else are scopes: each may declare the name; a braced
// block alone is not.
TEST(Variables, BlockScopes)
{
    auto p = compile("class C { function f(a:Boolean):void {\n"
                     "  if (a) { var x:int = 1; } else { var x:int = 2; }\n"
                     "} }");
    EXPECT_EQ(code_of(program::method(p->cls("C")->traits, "f")),
              (Lines{"getlocal 1", "iffalse", "pushint 1", "setlocal 2", "kill 2", "jump", "nop", "pushint 2",
                     "setlocal 3", "kill 3", "nop", "returnvoid"}));
    EXPECT_EQ(message_of("function f():void { { var x:int; } var x:int; }"), "Variable x already defined");
}

// A function that reads a variable before it is declared switches to
// variables of the whole function, with a warning naming both.
TEST(Variables, CompatibilityMode)
{
    auto p = compile("class C { function f():int {\n"
                     "  if (true) { trace(later); }\n"
                     "  var later:int = 3;\n"
                     "  return later;\n"
                     "} }");
    EXPECT_NE(p->warnings.find("warning: function f uses forward or outer block variable references (later): "
                               "switching into compatibility mode"),
              std::string::npos)
        << p->warnings;
    Lines f = code_of(program::method(p->cls("C")->traits, "f"));
    ASSERT_GE(f.size(), 2u);
    // The default of later is stored first, before any read of it.
    EXPECT_EQ(Lines(f.begin(), f.begin() + 2), (Lines{"pushbyte 0", "setlocal 1"}));
    program::expect_walked(p->file, "C");
}

// Variables and parameters that an inner function uses live in the slots
// of an activation object: the prologue makes it, copies the parameter into
// its slot, and the body reads and writes the slots.
TEST(Variables, ActivationForInnerFunctions)
{
    auto p = compile("class C { function f(start:int):Function {\n"
                     "  var label:String = \"n\";\n"
                     "  return function():String { trace(start); return label; };\n"
                     "} }");
    AbcMethod *f = program::method(p->cls("C")->traits, "f");
    Lines code = code_of(f);
    EXPECT_EQ(code,
              (Lines{"getlocal_0", "pushscope", "newactivation", "dup", "pushscope", "setlocal 3",
                     "newfunction #", "setlocal 2", "getlocal 3", "getlocal 1", "setslot 1",
                     "getscopeobject 1", "pushstring \"n\"", "setslot 2", "getlocal 2", "returnvalue"}));
    std::vector<std::pair<int, std::string>> slots;
    for (Trait *t : list_items<Trait>(f->body->traits))
        slots.push_back({t->slot_id, t->name->name});
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<std::pair<int, std::string>>{{1, "start"}, {2, "label"}}));
    program::expect_walked(p->file, "C");
}

// Names that nothing declares are bound late, with a warning outside inner
// functions; an import of a class the compiler cannot find is a warning
// (and, naming a package, an error of the second pass).
TEST(Variables, Warnings)
{
    auto p = compile("import Missing;\n"
                     "function f():void { trace(nowhere); (function():void { trace(alsoNowhere); })(); }\n");
    EXPECT_NE(p->warnings.find("test.as:1:15: warning: Could not open file test/as/Missing.as"),
              std::string::npos)
        << p->warnings;
    EXPECT_NE(p->warnings.find("warning: Couldn't resolve 'nowhere', doing late binding"), std::string::npos);
    EXPECT_EQ(p->warnings.find("alsoNowhere"), std::string::npos) << p->warnings;
}

TEST(Variables, ImportOfAnUnknownClassOfAPackage)
{
    EXPECT_EQ(program::error_of("import some.Missing;"),
              "test.as:1:20: error: Couldn't find class/method some.Missing");
}
