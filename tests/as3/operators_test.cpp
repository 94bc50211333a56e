// Expressions: the code of every operator for typed and untyped operands,
// folding of constant sums, assignment with an operator, increments, the
// forms made into code at once (new, delete, literals), and the errors of
// expressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/as3/program.h"

using program::code_of;
using program::compile;
using program::message_of;

namespace
{

using Lines = std::vector<std::string>;

// The namespaces a name bound late is looked up in, from a method of the
// class C outside a package: its own private and protected namespaces,
// those of its superclass, the internal and the public one.
const std::string kLate =
    "<multi>{[private]test.as:C,[protected]\"\",[protected]test.as:C,[protected]:Object,"
    "[packageinternal]\"\",[public]\"\"}";
// The same for a name computed at run time.
const std::string kLateL = "<l,multi>" + kLate.substr(7);

// The code of the method f of class C, without its final return.
Lines body_of(const std::string &body, const std::string &params = "")
{
    auto p = compile("class C { function f(" + params + "):* {\n" + body + "\n} }");
    Lines code = code_of(program::method(p->cls("C")->traits, "f"));
    if (!code.empty() && (code.back() == "returnvoid" || code.back() == "returnvalue"))
        code.pop_back();
    return code;
}

struct Case {
    std::string body, params;
    Lines code;
};

void expect_code(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body + " with " + c.params);
        EXPECT_EQ(body_of(c.body, c.params), c.code);
    }
}

} // namespace

// Arithmetic on ints is Number arithmetic: the wrapping _i forms would give
// 2147483647 + 1 as -2147483648.
TEST(Operators, Arithmetic)
{
    const std::string ints = "a:int, b:uint";
    expect_code({
        {"return a + b;", ints, {"getlocal 1", "getlocal 2", "add"}},
        {"return a - b;", ints, {"getlocal 1", "getlocal 2", "subtract"}},
        {"return a * b;", ints, {"getlocal 1", "getlocal 2", "multiply"}},
        {"return a / b;", ints, {"getlocal 1", "getlocal 2", "divide"}},
        {"return a % b;", ints, {"getlocal 1", "getlocal 2", "modulo"}},
        {"return -a;", ints, {"getlocal 1", "negate"}},
        {"return -a * b;", ints, {"getlocal 1", "getlocal 2", "multiply", "negate"}},
        // Only the root of a tree folds.
        {"return a + (1 + 2);", ints, {"getlocal 1", "pushbyte 1", "pushbyte 2", "add", "add"}},
    });
}

// The type of a result decides the conversion when it is stored.
TEST(Operators, ResultTypes)
{
    expect_code({
        {"var i:int = a + b;",
         "a:int, b:int",
         {"getlocal 1", "getlocal 2", "add", "convert_i", "setlocal 3", "kill 3"}},
        {"var n:Number = a + b;",
         "a:int, b:int",
         {"getlocal 1", "getlocal 2", "add", "setlocal 3", "kill 3"}},
        {"var s:String = a + b;",
         "a:String, b:int",
         {"getlocal 1", "getlocal 2", "add", "coerce_s", "setlocal 3", "kill 3"}},
        {"var t:Boolean = a + b + b;",
         "a:String, b:int",
         {"getlocal 1", "getlocal 2", "add", "getlocal 2", "add", "convert_b", "setlocal 3", "kill 3"}},
        {"var u:uint = a >>> b;",
         "a:int, b:int",
         {"getlocal 1", "getlocal 2", "urshift", "setlocal 3", "kill 3"}},
        {"var i:int = a >> b;",
         "a:int, b:int",
         {"getlocal 1", "getlocal 2", "rshift", "setlocal 3", "kill 3"}},
        {"var b:Boolean = typeof a;", "a", {"getlocal 1", "typeof", "convert_b", "setlocal 2", "kill 2"}},
        {"var i:int = a && b;",
         "a:int, b:int",
         {"getlocal 1", "dup", "iffalse", "pop", "getlocal 2", "label", "setlocal 3", "kill 3"}},
        {"var i:int = c ? 1 : 2;",
         "c:Boolean",
         {"getlocal 1", "iffalse", "pushbyte 1", "jump", "label", "pushbyte 2", "label", "setlocal 2",
          "kill 2"}},
        {"var x = c ? 1 : \"x\";",
         "c:Boolean",
         {"getlocal 1", "iffalse", "pushbyte 1", "coerce_a", "jump", "label", "pushstring \"x\"", "coerce_a",
          "label", "coerce_a", "setlocal 2"}},
    });
}

TEST(Operators, ComparisonsLogicBits)
{
    const std::string two = "a, b";
    expect_code({
        {"return a < b;", two, {"getlocal 1", "getlocal 2", "lessthan"}},
        {"return a > b;", two, {"getlocal 1", "getlocal 2", "greaterthan"}},
        {"return a <= b;", two, {"getlocal 1", "getlocal 2", "lessequals"}},
        {"return a >= b;", two, {"getlocal 1", "getlocal 2", "greaterequals"}},
        {"return a == b;", two, {"getlocal 1", "getlocal 2", "equals"}},
        {"return a != b;", two, {"getlocal 1", "getlocal 2", "equals", "not"}},
        {"return a === b;", two, {"getlocal 1", "getlocal 2", "strictequals"}},
        {"return a !== b;", two, {"getlocal 1", "getlocal 2", "strictequals", "not"}},
        {"return !a;", two, {"getlocal 1", "not"}},
        {"return ~a;", two, {"getlocal 1", "bitnot"}},
        {"return a & b | a ^ b;",
         two,
         {"getlocal 1", "getlocal 2", "bitand", "getlocal 1", "getlocal 2", "bitxor", "bitor"}},
        {"return a << b;", two, {"getlocal 1", "getlocal 2", "lshift"}},
        {"return a || b;", two, {"getlocal 1", "dup", "iftrue", "pop", "getlocal 2", "label"}},
        {"a && b();",
         two,
         {"getlocal 1", "iffalse", "getlocal 2", "getglobalscope", "call 0", "pop", "label"}},
        {"c ? a() : 1;",
         "a, c",
         {"getlocal 2", "iffalse", "getlocal 1", "getglobalscope", "call 0", "pop", "jump", "label",
          "label"}},
    });
}

TEST(Operators, TypeTests)
{
    expect_code({
        {"return a in b;", "a, b", {"getlocal 1", "getlocal 2", "in"}},
        {"return a instanceof Object;", "a", {"getlocal 1", "getlex <q>[public]::Object", "instanceof"}},
        {"return a is String;", "a", {"getlocal 1", "getlex <q>[public]::String", "istypelate"}},
        {"return a as String;", "a", {"getlocal 1", "getlex <q>[public]::String", "astypelate"}},
        {"var s:String = a as String;",
         "a",
         {"getlocal 1", "getlex <q>[public]::String", "astypelate", "setlocal 2", "kill 2"}},
        {"return typeof a;", "a", {"getlocal 1", "typeof"}},
        {"return void a;", "a", {"pushundefined"}},
        {"return void a();", "a", {"getlocal 1", "getglobalscope", "call 0", "pop", "pushundefined"}},
    });
}

// Folding of constant sums: in doubles, with the number texts of the
// language in concatenations.
TEST(Operators, Folding)
{
    expect_code({
        {"return [1 + 2];", "", {"pushint 3", "newarray 1"}},
        {"return [2147483647 + 1];", "", {"pushdouble 2.14748e+09", "newarray 1"}},
        {"return [1 + 0.5];", "", {"pushdouble 1.5", "newarray 1"}},
        {"return [0x7FFFFFFF + 0x7FFFFFFF];", "", {"pushdouble 4.29497e+09", "newarray 1"}},
        {"return [\"a\" + 1.5];", "", {"pushstring \"a1.5\"", "newarray 1"}},
        {"return [\"a\" + NaN];", "", {"pushstring \"aNaN\"", "newarray 1"}},
        {"return [\"a\" + 1e400];", "", {"pushstring \"aInfinity\"", "newarray 1"}},
        {"return [\"a\" + 1e21];", "", {"pushstring \"a1e+21\"", "newarray 1"}},
        {"return [\"a\" + 1e-7];", "", {"pushstring \"a1e-7\"", "newarray 1"}},
        {"return [\"a\" + 0.000001];", "", {"pushstring \"a0.000001\"", "newarray 1"}},
        {"return [\"a\" + 0xFFFFFFFF];", "", {"pushstring \"a4294967295\"", "newarray 1"}},
        {"return [\"a\" + -5 + true + null];", "", {"pushstring \"a-5truenull\"", "newarray 1"}},
        // Not folded: a Number or Boolean on the left.
        {"return [0.5 + 1];", "", {"pushdouble 0.5", "pushbyte 1", "add", "newarray 1"}},
        {"return [true + 1];", "", {"pushtrue", "pushbyte 1", "add", "newarray 1"}},
        // Arguments and initial values fold; a return value (an expression
        // that may hold a comma) does not.
        {"return 1 + 2;", "", {"pushbyte 1", "pushbyte 2", "add"}},
        {"1 + 2;", "", {}},
    });
}

// An int variable changed by an int keeps the wrapping forms, since the
// store wraps anyway; with anything else the sum is a Number, converted
// back on the store.
TEST(Operators, CompoundAssignment)
{
    expect_code({
        {"i += j;", "i:int, j:int", {"getlocal 1", "getlocal 2", "add_i", "setlocal 1"}},
        {"i -= j;", "i:int, j:uint", {"getlocal 1", "getlocal 2", "subtract_i", "setlocal 1"}},
        {"i += n;", "i:int, n:Number", {"getlocal 1", "getlocal 2", "add", "convert_i", "setlocal 1"}},
        {"i -= n;", "i:int, n:Number", {"getlocal 1", "getlocal 2", "subtract", "convert_i", "setlocal 1"}},
        {"u += j;", "u:uint, j:int", {"getlocal 1", "getlocal 2", "add", "convert_u", "setlocal 1"}},
        {"s += j;", "s:String, j:int", {"getlocal 1", "getlocal 2", "add", "coerce_s", "setlocal 1"}},
        {"n += j;", "n:Number, j:int", {"getlocal 1", "getlocal 2", "add", "setlocal 1"}},
        {"i *= j;", "i:int, j:int", {"getlocal 1", "getlocal 2", "multiply", "convert_i", "setlocal 1"}},
        {"i /= j;", "i:int, j:int", {"getlocal 1", "getlocal 2", "divide", "convert_i", "setlocal 1"}},
        {"i %= j;", "i:int, j:int", {"getlocal 1", "getlocal 2", "modulo", "convert_i", "setlocal 1"}},
        {"u >>>= j;", "u:uint, j:int", {"getlocal 1", "getlocal 2", "urshift", "setlocal 1"}},
        {"i >>>= j;", "i:int, j:int", {"getlocal 1", "getlocal 2", "urshift", "convert_i", "setlocal 1"}},
        {"i <<= j; i >>= j; i &= j; i |= j; i ^= j;",
         "i:int, j:int",
         {"getlocal 1", "getlocal 2", "lshift",     "setlocal 1", "getlocal 1", "getlocal 2", "rshift",
          "setlocal 1", "getlocal 1", "getlocal 2", "bitand",     "setlocal 1", "getlocal 1", "getlocal 2",
          "bitor",      "setlocal 1", "getlocal 1", "getlocal 2", "bitxor",     "setlocal 1"}},
        {"return i += 1;", "i:int", {"getlocal 1", "pushbyte 1", "add_i", "setlocal 1", "getlocal 1"}},
        // A computed name is kept in a temporary and the object pushed twice.
        {"o[k] += 1;",
         "o, k",
         {"getlocal 1", "getlocal 2", "setlocal 3", "dup", "getlocal 3", "swap", "getlocal 3", "kill 3",
          "getproperty " + kLateL, "pushbyte 1", "add", "setproperty " + kLateL}},
    });
}

TEST(Operators, Increments)
{
    expect_code({
        {"i++;", "i:int", {"inclocal_i 1"}},
        {"--i;", "i:int", {"declocal_i 1"}},
        {"n++;", "n:Number", {"inclocal 1"}},
        {"return i++;", "i:int", {"getlocal 1", "inclocal_i 1"}},
        {"return ++i;", "i:int", {"inclocal_i 1", "getlocal 1"}},
        {"return n--;", "n:Number", {"getlocal 1", "declocal 1"}},
        {"u++;", "u:uint", {"getlocal 1", "increment_i", "convert_u", "setlocal 1"}},
        {"x--;", "x", {"getlocal 1", "decrement", "coerce_a", "setlocal 1"}},
        {"return x++;",
         "x",
         {"getlocal 1", "dup", "setlocal 2", "increment", "coerce_a", "setlocal 1", "getlocal 2", "kill 2"}},
    });
}

// Elements are named late over the namespaces a name written here may
// stand for, whatever the static type of the object.
TEST(Operators, Elements)
{
    expect_code({
        {"return a[i];", "a:Array, i:int", {"getlocal 1", "getlocal 2", "getproperty " + kLateL}},
        {"a[i] = 1;",
         "a:Array, i:int",
         {"getlocal 1", "getlocal 2", "pushbyte 1", "coerce_a", "setproperty " + kLateL}},
        // Not the internal namespace of the object's own class: public
        // members and dynamic properties are found too.
        {"return o[k];", "o:C, k:String", {"getlocal 1", "getlocal 2", "getproperty " + kLateL}},
    });
}

TEST(Operators, NewDeleteLiterals)
{
    expect_code({
        {"return new Object();",
         "",
         {"findpropstrict <q>[public]::Object", "constructprop <q>[public]::Object, 0"}},
        {"return new Array(1, 2);",
         "",
         {"findpropstrict <q>[public]::Array", "pushint 1", "pushint 2",
          "constructprop <q>[public]::Array, 2"}},
        {"return new c;", "c:Class", {"getlocal 1", "construct 0", "coerce_a"}},
        {"return new o.k(1);",
         "o",
         {"getlocal 1", "pushint 1", "constructprop " + kLate + "::k, 1", "coerce_a"}},
        {"return delete o.k;", "o", {"getlocal 1", "deleteproperty " + kLate + "::k"}},
        {"return delete o[k];", "o, k", {"getlocal 1", "getlocal 2", "deleteproperty " + kLateL}},
        // A variable is no property: false, and nothing deleted.
        {"return delete k;", "k", {"pushfalse"}},
        {"return delete (k, 1);", "k", {"pushtrue"}},
        {"return [1, \"b\", ];", "", {"pushint 1", "pushstring \"b\"", "newarray 2"}},
        {"return [];", "", {"newarray 0"}},
        {"return {a: 1, \"b c\": 2};",
         "",
         {"pushstring \"a\"", "pushint 1", "pushstring \"b c\"", "pushint 2", "newobject 2"}},
        {"return /a+/gi;",
         "",
         {"getlex <q>[public]::RegExp", "pushstring \"a+\"", "pushstring \"gi\"", "construct 2"}},
        {"return /a/;", "", {"getlex <q>[public]::RegExp", "pushstring \"a\"", "construct 1"}},
    });
}

// A variable that a closure shares lives in an activation slot: still a
// variable, not deleted.
TEST(Operators, DeleteOfASharedVariable)
{
    Lines code = body_of("var f:Function = function():* { return k; };\nreturn delete k;", "k");
    auto at = std::find(code.begin(), code.end(), "returnvalue");
    ASSERT_NE(at, code.end());
    EXPECT_EQ(*(at - 1), "pushfalse");
    EXPECT_EQ(std::count_if(code.begin(), code.end(),
                            [](const std::string &l) { return l.rfind("deleteproperty", 0) == 0; }),
              0);
}

TEST(Operators, Errors)
{
    // A left-nested chain is as deep as it is long; the parser's stack does
    // not limit it.
    auto chain = [](int n) {
        std::string s = "trace(x";
        for (int i = 0; i < n; i++)
            s += " + x";
        return s + ");";
    };
    program::expect_messages({
        {"trace(a::b);", "qualified names (ns::name) are not supported"},
        {"trace({1: 2});", "dictionary keys must be strings"},
        {"var x = 1; " + chain(6000), "expression too deeply nested"},
        {"function f(i:int):void { i++ = 2; }", "illegal lvalue: can't assign a value to this expression"},
        {"function f(s:String):void { var i:int; i += s; }", "can't convert type void to int"},
    });
    auto p = compile("var x = 1; " + chain(4000));
    EXPECT_TRUE(p->file);
}

// A member of the superclass is stored like a property: this is pushed
// once more for the store after the read.
TEST(Operators, SuperMembers)
{
    auto p = compile("class B { public var x:int; }\nclass C extends B { function f():void { super.x += 2; "
                     "super.x++; } }");
    const std::string x = "<q>[public]::x";
    EXPECT_EQ(code_of(program::method(p->cls("C")->traits, "f")),
              (Lines{"getlocal_0", "dup", "getsuper " + x, "pushbyte 2", "add_i", "setsuper " + x,
                     "getlocal_0", "dup", "getsuper " + x, "increment_i", "setsuper " + x, "returnvoid"}));
    program::expect_walked(p->file, "");
}
