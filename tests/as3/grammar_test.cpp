// The parser of ActionScript 3: its messages for what it cannot read, the
// limit of its stack, metadata, and the parses that its conflicts decide,
// seen in the code they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/as3/program.h"

using program::compile;
using program::expect_messages;
using program::message_of;

namespace
{

// The instructions of the function f of the program, a package-level
// function.
std::vector<std::string> code_of_f(const std::string &source)
{
    auto p = compile(source);
    AbcMethod *f = nullptr;
    for (int i = 0; i < p->file->methods->num; i++) {
        AbcMethod *m = static_cast<AbcMethod *>(array_getvalue(p->file->methods, i));
        if (m->name && std::string(m->name) == "f")
            f = m;
    }
    EXPECT_TRUE(f);
    return program::code_of(f);
}

} // namespace

// The expected tokens are named when there are at most four, with the
// names the tokens are written with (keywords without their quotes).
TEST(Grammar, SyntaxErrors)
{
    expect_messages({
        {"class A extends {}",
         "syntax error, unexpected '{', expecting T_IDENTIFIER or namespace or package or NaN"},
        {"package { public class }", "syntax error, unexpected '}', expecting T_IDENTIFIER"},
        {"var x:int = ;", "syntax error, unexpected ';'"},
        {"trace(\"a\" \"b\");", "syntax error, unexpected T_STRING, expecting ')'"},
        {"function f( {}", "syntax error, unexpected { (dictionary), expecting ')'"},
        {"var for = 1;", "syntax error, unexpected for, expecting T_IDENTIFIER"},
        {"class A {",
         "syntax error, unexpected end of file, expecting namespace or function or const or var"},
    });
}

// The parser's stacks grow to 10000 entries and no further.
TEST(Grammar, StackLimit)
{
    auto nested = [](int depth) {
        return "trace(" + std::string(static_cast<size_t>(depth), '(') + "1" +
               std::string(static_cast<size_t>(depth), ')') + ");";
    };
    EXPECT_EQ(message_of(nested(10000)), "memory exhausted");
    auto p = compile(nested(2000));
    EXPECT_TRUE(p->file);
}

// A metadata block in a package or class body is read and dropped, with
// one warning; at file level '[' starts an array literal.
TEST(Grammar, Metadata)
{
    auto p = compile("package {\n"
                     "  [Embed(source=\"a.png\", mimeType=\"image/png\")]\n"
                     "  public class A {\n"
                     "    [Bindable] public var v:int;\n"
                     "  }\n"
                     "}\n");
    EXPECT_EQ(p->class_order(), std::vector<std::string>{"A"});
    EXPECT_EQ(std::count(p->warnings.begin(), p->warnings.end(), '\n'), 2) << p->warnings;
    EXPECT_NE(p->warnings.find("test.as:2:"), std::string::npos) << p->warnings;
    EXPECT_NE(p->warnings.find("warning: embed command ignored"), std::string::npos) << p->warnings;
    auto array = compile("[1, 2];");
    EXPECT_TRUE(array->file);
    EXPECT_EQ(array->warnings, "");
}

// The parses decided by precedence: an else belongs to the nearest if; an
// operand after return is returned; a statement followed by '(' on the
// next line is called; statements need no separator.
TEST(Grammar, DecidedParses)
{
    auto in_class = [](const std::string &f) { return "class C { function " + f + " }"; };
    const std::string trace = "<q>[public]::trace";
    EXPECT_EQ(code_of_f(in_class("f(a:Boolean, b:Boolean):void { if (a) if (b) trace(1); else trace(2); }")),
              (std::vector<std::string>{
                  "getlocal 1", "iffalse", "getlocal 2", "iffalse", "findpropstrict " + trace, "pushint 1",
                  "callpropvoid " + trace + ", 1", "jump", "nop", "findpropstrict " + trace, "pushint 2",
                  "callpropvoid " + trace + ", 1", "nop", "nop", "returnvoid"}));
    EXPECT_EQ(code_of_f(in_class("f():int { return\n 5 }")),
              (std::vector<std::string>{"pushbyte 5", "returnvalue"}));
    EXPECT_EQ(code_of_f(in_class("f(g:Function):void { g\n(1) }")),
              (std::vector<std::string>{"getlocal 1", "getglobalscope", "pushint 1", "call 1", "pop",
                                        "returnvoid"}));
    EXPECT_EQ(code_of_f(in_class("f():void { var a:int = 1 var b:int = 2 }")),
              (std::vector<std::string>{"pushint 1", "setlocal 1", "pushint 2", "setlocal 2", "kill 1",
                                        "kill 2", "returnvoid"}));
}
