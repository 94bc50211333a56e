// XML in ActionScript 3: literals and their embedded values, attribute and
// descendant access, qualified and computed names, filters and the default
// XML namespace, seen in the code they compile to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/program.h"

using program::code_of;
using program::compile;
using program::expect_messages;
using Lines = std::vector<std::string>;

namespace
{

// The namespace set of names bound late, inside class C.
const std::string late = "{[private]:C,[protected]\"\",[protected]:C,[protected]:Object,[packageinternal]\"\",[public]\"\"}";

std::string shorter(std::string s)
{
    for (size_t at; (at = s.find(late)) != std::string::npos;)
        s.replace(at, late.size(), "{late}");
    return s;
}

// The code of method f of class C, whose body and parameters are given,
// with the late-bound namespace set written {late}.
Lines code_of_f(const std::string &body, const std::string &params = "")
{
    auto p = compile("package { public class C { public function f(" + params + "):void { " + body + " } } }");
    Lines out;
    for (const std::string &l : code_of(program::method(p->cls("C")->traits, "f")))
        out.push_back(shorter(l));
    return out;
}

struct CodeCase {
    std::string body;
    Lines code;
};

void expect_code(const std::string &params, const std::vector<CodeCase> &cases)
{
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(code_of_f(c.body, params), c.code);
    }
}

} // namespace

// A literal without embedded values is one string for the XML constructor,
// with one blank between attributes whatever the source had, and its text,
// comments and CDATA sections as written; a closing tag is taken as written.
TEST(E4x, ConstantLiteralsAreOneString)
{
    auto one_string = [](const std::string &text) {
        return Lines{"getlex <q>[public]::XML", "pushstring \"" + text + "\"", "construct 1", "setlocal 1", "kill 1",
                     "returnvoid"};
    };
    struct Case {
        std::string literal, text;
    };
    for (const Case &c : std::vector<Case>{
             {"<a/>", "<a/>"},
             {"<a />", "<a/>"},
             {"<a  b=\"1\"\n\tc=\"x y\" />", "<a b=\"1\" c=\"x y\"/>"},
             {"<a b = \"1\">t <c/> <d e=\"2\"></d></a>", "<a b=\"1\">t <c/> <d e=\"2\"></d></a>"},
             {"<a>1 > 0<!-- c --><![CDATA[<x>]]></a>", "<a>1 > 0<!-- c --><![CDATA[<x>]]></a>"},
             {"<a>x</b>", "<a>x</b>"},
             {"<ns:a ns:b=\"{x}\"/>", "<ns:a ns:b=\"{x}\"/>"},
         }) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(code_of_f("var x:XML = " + c.literal + ";"), one_string(c.text));
    }
}

// Values in element text and in attribute values are escaped where they
// stand; a name or a whole attribute given by a value is inserted as it is.
// Constant pieces are joined around them.
TEST(E4x, EmbeddedValues)
{
    const Lines head = {"findpropstrict <q>[public]::trace", "getlex <q>[public]::XML"};
    const Lines tail = {"construct 1", "callpropvoid <q>[public]::trace, 1", "returnvoid"};
    auto traced = [&](Lines l) {
        l.insert(l.begin(), head.begin(), head.end());
        l.insert(l.end(), tail.begin(), tail.end());
        return l;
    };
    expect_code("s:String",
                {
                    {"trace(<a>{s}</a>);",
                     traced({"pushstring \"<a>\"", "getlocal 1", "esc_xelem", "add", "pushstring \"</a>\"", "add"})},
                    {"trace(<a k={s}>t</a>);",
                     traced({"pushstring \"<a k=\"\"", "getlocal 1", "esc_xattr", "add", "pushstring \"\">t</a>\"",
                             "add"})},
                    {"trace(<a><b>{1}</b></a>);",
                     traced({"pushstring \"<a><b>\"", "pushint 1", "esc_xelem", "add", "pushstring \"</b></a>\"",
                             "add"})},
                    {"trace(<{s} {s}/>);",
                     traced({"pushstring \"<\"", "getlocal 1", "add", "pushstring \" \"", "getlocal 1", "add", "add",
                             "pushstring \"/>\"", "add"})},
                    {"trace(<a {s}={s}/>);",
                     traced({"pushstring \"<a \"", "getlocal 1", "pushstring \"=\"\"", "getlocal 1", "esc_xattr",
                             "pushstring \"\"/>\"", "add", "add", "add", "add"})},
                    {"trace(<a {s}=\"1\"/>);",
                     traced({"pushstring \"<a \"", "getlocal 1", "pushstring \"=\"1\"/>\"", "add", "add"})},
                });
}

// The rules of a literal switch the scanner in every pass, also while a
// metadata block is read: behind the literal, code is read as code.
TEST(E4x, ScannerLeavesTheLiteral)
{
    EXPECT_EQ(code_of_f("var a:XML = <a><b>{x}</b>{<c/>}</a>; var n:Number = 4 / 2 / 1;", "x:int"),
              (Lines{"getlex <q>[public]::XML", "pushstring \"<a><b>\"", "getlocal 1", "esc_xelem", "add",
                     "pushstring \"</b>\"", "add", "getlex <q>[public]::XML", "pushstring \"<c/>\"", "construct 1",
                     "esc_xelem", "add", "pushstring \"</a>\"", "add", "construct 1", "setlocal 2", "pushbyte 4",
                     "pushbyte 2", "divide", "pushbyte 1", "divide", "setlocal 3", "kill 2", "kill 3", "returnvoid"}));
    auto p = compile("package { public class C { [M(a=<x>{1}</x>)] public var v:int = 2 / 1; } }");
    EXPECT_TRUE(p->file);
}

// '<' where an operand may start is a literal: a statement ends before a
// '<' that would compare at its top, an operand of return or a condition
// does not.
TEST(E4x, LiteralOrLessThan)
{
    expect_code("a:int, b:int",
                {
                    {"if (a < b) return;", {"getlocal 1", "getlocal 2", "lessthan", "iffalse", "returnvoid", "nop", "returnvoid"}},
                });
    auto p = compile("package { public class C { public function f(a:int, b:int):Boolean { return a < b; }"
                     " public function g():XML { return <a/>; } public function h():* { return @x; } } }");
    EXPECT_EQ(code_of(program::method(p->cls("C")->traits, "f")),
              (Lines{"getlocal 1", "getlocal 2", "lessthan", "returnvalue"}));
    EXPECT_EQ(code_of(program::method(p->cls("C")->traits, "g")),
              (Lines{"getlex <q>[public]::XML", "pushstring \"<a/>\"", "construct 1", "returnvalue"}));
    EXPECT_EQ(shorter(code_of(program::method(p->cls("C")->traits, "h"))[2]), "getlex <multi,attr>{late}::x");
    expect_messages({{"function f(a:int, b:int):void { a < b; }", "syntax error [state=5]: ; }"}});
}

// Attributes, descendants, qualified and computed names. Attributes are
// typed any (the player gives an XMLList): they convert to int, take
// stores and have the methods of an XMLList.
TEST(E4x, Access)
{
    expect_code("x:XML, s:String",
                {
                    {"trace(x.@a, x..b, x..@c);",
                     {"findpropstrict <q>[public]::trace", "getlocal 1", "getproperty <multi,attr>{late}::a", "coerce_a",
                      "getlocal 1", "getdescendants <multi>{late}::b", "getlocal 1",
                      "getdescendants <multi,attr>{late}::c", "coerce_a", "callpropvoid <q>[public]::trace, 3",
                      "returnvoid"}},
                    {"trace(x.[s], x.@[s], x..@[1]);",
                     {"findpropstrict <q>[public]::trace", "getlocal 1", "getlocal 2",
                      "getproperty <l,multi>{late}", "getlocal 1", "getlocal 2", "getproperty <l,multi,attr>{late}",
                      "coerce_a", "getlocal 1", "pushint 1", "coerce_s", "getdescendants <l,multi,attr>{late}",
                      "coerce_a", "callpropvoid <q>[public]::trace, 3", "returnvoid"}},
                    {"trace(x.*, x.*::d, x..*::*, x.@*::f, x..@*);",
                     {"findpropstrict <q>[public]::trace", "getlocal 1", "getproperty <multi>{late}::*", "coerce_a",
                      "getlocal 1", "getproperty <q>[any]*::d", "getlocal 1", "getdescendants <q>[any]*::*",
                      "getlocal 1", "getproperty <q,attr>[any]*::f", "getlocal 1",
                      "getdescendants <multi,attr>{late}::*", "coerce_a", "callpropvoid <q>[public]::trace, 5",
                      "returnvoid"}},
                    {"var n:int = x.@n; x.@a = s; trace(x.@a.length());",
                     {"getlocal 1", "getproperty <multi,attr>{late}::n", "coerce_a", "coerce <q>[public]::int",
                      "setlocal 3", "getlocal 1", "getlocal 2", "coerce_a", "setproperty <multi,attr>{late}::a",
                      "findpropstrict <q>[public]::trace", "getlocal 1", "getproperty <multi,attr>{late}::a",
                      "coerce_a", "callproperty <multi>{late}::length, 0", "coerce_a",
                      "callpropvoid <q>[public]::trace, 1", "kill 3", "returnvoid"}},
                });
}

// A filter runs its condition with each element on the scope chain and
// keeps the elements that pass at their own index. Names in the condition
// are bound late, also those of members of the class, without a warning.
TEST(E4x, Filter)
{
    auto p = compile("package { public class C { var b:int; public function f(x:XML, s:String):void {"
                     " trace(x.item.(@id == 1 && b == s)); } } }");
    EXPECT_EQ(p->warnings, "");
    Lines code;
    for (const std::string &l : code_of(program::method(p->cls("C")->traits, "f")))
        code.push_back(shorter(l));
    EXPECT_EQ(code, (Lines{"getlocal_0",
                           "pushscope",
                           "findpropstrict <q>[public]::trace",
                           "getlocal 1",
                           "getproperty <multi>{late}::item",
                           "coerce_a",
                           "checkfilter",
                           "coerce_a",
                           "setlocal 6",
                           "getlex <q>[public]::XMLList",
                           "construct 0",
                           "setlocal 4",
                           "pushbyte 0",
                           "setlocal 3",
                           "jump",
                           "label",
                           "getlocal 6",
                           "getlocal 3",
                           "nextvalue",
                           "dup",
                           "setlocal 5",
                           "pushwith",
                           "getlex <multi,attr>{late}::id",
                           "coerce_a",
                           "pushbyte 1",
                           "equals",
                           "dup",
                           "iffalse",
                           "pop",
                           "findpropstrict <multi>{late}::b",
                           "getproperty <multi>{late}::b",
                           "getlocal 2",
                           "equals",
                           "label",
                           "popscope",
                           "iffalse",
                           "getlocal 4",
                           "getlocal 3",
                           "getlocal 5",
                           "setproperty <l,multi>{late}",
                           "nop",
                           "kill 5",
                           "hasnext2 6, 3",
                           "iftrue",
                           "getlocal 4",
                           "kill 6",
                           "kill 4",
                           "kill 3",
                           "callpropvoid <q>[public]::trace, 1",
                           "returnvoid"}));
    program::expect_walked(p->file, "C");
}

TEST(E4x, DefaultXmlNamespace)
{
    EXPECT_EQ(code_of_f("default xml namespace = \"http://a\"; var x:XML = <a/>;"),
              (Lines{"pushstring \"http://a\"", "dxnslate", "getlex <q>[public]::XML", "pushstring \"<a/>\"",
                     "construct 1", "setlocal 1", "kill 1", "returnvoid"}));
}

// Errors inside a literal come from the scanner or the parser.
TEST(E4x, Errors)
{
    expect_messages({
        {"var x:XML = <a>text", "unexpected end of file"},
        {"var x:XML = <a><b></a>;", "unexpected end of file"},
        {"var x:XML = <a b='1'/>;", "syntax error [state=5]: '1'/>;"},
        {"var x:XML = <a b/>;", "syntax error, unexpected '/', expecting '='"},
        {"var x = <a>{1</a>;", "syntax error, unexpected '/'"},
        {"trace(x.@);", "syntax error, unexpected ')'"},
    });
}
