// The code of the statements that steer the flow: where loops, switch
// cases, break and continue jump, the protected ranges and handlers of try,
// the ways out through finally, with blocks, and the errors of these
// statements. What the code does when it runs is checked by the player
// cases as3flow_*.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/as3/program.h"

using program::compile;
using program::expect_messages;

namespace
{

// A body as lines "index instruction", branches and lookupswitch targets
// shown as "->index".
struct Listing {
    std::vector<std::string> lines;
    std::vector<std::string> ops;        // the instructions alone, in order
    std::vector<std::string> exceptions; // "from-to->target"
};

Listing listing_of(const AbcMethod *m)
{
    Listing out;
    if (!m || !m->body)
        return out;
    std::map<const CodeItem *, int> index;
    int n = 0;
    for (CodeItem *c = code_start(m->body->code); c; c = c->next)
        index[c] = n++;
    auto at = [&](const CodeItem *c) { return c ? std::to_string(index.at(c)) : std::string("end"); };
    for (CodeItem *c = code_start(m->body->code); c; c = c->next) {
        std::string line = program::instruction(c);
        out.ops.push_back(line);
        if (c->branch)
            line += " ->" + at(c->branch);
        if (c->opcode == OPCODE_lookupswitch) {
            const LookupSwitch *t = static_cast<const LookupSwitch *>(c->data[0]);
            line += " ->" + at(t->def);
            for (CodeItem *target : list_items<CodeItem>(t->targets))
                line += " ->" + at(target);
        }
        out.lines.push_back(std::to_string(index[c]) + " " + line);
    }
    for (const AbcException *e : list_items<AbcException>(m->body->exceptions))
        out.exceptions.push_back(at(e->from) + "-" + at(e->to) + "->" + at(e->target));
    return out;
}

AbcMethod *method_named(const AbcFile *file, const std::string &name)
{
    for (int i = 0; i < file->methods->num; i++) {
        AbcMethod *m = static_cast<AbcMethod *>(array_getvalue(file->methods, i));
        if (m->name && name == m->name)
            return m;
    }
    ADD_FAILURE() << "no method " << name;
    return nullptr;
}

// The package-level function f of the program, after the walker has
// checked the whole file.
Listing f_of(const std::string &source)
{
    auto p = compile(source);
    EXPECT_TRUE(p->file);
    if (!p->file)
        return {};
    program::expect_walked(p->file);
    return listing_of(method_named(p->file, "f"));
}

int count(const std::vector<std::string> &ops, const std::string &op)
{
    return static_cast<int>(std::count(ops.begin(), ops.end(), op));
}

// The lookupswitch items of a body.
int switches(const std::vector<std::string> &ops)
{
    return count(ops, "lookupswitch #");
}

bool has_prefix(const std::vector<std::string> &ops, const std::string &prefix)
{
    return std::any_of(ops.begin(), ops.end(), [&](const std::string &s) { return s.starts_with(prefix); });
}

using Lines = std::vector<std::string>;

} // namespace

// The loops put their condition and their body where break, continue and
// the end of the body find them: a while loop tests at the end, entered
// through a jump; for runs its step at the continue target.
TEST(Statements, LoopShapes)
{
    struct Case {
        std::string body;
        Lines expected;
    };
    // A package-level function begins with its scope (0 getglobalscope,
    // 1 pushscope).
    const std::vector<Case> cases = {
        {"while (b) { if (b) break; continue; }",
         {"2 jump ->9", "3 label", "4 getlocal 1", "5 iffalse ->7", "6 jump ->12", "7 nop", "8 jump ->9",
          "9 nop", "10 getlocal 1", "11 iftrue ->3", "12 nop", "13 returnvoid"}},
        {"do { continue; } while (b);",
         {"2 label", "3 jump ->4", "4 nop", "5 getlocal 1", "6 iftrue ->2", "7 nop", "8 returnvoid"}},
        {"for (b = true; b; b = false) { if (b) continue; break; }",
         {"2 pushtrue", "3 setlocal 1", "4 label", "5 getlocal 1", "6 iffalse ->16", "7 getlocal 1",
          "8 iffalse ->10", "9 jump ->12", "10 nop", "11 jump ->16", "12 nop", "13 pushfalse",
          "14 setlocal 1", "15 jump ->4", "16 nop", "17 returnvoid"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Lines l = f_of("function f(b:Boolean):void { " + c.body + " }").lines;
        ASSERT_GT(l.size(), 2u);
        EXPECT_EQ(Lines(l.begin() + 2, l.end()), c.expected);
    }
}

// A labelled break or continue belongs to the loop of exactly that label,
// through inner loops of other labels (also of labels that begin with it);
// an unlabelled one to the innermost loop.
TEST(Statements, LabelsPassInnerLoops)
{
    Lines l = f_of("function f(b:Boolean):void {\n"
                   "  a: while (b) { ab: while (b) { if (b) break a; continue a; } break; }\n"
                   "}")
                  .lines;
    // break a and continue a (8, 10) go to the exit (19) and the test (16)
    // of the outer loop, the unlabelled break (15) to its exit too.
    EXPECT_EQ(
        Lines(l.begin() + 2, l.end()),
        (Lines{"2 jump ->16", "3 label", "4 jump ->11", "5 label", "6 getlocal 1", "7 iffalse ->9",
               "8 jump ->19", "9 nop", "10 jump ->16", "11 nop", "12 getlocal 1", "13 iftrue ->5", "14 nop",
               "15 jump ->19", "16 nop", "17 getlocal 1", "18 iftrue ->3", "19 nop", "20 returnvoid"}));
}

// for (x in o) reads names, for each values, each converted to the
// variable's type before it is stored; both keep the object and the index
// in registers of their own, killed behind the loop.
TEST(Statements, ForInAndForEach)
{
    Listing names = f_of("function f(o:Object):void { for (var k:String in o) trace(k); }");
    EXPECT_EQ(count(names.ops, "nextname"), 1);
    EXPECT_EQ(count(names.ops, "nextvalue"), 0);
    EXPECT_EQ(count(names.ops, "hasnext2 5, 4"), 1);
    auto next = std::find(names.ops.begin(), names.ops.end(), "nextname");
    ASSERT_NE(next, names.ops.end());
    EXPECT_EQ(*(next + 1), "coerce_s");
    EXPECT_EQ(count(names.ops, "kill 4"), 1);
    EXPECT_EQ(count(names.ops, "kill 5"), 1);

    Listing values = f_of("function f(o:Object):void { var v:int; for each (v in o) { continue; } }");
    EXPECT_EQ(count(values.ops, "nextvalue"), 1);
    EXPECT_EQ(count(values.ops, "nextname"), 0);
    EXPECT_TRUE(has_prefix(values.ops, "coerce <q>[public]::int")) << testing::PrintToString(values.ops);
    // continue goes back to the test of the next entry.
    const Lines &l = values.lines;
    auto hasnext = std::find_if(
        l.begin(), l.end(), [](const std::string &s) { return s.find(" hasnext2") != std::string::npos; });
    ASSERT_NE(hasnext, l.end());
    std::string label = std::to_string(hasnext - l.begin() - 1);
    int jumps_back = 0;
    for (const std::string &s : l)
        jumps_back += s.ends_with("jump ->" + label);
    EXPECT_EQ(jumps_back, 2) << testing::PrintToString(l);
}

// Cases compare strictly. A case that runs on jumps to the first
// instruction of the next case's body, past its test, even when a switch
// inside the default code has cases of its own; the last case runs into
// the default code.
TEST(Statements, SwitchCasesAndFallThrough)
{
    Listing s = f_of("function f(x:*):void {\n"
                     "  switch (x) {\n"
                     "    case 1: trace(1);\n"
                     "    case 2: trace(2);\n"
                     "    default: switch (x) { case 3: trace(3); break; }\n"
                     "  }\n"
                     "}");
    EXPECT_EQ(count(s.ops, "ifne"), 0);
    EXPECT_EQ(count(s.ops, "ifstrictne"), 3);
    const Lines &l = s.lines;
    // 0-1 the scope, 2-3 the value into register 2, 4-6 the test of case 1,
    // 7 the start of its body.
    ASSERT_GT(l.size(), 22u);
    EXPECT_EQ(l[6], "6 ifstrictne ->12");
    EXPECT_EQ(l[11], "11 jump ->16"); // case 1 runs on into the body of case 2
    EXPECT_EQ(l[15], "15 ifstrictne ->21");
    EXPECT_EQ(l[16], "16 nop");
    EXPECT_EQ(l[20], "20 nop"); // case 2, the last, runs on into the default code
    EXPECT_EQ(l[21], "21 nop");
    EXPECT_EQ(l[22], "22 getlocal 1");
    EXPECT_EQ(count(s.ops, "__fallthrough__ \"\""), 0);
}

// break leaves the switch (at the kill of its value's register), continue
// the loop around it; a switch's own label takes the breaks of it.
TEST(Statements, SwitchBreakAndContinue)
{
    Listing s =
        f_of("function f(b:Boolean):void {\n"
             "  while (b) { sw: switch (b) { case true: continue; case false: while (b) break sw; } }\n"
             "}");
    std::string kill;
    for (const std::string &line : s.lines)
        if (line.find(" kill 2") != std::string::npos)
            kill = line.substr(0, line.find(' '));
    ASSERT_FALSE(kill.empty()) << testing::PrintToString(s.lines);
    int breaks = 0;
    for (const std::string &line : s.lines)
        breaks += line.ends_with("jump ->" + kill);
    EXPECT_EQ(breaks, 1) << testing::PrintToString(s.lines);
}

// The catch handlers cover the try body; the catch-all of finally covers
// the body and the handlers, so that an exception thrown in a catch runs
// the finally code too. Each handler rebuilds the scopes and stores the
// exception in the variable of its clause.
TEST(Statements, TryRangesAndHandlers)
{
    auto p = compile("function f():void {\n"
                     "  try { trace(1); } catch (e:Error) { trace(e); } catch (s:String) { trace(s); }\n"
                     "  finally { trace(3); }\n"
                     "}");
    program::expect_walked(p->file);
    AbcMethod *f = method_named(p->file, "f");
    Listing l = listing_of(f);
    ASSERT_EQ(l.exceptions.size(), 3u) << testing::PrintToString(l.lines);
    // 0-2 getglobalscope, pushscope, nop (the start of the range).
    std::string start = l.exceptions[0].substr(0, l.exceptions[0].find('-'));
    std::string end = l.exceptions[0].substr(l.exceptions[0].find('-') + 1);
    end = end.substr(0, end.find('-'));
    EXPECT_EQ(l.exceptions[1].substr(0, l.exceptions[1].find('>')),
              l.exceptions[0].substr(0, l.exceptions[0].find('>')));
    std::string fin_end = l.exceptions[2].substr(l.exceptions[2].find('-') + 1);
    fin_end = fin_end.substr(0, fin_end.find('-'));
    EXPECT_EQ(l.exceptions[2].substr(0, l.exceptions[2].find('-')), start);
    EXPECT_GT(std::stoi(fin_end), std::stoi(end)) << testing::PrintToString(l.exceptions);
    // The finally range ends behind the second handler's jump out.
    EXPECT_EQ(l.ops[static_cast<size_t>(std::stoi(fin_end)) - 1], "jump");

    std::vector<const AbcException *> records;
    for (const AbcException *e : list_items<AbcException>(f->body->exceptions))
        records.push_back(e);
    const AbcException *error = records[0];
    const AbcException *any = records[2];
    EXPECT_EQ(program::name_of(error->exc_type), "<q>[public]::Error");
    EXPECT_EQ(program::name_of(error->var_name), "<q>[public]::e");
    EXPECT_EQ(any->exc_type, nullptr);
    // Each handler: nop, setlocal, the scopes, ...; the catch-all: nop, the
    // scopes, the finally code and throw.
    for (const std::string &e : l.exceptions) {
        size_t target = static_cast<size_t>(std::stoi(e.substr(e.find('>') + 1)));
        EXPECT_EQ(l.ops[target], "nop");
        size_t next = target + (e == l.exceptions[2] ? 1 : 2);
        EXPECT_EQ(l.ops[next], "getglobalscope") << e;
        EXPECT_EQ(l.ops[next + 1], "pushscope") << e;
    }
}

// The ways out of a try with finally. Inside a protected range every exit
// leaves through the one shared copy of the finally code behind the
// statement (a finally run inside the range would be caught by the try's
// own handlers), numbered for the lookupswitch that brings it back; the
// rethrow of the catch-all, outside the ranges, gets a copy of its own when
// the finally code is short and branch-free. Without exits inside, the
// finally code follows the body directly.
TEST(Statements, FinallyOnEveryExit)
{
    struct Case {
        std::string body;
        int lookupswitches;
        int finally_copies; // trace(9) calls
    };
    const std::vector<Case> cases = {
        {"try { trace(1); } finally { trace(9); }", 0, 2},
        {"try { return; } finally { trace(9); }", 1, 2},
        {"try { trace(1); } catch (e:*) { return; } finally { trace(9); }", 1, 2},
        {"while (b) { try { if (b) break; continue; } finally { trace(9); } }", 1, 2},
        {"try { trace(1); } finally { if (b) trace(9); }", 1, 1},
        {"try { try { return; } finally { trace(9); } } finally { trace(8); }", 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Listing l = f_of("function f(b:Boolean):void { " + c.body + " }");
        EXPECT_EQ(switches(l.ops), c.lookupswitches) << testing::PrintToString(l.lines);
        EXPECT_EQ(count(l.ops, "pushint 9"), c.finally_copies);
        EXPECT_EQ(count(l.ops, "__rethrow__"), 0);
    }
}

// Exit numbers beyond 127 are pushed with pushshort: with pushbyte they
// would turn negative and take the normal way out.
TEST(Statements, ManyExitsThroughOneFinally)
{
    std::string body;
    for (int i = 0; i < 130; i++)
        body += "if (k == " + std::to_string(i) + ") return " + std::to_string(i) + ";\n";
    Listing l = f_of("function f(k:int):int { try {\n" + body + "} finally { trace(k); } return -1; }");
    EXPECT_EQ(switches(l.ops), 1);
    // The exit numbers, each followed by the jump to the shared code.
    std::vector<std::string> numbers;
    for (size_t i = 0; i + 1 < l.ops.size(); i++) {
        if (l.ops[i + 1] == "jump" && l.ops[i].starts_with("push"))
            numbers.push_back(l.ops[i]);
    }
    ASSERT_EQ(numbers.size(), 130u);
    EXPECT_EQ(numbers[0], "pushshort 129");
    EXPECT_EQ(numbers[1], "pushshort 128");
    EXPECT_EQ(numbers[2], "pushbyte 127");
    EXPECT_EQ(numbers[129], "pushbyte 0");
    auto sw = std::find_if(l.lines.begin(), l.lines.end(),
                           [](const std::string &s) { return s.find("lookupswitch") != std::string::npos; });
    ASSERT_NE(sw, l.lines.end());
    // The default and 130 cases.
    EXPECT_EQ(std::count(sw->begin(), sw->end(), '>'), 131);
}

// A with block pops its scope before the breaks and returns that leave it;
// in a body with a try the object is kept in a register, and a handler
// inside the block pushes it again after the body's own scopes.
TEST(Statements, WithScopes)
{
    Listing l = f_of("function f(o:Object, b:Boolean):void { while (b) { with (o) { if (b) break; } } }");
    EXPECT_EQ(count(l.ops, "pushwith"), 1);
    EXPECT_EQ(count(l.ops, "popscope"), 2);
    int popped_breaks = 0;
    for (size_t i = 0; i + 1 < l.ops.size(); i++)
        popped_breaks += l.ops[i] == "popscope" && l.ops[i + 1] == "jump";
    EXPECT_EQ(popped_breaks, 1) << testing::PrintToString(l.lines);

    Listing t =
        f_of("function f(o:Object):void { with (o) { try { trace(1); } catch (e:*) { trace(e); } } }");
    EXPECT_EQ(count(t.ops, "pushwith"), 2) << testing::PrintToString(t.lines);
    auto dup = std::find(t.ops.begin(), t.ops.end(), "dup");
    ASSERT_NE(dup, t.ops.end());
    std::string reg = (dup + 1)->substr(std::string("setlocal ").size());
    auto handler = std::find(t.ops.begin(), t.ops.end(), "getlocal " + reg);
    ASSERT_NE(handler, t.ops.end());
    EXPECT_EQ(*(handler + 1), "pushwith");
    EXPECT_EQ(*(handler - 1), "pushscope");
}

// throw of a value, and throw alone inside a catch clause, which throws
// the caught exception again.
TEST(Statements, Throw)
{
    Listing l = f_of("function f():void { try { throw 1; } catch (e:*) { throw; } }");
    EXPECT_EQ(count(l.ops, "throw"), 2);
    auto rethrow = std::find(l.ops.rbegin(), l.ops.rend(), "throw");
    EXPECT_EQ(*(rethrow + 1), "getlocal 1");
}

TEST(Statements, Errors)
{
    expect_messages({
        {"for each (var i:int = 0; i; i = 0) {}", "invalid syntax: ; not allowed in for each statement"},
        {"function f():void { throw; }", "re-throw only possible within a catch block"},
        {"function f():void { try {} catch (e:*) {} finally { throw; } }",
         "re-throw only possible within a catch block"},
        {"function f():void { break; }", "Unresolved \"break \""},
        {"function f(b:Boolean):void { a: while (b) { continue ab; } }", "Unresolved \"continue ab\""},
        {"function f(b:Boolean):void { ab: while (b) { break a; } }", "Unresolved \"break a\""},
        {"function f(b:Boolean):void { switch (b) { case true: continue; } }", "Unresolved \"continue \""},
        {"function f(o:*):void { for (var k in o) { var k; } var x; var x; }", "Variable x already defined"},
        {"function f():void { switch (1) { default: case 1: } }",
         "syntax error, unexpected case, expecting '}'"},
    });
}
