// Declarations compiled into the ABC model: classes and interfaces with
// their traits, methods with their parameters, defaults and flags, member
// and package-level variables, the class creation order of the init script,
// and the messages of declarations the compiler refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/program.h"

using program::code_of;
using program::compile;
using program::expect_messages;
using program::message_of;
using program::name_of;

namespace
{

using Lines = std::vector<std::string>;

std::string constant_of(const Constant *c)
{
    return c ? program::take(constant_tostring(c)) + "/" + std::to_string(c->type) : "none";
}

} // namespace

// Getters and setters make one property; override marks the trait; static
// methods are static traits; rest parameters and arguments set the method
// flags; defaults become the optional values of the last parameters.
TEST(Declarations, MethodsAndTheirTraits)
{
    auto p = compile(
        "package {\n"
        "  public class Base { public function run(n:int):void {} }\n"
        "  public class C extends Base {\n"
        "    private var store:int;\n"
        "    public function get v():int { return store; }\n"
        "    public function set v(x:int):void { store = x; }\n"
        "    override public function run(n:int):void {}\n"
        "    public static function make(a:String, b:Number = 2.5, c:Boolean = true):C { return null; }\n"
        "    public function all(first:int, ...rest):void {}\n"
        "    public function count():int { return arguments.length; }\n"
        "  }\n"
        "}\n");
    AbcClass *c = p->cls("C");
    ASSERT_TRUE(c);
    std::vector<std::pair<int, std::string>> kinds;
    for (Trait *t : list_items<Trait>(c->traits))
        kinds.push_back({t->kind | t->attributes, t->name->name});
    EXPECT_EQ(kinds, (std::vector<std::pair<int, std::string>>{{TRAIT_SLOT, "store"},
                                                               {TRAIT_GETTER, "v"},
                                                               {TRAIT_SETTER, "v"},
                                                               {TRAIT_METHOD | TRAIT_ATTR_OVERRIDE, "run"},
                                                               {TRAIT_METHOD, "all"},
                                                               {TRAIT_METHOD, "count"}}));
    AbcMethod *make = program::method(c->static_traits, "make");
    ASSERT_TRUE(make);
    Lines params, defaults;
    for (Multiname *m : list_items<Multiname>(make->parameters))
        params.push_back(name_of(m));
    for (Constant *k : list_items<Constant>(make->optional_parameters))
        defaults.push_back(constant_of(k));
    EXPECT_EQ(params, (Lines{"<q>[public]::String", "<q>[public]::Number", "<q>[public]::Boolean"}));
    EXPECT_EQ(defaults, (Lines{"2.500000/6", "true/11"}));
    EXPECT_EQ(name_of(make->return_type), "<q>[public]::C");
    AbcMethod *all = program::method(c->traits, "all");
    EXPECT_EQ(all->flags, METHOD_NEED_REST);
    EXPECT_EQ(list_length_(all->parameters), 1);
    EXPECT_EQ(program::method(c->traits, "count")->flags, METHOD_NEED_ARGUMENTS);
    EXPECT_EQ(code_of(program::method(c->traits, "count")),
              (Lines{"getlocal 1", "getproperty <q>[public]::length", "returnvalue"}));
    program::expect_walked(p->file, "C");
}

// A constructor that calls no super constructor gets the call in its
// prologue, and so does a class without constructor; super(...) is the
// call itself, with its arguments.
TEST(Declarations, Constructors)
{
    auto p = compile("class A { function A() { trace(1); } }\n"
                     "class B {}\n"
                     "class D extends A { function D(x:int) { super(); trace(x); } }\n");
    const std::string trace = "<q>[public]::trace";
    EXPECT_EQ(code_of(p->cls("A")->constructor),
              (Lines{"getlocal_0", "constructsuper 0", "findpropstrict " + trace, "pushint 1",
                     "callpropvoid " + trace + ", 1", "returnvoid"}));
    EXPECT_EQ(code_of(p->cls("B")->constructor), (Lines{"getlocal_0", "constructsuper 0", "returnvoid"}));
    EXPECT_EQ(code_of(p->cls("D")->constructor),
              (Lines{"getlocal_0", "constructsuper 0", "findpropstrict " + trace, "getlocal 1",
                     "callpropvoid " + trace + ", 1", "returnvoid"}));
}

// Constants are folded where they are read and need no initialiser code;
// computed values are stored by the initialiser the member belongs to.
TEST(Declarations, MemberVariables)
{
    auto p = compile("class K {\n"
                     "  public static const LIMIT:int = 5;\n"
                     "  public static var started:Boolean = now();\n"
                     "  public var label:String = \"k\";\n"
                     "  public var made:Object = now();\n"
                     "  public static function now():Boolean { return true; }\n"
                     "  public function limit():int { return LIMIT; }\n"
                     "}\n");
    AbcClass *k = p->cls("K");
    const Trait *limit = program::trait(k->static_traits, "LIMIT");
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->kind, TRAIT_CONST);
    EXPECT_EQ(constant_of(limit->value), "5/3");
    EXPECT_EQ(constant_of(program::trait(k->traits, "label")->value), "k/1");
    EXPECT_EQ(code_of(program::method(k->traits, "limit")), (Lines{"pushbyte 5", "returnvalue"}));
    const std::string now = "<q>[public]::now";
    EXPECT_EQ(code_of(k->static_constructor),
              (Lines{"getlocal_0", "getlocal_0", "callproperty " + now + ", 0",
                     "initproperty <q>[public]::started", "returnvoid"}));
    EXPECT_EQ(code_of(k->constructor),
              (Lines{"getlocal_0", "pushscope", "getlocal_0", "findpropstrict " + now,
                     "callproperty " + now + ", 0", "coerce <q>[public]::Object",
                     "initproperty <q>[public]::made", "getlocal_0", "constructsuper 0", "returnvoid"}));
}

// Interfaces are created first, every class after its superclass, and
// where possible after the classes its static initialiser reads.
TEST(Declarations, CreationOrder)
{
    auto p = compile("class Late extends Early { public static var x:int = Data.n; }\n"
                     "class Data { public static var n:int = 4; }\n"
                     "class Early implements IFace {}\n"
                     "interface IFace {}\n");
    EXPECT_EQ(p->class_order(), (Lines{"IFace", "Early", "Data", "Late"}));
    AbcScript *init = p->script(0);
    Lines creation = code_of(init->method);
    std::string early = "<q>[private]test.as::Early";
    ASSERT_GE(creation.size(), 12u);
    // Late, created last: its ancestors on the scope stack, root first.
    EXPECT_EQ(
        Lines(creation.end() - 12, creation.end()),
        (Lines{"getglobalscope", "getlex <q>[public]::Object", "pushscope", "getlex " + early, "dup",
               "pushscope", "newclass #", "popscope", "popscope", "setslot 4", "popscope", "returnvoid"}));
}

// Declarations the compiler refuses.
TEST(Declarations, Refused)
{
    expect_messages({
        {"class A { class B {} }",
         "syntax error, unexpected class, expecting namespace or function or const or var"},
        {"public class A {}", "public classes only allowed inside a package"},
        {"class A {} class A {}", "Package \"test.as\" already contains a class called \"A\""},
        {"final class F {} class G extends F {}", "Can't extend final class 'F'"},
        {"class A {} class B implements A {}", "'A' is not an interface"},
        {"class A { function f():void {} } class B extends A { function f():void {} }",
         "can't override without explicit 'override' declaration"},
        {"class A { final function f():void {} } class B extends A { override function f():void {} }",
         "can't override final member f"},
        {"class A { function f():void {} } class B extends A { static function f():void {} }",
         "can't override non-static member f with static declaration"},
        {"class A { function f():void {} function f():void {} }", "class already contains a function 'f'"},
        {"class A { function set v(a:int, b:int):void {} }",
         "setter function needs to take exactly one argument"},
        {"class A { function get v():int { return 1; } function get v():int { return 2; } }",
         "getter/setter for 'v' already defined"},
        {"interface I { private function f():void; }",
         "invalid method modifiers: interface methods always need to be public"},
        {"interface I { var x; }", "variable declarations not allowed in interfaces"},
        {"function f(a:int = 1, b:int):void {}",
         "function f: non-optional parameter not allowed after optional parameters"},
        {"function f(a:int = g()):void {} function g():int { return 1; }",
         "can't evaluate default parameter value (needs to be a compile-time constant)"},
        {"function f(a:int = 1.5):void {}", "Invalid default value 1.500000 for type 'int'"},
        {"var a:int; var a:int;", "package test.as already contains 'a'"},
        {"function f():void { var a:int; var a:int; }", "Variable a already defined"},
        {"var x:Nowhere;", "Could not find class/method Nowhere (current package: test.as)"},
        {"function f():void { super.f(); }", "super keyword not allowed outside a class"},
        {"class A { function f():void { super(); } }", "super() not allowed outside of a constructor"},
        {"public var x = super();", "super() not allowed outside of a class"},
        {"package a { internal class Hidden {} } package b { import a.Hidden; var h:Object = Hidden; }",
         "Can't access internal class Hidden in package 'a' from package 'b'"},
    });
}

// Private members are named in a namespace of their own class, so that the
// same private name in a base class and a subclass are two members; names
// bound late inside a class look in that class's private namespace.
TEST(Declarations, PrivateNamespacePerClass)
{
    auto p = compile("package {\n"
                     "  public class Base { private var n:int; private function f():void {} }\n"
                     "  public class Sub extends Base {\n"
                     "    private var n:int;\n"
                     "    private function f():void { trace(later); }\n"
                     "  }\n"
                     "}\n");
    auto ns_of = [&](const char *cls, const char *name) {
        return program::take(namespace_tostring(program::trait(p->cls(cls)->traits, name)->name->ns));
    };
    EXPECT_EQ(ns_of("Base", "f"), "[private]:Base");
    EXPECT_EQ(ns_of("Sub", "f"), "[private]:Sub");
    EXPECT_EQ(ns_of("Base", "n"), "[private]:Base");
    EXPECT_EQ(ns_of("Sub", "n"), "[private]:Sub");
    Lines f = code_of(program::method(p->cls("Sub")->traits, "f"));
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f[3].substr(0, f[3].find(',')), "findpropstrict <multi>{[private]:Sub");
    program::expect_walked(p->file, "Sub");
}

// A class that is its own superclass, directly or through others, and an
// interface that extends itself, are errors: looking up a member in them
// (here for the method f's override check) would not end.
TEST(Declarations, CircularClasses)
{
    expect_messages({
        {"class A extends A { function f():void {} }", "circular reference: class A references self"},
        {"interface I extends I { function f():void; }", "circular reference: class I references self"},
    });
    for (const char *source :
         {"class A extends B { function f():void {} } class B extends A {}",
          "class A extends B { function f():void {} } class B extends C {} class C extends B {}",
          "interface I extends J {} interface J extends K, I { function f():void; } interface K {}",
          "class A implements I { function f():void { trace(1); } } interface I extends J {} "
          "interface J extends I {}"}) {
        SCOPED_TRACE(source);
        std::string m = message_of(source);
        EXPECT_TRUE(m.starts_with("circular reference: class ") && m.ends_with(" references self")) << m;
    }
}

// A constant default of another type is stored converted to the slot's
// type (the player stores defaults as they stand); numbers become the text
// ECMAScript gives them.
TEST(Declarations, SlotDefaultsTakeTheSlotType)
{
    struct Default {
        std::string declaration, value;
    };
    const std::vector<Default> cases = {
        {"var a:int = 1.5", "1/3"},
        {"var a:int = -2.75", "-2/3"},
        {"var a:int = 3000000000", "-1294967296/3"},
        {"var a:int = \"0x10\"", "16/3"},
        {"var a:int = NaN", "0/3"},
        {"var a:uint = -1", "4294967295/4"},
        {"var a:Number = 2", "2.000000/6"},
        {"var a:Number = \" 2.5 \"", "2.500000/6"},
        {"var a:Number = \"2.5x\"", "nan/6"},
        {"var a:Boolean = 0", "false/10"},
        {"var a:Boolean = \"no\"", "true/11"},
        {"var a:String = 5", "5/1"},
        {"var a:String = 0.1", "0.1/1"},
        {"var a:String = 1e21", "1e+21/1"},
        {"var a:String = 123456789012", "123456789012/1"},
        {"var a:String = 0.0000001", "1e-7/1"},
        {"var a:String = -0.5", "-0.5/1"},
        {"var a:String = true", "true/1"},
        {"var a:String = undefined", "null/12"},
        {"var a:Object = 5", "5/3"},
        {"var a = 1.5", "1.500000/6"},
    };
    for (const Default &d : cases) {
        SCOPED_TRACE(d.declaration);
        auto p = compile(d.declaration + ";");
        const Trait *t = program::trait(p->script(0)->traits, "a");
        ASSERT_TRUE(t);
        EXPECT_EQ(constant_of(t->value), d.value);
    }
}
